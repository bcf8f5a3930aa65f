#include "mainwindow.h"

#include <cstdio>
#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QSharedMemory>
#include <QStatusBar>
#include <QToolButton>

#include "application.h"
#include "logger.h"
#include "settings.h"

namespace {

const char kRunning = 'c';
const char kRaiseRequest = 'o';
const int kOneSecond = 1000;

} // namespace

MainWindow& MainWindow::singleton()
{
    static MainWindow* instance = new MainWindow;
    return *instance;
}

MainWindow::MainWindow()
    : QMainWindow(nullptr)
{
    setCentralWidget(new QWidget(this));
    setMinimumSize(640, 360);

    m_statusActionButton = new QToolButton(this);
    m_statusActionButton->setAutoRaise(true);
    m_statusActionButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_statusActionButton->hide();
    statusBar()->addWidget(m_statusActionButton);
    m_statusActionTimer.setSingleShot(true);
    connect(&m_statusActionTimer, &QTimer::timeout, m_statusActionButton, &QWidget::hide);

    setCurrentFile(QString());

    connect(&m_oneSecondTimer, &QTimer::timeout, this, &MainWindow::onOneSecondTimerTimeout);
    m_oneSecondTimer.start(kOneSecond);
}

MainWindow::~MainWindow()
{
    clearStatusAction();
}

void MainWindow::open(QString url, const Mlt::Properties* properties, bool play)
{
    Q_UNUSED(properties)
    Q_UNUSED(play)
    // An untitled project with nothing to recover shows nothing.
    if (url == untitledProjectPath())
        return;
    LOG_WARNING() << "cannot open" << url;
    showStatusMessage(tr("Failed to open ") + url);
}

void MainWindow::openMultiple(const QStringList& paths)
{
    if (!paths.isEmpty())
        open(paths.first());
}

QString MainWindow::untitledProjectPath() const
{
    const QString folder = KadrionSettings::singleton().appDataLocation();
    QDir dir(folder);
    if (!dir.exists())
        dir.mkpath(QStringLiteral("."));
    return dir.filePath(QStringLiteral("__untitled__.mlt"));
}

void MainWindow::setCurrentFile(const QString& path)
{
    m_currentFile = (path == untitledProjectPath()) ? QString() : path;
    const QString shownName = m_currentFile.isEmpty() ? tr("Untitled") : QFileInfo(m_currentFile).fileName();
    setWindowTitle(QStringLiteral("%1[*] - %2").arg(shownName, QCoreApplication::applicationName()));
}

void MainWindow::requestRestart()
{
    m_exitCode = Application::RestartExitCode;
    QApplication::closeAllWindows();
}

void MainWindow::showStatusMessage(const QString& message, int timeout)
{
    LOG_INFO() << message;
    clearStatusAction();
    statusBar()->showMessage(message, qMax(0, timeout) * 1000);
}

void MainWindow::showStatusMessage(QAction* action, int timeout)
{
    if (!action)
        return;
    if (action != m_statusBarAction) {
        clearStatusAction();
        m_statusBarAction = action;
        action->setParent(nullptr);
    }
    statusBar()->clearMessage();
    m_statusActionButton->setDefaultAction(action);
    m_statusActionButton->show();
    if (timeout > 0)
        m_statusActionTimer.start(timeout * 1000);
    else
        m_statusActionTimer.stop();
}

void MainWindow::clearStatusAction()
{
    if (!m_statusBarAction)
        return;
    m_statusActionTimer.stop();
    m_statusActionButton->hide();
    QAction* action = m_statusBarAction;
    m_statusBarAction = nullptr;
    delete action;
}

void MainWindow::onOneSecondTimerTimeout()
{
    if (!m_singleInstanceMemory || !m_singleInstanceMemory->lock())
        return;
    auto byte = static_cast<char*>(m_singleInstanceMemory->data());
    if (byte && *byte == kRaiseRequest) {
        *byte = kRunning;
        LOG_INFO() << "another start asked for this window";
        const bool maximized = isMaximized();
        showMinimized();
        if (maximized)
            showMaximized();
        else
            showNormal();
        raise();
        activateWindow();
    }
    m_singleInstanceMemory->unlock();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    KadrionSettings::singleton().sync();
    emit aboutToShutDown();
    event->accept();
    if (m_exitCode == 0) {
        LOG_INFO() << "end";
        std::fflush(nullptr);
        // End at once: static clean-up (the settings instance among it) must not run.
        std::_Exit(0);
    }
    QCoreApplication::exit(m_exitCode);
}
