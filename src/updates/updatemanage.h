#ifndef UPDATEMANAGE_H
#define UPDATEMANAGE_H

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <memory>

class DownloadFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTemporaryDir;
class QWidget;
class UpgradeProgressForceDlg;

// Asks the update description endpoint whether a newer version exists, keeps
// the last answer, reports the result through updateState (1 failed, 2 up to
// date, 3 newer) and starts the update dialogs and the installer download.
class UpdateManage : public QObject
{
    Q_OBJECT
public:
    enum State { Failed = 1, UpToDate = 2, Newer = 3 };

    static QSharedPointer<UpdateManage> instance();
    explicit UpdateManage(QObject* parent = nullptr);
    ~UpdateManage() override;

    // The addresses fixed in the build; empty when the build names none.
    static QString builtRequestUrl();
    static QString builtDownloadPageUrl();

    void setRequestUrl(const QString& url) { requestUrl = url; }
    void setDownloadPageUrl(const QString& url) { downloadPageUrl = url; }
    void setInstallerUrl(const QString& url) { installerUrl = url; }
    // The time one request may take before it is given up and sent again.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    static QString currentVersion();
    static QString releaseDate();

    void checkAtStartup(QWidget* parent);
    void checkWithDialog(QWidget* parent);
    void sendRequest();
    void processResponse(const QString& body);
    int parseResponse(const QString& body, QJsonObject& out);
    bool isNewerVersion(const QString& local) const;

    void downloadInstallFile(UpgradeProgressForceDlg* dialog);
    bool verifyInstaller();
    // Whether a downloaded installer can pass verifyInstaller on this system.
    static bool canInstallHere();
    bool openInstaller();
    void openDownloadPage();
    // Asks the program to end, through its window's close, after the installer started.
    void requestQuitSoon();
    static QString md5Hex(const QString& text);

    bool isNewer() const { return newer; }
    bool isForceUpdate() const { return forceUpdate; }
    QString lastVersion() const { return version; }
    QString lastRemark() const { return remark; }
    QString installerFile() const { return installerPath; }
    QString downloadPage() const { return downloadPageUrl; }

    static const char* const networkErrorText;

signals:
    void updateState(int state, QString remakr);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    // The window closes (asking about unsaved work) when this arrives.
    void quitRequested();

public slots:
    void onRequestFinished(QNetworkReply* reply);

private:
    int startCheck();
    void finishCheck(int state, const QString& text);
    void offerUpdate(QWidget* parent);
    QString downloadFolder();

    QString requestUrl;
    QNetworkAccessManager* manager;
    int tries = 0;
    // Why the last try failed, when more is known than a network error.
    QString m_lastFailure;
    bool newer = false;
    bool forceUpdate = false;
    QString remark;
    QString version;
    QString date;
    QString installerUrl;
    QString downloadPageUrl;
    QString installerPath;

    // Only the reply of the running check counts; earlier ones are stale.
    QPointer<QNetworkReply> m_reply;
    int m_check = 0;
    int m_answeredCheck = -1;
    bool m_checkDone = true;
    int m_timeoutMs = 10000;
    std::unique_ptr<QTemporaryDir> m_downloadDir;
    QPointer<DownloadFile> m_download;
};

#endif
