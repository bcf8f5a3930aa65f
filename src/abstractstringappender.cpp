/*
 * Turns one log record into a line of text by filling a pattern of placeholders such as
 * "%{type:-7}". formattedString() walks a copy of the pattern once, and placeholderText() supplies
 * the value for each name. The short function name takes a longer path: stripFunctionName() hands
 * the compiler's signature to qCleanupFuncinfo(), which cuts away the template note, parameters,
 * return type and template arguments in that order. The pattern is the only shared state here, and
 * a read-write lock guards it.
 */
#include "abstractstringappender.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>

QString AbstractStringAppender::format() const
{
    // The copy is made before the lock is released, so a caller keeps a stable pattern even if
    // setFormat() runs right after.
    QReadLocker locker(&m_formatLock);
    return m_format;
}

void AbstractStringAppender::setFormat(const QString& format)
{
    QWriteLocker locker(&m_formatLock);
    m_format = format;
}

QString AbstractStringAppender::stripFunctionName(const char* function)
{
    // A null name gives a null string and never reaches the parser.
    if (!function)
        return QString();
    return QString::fromLatin1(qCleanupFuncinfo(function));
}

namespace {

bool endsAt(const QByteArray& text, int lastIndex, const char* word)
{
    const int length = int(qstrlen(word));
    const int start = lastIndex - length + 1;
    // The start is negative when the text is shorter than the word, which counts as no match.
    return start >= 0 && text.mid(start, length) == word;
}

// Cuts the parameter list off; a ")" right before it means the list belonged to
// a function-pointer return type, so the signature is unwrapped and tried again.
// Returns false when the text has no parameter list it understands.
bool removeParameterList(QByteArray& info)
{
    for (;;) {
        // Without a ")" the index is -1, so a plain name such as "main" is refused here and the
        // caller returns it as it stands.
        int pos = info.lastIndexOf(')');
        if (pos <= 1)
            return false;
        int depth = 1;
        while (pos > 0 && depth > 0) {
            --pos;
            if (pos == 0)
                return false;
            if (info.at(pos) == ')')
                ++depth;
            else if (info.at(pos) == '(')
                --depth;
        }
        // This drops the list and whatever follows it: "int Foo::bar(int) const" becomes "int
        // Foo::bar".
        info.truncate(pos);
        // The brackets of "operator()" are part of the name, so they must not be taken for a
        // second list.
        if (info.endsWith(')') && !info.endsWith("operator()")) {
            info.remove(0, info.indexOf('('));
            info.chop(1);
            continue;
        }
        return true;
    }
}

// Index of the last character of the name proper, before operator symbols
// that would otherwise read as brackets.
int nameEnd(const QByteArray& info, int last)
{
    static const char* const twoCharOperators[] = {"operator()", "operator<=", "operator>=",
                                                   "operator<<", "operator>>"};
    for (const char* op : twoCharOperators) {
        if (endsAt(info, last, op))
            return last - 2;
    }
    if (endsAt(info, last, "operator<") || endsAt(info, last, "operator>"))
        return last - 1;
    return last;
}

void removeTemplateArguments(QByteArray& info)
{
    // Each pass removes the last balanced group with its nested ones, so "Foo<Bar<int>>::run"
    // becomes "Foo::run" in one pass. A lone "<", as in "operator<", has no partner and stays.
    while (info.contains('>') && info.contains('<')) {
        const int end = info.lastIndexOf('>');
        int pos = end;
        int depth = 1;
        while (pos > 0 && depth > 0) {
            --pos;
            if (info.at(pos) == '>')
                ++depth;
            else if (info.at(pos) == '<')
                --depth;
        }
        // Unbalanced brackets would leave the text unchanged and the loop endless, so it gives up.
        if (depth != 0)
            return;
        info.remove(pos, end - pos + 1);
    }
}

} // namespace

QByteArray AbstractStringAppender::qCleanupFuncinfo(const char* function)
{
    QByteArray info(function);
    if (info.isEmpty())
        return info;

    // A template note of the compiler: "... [with T = int]". The note is cut at
    // its own opening bracket, so array parameters such as "T (&)[N]" survive.
    if (info.endsWith(']')) {
        // Counting depth makes the cut at the outer bracket: in "[with T = int [3]]" the inner
        // pair closes first and is passed over.
        int depth = 0;
        for (int pos = info.size() - 1; pos >= 1; --pos) {
            if (info.at(pos) == ']') {
                ++depth;
            } else if (info.at(pos) == '[' && --depth == 0) {
                if (pos <= info.size() - 2)
                    info.truncate(pos);
                break;
            }
        }
    }

    // The lambda part has a parameter list of its own, so it goes before the parameters are cut;
    // otherwise that list would be found instead of the function's.
    static const QRegularExpression lambda(QStringLiteral("::<lambda\\(.*\\)>"));
    bool isLambda = false;
    const QString text = QString::fromLatin1(info);
    const QRegularExpressionMatch match = lambda.match(text);
    if (match.hasMatch()) {
        // Latin-1 maps one byte to one character, so positions matched in the string are valid in
        // the byte array.
        info.remove(match.capturedStart(), match.capturedLength());
        isLambda = true;
    }

    // Joins a conversion such as "operator bool" into one word, because the backward search below
    // stops at a space.
    info.replace("operator ", "operator");

    if (!removeParameterList(info))
        return info;
    // Taken before "::lambda" is appended, so that the search starts at the function's own name.
    int pos = nameEnd(info, info.size() - 1);
    if (isLambda)
        info.append("::lambda");

    int parens = 0;
    int templates = 0;
    // Walks back to the space that separates the return type. Spaces within brackets do not count,
    // so "Foo<int, 3>::bar" stays whole. A constructor has no such space: pos ends at -1 and the
    // full text is kept.
    for (; pos >= 0; --pos) {
        const char c = info.at(pos);
        if (c == ')')
            ++parens;
        else if (c == '(')
            --parens;
        else if (c == '>')
            ++templates;
        else if (c == '<')
            --templates;
        else if (c == ' ' && parens == 0 && templates == 0)
            break;
        if (parens < 0 || templates < 0)
            return info;
    }
    info = info.mid(pos + 1);

    // A pointer or reference mark may stick to the name: "char *Foo::name" leaves "*Foo::name" at
    // this point.
    int start = 0;
    while (start < info.size() && (info.at(start) == '*' || info.at(start) == '&'))
        ++start;
    info.remove(0, start);

    removeTemplateArguments(info);
    return info;
}

namespace {

QString placeholderText(const QString& name, const QString& timeFormat, const QDateTime& time,
                        Logger::LogLevel level, const char* file, int line, const char* function,
                        const QString& category, const QString& message)
{
    if (name == QLatin1String("time"))
        return time.toString(timeFormat);
    if (name == QLatin1String("type"))
        return Logger::levelToString(level);
    if (name == QLatin1String("Type"))
        return Logger::levelToString(level).toUpper();
    if (name == QLatin1String("typeOne"))
        return Logger::levelToString(level).left(1).toLower();
    if (name == QLatin1String("TypeOne"))
        return Logger::levelToString(level).left(1).toUpper();
    if (name == QLatin1String("File"))
        return QString::fromLocal8Bit(file);
    if (name == QLatin1String("file")) {
        const QString path = QString::fromLocal8Bit(file);
        // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and keeps the whole name.
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    if (name == QLatin1String("line"))
        return QString::number(line);
    if (name == QLatin1String("Function"))
        return QString::fromLatin1(function);
    if (name == QLatin1String("function"))
        return AbstractStringAppender::stripFunctionName(function);
    if (name == QLatin1String("message"))
        return message;
    if (name == QLatin1String("category"))
        return category;
    if (name == QLatin1String("pid"))
        return QString::number(QCoreApplication::applicationPid());
    if (name == QLatin1String("appname"))
        return QCoreApplication::applicationName();
    // This is the thread running the formatting, shown as the address of its QThread object.
    if (name == QLatin1String("threadid"))
        return QLatin1String("0x") + QString::number(quintptr(QThread::currentThread()), 16);
    // An unknown name stays visible without its braces: "%{foo}" gives "%foo".
    return QLatin1Char('%') + name;
}

} // namespace

QString AbstractStringAppender::formattedString(const QDateTime& time, Logger::LogLevel level,
                                                const char* file, int line, const char* function,
                                                const QString& category,
                                                const QString& message) const
{
    const QString pattern = format();
    const int size = pattern.size();
    QString result;
    int i = 0;
    while (i < size) {
        const QChar c = pattern.at(i);
        // A "%" among the last two characters cannot start a placeholder and is copied as text, as
        // in "100%".
        if (c != QLatin1Char('%') || i >= size - 2) {
            result.append(c);
            ++i;
            continue;
        }
        // Over the "%" and the opening brace.
        i += 2;
        QString name;
        while (i < size && pattern.at(i).isLetter())
            name.append(pattern.at(i++));
        int width = 0;
        if (!name.isEmpty() && i + 1 < size && pattern.at(i) == QLatin1Char(':')
                && (pattern.at(i + 1).isDigit() || pattern.at(i + 1) == QLatin1Char('-'))) {
            int end = i + 2;
            while (end < size && pattern.at(end).isDigit())
                ++end;
            // The sign is kept: "%{type:-7}" gives -7, which pads on the right to seven
            // characters, while 7 pads on the left. Longer text is not cut.
            width = pattern.mid(i + 1, end - i - 1).toInt();
            i = end;
        }
        QString timeFormat = QStringLiteral("HH:mm:ss.zzz");
        // A time may carry its format in a second pair of braces, as in "%{time}{HH:mm}". If that
        // pair is never closed, the default format applies and the rest is copied as text.
        if (name == QLatin1String("time") && i + 1 < size && pattern.at(i + 1) == QLatin1Char('{')) {
            const int close = pattern.indexOf(QLatin1Char('}'), i + 2);
            if (close != -1) {
                timeFormat = pattern.mid(i + 2, close - i - 2);
                i = close;
            }
        }
        const QString text = placeholderText(name, timeFormat, time, level, file, line, function,
                                             category, message);
        // The value is appended to the result and never scanned again, so a "%" inside a message
        // stays literal.
        result.append(QStringLiteral("%1").arg(text, width));
        // Over the closing brace.
        ++i;
    }
    return result;
}
