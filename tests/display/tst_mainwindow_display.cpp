#include <QtTest>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include "testsupport.h"

// The real program on a real X display: the window it shows and what it does with
// the files on its command line.
class TestMainWindowDisplay : public QObject
{
    Q_OBJECT

    struct Run {
        QProcess process;
        QString log;
        ~Run() { stop(*this); }
    };

    QTemporaryDir m_dir;
    QString m_clip;

    void start(Run& run, const QString& appData, const QStringList& files)
    {
        run.log = appData + "/qovra-log.txt";
        run.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.process.start(TestSupport::programPath(), QStringList {"--appdata", appData} + files);
        QVERIFY(run.process.waitForStarted());
    }

    static void stop(Run& run)
    {
        if (run.process.state() == QProcess::NotRunning)
            return;
        run.process.terminate();
        if (!run.process.waitForFinished(10000)) {
            run.process.kill();
            run.process.waitForFinished(5000);
        }
    }

    static QString readLog(const Run& run)
    {
        QFile f(run.log);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    // The name of the program's top-level window, once it is mapped.
    static QString windowName()
    {
        auto r = TestSupport::run("xdotool", {"search", "--onlyvisible", "--name", " - Qovra$",
                                              "getwindowname"}, 5000);
        return QString::fromUtf8(r.out).trimmed();
    }

    static QSize windowSize()
    {
        auto r = TestSupport::run("xdotool", {"search", "--onlyvisible", "--name", " - Qovra$",
                                              "getwindowgeometry", "--shell"}, 5000);
        QSize size;
        for (const QByteArray& line : r.out.split('\n')) {
            if (line.startsWith("WIDTH="))
                size.setWidth(line.mid(6).toInt());
            else if (line.startsWith("HEIGHT="))
                size.setHeight(line.mid(7).toInt());
        }
        return size;
    }

    // The name of the window that has the keyboard focus.
    static QString focusedWindowName()
    {
        return QString::fromUtf8(TestSupport::run("xdotool", {"getwindowfocus", "getwindowname"}, 5000).out).trimmed();
    }

    // Pixels of the screen close to a pure colour.
    static int countNear(const QImage& image, QRgb colour)
    {
        int n = 0;
        for (int y = 0; y < image.height(); y += 2) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); x += 2) {
                if (qAbs(qRed(line[x]) - qRed(colour)) < 40 && qAbs(qGreen(line[x]) - qGreen(colour)) < 40
                    && qAbs(qBlue(line[x]) - qBlue(colour)) < 40)
                    ++n;
            }
        }
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_clip = TestSupport::makeVideo(m_dir.filePath("bars.mp4"), 4.0, "640x360");
        QVERIFY(!m_clip.isEmpty());
    }

    void showsTheClipGivenOnTheCommandLine()
    {
        Run run;
        start(run, m_dir.filePath("data1"), {m_clip});
        QTRY_VERIFY_WITH_TIMEOUT(!windowName().isEmpty(), 120000);
        // A clip opens as the current source; the window still names the untitled project.
        QCOMPARE(windowName(), QString("Untitled - Qovra"));
        // Shown maximised: it covers the screen.
        QTRY_COMPARE_WITH_TIMEOUT(windowSize(), QGuiApplication::primaryScreen()->availableGeometry().size(), 120000);

        // The clip plays in the player: the test pattern's colour bars reach the screen.
        QImage screen;
        auto barsShown = [&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
            return countNear(screen, qRgb(255, 0, 0)) > 500 && countNear(screen, qRgb(0, 255, 0)) > 500
                   && countNear(screen, qRgb(0, 0, 255)) > 500;
        };
        QTRY_VERIFY_WITH_TIMEOUT(barsShown(), 120000);

        const QString log = readLog(run);
        QVERIFY2(!log.contains("Failed to open"), qPrintable(log.right(2000)));
        QVERIFY(run.process.state() == QProcess::Running);
        stop(run);
    }

    void windowHasTheFocusAfterStartAndAfterAMessage()
    {
        // A pipe on the command line is refused with a message box.
        const QString pipe = TestSupport::makePipe(m_dir.filePath("pipe.mp4"));
        Run run;
        start(run, m_dir.filePath("data3"), {pipe});
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindowName(), QString("Qovra"), 120000);
        TestSupport::run("xdotool", {"key", "Return"}, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindowName(), QString("Untitled - Qovra"), 120000);
        QVERIFY(readLog(run).contains("is a pipe, socket or device"));
        stop(run);
    }

    void secondStartRaisesTheWindowMaximised()
    {
        Run run;
        start(run, m_dir.filePath("data4"), {});
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        QTRY_COMPARE_WITH_TIMEOUT(windowSize(), screen, 120000);
        QCOMPARE(focusedWindowName(), QString("Untitled - Qovra"));
        const auto again = TestSupport::run(TestSupport::programPath(), {"--appdata", m_dir.filePath("data5")}, 120000);
        QCOMPARE(qint8(again.exitCode), qint8(-1));
        QTRY_VERIFY_WITH_TIMEOUT(readLog(run).contains("another start asked for this window"), 120000);
        // A negative check: the raised window must not leave its maximised size.
        QTest::qWait(1000);
        QCOMPARE(windowSize(), screen);
        stop(run);
    }

    void reportsAFileItCannotOpenAndGoesOn()
    {
        const QString bad = m_dir.filePath("broken.mp4");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is not a video file\n");
        f.close();

        Run run;
        start(run, m_dir.filePath("data2"), {bad});
        QTRY_VERIFY_WITH_TIMEOUT(readLog(run).contains("Failed to open " + bad), 120000);
        QTRY_VERIFY_WITH_TIMEOUT(!windowName().isEmpty(), 120000);
        // A negative check: the program must not end a moment after the failed open.
        QTest::qWait(1000);
        QCOMPARE(run.process.state(), QProcess::Running);
        stop(run);
    }
};

QTEST_MAIN(TestMainWindowDisplay)
#include "tst_mainwindow_display.moc"
