#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "docks/encodedock.h"
#include "player.h"

void MainWindow::setupEncodeDock()
{
    m_encodeDock = new EncodeDock(this);
    addDockWidget(Qt::RightDockWidgetArea, m_encodeDock);
    m_encodeDock->setFloating(true);
    m_encodeDock->hide();
    m_encodeDock->toggleViewAction()->setVisible(false);
    ui->menuView->addAction(m_encodeDock->toggleViewAction());

    connect(this, &MainWindow::producerOpened, m_encodeDock, &EncodeDock::onProducerOpened);
    connect(this, &MainWindow::profileChanged, m_encodeDock, &EncodeDock::onProfileChanged);
    connect(this, &MainWindow::audioChannelsChanged, m_encodeDock, &EncodeDock::onAudioChannelsChanged);
    // While a capture runs nothing may change the source under it.
    connect(m_encodeDock, &EncodeDock::captureStateChanged, m_player, &Player::onCaptureStateChanged);
    connect(m_encodeDock, &EncodeDock::captureStateChanged, m_propertiesDock, &QWidget::setDisabled);
    for (QAction* action : {ui->actionOpen, ui->actionOpenOther, ui->actionExit})
        connect(m_encodeDock, &EncodeDock::captureStateChanged, action, &QAction::setDisabled);
    connect(m_encodeDock, &EncodeDock::captureStateChanged, this, &MainWindow::onCaptureStateChanged);
    m_encodeDock->onProfileChanged();
}
