#include "encoderoptions.h"

#include <QRegularExpression>

extern "C" {
#include <libavutil/dict.h>
}

namespace {

// Options that name a file (two-pass statistics, logs, analysis, quantiser and zone
// files) and the pass itself, whose statistics an encoder left to name them writes
// into the folder it runs in.
bool isProgramOption(const QString& name)
{
    static const QStringList names {"pass", "passlogfile", "stats", "qpfile", "dump-yuv", "cqmfile", "csv",
                                    "analysis-save", "analysis-load", "analysis-reuse-file", "recon",
                                    "zonefile", "dhdr10-info", "scaling-list", "lambda-file",
                                    "dolby-vision-rpu", "tcfile-in", "tcfile-out", "fgs-table"};
    return names.contains(name);
}

// Escaped so that av_get_token gives the text back as it is.
QString escapedToken(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == '\\' || c == '\'' || c == '=' || c == ':' || c == ',' || c.isSpace())
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

}

bool EncoderOptions::programSets(const QString& option)
{
    // The encoders take "_" for "-", and x264 and x265 a "no" or "no-" before a name.
    const QString name = option.trimmed().toLower().replace('_', '-');
    if (isProgramOption(name))
        return true;
    if (name.startsWith(QLatin1String("no-")))
        return isProgramOption(name.mid(3));
    return name.startsWith(QLatin1String("no")) && isProgramOption(name.mid(2));
}

QString EncoderOptions::withoutProgramOptions(const QString& name, const QString& value, QStringList* dropped)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("x264opts"))
        return withoutX264Options(value, dropped);
    if (lower == QLatin1String("kvazaar-params"))
        return withoutDictionaryOptions(value, ',', dropped);
    if (lower.endsWith(QLatin1String("-params")))
        return withoutDictionaryOptions(value, ':', dropped);
    if (lower == QLatin1String("flags") || lower == QLatin1String("flags2"))
        return withoutPassFlags(value, dropped);
    return value;
}

// Read as libavutil reads an option dictionary: quotes and backslashes are taken away
// from keys and values before the encoder sees them.
QString EncoderOptions::withoutDictionaryOptions(const QString& value, char separator, QStringList* dropped)
{
    AVDictionary* dictionary = nullptr;
    const char separators[] = {separator, '\0'};
    const QByteArray text = value.toUtf8();
    if (av_dict_parse_string(&dictionary, text.constData(), "=", separators, 0) < 0) {
        av_dict_free(&dictionary);
        // The encoder would not read it either: nothing of it goes on.
        if (!value.trimmed().isEmpty())
            dropped->append(value);
        return QString();
    }
    QStringList kept;
    bool changed = false;
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX))) {
        const QString key = QString::fromUtf8(entry->key);
        const QString option = QString::fromUtf8(entry->value);
        if (programSets(key)) {
            dropped->append(key + '=' + option);
            changed = true;
        } else {
            kept.append(escapedToken(key) + '=' + escapedToken(option));
        }
    }
    av_dict_free(&dictionary);
    return changed ? kept.join(QLatin1Char(separator)) : value;
}

// Read as libavcodec's x264 wrapper reads it: split at every colon, escaped or not, each
// part a name up to the first "=" and its value.
QString EncoderOptions::withoutX264Options(const QString& value, QStringList* dropped)
{
    QStringList kept;
    for (const QString& part : value.split(':')) {
        if (programSets(part.section('=', 0, 0)))
            dropped->append(part);
        else
            kept.append(part);
    }
    return kept.size() == value.count(':') + 1 ? value : kept.join(':');
}

// The first and second pass are codec flags too. A flag may also be a number or an
// expression of the flags' names, so only plain names other than those stay.
QString EncoderOptions::withoutPassFlags(const QString& value, QStringList* dropped)
{
    static const QRegularExpression token(QStringLiteral("[+-]?[^+-]*"));
    static const QRegularExpression plainName(QStringLiteral("^[+-]?\\s*[A-Za-z_][A-Za-z0-9_]*\\s*$"));
    QString kept;
    bool changed = false;
    auto it = token.globalMatch(value);
    while (it.hasNext()) {
        const QString flag = it.next().captured(0);
        if (flag.isEmpty())
            continue;
        const QString name = flag.mid(flag.startsWith('+') || flag.startsWith('-') ? 1 : 0).trimmed().toLower();
        if (plainName.match(flag).hasMatch() && name != QLatin1String("pass1") && name != QLatin1String("pass2")) {
            kept += flag;
        } else {
            dropped->append(flag);
            changed = true;
        }
    }
    return changed ? kept : value;
}
