#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QTimer>

class QAction;
class QCloseEvent;
class QSharedMemory;
class QToolButton;

namespace Mlt {
class Properties;
class Service;
}

// The program's one window: it owns the status line, the window title of the
// open project and the answer to a second start of the program.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The window, made on first use; the application object deletes it.
    static MainWindow& singleton();
    ~MainWindow() override;

    void open(QString url, const Mlt::Properties* properties = nullptr, bool play = true);
    void openMultiple(const QStringList& paths);

    QString untitledProjectPath() const;
    void setCurrentFile(const QString& path);
    QString currentFile() const { return m_currentFile; }

    // The single-instance segment the poll watches; not owned.
    void setSingleInstanceMemory(QSharedMemory* memory) { m_singleInstanceMemory = memory; }
    QSharedMemory* singleInstanceMemory() const { return m_singleInstanceMemory; }

    // Closes the window so that the event loop ends with the restart code.
    void requestRestart();
    int exitCode() const { return m_exitCode; }

signals:
    void audioChannelsChanged();
    void producerOpened(bool withReopen = true);
    void profileChanged();
    void openFailed(QString url);
    void aboutToShutDown();
    void renameRequested();
    // A filter or link moved with its clip's in or out point by delta frames.
    void serviceInChanged(int delta, Mlt::Service* service);
    void serviceOutChanged(int delta, Mlt::Service* service);

public slots:
    // Timeouts in seconds; 0 keeps the message until the next one.
    void showStatusMessage(const QString& message, int timeout = 5);
    void showStatusMessage(QAction* action, int timeout = 5);
    void onOneSecondTimerTimeout();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MainWindow();
    void clearStatusAction();

    QString m_currentFile;
    QTimer m_oneSecondTimer;
    QSharedMemory* m_singleInstanceMemory = nullptr;
    QAction* m_statusBarAction = nullptr;
    QToolButton* m_statusActionButton = nullptr;
    QTimer m_statusActionTimer;
    int m_exitCode = 0;
};

#endif
