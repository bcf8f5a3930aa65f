/*
 * Sends records through Logger, its appenders and the logging macros, then checks what came out in
 * memory, in a file or on standard error. RecordingAppender keeps formatted lines, and
 * StderrCapture catches what the logger prints when no appender takes a record. A test with a
 * local Logger leaves its registered appenders for that logger to delete; a test that registers
 * with the global logger must remove and delete its own, because that logger goes on to serve the
 * next test. Cases that end the process or the application rerun this program with a mode
 * argument, which main() reads.
 */
#include <QtTest>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include "abstractstringappender.h"
#include "consoleappender.h"
#include "fileappender.h"
#include "logger.h"

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

// Keeps every record it is given, formatted with its pattern.
class RecordingAppender : public AbstractStringAppender
{
public:
    // The width -7 pads the level on the right to seven characters, so Info reads [Info   ] and
    // lines up with [Warning].
    explicit RecordingAppender(const QString& pattern = QStringLiteral("[%{type:-7}] <%{function}> %{message}"))
    {
        setFormat(pattern);
    }
    // Returns a copy made under the lock, so a test may read while other threads still log.
    QStringList lines() const
    {
        QMutexLocker locker(&m_mutex);
        return m_lines;
    }
    // Entry i belongs to line i, as append() adds to both lists under one lock. Kept apart from
    // the text because a null category and an empty one look the same once formatted.
    QStringList categories() const
    {
        QMutexLocker locker(&m_mutex);
        return m_categories;
    }
    // Formats without storing, so that a pattern can be tested with fixed values and no logger.
    QString format(const QDateTime& time, Logger::LogLevel level, const char* file, int line,
                   const char* function, const QString& category, const QString& message) const
    {
        return formattedString(time, level, file, line, function, category, message);
    }

protected:
    // Formatting happens before the lock is taken; the mutex guards just the two lists, not the
    // pattern work.
    void append(const QDateTime& time, Logger::LogLevel level, const char* file, int line,
                const char* function, const QString& category, const QString& message) override
    {
        const QString text = formattedString(time, level, file, line, function, category, message);
        QMutexLocker locker(&m_mutex);
        m_lines << text;
        m_categories << category;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
    QStringList m_categories;
};

// An appender that raises a Qt warning while it writes, as a failing file operation would.
class WarningAppender : public RecordingAppender
{
protected:
    void append(const QDateTime& time, Logger::LogLevel level, const char* file, int line,
                const char* function, const QString& category, const QString& message) override
    {
        // When this appender is registered with the global logger, the warning comes back to that
        // logger through Qt's message handler while the outer record is still being written. It is
        // raised before the base call, so the outer record is stored only if the nested one
        // returns.
        qWarning("warning from inside an appender");
        RecordingAppender::append(time, level, file, line, function, category, message);
    }
};

// Redirects standard error into a file for the scope of the object.
class StderrCapture
{
public:
    // Works on the file descriptor and not on the stream object, so output from stdio and from the
    // logger is caught alike. The flush comes first: text still buffered from before belongs to
    // the old target.
    StderrCapture()
    {
        std::fflush(stderr);
        m_file.open();
        // Keeps the old target under a second descriptor; without it restore() could not find the
        // way back.
        m_saved = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    // Ends the capture, so anything printed later goes to the real standard error again. Tests
    // therefore call it after the last record they want and before their checks.
    QString text()
    {
        restore();
        // The redirected descriptor is a duplicate and shares its file offset with m_file, so the
        // writes have moved it to the end.
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    // Runs from text() and again from the destructor; m_saved at -1 marks the work as done and
    // makes the second call a no-op.
    void restore()
    {
        if (m_saved < 0)
            return;
        // Pushes buffered text into the file before the descriptor turns away from it.
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Hour, minute and second have one digit and the milliseconds two, so missing zero padding shows:
// the default time must read 07:05:04.032.
const QDateTime fixedTime(QDate(2024, 3, 9), QTime(7, 5, 4, 32));
const char* const sampleFunction = "virtual void MainWindow::closeEvent(QCloseEvent*)";

// A file that cannot be opened gives a null string, which fails a comparison with expected text.
QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

class StreamWorker : public QThread
{
public:
    // Borrows the logger, which must outlive the thread.
    StreamWorker(Logger* logger, const QString& word) : m_logger(logger), m_word(word) {}
    void run() override
    {
        // Each pass streams eight pieces. The word goes in once as char data, printed bare, and
        // once as a QString, printed in quotes: alpha 0 "alpha" a b c d e. Many small pieces give
        // two threads many chances to mix their text.
        for (int i = 0; i < 300; ++i) {
            CuteMessageLogger(m_logger, Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write()
                << m_word.toLatin1().constData() << i << m_word << "a" << "b" << "c" << "d" << "e";
        }
    }

private:
    Logger* m_logger;
    QString m_word;
};

const char* const childModeArg = "--log-child";

} // namespace

// No appender is registered for this category, so its records end on standard error.
Q_LOGGING_CATEGORY(otherCategory, "qovra.other")
Q_LOGGING_CATEGORY(qmlCategory, "qml")

class TestLogger : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The first use installs the Qt message handler.
        QVERIFY(cuteLoggerInstance() == Logger::globalInstance());
    }

    void functionNames_data()
    {
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("name");
        // The signatures are fixed text, so the rows give the same result whichever compiler
        // builds the test.
        QTest::newRow("free function") << QByteArray("int qMain(int, char**)") << QByteArray("qMain");
        QTest::newRow("constructor") << QByteArray("Application::Application(int&, char**)") << QByteArray("Application::Application");
        QTest::newRow("virtual destructor") << QByteArray("virtual Application::~Application()") << QByteArray("Application::~Application");
        QTest::newRow("static member") << QByteArray("static void MainWindow::changeTheme(const QString&)") << QByteArray("MainWindow::changeTheme");
        QTest::newRow("virtual member") << QByteArray(sampleFunction) << QByteArray("MainWindow::closeEvent");
        QTest::newRow("pointer parameter") << QByteArray("void autosaveTask(MainWindow*)") << QByteArray("autosaveTask");
        QTest::newRow("no parameter list") << QByteArray("MLT") << QByteArray("MLT");
        QTest::newRow("empty") << QByteArray("") << QByteArray("");
        QTest::newRow("const member returning pointer") << QByteArray("const char* A::cs() const") << QByteArray("A::cs");
        QTest::newRow("reference return") << QByteArray("static std::map<int, QString>& ns::C::m()") << QByteArray("ns::C::m");
        QTest::newRow("template return type") << QByteArray("QList<QPair<int, int> > pairs()") << QByteArray("pairs");
        // A lambda part loses its brackets and parameters, and lambdas nested in one another fold
        // into one, so the third of these rows ends in a single lambda.
        QTest::newRow("lambda in constructor") << QByteArray("MainWindow::MainWindow(QWidget*)::<lambda()>") << QByteArray("MainWindow::MainWindow::lambda");
        QTest::newRow("lambda with parameters") << QByteArray("A::A()::<lambda(int)>") << QByteArray("A::A::lambda");
        QTest::newRow("nested lambdas") << QByteArray("A::A()::<lambda()>::<lambda()>") << QByteArray("A::A::lambda");
        QTest::newRow("lambda in main") << QByteArray("main()::<lambda(const QString&)>") << QByteArray("main::lambda");
        // In these names the angle brackets belong to the operator and must stay, although
        // elsewhere such brackets enclose template arguments and are cut out.
        QTest::newRow("operator less") << QByteArray("bool A::operator<(const A&) const") << QByteArray("A::operator<");
        QTest::newRow("operator less-equal") << QByteArray("bool A::operator<=(const A&) const") << QByteArray("A::operator<=");
        QTest::newRow("operator greater") << QByteArray("bool A::operator>(const A&) const") << QByteArray("A::operator>");
        QTest::newRow("operator greater-equal") << QByteArray("bool A::operator>=(const A&) const") << QByteArray("A::operator>=");
        QTest::newRow("free operator less") << QByteArray("bool operator<(const QPair<int, int>&, const A&)") << QByteArray("operator<");
        QTest::newRow("call operator") << QByteArray("void A::operator()(int)") << QByteArray("A::operator()");
        QTest::newRow("assignment") << QByteArray("A& A::operator=(const A&)") << QByteArray("A::operator=");
        // Blanks inside the name go too, so operator new comes out as operatornew.
        QTest::newRow("operator new") << QByteArray("static void* A::operator new(size_t)") << QByteArray("A::operatornew");
        QTest::newRow("conversion operator") << QByteArray("A::operator bool() const") << QByteArray("A::operatorbool");
        QTest::newRow("stream operator") << QByteArray("QDebug operator<<(QDebug, const SharedFrame&)") << QByteArray("operator<<");
        QTest::newRow("stream member operator") << QByteArray("D& D::operator<<(int)") << QByteArray("D::operator<<");
        // The trailing note in square brackets and the template arguments of the class are both
        // dropped, which leaves B::f.
        QTest::newRow("template member") << QByteArray("void B<T>::f(T) [with T = int]") << QByteArray("B::f");
        QTest::newRow("member template") << QByteArray("U B<T>::g(U) [with U = double; T = int]") << QByteArray("B::g");
        QTest::newRow("template returning template") << QByteArray("std::vector<T> B<T>::h() [with T = int]") << QByteArray("B::h");
        QTest::newRow("function template") << QByteArray("T tmax(T, T) [with T = int]") << QByteArray("tmax");
        QTest::newRow("data queue") << QByteArray("T DataQueue<T>::pop() [with T = SharedFrame]") << QByteArray("DataQueue::pop");
        QTest::newRow("nested template note")
            << QByteArray("void DataQueue<T>::push(const T&) [with T = QPair<int, QList<int> >]")
            << QByteArray("DataQueue::push");
        // The first square bracket here is part of the parameter and not the start of the note.
        QTest::newRow("array parameter with note")
            << QByteArray("void arr(T (&)[N]) [with T = int; unsigned int N = 3]") << QByteArray("arr");
        QTest::newRow("note with brackets")
            << QByteArray("void B<T>::f(T) [with T = int [3]]") << QByteArray("B::f");
        QTest::newRow("static member template")
            << QByteArray("static void n::Q::g(const T&) [with T = double]") << QByteArray("n::Q::g");
        QTest::newRow("lambda in template member") << QByteArray("B<int>::f(int)::<lambda()>") << QByteArray("B::f::lambda");
        // The name and its own parameter list stand inside the outer parentheses, so the text
        // before the last list is not the name.
        QTest::newRow("function pointer return") << QByteArray("void (* getHandler(int))(int)") << QByteArray("getHandler");
        QTest::newRow("member function pointer return")
            << QByteArray("void (* Mlt::Controller::handler(const char*))(void*, int)")
            << QByteArray("Mlt::Controller::handler");
        // Text that does not parse as a signature comes back unchanged.
        QTest::newRow("unbalanced parenthesis") << QByteArray("void f(int") << QByteArray("void f(int");
        QTest::newRow("lone parenthesis") << QByteArray(")") << QByteArray(")");
        QTest::newRow("parameter list only") << QByteArray("(int)") << QByteArray("(int)");
    }
    // Runs both entry points over one table: qCleanupFuncinfo returns bytes and stripFunctionName
    // a QString, and the two must agree.
    void functionNames()
    {
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, name);
        QCOMPARE(AbstractStringAppender::qCleanupFuncinfo(signature.constData()), name);
        QCOMPARE(AbstractStringAppender::stripFunctionName(signature.constData()), QString::fromLatin1(name));
    }

    void functionNameOfThisCompiler()
    {
        // Covers what the fixed rows cannot: the text this compiler really puts into Q_FUNC_INFO,
        // in a member and in a lambda inside it.
        auto lambda = [] { return AbstractStringAppender::stripFunctionName(Q_FUNC_INFO); };
        QCOMPARE(AbstractStringAppender::stripFunctionName(Q_FUNC_INFO), QString("TestLogger::functionNameOfThisCompiler"));
        QCOMPARE(lambda(), QString("TestLogger::functionNameOfThisCompiler::lambda"));
        // A null signature gives a null string, not just an empty one.
        QVERIFY(AbstractStringAppender::stripFunctionName(nullptr).isNull());
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("expected");
        // These two differ from run to run, so the expected text is built here, in the thread that
        // also formats the row.
        const QString pid = QString::number(QCoreApplication::applicationPid());
        const QString thread = "0x" + QString::number(quintptr(QThread::currentThread()), 16);
        // A negative width pads on the right: Info gets three blanks to reach seven. A positive
        // one pads on the left, and text longer than the width is kept whole.
        QTest::newRow("program format") << "[%{type:-7}] <%{function}> %{message}\n" << int(Logger::Info)
                                        << "[Info   ] <MainWindow::closeEvent> saving \"a.mlt\" \n";
        QTest::newRow("seven letters need no padding") << "[%{type:-7}]" << int(Logger::Warning) << "[Warning]";
        QTest::newRow("right aligned") << "[%{type:5}]" << int(Logger::Info) << "[ Info]";
        QTest::newRow("never cut") << "[%{type:2}]" << int(Logger::Warning) << "[Warning]";
        QTest::newRow("Type") << "%{Type}" << int(Logger::Error) << "ERROR";
        QTest::newRow("typeOne") << "%{typeOne}" << int(Logger::Trace) << "t";
        QTest::newRow("TypeOne") << "%{TypeOne}" << int(Logger::Fatal) << "F";
        QTest::newRow("File") << "%{File}" << int(Logger::Debug) << "/src/qovra/mainwindow.cpp";
        QTest::newRow("file") << "%{file}" << int(Logger::Debug) << "mainwindow.cpp";
        QTest::newRow("line") << "%{line:-6}|" << int(Logger::Debug) << "1234  |";
        QTest::newRow("Function") << "%{Function}" << int(Logger::Debug) << QString(sampleFunction);
        QTest::newRow("category") << "<%{category}>" << int(Logger::Debug) << "<qml>";
        QTest::newRow("pid") << "%{pid}" << int(Logger::Debug) << pid;
        QTest::newRow("appname") << "%{appname}" << int(Logger::Debug) << QCoreApplication::applicationName();
        QTest::newRow("threadid") << "%{threadid}" << int(Logger::Debug) << thread;
        QTest::newRow("time default") << "%{time}" << int(Logger::Debug) << "07:05:04.032";
        // Braces right after the time placeholder hold its date format and vanish from the output.
        // Without the closing brace the default format applies and the rest stays as plain text.
        QTest::newRow("time braced") << "%{time}{yyyy}!" << int(Logger::Debug) << "2024!";
        QTest::newRow("time full") << "%{time}{yyyy-MM-ddTHH:mm:ss.zzz} x" << int(Logger::Debug) << "2024-03-09T07:05:04.032 x";
        QTest::newRow("time unclosed brace") << "%{time}{yyyy" << int(Logger::Debug) << "07:05:04.032{yyyy";
        // An unknown name keeps its percent sign but loses the braces.
        QTest::newRow("unknown name") << "%{colour}." << int(Logger::Debug) << "%colour.";
        QTest::newRow("name not a letter") << "a%{1}b" << int(Logger::Debug) << "a%}b";
        QTest::newRow("trailing percent") << "end%" << int(Logger::Debug) << "end%";
        QTest::newRow("trailing percent brace") << "end%{" << int(Logger::Debug) << "end%{";
        // The message has 15 characters, more than the width of 12, so nothing is added.
        QTest::newRow("width on message") << "%{message:-12}|" << int(Logger::Debug) << "saving \"a.mlt\" |";
    }
    void placeholders()
    {
        QFETCH(QString, pattern);
        QFETCH(int, level);
        QFETCH(QString, expected);
        RecordingAppender appender(pattern);
        // The message ends with a blank, as a streamed one does, to show that formatting does not
        // trim it.
        QCOMPARE(appender.format(fixedTime, Logger::LogLevel(level), "/src/qovra/mainwindow.cpp", 1234,
                                 sampleFunction, "qml", "saving \"a.mlt\" "),
                 expected);
    }

    void fileWithBackslashesIsWhole()
    {
        RecordingAppender appender("%{file}");
        // A backslash is an ordinary character in a file name here, so the whole text counts as
        // one name.
        QCOMPARE(appender.format(fixedTime, Logger::Info, "C:\\src\\main.cpp", 1, "f()", QString(), QString()),
                 QString("C:\\src\\main.cpp"));
    }

    void levelNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        // Blanks around the name and the case of its letters do not matter; a name that is not a
        // level gives Debug.
        QTest::newRow("spaces") << " Warning " << int(Logger::Warning);
        QTest::newRow("capitals") << "FATAL" << int(Logger::Fatal);
        QTest::newRow("trace") << "trace" << int(Logger::Trace);
        QTest::newRow("info") << "Info" << int(Logger::Info);
        QTest::newRow("error") << "error\n" << int(Logger::Error);
        QTest::newRow("unknown") << "verbose" << int(Logger::Debug);
        QTest::newRow("empty") << "" << int(Logger::Debug);
    }
    void levelNames()
    {
        QFETCH(QString, text);
        QFETCH(int, level);
        QCOMPARE(int(Logger::levelFromString(text)), level);
    }
    void levelToString()
    {
        const QStringList names {"Trace", "Debug", "Info", "Warning", "Error", "Fatal"};
        // The level doubles as index into names, which works because the levels run without a gap
        // from Trace at 0 to Fatal at 5.
        for (int level = Logger::Trace; level <= Logger::Fatal; ++level) {
            QCOMPARE(Logger::levelToString(Logger::LogLevel(level)), names.at(level));
            QCOMPARE(int(Logger::levelFromString(names.at(level))), level);
        }
        // Values outside the range give a null string.
        QVERIFY(Logger::levelToString(Logger::LogLevel(7)).isNull());
        QVERIFY(Logger::levelToString(Logger::LogLevel(-1)).isNull());
    }

    void timingText_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // Auto mode turns to seconds at 10000 ms: 9999 stays in ms, 10000 becomes 10 s, and 19999
        // becomes 19 s because the rest is cut off.
        QTest::newRow("below ten seconds") << QString() << qint64(9999) << int(Logger::TimingAuto)
                                           << "Function MainWindow::closeEvent finished in 9999 ms.";
        QTest::newRow("ten seconds") << QString() << qint64(10000) << int(Logger::TimingAuto)
                                     << "Function MainWindow::closeEvent finished in 10 s.";
        QTest::newRow("ten seconds in ms mode") << QString() << qint64(10000) << int(Logger::TimingMs)
                                                << "Function MainWindow::closeEvent finished in 10000 ms.";
        QTest::newRow("seconds round down") << QString() << qint64(19999) << int(Logger::TimingAuto)
                                            << "Function MainWindow::closeEvent finished in 19 s.";
        QTest::newRow("named block") << "loading a.mlt" << qint64(0) << int(Logger::TimingAuto)
                                     << "\"loading a.mlt\" finished in 0 ms.";
        // The name holds %1, which a chained arg() call would take for a place to fill in; the
        // text must come through untouched.
        QTest::newRow("block with percent") << "100%1" << qint64(12) << int(Logger::TimingAuto)
                                            << "\"100%1\" finished in 12 ms.";
    }
    void timingText()
    {
        QFETCH(QString, block);
        QFETCH(qint64, ms);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        QCOMPARE(LoggerTimingHelper::elapsedText(block, sampleFunction, ms, Logger::TimingMode(mode)), expected);
    }
    void timingHelperWritesWhenItEnds()
    {
        Logger logger;
        auto appender = new RecordingAppender;
        logger.registerAppender(appender);
        {
            // The scope matters: the helper writes its record when it is destroyed, so nothing may
            // be recorded while it lives.
            LoggerTimingHelper timer(&logger, Logger::Debug, __FILE__, __LINE__, Q_FUNC_INFO);
            timer.start("block %d", 7);
            QVERIFY(appender->lines().isEmpty());
        }
        {
            LoggerTimingHelper timer(&logger, Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO);
            // Without a block name the text falls back to the function name.
            timer.start();
        }
        const QStringList lines = appender->lines();
        // Checked with patterns, as the measured time varies.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(QRegularExpression("^\\[Debug  \\] <TestLogger::timingHelperWritesWhenItEnds> \"block 7\" finished in \\d+ ms\\.$")
                     .match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
        QVERIFY2(QRegularExpression("^\\[Info   \\] <TestLogger::timingHelperWritesWhenItEnds> Function TestLogger::timingHelperWritesWhenItEnds finished in \\d+ ms\\.$")
                     .match(lines.at(1)).hasMatch(), qPrintable(lines.at(1)));
    }

    void streamStatementText()
    {
        Logger logger;
        auto appender = new RecordingAppender("%{message}|");
        logger.registerAppender(appender);
        const QString path = "/tmp/a b.mlt";
        // The temporary lives to the end of the statement and its record is written then. A blank
        // follows each streamed item, the last included, and a QString gets quotes; the bar in the
        // pattern makes the final blank visible.
        CuteMessageLogger(&logger, Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write()
            << "removing" << 3 << "from" << path;
        CuteMessageLogger(&logger, Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write("%s=%d", "n", 5);
        // A QString is taken as finished text, so its percent sign starts no conversion.
        CuteMessageLogger(&logger, Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write(QString("50%"));
        // A statement without text writes nothing.
        CuteMessageLogger(&logger, Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write();
        QCOMPARE(appender->lines(), QStringList({"removing 3 from \"/tmp/a b.mlt\" |", "n=5|", "50%|"}));
    }

    void macrosUseTheGlobalLogger()
    {
        auto appender = new RecordingAppender;
        Logger* global = cuteLoggerInstance();
        global->registerAppender(appender);
        LOG_INFO() << "one" << 1;
        // Trace lies below Debug, the level an appender starts with.
        LOG_TRACE() << "dropped below the details level";
        LOG_WARNING("%d items", 2);
        LOG_ERROR(QString("three"));
        global->write(Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr) << "raw" << 4;
        {
            LOG_INFO_TIME("step %d", 5);
        }
        // Taken out before the checks: a failed check returns from the test at once and would
        // leave the appender registered for the tests that follow.
        global->removeAppender(appender);
        LOG_INFO() << "not recorded";
        QStringList lines = appender->lines();
        QCOMPARE(lines.size(), 5);
        // takeLast() removes the timing line with its varying number, and the four others can be
        // compared exactly.
        QVERIFY2(QRegularExpression("^\\[Info   \\] <TestLogger::macrosUseTheGlobalLogger> \"step 5\" finished in \\d+ ms\\.$")
                     .match(lines.takeLast()).hasMatch(), qPrintable(appender->lines().last()));
        QCOMPARE(lines, QStringList({"[Info   ] <TestLogger::macrosUseTheGlobalLogger> one 1 ",
                                     "[Warning] <TestLogger::macrosUseTheGlobalLogger> 2 items",
                                     "[Error  ] <TestLogger::macrosUseTheGlobalLogger> three",
                                     "[Info   ] <TestLogger::macrosUseTheGlobalLogger> raw 4 "}));
        delete appender;
    }

    void longStatementKeepsAllText()
    {
        Logger logger;
        auto appender = new RecordingAppender("%{message}");
        logger.registerAppender(appender);
        const QString xml = QString("<mlt>") + QString(40000, QChar('x')) + QString("</mlt>");
        CuteMessageLogger(&logger, Logger::Debug, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write()
            << xml.toUtf8().constData();
        CuteMessageLogger(&logger, Logger::Debug, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write() << "next";
        QStringList lines = appender->lines();
        // The 40011 characters may arrive split over several records. Joined without a separator
        // they must give the text back with a single blank at its end, so a split may neither lose
        // nor add anything.
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines.takeLast(), QString("next "));
        QCOMPARE(lines.join(QString()), xml + ' ');
    }

    void twoThreadsNeverInterleave()
    {
        Logger logger;
        auto appender = new RecordingAppender("%{message}");
        logger.registerAppender(appender);
        StreamWorker first(&logger, "alpha");
        StreamWorker second(&logger, "omega");
        first.start();
        second.start();
        // The time limit turns a deadlock into a failed test.
        QVERIFY(first.wait(20000));
        QVERIFY(second.wait(20000));
        const QStringList lines = appender->lines();
        QCOMPARE(lines.size(), 600);
        // The back reference wants the quoted word to equal the first, so a line pieced together
        // from both threads does not match.
        const QRegularExpression whole("^(alpha|omega) \\d+ \"\\1\" a b c d e $");
        int alpha = 0;
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = whole.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            // Adds 1 for a line of the first thread; 300 out of 600 leaves 300 for the other.
            alpha += match.captured(1) == "alpha";
        }
        QCOMPARE(alpha, 300);
    }

    void nestedStatementDoesNotHang()
    {
        Logger logger;
        auto appender = new RecordingAppender("%{message}");
        logger.registerAppender(appender);
        // Writes a record of its own while the outer statement is being streamed. It is finished
        // first, so it comes first, and its text must not end up in the outer one.
        auto inner = [&logger] {
            CuteMessageLogger(&logger, Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write() << "inner";
            return 1;
        };
        CuteMessageLogger(&logger, Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write() << "outer" << inner();
        QCOMPARE(appender->lines(), QStringList({"inner ", "outer 1 "}));
    }

    // A thread's own variables go in the reverse order of their first use; one
    // made before the thread's first record logs after the logger's went.
    void recordsFromTheLastObjectsOfAThreadAreWritten()
    {
        Logger logger;
        auto appender = new RecordingAppender("%{message}");
        logger.registerAppender(appender);
        struct LogsWhenDestroyed
        {
            Logger* logger;
            ~LogsWhenDestroyed()
            {
                // As a Qt message comes: whole, not streamed.
                CuteMessageLogger(logger, Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write(QString("last"));
            }
        };
        std::thread thread([&logger] {
            static thread_local LogsWhenDestroyed last {&logger};
            CuteMessageLogger(last.logger, Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr).write() << "first";
        });
        // join() returns after the thread's own variables are destroyed, so the last record is in
        // by now.
        thread.join();
        QCOMPARE(appender->lines(), QStringList({"first ", "last"}));
    }

    void categoryRouting()
    {
        Logger logger;
        auto general = new RecordingAppender("%{category}:%{message}");
        auto jobs = new RecordingAppender("%{category}:%{message}");
        auto jobsToo = new RecordingAppender("%{message}");
        logger.registerAppender(general);
        // Two appenders may share one category, and both get its records.
        logger.registerCategoryAppender("jobs", jobs);
        logger.registerCategoryAppender("jobs", jobsToo);

        StderrCapture err;
        logger.write(Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr, "plain");
        logger.write(Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, "jobs", "job line");
        // A category without appenders is reported on standard error and the record follows it
        // there; the general appender does not step in.
        logger.write(Logger::Warning, __FILE__, __LINE__, Q_FUNC_INFO, "nobody", "lost line");
        logger.write(Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, "", "empty category");
        const QString errors = err.text();

        QCOMPARE(general->lines(), QStringList({":plain", ":empty category"}));
        // A missing category reaches the appender as a null string.
        QVERIFY(general->categories().at(0).isNull());
        QCOMPARE(jobs->lines(), QStringList({"jobs:job line"}));
        QCOMPARE(jobsToo->lines(), QStringList({"job line"}));
        QVERIFY2(errors.contains("No appenders associated with category nobody\n"), qPrintable(errors));
        QVERIFY2(errors.contains("[Warning] <TestLogger::categoryRouting> lost line\n"), qPrintable(errors));
        QVERIFY2(!errors.contains("job line") && !errors.contains("plain"), qPrintable(errors));
        QCOMPARE(errors.count("No appenders associated"), 1);
    }

    void defaultCategory()
    {
        Logger logger("engine");
        QCOMPARE(logger.defaultCategory(), QString("engine"));
        auto general = new RecordingAppender("%{category}:%{message}");
        auto engine = new RecordingAppender("%{category}:%{message}");
        logger.registerAppender(general);
        logger.registerCategoryAppender("engine", engine);
        // No category is named, so the default one takes its place.
        logger.write(Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr, "defaulted");
        // Both the category's appenders and the general ones take the default category.
        QCOMPARE(engine->lines(), QStringList({"engine:defaulted"}));
        QCOMPARE(general->lines(), QStringList({"engine:defaulted"}));

        logger.setDefaultCategory("other");
        StderrCapture err;
        // The new default has no appenders of its own, yet the general one takes the record and
        // nothing is reported, unlike a category named in the call.
        logger.write(Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr, "second");
        const QString errors = err.text();
        QVERIFY2(!errors.contains("No appenders associated"), qPrintable(errors));
        QCOMPARE(general->lines().last(), QString("other:second"));
    }

    void registration()
    {
        Logger logger;
        auto appender = new RecordingAppender("%{message}");
        auto categoryAppender = new RecordingAppender("%{message}");
        StderrCapture err;
        logger.registerAppender(appender);
        // Two refusals follow: the same appender a second time, and one already held by category a
        // offered to b. The record for b therefore reaches no appender.
        logger.registerAppender(appender);
        logger.registerCategoryAppender("a", categoryAppender);
        logger.registerCategoryAppender("b", categoryAppender);
        logger.write(Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, nullptr, "once");
        logger.write(Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, "a", "for a");
        logger.write(Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, "b", "for b");
        const QString errors = err.text();
        QCOMPARE(errors.count("Trying to register appender that was already registered\n"), 2);
        QCOMPARE(appender->lines(), QStringList({"once"}));
        QCOMPARE(categoryAppender->lines(), QStringList({"for a"}));

        // A removed appender gets nothing more and is not deleted by the logger.
        logger.removeAppender(categoryAppender);
        logger.write(Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, "a", "after removal");
        QCOMPARE(categoryAppender->lines(), QStringList({"for a"}));
        // Removal hands ownership back, so the test deletes it.
        delete categoryAppender;
    }

    void loggerDeletesItsAppendersOnce()
    {
        // An appender registered both generally and for a category is deleted once;
        // a double delete shows up as a crash or under a memory checker.
        auto logger = new Logger;
        auto shared = new RecordingAppender;
        logger->registerAppender(shared);
        logger->registerCategoryAppender("x", shared);
        logger->registerCategoryAppender("y", new RecordingAppender);
        delete logger;
    }

    void withoutAppendersRecordsGoToStderr()
    {
        Logger logger;
        StderrCapture err;
        logger.write(Logger::Info, __FILE__, __LINE__, sampleFunction, nullptr, "first");
        logger.write(Logger::Error, __FILE__, __LINE__, "MLT", nullptr, "second");
        const QString errors = err.text();
        // Across both records the notice may come once at most; none at all is accepted too.
        QVERIFY(errors.count("No appenders registered with logger\n") <= 1);
        QVERIFY2(errors.contains("[Info   ] <MainWindow::closeEvent> first\n"), qPrintable(errors));
        QVERIFY2(errors.contains("[Error  ] <MLT> second\n"), qPrintable(errors));
    }

    void localLoggerForwardsCategoriesToGlobal()
    {
        Logger* global = cuteLoggerInstance();
        auto globalAppender = new RecordingAppender("%{category}:%{message}");
        global->registerCategoryAppender("render", globalAppender);
        Logger local;
        auto localAppender = new RecordingAppender("%{message}");
        // Same category in both loggers: a record written to the local one must reach both
        // appenders.
        local.registerCategoryAppender("render", localAppender);
        StderrCapture err;
        local.write(Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, "render", "frame");
        local.write(Logger::Info, __FILE__, __LINE__, Q_FUNC_INFO, "unseen", "nowhere");
        const QString errors = err.text();
        global->removeAppender(globalAppender);
        QCOMPARE(localAppender->lines(), QStringList({"frame"}));
        QCOMPARE(globalAppender->lines(), QStringList({"render:frame"}));
        // Only the local logger reports the unhandled category, once.
        QCOMPARE(errors.count("No appenders associated with category unseen"), 1);
        delete globalAppender;
    }

    void qtMessagesAreRouted()
    {
        Logger* global = cuteLoggerInstance();
        auto appender = new RecordingAppender("%{type}|%{category}|<%{function}>|%{message}");
        global->registerAppender(appender);
        StderrCapture err;
        // The function text is given by hand, so the name in the output does not depend on the
        // build.
        QMessageLogger(__FILE__, __LINE__, "void Player::play(double)").debug() << "from Qt";
        QMessageLogger(__FILE__, __LINE__, "void Player::play(double)").warning("warned %d", 3);
        QMessageLogger(nullptr, 0, nullptr).info("no context");
        QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO).critical("critical");
        qCDebug(otherCategory) << "other";
        qCDebug(qmlCategory) << "qml before link";
        // Opens the way from the qml category to the global appenders for one message; it is
        // closed again because the global logger outlives this test.
        global->logToGlobalInstance("qml", true);
        qCDebug(qmlCategory) << "qml after link";
        global->logToGlobalInstance("qml", false);
        const QString errors = err.text();
        global->removeAppender(appender);

        QStringList lines = appender->lines();
        // Four messages without a category and the linked qml one; the other two category messages
        // went to standard error.
        QCOMPARE(lines.size(), 5);
        // Whether Qt fills in the function of qCDebug depends on the build.
        QVERIFY2(QRegularExpression("^Debug\\|qml\\|<[^>]*>\\|qml after link$").match(lines.takeLast()).hasMatch(),
                 qPrintable(appender->lines().last()));
        // Qt's critical is recorded as Error. The streamed "from Qt" has no blank at its end,
        // since QDebug drops the last one itself.
        QCOMPARE(lines, QStringList({"Debug||<Player::play>|from Qt",
                                     "Warning||<Player::play>|warned 3",
                                     "Info||<>|no context",
                                     "Error||<TestLogger::qtMessagesAreRouted>|critical"}));
        // Qt names the category of plain messages "default"; here that has to arrive as no
        // category.
        QVERIFY(appender->categories().at(0).isNull());
        QVERIFY2(errors.contains("No appenders associated with category qovra.other\n"), qPrintable(errors));
        QVERIFY2(errors.contains("No appenders associated with category qml\n"), qPrintable(errors));
        QVERIFY2(errors.contains(QRegularExpression("\\[Debug  \\] <[^>]*> other\n")), qPrintable(errors));
        QVERIFY2(!errors.contains("qml after link"), qPrintable(errors));
        delete appender;
    }

    void qtWarningInsideAnAppenderDoesNotHang()
    {
        Logger* global = cuteLoggerInstance();
        auto appender = new WarningAppender;
        global->registerAppender(appender);
        StderrCapture err;
        LOG_INFO() << "record";
        const QString errors = err.text();
        global->removeAppender(appender);
        // Just the record is kept; the warning raised during the write goes to standard error
        // instead of back into the appender.
        QCOMPARE(appender->lines(), QStringList({"[Info   ] <TestLogger::qtWarningInsideAnAppenderDoesNotHang> record "}));
        QVERIFY2(errors.contains("[Warning] <") && errors.contains("> warning from inside an appender\n"), qPrintable(errors));
        delete appender;
    }

    void fileAppenderWritesAndFlushes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("qovra-log.txt");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Text already in the file has to survive: the appender adds at the end.
            old.write("earlier line\n");
        }
        Logger logger;
        auto appender = new FileAppender(path);
        appender->setFormat("[%{type:-7}] <%{function}> %{message}\n");
        QCOMPARE(appender->fileName(), path);
        logger.registerAppender(appender);
        CuteMessageLogger(&logger, Logger::Info, __FILE__, __LINE__, sampleFunction, nullptr).write() << "saved" << 2;
        // Below the starting level Debug, so it is missing from the file.
        CuteMessageLogger(&logger, Logger::Trace, __FILE__, __LINE__, sampleFunction, nullptr).write() << "trace";
        CuteMessageLogger(&logger, Logger::Warning, __FILE__, __LINE__, "MLT", nullptr).write("[producer avformat] \"a.mp4\" bad frame");
        // Read while the appender still holds the file: every record is already out.
        QCOMPARE(readFile(path), QString("earlier line\n"
                                         "[Info   ] <MainWindow::closeEvent> saved 2 \n"
                                         "[Warning] <MLT> [producer avformat] \"a.mp4\" bad frame\n"));

        const QString second = dir.filePath("second.txt");
        // The next record goes to the new file without an explicit open.
        appender->setFileName(second);
        logger.write(Logger::Error, __FILE__, __LINE__, "MLT", nullptr, "moved");
        QCOMPARE(readFile(second), QString("[Error  ] <MLT> moved\n"));
        appender->closeFile();
        QVERIFY(appender->openFile());
    }

    void fileAppenderThatCannotOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("missing/qovra-log.txt");
        Logger logger;
        auto appender = new FileAppender(path);
        appender->setFormat("[%{type:-7}] <%{function}> %{message}\n");
        logger.registerAppender(appender);
        // The directory does not exist, so opening fails.
        QVERIFY(!appender->openFile());
        {
            StderrCapture err;
            logger.write(Logger::Info, __FILE__, __LINE__, "MLT", nullptr, "one");
            logger.write(Logger::Info, __FILE__, __LINE__, "MLT", nullptr, "two");
            const QString errors = err.text();
            // One report per record, so a lasting failure stays visible.
            QCOMPARE(errors.count("<FileAppender::append> Cannot open the log file " + path + "\n"), 2);
        }
        // The next record tries again.
        QVERIFY(QDir(dir.path()).mkdir("missing"));
        logger.write(Logger::Info, __FILE__, __LINE__, "MLT", nullptr, "three");
        // The first two records are lost, not kept for later.
        QCOMPARE(readFile(path), QString("[Info   ] <MLT> three\n"));
    }

    void consolePattern()
    {
        ConsoleAppender console;
        // Has no file name; its format is compared and nothing is written.
        FileAppender file;
        file.setFormat("[%{type:-7}] <%{function}> %{message}\n");
        QCOMPARE(console.format(), QString("[%{type:-7}] <%{function}> %{message}\n"));
        QCOMPARE(file.format(), QString("[%{type:-7}] <%{function}> %{message}\n"));
        // The variable replaces the console's pattern, with a newline added, and leaves the file
        // appender's alone.
        qputenv("QT_MESSAGE_PATTERN", "%{type}: %{message}");
        QCOMPARE(console.format(), QString("%{type}: %{message}\n"));
        QCOMPARE(file.format(), QString("[%{type:-7}] <%{function}> %{message}\n"));
        console.ignoreEnvironmentPattern(true);
        QCOMPARE(console.format(), QString("[%{type:-7}] <%{function}> %{message}\n"));
        console.ignoreEnvironmentPattern(false);
        qputenv("QT_MESSAGE_PATTERN", "");
        QCOMPARE(console.format(), QString("[%{type:-7}] <%{function}> %{message}\n"));
        // The environment belongs to the whole process, so later tests must not inherit the
        // pattern.
        qunsetenv("QT_MESSAGE_PATTERN");
    }

    void consoleWritesToStderr()
    {
        Logger logger;
        logger.registerAppender(new ConsoleAppender);
        qputenv("QT_MESSAGE_PATTERN", "%{TypeOne}/%{message}");
        StderrCapture err;
        logger.write(Logger::Info, __FILE__, __LINE__, sampleFunction, nullptr, "with pattern");
        // The pattern is looked up for each record: the first line uses the variable, the second
        // the built-in pattern.
        qunsetenv("QT_MESSAGE_PATTERN");
        logger.write(Logger::Debug, __FILE__, __LINE__, sampleFunction, nullptr, "plain");
        logger.write(Logger::Trace, __FILE__, __LINE__, sampleFunction, nullptr, "trace");
        QCOMPARE(err.text(), QString("I/with pattern\n[Debug  ] <MainWindow::closeEvent> plain\n"));
    }

    void detailsLevel()
    {
        RecordingAppender appender("%{message}");
        QCOMPARE(appender.detailsLevel(), Logger::Debug);
        appender.setDetailsLevel("warning");
        QCOMPARE(appender.detailsLevel(), Logger::Warning);
        // Goes through write(), where the level is checked: Info lies below Warning and is
        // dropped, Error passes.
        appender.write(fixedTime, Logger::Info, __FILE__, __LINE__, "f()", QString(), "info");
        appender.write(fixedTime, Logger::Error, __FILE__, __LINE__, "f()", QString(), "error");
        appender.setDetailsLevel(Logger::Trace);
        appender.write(fixedTime, Logger::Trace, __FILE__, __LINE__, "f()", QString(), "trace");
        QCOMPARE(appender.lines(), QStringList({"error", "trace"}));
    }

    void fatalEndsTheProcess_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("lastLine");
        // The streamed text ends with a blank; the lines of the other two modes do not.
        QTest::newRow("statement") << "statement" << "[Fatal  ] <fatalChild> giving up ";
        QTest::newRow("assert") << "assert" << "[Fatal  ] <fatalChild> ASSERT: \"1 == 2\"";
        QTest::newRow("qt fatal") << "qt" << "[Fatal  ] <Player::play> qt gives up";
    }
    // This program again, in one of the child modes below, logging into path.
    static bool runChild(QProcess& child, const QString& mode, const QString& path)
    {
        // With the program name this makes four arguments, the number main() checks for.
        child.start(QCoreApplication::applicationFilePath(), {childModeArg, mode, path});
        return child.waitForFinished(30000);
    }

    void fatalEndsTheProcess()
    {
        QFETCH(QString, mode);
        QFETCH(QString, lastLine);
        QTemporaryDir dir;
        const QString path = dir.filePath("qovra-log.txt");
        QProcess child;
        QVERIFY(runChild(child, mode, path));
        // A crash exit means that a signal ended the child, not a return from main().
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // No "after" line may follow, so nothing ran past the fatal record, and both expected
        // lines reached the file before the process died.
        QCOMPARE(readFile(path), "[Info   ] <fatalChild> before \n" + lastLine + "\n");
    }

    void applicationEndDeletesTheGlobalLogger()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("qovra-log.txt");
        QProcess child;
        QVERIFY(runChild(child, "teardown", path));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // The late record is missing here, as the file appender went with the old logger.
        QCOMPARE(readFile(path), QString("while the application lives \n"));
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(errors.contains("No appenders registered with logger\n"
                                 "[Info   ] <teardownChild> after the application \n"), qPrintable(errors));
    }

    // The application's end waits for the global pool's tasks; those still logging
    // then write into the logger, which is not deleted under them.
    void poolTaskLoggingAtTheApplicationsEndIsWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("qovra-log.txt");
        QProcess child;
        QVERIFY(runChild(child, "pool", path));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // Both lines, in order, show that the logger was still there for the task.
        QCOMPARE(readFile(path), QString("while the application lives \nfrom the pool \n"));
    }
};

// Runs in a child process: logs into a file, then ends with a Fatal record.
static int fatalChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = QString::fromLocal8Bit(argv[2]);
    auto file = new FileAppender(QString::fromLocal8Bit(argv[3]));
    file->setFormat("[%{type:-7}] <%{function}> %{message}\n");
    cuteLoggerInstance()->registerAppender(file);
    LOG_INFO() << "before";
    if (mode == "statement")
        LOG_FATAL() << "giving up";
    else if (mode == "assert")
        LOG_ASSERT(1 == 2);
    else
        QMessageLogger(__FILE__, __LINE__, "void Player::play(double)").fatal("qt gives up");
    // Reached only if the fatal record failed to end the process; the extra line would then fail
    // the comparison in the parent.
    LOG_INFO() << "after";
    return 0;
}

// Runs in a child process: the application's end deletes the global logger and
// its appenders; a later record finds a new logger without appenders.
static int teardownChild(int argc, char** argv)
{
    {
        // The inner scope ends the application while the process goes on.
        QCoreApplication app(argc, argv);
        auto file = new FileAppender(QString::fromLocal8Bit(argv[3]));
        file->setFormat("%{message}\n");
        cuteLoggerInstance()->registerAppender(file);
        LOG_INFO() << "while the application lives";
    }
    LOG_INFO() << "after the application";
    return 0;
}

// Runs in a child process: a task of the global pool logs after the application
// has begun to end.
static int poolChild(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto file = new FileAppender(QString::fromLocal8Bit(argv[3]));
    file->setFormat("%{message}\n");
    cuteLoggerInstance()->registerAppender(file);
    LOG_INFO() << "while the application lives";
    // Keeps poolChild from returning before the task runs. Being declared after app it is
    // destroyed first, so the task must leave it alone after release().
    QSemaphore started;
    QThreadPool::globalInstance()->start([&started] {
        started.release();
        // Meant to give the main thread time to return and enter the application's destructor,
        // which then waits for this task.
        QThread::msleep(300);
        LOG_INFO() << "from the pool";
    });
    started.acquire();
    return 0;
}

// Written by hand because a child mode must be taken before an application object is made here:
// each child function creates its own, and Qt allows one at a time. A normal run falls through to
// the test object.
int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], childModeArg) == 0) {
        if (qstrcmp(argv[2], "teardown") == 0)
            return teardownChild(argc, argv);
        if (qstrcmp(argv[2], "pool") == 0)
            return poolChild(argc, argv);
        // The remaining modes are the fatal ones; fatalChild tells statement, assert and qt apart.
        return fatalChild(argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestLogger test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logger.moc"
