#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <memory>

#include "widgets/lumamixtransition.h"
#include "widgets/timelinepropertieswidget.h"
#include "widgets/trackpropertieswidget.h"
#include "models/multitrackmodel.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QScrollArea>
#include <QUndoStack>
#include <QLabel>
#include <QDesktopWidget>

#include <Mlt.h>

#include "docks/keyframesdock.h"
#include "lefttop/playlistwd.h"
#include "logger.h"
#include "player.h"
#include "util.h"
#include "widgets/abstractproducerwidget.h"
#include "widgets/audiovideodevicewidget.h"
#include "widgets/avformatproducerwidget.h"
#include "widgets/sourcepanelfactory.h"

// The current source: opening a producer into the player and its properties panel.

using namespace MainWindowShared;

namespace {

// The area would delete the panel it held at once, but that panel may be the
// sender of the signal that led here (a panel edit that changes the selection),
// so it goes at the next pass of the event loop.
void showPanel(QScrollArea* area, QWidget* panel)
{
    if (QWidget* old = area->takeWidget())
        old->deleteLater();
    area->setWidget(panel);
}

bool startsWith(const char* text, const char* prefix)
{
    return text && !qstrncmp(text, prefix, qstrlen(prefix));
}

bool equals(const char* text, const char* other)
{
    return text && !qstrcmp(text, other);
}

} // namespace

void MainWindow::openProducer(Mlt::Producer* producer)
{
    if (!producer || !producer->is_valid())
        showStatusMessage(tr("Failed to open "));
    else if (producer->get_int("error"))
        showStatusMessage(tr("Failed to open ") + QString::fromUtf8(producer->get("resource")));

    bool isScreen = false;
    const int screen = settings().playerExternal().toInt(&isScreen);
    if (isScreen && screen != QApplication::desktop()->screenNumber(this))
        m_player->moveVideoToScreen(screen);

    if (mlt().setProducer(producer) == 0) {
        emit producerOpened(true);
        const QString& url = mlt().URL();
        if (!mlt().profile().is_explicit() || url.endsWith(QLatin1String(".mlt"))
            || url.endsWith(QLatin1String(".xml")))
            emit profileChanged();
    }
    m_player->setFocus();
    if (PlaylistWd* page = mediaPage())
        page->setUpdateButtonEnabled(false);
    activateWindow();
}

void MainWindow::openCut(Mlt::Producer* producer, bool play)
{
    m_player->setPauseAfterOpen(!play);
    openProducer(producer);
    if (producer && producer->is_valid())
        mlt().seek(producer->get_in());
}

void MainWindow::hideProducer()
{
    for (int i = 0; i < 2; ++i) {
        // Idle the consumer so the source it plays is not freed under it.
        mlt().stop();
        openCut(new Mlt::Producer(mlt().profile(), "color:_hide"));
        QCoreApplication::processEvents();
    }
    if (QWidget* panel = sourceArea()->takeWidget())
        delete panel;
    m_sourcePanelName.clear();
    m_player->reset();
    QCoreApplication::processEvents();
}

void MainWindow::closeProducer()
{
    hideProducer();
    mlt().stop();
    mlt().close();
    mlt().setSavedProducer(nullptr);
}

void MainWindow::seekKeyframes(int position)
{
    m_player->seek(position);
}

QString MainWindow::sourcePanelName(Mlt::Producer& producer)
{
    const char* service = producer.get("mlt_service");
    const char* resource = producer.get("resource");
    const char* resource1 = producer.get("resource1");
    const char* kind = producer.get("kadrion:producer");
    const bool deckLink = resource && QByteArray(resource).contains("decklink");
    const bool device = startsWith(resource, "video4linux2:") || startsWith(resource1, "video4linux2:")
                        || startsWith(resource, "pulse:") || startsWith(resource, "alsa:");

    // A capture of the device panel names a camera or a sound server, whose own
    // panels read properties it does not have: the panel that made it shows it.
    if (device && equals(producer.get(AudioVideoDeviceWidget::kPanelProperty), AudioVideoDeviceWidget::kPanelName))
        return QString::fromLatin1(AudioVideoDeviceWidget::kPanelName);

    if (startsWith(resource, "video4linux2:") || startsWith(resource1, "video4linux2:"))
        return QStringLiteral("Video4LinuxWidget");
    if (startsWith(resource, "pulse:"))
        return QStringLiteral("PulseAudioWidget");
    if (startsWith(resource, "jack:"))
        return QStringLiteral("JackProducerWidget");
    if (startsWith(resource, "alsa:"))
        return QStringLiteral("AlsaWidget");
    if (startsWith(resource, "dshow:") || startsWith(resource1, "dshow:"))
        return QStringLiteral("DirectShowVideoWidget");
    if (startsWith(resource, "avfoundation:"))
        return QStringLiteral("AvfoundationProducerWidget");
    if (startsWith(resource, "x11grab:"))
        return QStringLiteral("X11grabWidget");
    if (startsWith(resource, "gdigrab:"))
        return QStringLiteral("GDIgrabWidget");
    if (startsWith(service, "avformat") || equals(kind, "avformat"))
        return QStringLiteral("AvformatProducerWidget");
    if (mlt().isImageProducer(&producer))
        return QStringLiteral("ImageProducerWidget");
    if (equals(service, "decklink") || deckLink)
        return QStringLiteral("DecklinkProducerWidget");

    return SourcePanelFactory::panelForService(service);
}

// A source panel's edit reaches the window, the media bin row it came from and the keyframes.
void MainWindow::wireSourcePanel(QWidget* panel)
{
    PlaylistWd* page = mediaPage();
    if (hasSignal(panel, "producerChanged(Mlt::Producer*)")) {
        connect(panel, SIGNAL(producerChanged(Mlt::Producer*)), this, SLOT(onProducerChanged()));
        if (page)
            connect(panel, SIGNAL(producerChanged(Mlt::Producer*)), page, SLOT(onProducerChanged(Mlt::Producer*)));
    }
    if (hasSignal(panel, "modified()")) {
        connect(panel, SIGNAL(modified()), this, SLOT(onProducerModified()));
        if (page)
            connect(panel, SIGNAL(modified()), page, SLOT(onProducerModified()));
        connect(panel, SIGNAL(modified()), m_keyframesDock, SLOT(onProducerModified()));
    }
    if (hasSlot(panel, "rename()"))
        connect(this, SIGNAL(renameRequested()), panel, SLOT(rename()));
    wireFilterSource(panel);
}

// A track is the bottom video track when its playlist is that row's of the timeline.
bool MainWindow::isBottomVideoTrack(Mlt::Producer& track) const
{
    if (!m_multitrack || !m_multitrack->tractor())
        return false;
    for (int row = 0; row < m_multitrack->rowCount(); ++row) {
        const int mltIndex = m_multitrack->trackList().at(row).mlt_index;
        std::unique_ptr<Mlt::Producer> producer(m_multitrack->tractor()->track(mltIndex));
        if (producer && producer->same_clip(track))
            return m_multitrack->index(row).data(MultitrackModel::IsBottomVideoRole).toBool();
    }
    return false;
}

// The timeline's own panels: a transition, a track or the whole timeline.
QWidget* MainWindow::createTimelinePanel(Mlt::Producer& producer)
{
    Mlt::Producer& parent = producer.parent();
    if (parent.is_valid() && parent.get("kadrion:transition")) {
        auto panel = new LumaMixTransition(parent, this);
        connect(panel, &LumaMixTransition::modified, this, &MainWindow::onProducerModified);
        return panel;
    }
    if (producer.type() == mlt_service_playlist_type) {
        if (isBottomVideoTrack(producer))
            return nullptr;
        auto panel = new TrackPropertiesWidget(producer, this);
        connect(panel, &TrackPropertiesWidget::editMade, m_undoStack, &QUndoStack::push);
        return panel;
    }
    if (producer.type() == mlt_service_tractor_type)
        return new TimelinePropertiesWidget(producer, this);
    return nullptr;
}

QWidget* MainWindow::loadProducerWidget(Mlt::Producer* producer)
{
    propertiesTitle()->setText(tr("Properties"));
    if (!producer || !producer->is_valid()) {
        if (QWidget* panel = sourceArea()->widget())
            panel->deleteLater();
        m_sourcePanelName.clear();
        return nullptr;
    }
    sourceArea()->show();
    m_sourcePanelName = sourcePanelName(*producer);
    LOG_DEBUG() << "panel" << (m_sourcePanelName.isEmpty() ? QStringLiteral("none") : m_sourcePanelName);
    QWidget* panel = SourcePanelFactory::create(m_sourcePanelName, this);
    if (!panel)
        panel = createTimelinePanel(*producer);
    if (!panel) {
        if (QWidget* old = sourceArea()->widget())
            old->deleteLater();
        return nullptr;
    }
    if (m_sourcePanelName.isEmpty()) {
        showPanel(sourceArea(), panel);
        return panel;
    }
    if (m_sourcePanelName == QLatin1String("AvformatProducerWidget"))
        m_currentSourcePanel = panel;
    else if (m_sourcePanelName == QLatin1String("ImageProducerWidget"))
        connect(m_player, SIGNAL(outChanged(int)), panel, SLOT(updateDuration()));
    auto source = dynamic_cast<AbstractProducerWidget*>(panel);
    // Every panel the factory makes for a source is a producer panel.
    Q_ASSERT(source);
    if (!source) {
        delete panel;
        return nullptr;
    }
    source->setProducer(producer);
    wireSourcePanel(panel);
    wireTimelineClipPanel(panel, *producer);
    showPanel(sourceArea(), panel);
    onProducerChanged();
    return panel;
}

// The Project tab follows the timeline into the player, as the Source tab
// follows a clip: a closed project leaves the player on the Source tab, where
// I and O would set the player's points instead of trimming the timeline's
// clips. The tab goes first, so the selection it brings back is cleared by the
// load rather than restored onto the new timeline.
void MainWindow::openTimelineInPlayer()
{
    if (m_player->tabIndex() != Player::ProjectTabIndex)
        m_player->switchToTab(Player::ProjectTabIndex);
    m_multitrack->load();
}

void MainWindow::onProducerOpened(bool withReopen)
{
    m_player->showStartPage(false);
    QWidget* panel = loadProducerWidget(mlt().producer());
    if (panel && withReopen && !mlt().producer()->get_int("_kadrion:multitrack-item")
        && hasSignal(panel, "producerReopened(bool)"))
        connect(panel, SIGNAL(producerReopened(bool)), m_player, SLOT(onProducerOpened(bool)));
    if (mlt().isPlaylist())
        loadPlaylistProject();
    else if (mlt().isMultitrack())
        openTimelineInPlayer();
    if (mlt().isClip()) {
        m_player->enableTab(Player::SourceTabIndex);
        // The tab follows what is shown: I and O then trim this clip, not the timeline.
        if (m_player->tabIndex() != Player::SourceTabIndex)
            m_player->switchToTab(Player::SourceTabIndex);
        Util::getHash(*mlt().producer());
        ui->actionPaste->setEnabled(true);
    }
    ui->actionSave->setEnabled(true);
    // Only a document the engine can write back becomes the project file: a
    // foreign one opens as a clip of itself, and saving that clip over the
    // file would make the file include itself. Such a document saves as a new file.
    if (!mlt().URL().isEmpty())
        setCurrentFile(mlt().URL());
}

void MainWindow::sourceUpdated()
{
    if (mlt().isClip())
        m_sourceUpdatedAt = QDateTime::currentDateTime();
}

// A source that came from the media bin may be written back to its row.
void MainWindow::enableBinUpdate()
{
    if (PlaylistWd* page = mediaPage(); page && mediaPlaylist())
        page->setUpdateButtonEnabled(true);
}

void MainWindow::onProducerChanged()
{
    mlt().refreshConsumer();
    Mlt::Producer* current = mlt().producer();
    if (current && current->is_valid() && current->get_int("_kadrion:playlistIndex") != 0)
        enableBinUpdate();
    sourceUpdated();
}

void MainWindow::onCutModified()
{
    if (mediaPlaylist())
        enableBinUpdate();
    else if (!m_multitrack || !m_multitrack->tractor())
        setWindowModified(true);
    sourceUpdated();
}

void MainWindow::onProducerModified()
{
    setWindowModified(true);
    sourceUpdated();
}

void MainWindow::onFilterModelChanged()
{
    mlt().refreshConsumer();
    setWindowModified(true);
    sourceUpdated();
    enableBinUpdate();
}

void MainWindow::resetSourceUpdated()
{
    m_sourceUpdatedAt = QDateTime::fromSecsSinceEpoch(0);
}

void MainWindow::onClipboardChanged()
{
    const QString text = QApplication::clipboard()->text();
    if (text.contains(QLatin1String("<mlt ")) && !text.contains(QLatin1String("kadrion:filtersClipboard"))) {
        m_clipboardUpdatedAt = QDateTime::currentDateTime();
        LOG_DEBUG() << m_clipboardUpdatedAt;
    }
}

void MainWindow::reverseCurrentClip()
{
    if (auto* panel = qobject_cast<AvformatProducerWidget*>(m_currentSourcePanel.data())) {
        if (panel->isVisible())
            panel->reverse();
    }
}

// A desktop capture should not film this window.
void MainWindow::onCaptureStateChanged(bool started)
{
    if (!started || !mlt().producer() || mlt().producer()->get_int("_kadrion:bgcapture") != 0)
        return;
    const QString resource = mlt().resource();
    for (const char* screen : {"x11grab:", "gdigrab:", "avfoundation"}) {
        if (resource.startsWith(QLatin1String(screen))) {
            showMinimized();
            return;
        }
    }
}

void MainWindow::onClipCopied()
{
    m_player->enableTab(Player::SourceTabIndex, true);
}
