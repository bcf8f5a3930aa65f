#ifndef DOWNLOADFILE_H
#define DOWNLOADFILE_H

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>

class QFile;
class QNetworkAccessManager;

// Downloads one web address into one local file and reports the outcome:
// 1 the file could not be created, 2 the transfer failed, 3 done.
class DownloadFile : public QObject
{
    Q_OBJECT
public:
    enum Outcome { FileFailed = 1, NetworkFailed = 2, Done = 3 };

    DownloadFile(const QString& filePath, const QString& url, QObject* parent = nullptr);
    ~DownloadFile() override;

    void start();
    // The reply time limit; a time-out starts the same download again.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

signals:
    void sDownload(int error);
    void sDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);

public slots:
    void onAbort();
    void onRetry();

private slots:
    void onProcessReadyRead();
    void onProcessFinished();
    void onProcessDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onProcessError(QNetworkReply::NetworkError code);
    void onSslErrors(const QList<QSslError>& errors);

private:
    bool openFile();
    bool failedStatus() const;
    void dropPartialFile();

    QNetworkReply* reply = nullptr;
    QNetworkAccessManager* manager;
    QString filePath;
    QString url;
    QFile* file = nullptr;
    bool m_fileFailed = false;
    bool m_errorReported = false;
    int m_timeoutMs = 1000000;
};

#endif
