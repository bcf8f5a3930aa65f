/*
 * Downloads one web address into a file and reports the outcome through sDownload. start sends the
 * request and wires the reply to the slots; the file is created when the first data arrives, and
 * the finished slot closes it and reports Done or a failure. Two flags, reset on each attempt,
 * record a file that could not be created and a network error already reported. A partial file is
 * deleted on failure or abort.
 */
#include "downloadfile.h"

#include "logger.h"
#include "qreplytimeout.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace {
const char* kUserAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/36.0.1985.143 Safari/537.36";

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}
}

DownloadFile::DownloadFile(const QString& filePath, const QString& url, QObject* parent)
    : QObject(parent)
    , manager(new QNetworkAccessManager(this))
    , filePath(filePath)
    , url(url)
{
}

DownloadFile::~DownloadFile()
{
    if (file)
        file->close();
}

// Also the way a retry begins. The old file has to go first, because openFile refuses a path that
// already exists.
void DownloadFile::start()
{
    // Every attempt starts from an empty file of its own.
    QFile::remove(filePath);
    m_fileFailed = false;
    m_errorReported = false;
    const QUrl address(url);
    // The address comes from the update answer: only a web download is fetched.
    if (!isWebAddress(address)) {
        LOG_WARNING() << "not a web address, not downloaded:" << url;
        m_errorReported = true;
        emit sDownload(NetworkFailed);
        return;
    }
    QNetworkRequest request(address);
    request.setRawHeader("User-Agent", kUserAgent);
    reply = manager->get(request);
    connect(reply, &QNetworkReply::downloadProgress, this, &DownloadFile::onProcessDownloadProgress);
    connect(reply, &QNetworkReply::readyRead, this, &DownloadFile::onProcessReadyRead);
    connect(reply, &QNetworkReply::finished, this, &DownloadFile::onProcessFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &DownloadFile::onProcessError);
    connect(reply, &QNetworkReply::sslErrors, this, &DownloadFile::onSslErrors);
    auto timeout = new QReplyTimeout(reply, m_timeoutMs);
    connect(timeout, &QReplyTimeout::timeout, this, &DownloadFile::onRetry);
}

// Disconnecting first matters: abort makes the reply emit its error and finished signals, which
// would otherwise be reported as a network failure. The partial file is therefore dropped by hand.
// A reply that has already ended keeps its file.
void DownloadFile::onAbort()
{
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    if (!reply->isRunning())
        return;
    reply->abort();
    dropPartialFile();
}

void DownloadFile::onRetry()
{
    start();
}

bool DownloadFile::openFile()
{
    // The pointer stays set even when opening fails, so later data does not trigger another
    // attempt to create the file.
    file = new QFile(filePath, this);
    // Created anew, readable and writable by the user alone, never executable.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        LOG_WARNING() << "cannot create" << filePath << file->errorString();
        return false;
    }
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void DownloadFile::onProcessReadyRead()
{
    if (!reply)
        return;
    // An error page is not the installer.
    if (failedStatus()) {
        // The body is read and thrown away, so it never reaches the file.
        reply->readAll();
        return;
    }
    if (!file && !openFile()) {
        m_fileFailed = true;
        emit sDownload(FileFailed);
    }
    while (reply && !reply->atEnd()) {
        // Data is taken from the reply even when it cannot be stored, or the loop would not end.
        const QByteArray data = reply->readAll();
        if (!m_fileFailed)
            file->write(data);
    }
}

void DownloadFile::onProcessFinished()
{
    // Closed before Done is emitted, so a receiver finds the data flushed to the file. The QFile
    // object itself lives on as a child of this one.
    if (file) {
        file->close();
        file = nullptr;
    }
    // FileFailed was already sent when the file could not be created.
    if (m_fileFailed)
        return;
    if (reply->error() != QNetworkReply::NoError || failedStatus()) {
        dropPartialFile();
        // Qt emits errorOccurred before finished, so the same failure usually passes through
        // onProcessError first; the flag keeps it to one report.
        if (!m_errorReported) {
            m_errorReported = true;
            emit sDownload(NetworkFailed);
        }
        return;
    }
    emit sDownload(Done);
}

void DownloadFile::onProcessDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    emit sDownloadProgress(bytesReceived, bytesTotal);
}

void DownloadFile::onProcessError(QNetworkReply::NetworkError code)
{
    LOG_WARNING() << "download failed:" << code << reply->errorString();
    dropPartialFile();
    if (!m_errorReported) {
        m_errorReported = true;
        emit sDownload(NetworkFailed);
    }
}

void DownloadFile::onSslErrors(const QList<QSslError>& errors)
{
    // Not ignored: the reply fails and reports the error.
    for (const QSslError& error : errors)
        LOG_WARNING() << "TLS error:" << error.errorString();
}

// No status, as before the headers arrive, is not a failure. 200 to 299 pass, while 302 or 404
// fail.
bool DownloadFile::failedStatus() const
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() && (status.toInt() < 200 || status.toInt() > 299);
}

void DownloadFile::dropPartialFile()
{
    if (file) {
        file->close();
        file = nullptr;
    }
    // After a failed creation, whatever lies at the path was not made by this attempt and is left
    // alone.
    if (!m_fileFailed)
        QFile::remove(filePath);
}
