/*
 * Keeps one file name as a URL in a single normal form and answers questions about it from that
 * URL's text. setUrl turns backslashes into slashes, trimmed strips the scheme and query, and
 * urlChanged goes out only when the result differs.
 */
#include "qmltypes/qmlfile.h"

#include <QDir>
#include <QFileInfo>

#include "logger.h"
#include "util.h"

QmlFile::QmlFile(QObject* parent)
    : QObject(parent)
{
}

QString QmlFile::url() const
{
    return QUrl::fromPercentEncoding(text().toUtf8());
}

QUrl QmlFile::trimmed(const QString& text)
{
    const QUrl parsed(text, QUrl::TolerantMode);
    QString s;
    if (parsed.scheme().size() == 1) // a drive letter
        s = parsed.toString(QUrl::RemoveAuthority | QUrl::RemoveQuery);
    else if (text.startsWith("file://") && !parsed.host().isEmpty()) // a file on a server
        s = parsed.toString(QUrl::RemoveQuery);
    else
        s = parsed.path(QUrl::FullyEncoded);
    if (s.size() > 2 && s.startsWith('/') && s.at(2) == ':')
        return QUrl(s.mid(1));
    if (s.startsWith("file://"))
        return QUrl(s.mid(5));
    return QUrl(s);
}

void QmlFile::setUrl(QString text)
{
    text.replace('\\', '/');
    const QUrl url = trimmed(text);
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged(m_url);
}

QString QmlFile::fileName() const
{
    return QFileInfo(text()).fileName();
}

QString QmlFile::path() const
{
    return QDir::toNativeSeparators(QFileInfo(text()).path());
}

QString QmlFile::filePath() const
{
    return QDir::toNativeSeparators(text());
}

bool QmlFile::exists() const
{
    return QFileInfo::exists(text());
}

QString QmlFile::suffix() const
{
    return QFileInfo(text()).suffix();
}

bool QmlFile::copyFromFile(const QString& source)
{
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly)) {
        LOG_WARNING() << "cannot copy from" << source << from.errorString();
        return false;
    }
    QString reason;
    // The source is read whole into memory before the target is touched.
    if (!Util::writeFileAtomically(text(), from.readAll(), nullptr, &reason)) {
        LOG_WARNING() << "cannot copy to" << text() << reason;
        return false;
    }
    return true;
}
