/*
 * Builds the player panel and turns its buttons, keys and scrub bar into transport signals. Player
 * emits played, paused, seeked and the like, and connectTransport wires them to the current
 * TransportControllable, so they move nothing until one is set. Displayed frames come back through
 * onFrameDisplayed, which updates the read-out and scrub bar and stops playback at the out point.
 * m_position is the frame shown last, while m_seekTarget is the frame asked for and still awaited.
 * onProducerOpened sets the length, seekability and in and out points that play, seek and the
 * frame handler rely on, so it comes first for each new producer.
 */
#include "player.h"
#include "models/playlistmodel.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSpacerItem>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

#include "glwidget.h"
#include "logger.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "widgets/scopes/audioscale.h"
#include "widgets/newprojectfolder.h"
#include "widgets/scrubbar.h"
#include "widgets/positionfield.h"

// Resources of a static library must be pulled in by name.
static void initPlayerResources()
{
    static bool done = false;
    if (!done) {
        // Q_INIT_RESOURCE declares a function of its own and does not work inside a namespace,
        // which is why this helper stands outside the unnamed one below.
        Q_INIT_RESOURCE(player);
        done = true;
    }
}

namespace {

// The slider value that gives a gain of 1.0. The slider runs from 0 to 99, so its top gives 99 /
// 88 = 1.125, a little above unity.
const double kUnityVolume = 88.0;
const int kStartDelayMs = 500;
const int kOverlayHideDelayMs = 400;
const char* const kZeroTimecode = "00:00:00:00";
const int kTransportHeight = 55;

Mlt::Controller& mlt()
{
    return Mlt::Controller::singleton();
}

KadrionSettings& settings()
{
    return KadrionSettings::singleton();
}

QIcon themeIcon(const char* name, const char* fallback)
{
    // The desktop theme's icon is preferred; the built-in file is used where the theme has none by
    // that name.
    return QIcon::fromTheme(QLatin1String(name), QIcon(QLatin1String(fallback)));
}

QIcon volumeIcon()
{
    return themeIcon("player-volume", ":/icons/oxygen/32x32/actions/player-volume.png");
}

QIcon mutedIcon()
{
    return themeIcon("audio-volume-muted", ":/icons/oxygen/32x32/status/audio-volume-muted.png");
}

QIcon unmuteIcon()
{
    return themeIcon("audio-volume-high", ":/icons/oxygen/32x32/status/audio-volume-high.png");
}

QWidget* expandingSpacer(QWidget* parent)
{
    // Takes up free width in a tool bar. One on either side of the play action pushes the zoom
    // button to the right edge.
    auto spacer = new QWidget(parent);
    spacer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    return spacer;
}

} // namespace

// ---------------------------------------------------------------------------
// Audio-only overlay

MusicThumbnailWd::MusicThumbnailWd(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MusicThumbnailWd"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 300);
    auto layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("bgframe"));
    m_frame->setStyleSheet(QStringLiteral("background: #000000;"));
    m_frame->setFrameShape(QFrame::NoFrame);
    m_frame->setFrameShadow(QFrame::Raised);
    m_frame->setLineWidth(0);
    layout->addWidget(m_frame);
    auto inner = new QHBoxLayout(m_frame);
    inner->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto symbol = new QWidget(m_frame);
    symbol->setObjectName(QStringLiteral("widget"));
    symbol->setFixedSize(70, 70);
    symbol->setStyleSheet(QStringLiteral("border-image: url(:/icons/dark/32x32/music2x.png);"));
    inner->addWidget(symbol);
}

void MusicThumbnailWd::setFrameSize(int width, int height)
{
    // The inner frame has a fixed size and does not follow the overlay's own geometry, so
    // resizeEvent has to set both.
    m_frame->setFixedSize(width, height);
}

// ---------------------------------------------------------------------------
// Construction

Player::Player(QWidget* parent)
    : QWidget(parent)
{
    // Has to run before createActions, whose fallback icons are loaded from these resources.
    initPlayerResources();
    m_delayedStart = new QTimer(this);
    m_delayedStart->setSingleShot(true);
    m_delayedStart->setInterval(kStartDelayMs);
    // Starting this timer again restarts its wait, so when clips are opened in quick succession
    // playback begins once, after the last of them.
    connect(m_delayedStart, &QTimer::timeout, this, [this]() { Player::play(); });
    m_openedRefresh = new QTimer(this);
    m_openedRefresh->setSingleShot(true);
    m_openedRefresh->setInterval(kStartDelayMs);
    connect(m_openedRefresh, &QTimer::timeout, this, &Player::postProducerOpened);
    // Read before the transport bar is built: createTransportBar ends with toggleZoom(false),
    // which stores 0 as the player zoom. A stored 0 means Zoom Fit and is no use as a toggle
    // factor, so 100% takes its place.
    const float zoom = settings().playerZoom();
    m_zoomToggleFactor = zoom == 0.0f ? 1.0f : zoom;
    setObjectName(QStringLiteral("Player"));
    m_videoWidget = mlt().videoWidget();

    // The build order matters. The volume popup sets the icon of m_actionVolume and the transport
    // bar adds m_actionPlay, so the actions come first. The transport bar's closing toggleZoom
    // hides the scroll bars, so the video area must exist by then.
    createActions();

    auto column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("playerLayout"));
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);
    createVideoArea(column);
    createVolumePopup();
    createTransportBar();

    // Created after the other children, so it is stacked above them and covers the video area when
    // shown.
    m_musicOverlay = new MusicThumbnailWd(this);
    m_musicOverlay->hide();

    // Connected last so that the initial values set above run no handlers. Otherwise setting the
    // slider to the stored volume would call onVolumeChanged, which clears the stored mute before
    // the popup has read it.
    connectWidgets();
    setFocusPolicy(Qt::StrongFocus);
}

void Player::createActions()
{
    // One row for each action; member points at the Player field that receives it. The texts are
    // only marked for translation here, and tr() looks them up in the loop.
    struct ActionInfo {
        QAction** member;
        const char* name;
        const char* text;
        const char* toolTip;
        const char* shortcut;
        const char* icon;
        const char* fallback;
    };
    const ActionInfo infos[] = {
        {&m_actionPlay, "actionPlay", QT_TR_NOOP("Play"), QT_TR_NOOP("Start playback (L)"), "Space",
         "media-playback-start", ":/icons/oxygen/32x32/actions/media-playback-start.png"},
        {&m_actionPause, "actionPause", QT_TR_NOOP("Pause"), QT_TR_NOOP("Pause playback (K)"), nullptr,
         "media-playback-pause", ":/icons/oxygen/32x32/actions/media-playback-pause.png"},
        {&m_actionSkipNext, "actionSkipNext", QT_TR_NOOP("Skip Next"),
         QT_TR_NOOP("Skip to the next point (Alt+Right)"), "Alt+Right", "media-skip-forward",
         ":/icons/oxygen/32x32/actions/media-skip-forward.png"},
        {&m_actionSkipPrevious, "actionSkipPrevious", QT_TR_NOOP("Skip Previous"),
         QT_TR_NOOP("Skip to the previous point (Alt+Left)"), "Alt+Left", "media-skip-backward",
         ":/icons/oxygen/32x32/actions/media-skip-backward.png"},
        {&m_actionRewind, "actionRewind", QT_TR_NOOP("Rewind"), QT_TR_NOOP("Play quickly backwards (J)"),
         nullptr, "media-seek-backward", ":/icons/oxygen/32x32/actions/media-seek-backward.png"},
        {&m_actionFastForward, "actionFastForward", QT_TR_NOOP("Fast Forward"),
         QT_TR_NOOP("Play quickly forwards (L)"), nullptr, "media-seek-forward",
         ":/icons/oxygen/32x32/actions/media-seek-forward.png"},
        {&m_actionVolume, "actionVolume", QT_TR_NOOP("Volume"), QT_TR_NOOP("Show the volume control"),
         nullptr, "player-volume", ":/icons/oxygen/32x32/actions/player-volume.png"},
    };
    for (const ActionInfo& info : infos) {
        auto action = new QAction(this);
        action->setObjectName(QLatin1String(info.name));
        action->setIcon(themeIcon(info.icon, info.fallback));
        action->setText(tr(info.text));
        action->setToolTip(tr(info.toolTip));
        if (info.shortcut)
            action->setShortcut(QKeySequence(QLatin1String(info.shortcut)));
        *info.member = action;
    }
    // Shortcuts need a widget in the window; the panel shows no other bar for them.
    addActions({m_actionPlay, m_actionPause, m_actionSkipNext, m_actionSkipPrevious, m_actionRewind,
                m_actionFastForward, m_actionVolume});
    // Kept because setPlayState swaps the icon of m_actionPlay between these two.
    m_playIcon = m_actionPlay->icon();
    m_pauseIcon = m_actionPause->icon();
    // Wires on_actionSkipNext_triggered and on_actionSkipPrevious_triggered by object name, so the
    // names in the table must match the slot names. connectWidgets leaves these two out; a second
    // connection there would run each slot twice.
    QMetaObject::connectSlotsByName(this);
}

void Player::createVideoArea(QVBoxLayout* column)
{
    auto title = new QLabel(tr("Player"), this);
    title->setStyleSheet(QStringLiteral("background: #262840;\nfont-size: 14px;\nfont-weight: 400;\n"
                                        "color: #FFFFFF;\nline-height: 16px;"));
    title->setFixedHeight(47);
    title->setIndent(24);
    column->addWidget(title);

    auto separator = new QLabel(QString(), this);
    separator->setStyleSheet(QStringLiteral("background:#000"));
    separator->setFixedHeight(3);
    column->addWidget(separator);

    // The video and its scroll bars share one container in a layout of its own, so
    // moveVideoToScreen can take the whole group out and put it back at index 0.
    m_videoLayout = new QHBoxLayout;
    m_videoLayout->setSpacing(1);
    m_videoLayout->setContentsMargins(0, 0, 0, 0);
    m_videoContainer = new QWidget(this);
    auto grid = new QGridLayout(m_videoContainer);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    // The controller may have no video widget; the panel then works without a picture, and later
    // uses of m_videoWidget test for null too.
    if (m_videoWidget) {
        m_videoWidget->setMinimumSize(1, 1);
        grid->addWidget(m_videoWidget, 0, 0);
    }
    m_verticalScroll = new QScrollBar(Qt::Vertical, m_videoContainer);
    m_horizontalScroll = new QScrollBar(Qt::Horizontal, m_videoContainer);
    grid->addWidget(m_verticalScroll, 0, 1);
    grid->addWidget(m_horizontalScroll, 1, 0);
    m_verticalScroll->hide();
    m_horizontalScroll->hide();
    m_videoLayout->addWidget(m_videoContainer, 10);
    m_videoLayout->addStretch();
    column->addLayout(m_videoLayout, 1);

    m_startPage = new NewProjectFolder(this);
    m_startPage->hide();
    column->addWidget(m_startPage, 10);

    m_scrubBar = new ScrubBar(this);
    m_scrubBar->setObjectName(QStringLiteral("scrubBar"));
    m_scrubBar->setFocusPolicy(Qt::NoFocus);
    m_scrubBar->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    column->addWidget(m_scrubBar);

    // Room for the transport bar, which lies over the bottom of the column
    // outside the layout; anything less hides the scrub bar under it.
    auto blank = new QWidget(this);
    blank->setFixedHeight(kTransportHeight);
    column->addWidget(blank);

    // The tab bar only carries the Source/Project state; it is never shown.
    auto tabRow = new QHBoxLayout;
    tabRow->setSpacing(8);
    m_tabBar = new QTabBar;
    m_tabBar->setShape(QTabBar::RoundedSouth);
    m_tabBar->setUsesScrollButtons(false);
    m_tabBar->addTab(tr("Source"));
    m_tabBar->addTab(tr("Project"));
    m_tabBar->setTabEnabled(SourceTabIndex, false);
    m_tabBar->setTabEnabled(ProjectTabIndex, false);
    m_tabBar->hide();
    tabRow->addWidget(m_tabBar);
    column->addLayout(tabRow);
}

void Player::createVolumePopup()
{
    // As a Qt::Popup the frame closes by itself when the user clicks outside it.
    m_volumePopup = new QFrame(this, Qt::Popup);
    auto layout = new QVBoxLayout(m_volumePopup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(0);
    sliderRow->setContentsMargins(0, 0, 0, 0);
    sliderRow->addWidget(new AudioScale);
    m_volumeSlider = new QSlider(Qt::Vertical);
    m_volumeSlider->setFocusPolicy(Qt::NoFocus);
    m_volumeSlider->setMinimumHeight(300);
    m_volumeSlider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_volumeSlider->setRange(0, 99);
    m_volumeSlider->setToolTip(tr("Adjust the audio volume"));
    m_volumeSlider->setValue(settings().playerVolume());
    sliderRow->addWidget(m_volumeSlider);
    layout->addLayout(sliderRow);
    // The order counts: set the gain from the slider, remember it, then apply the mute. Unmuted,
    // onMuteButtonToggled sets m_savedVolume again, so that must be filled by then. Muted, it
    // saves the current gain before silencing, so the gain must already be the slider's.
    setVolume(m_volumeSlider->value());
    m_savedVolume = mlt().volume();

    auto buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(0);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    m_muteButton = new QPushButton;
    m_muteButton->setObjectName(QStringLiteral("muteButton"));
    m_muteButton->setFocusPolicy(Qt::NoFocus);
    m_muteButton->setIcon(mutedIcon());
    m_muteButton->setToolTip(tr("Silence the audio"));
    m_muteButton->setCheckable(true);
    m_muteButton->setChecked(settings().playerMuted());
    buttonRow->addWidget(m_muteButton);
    layout->addLayout(buttonRow);
    onMuteButtonToggled(settings().playerMuted());
}

void Player::createTransportBar()
{
    // A plain child placed by resizeEvent, not an item of the column layout; the blank widget of
    // the same height keeps its place free.
    m_transportBar = new QWidget(this);
    m_transportBar->setFixedHeight(kTransportHeight);
    // Dark in every theme, so its text is light in every theme too.
    m_transportBar->setStyleSheet(QStringLiteral("QWidget {background: #171826; color: #B8BBD5;}"));
    auto layout = new QVBoxLayout(m_transportBar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto separator = new QLabel(QString(), m_transportBar);
    separator->setStyleSheet(QStringLiteral("QWidget {background:#000;}"));
    separator->setFixedHeight(3);
    layout->addWidget(separator);

    auto row = new QHBoxLayout;
    row->setSpacing(1);
    row->setContentsMargins(31, 0, 30, 0);
    auto readouts = new QVBoxLayout;
    readouts->setContentsMargins(0, 10, 0, 10);
    readouts->setSpacing(8);
    // A read-out that takes a typed time: Return seeks there.
    m_positionSpinner = new PositionField(m_transportBar);
    m_positionSpinner->setObjectName(QStringLiteral("positionSpinner"));
    m_positionSpinner->setToolTip(tr("Current position"));
    m_positionSpinner->setFrame(false);
    m_positionSpinner->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_positionSpinner->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_durationLabel = new QLabel(QLatin1String(kZeroTimecode), m_transportBar);
    m_durationLabel->setObjectName(QStringLiteral("durationLabel"));
    m_durationLabel->setToolTip(tr("Total Duration"));
    m_durationLabel->setStyleSheet(QStringLiteral("color: #A6AFFF;"));
    m_durationLabel->setFixedWidth(m_positionSpinner->width() - 20);
    readouts->addWidget(m_positionSpinner);
    readouts->addWidget(m_durationLabel);
    row->addLayout(readouts);

    auto toolBar = new QToolBar(tr("Transport Controls"), m_transportBar);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    toolBar->setIconSize(QSize(iconSize, iconSize));
    toolBar->setContentsMargins(0, 0, 0, 0);
    toolBar->addWidget(expandingSpacer(toolBar));
    toolBar->addAction(m_actionPlay);
    toolBar->addWidget(expandingSpacer(toolBar));
    // Has to come before the toggleZoom call below, which searches m_zoomMenu and sets the icon of
    // m_zoomButton.
    createZoomButton();
    toolBar->addWidget(m_zoomButton);
    row->addWidget(toolBar);
    layout->addLayout(row);

    // Every start begins at Zoom Fit; the stored factor stays the toggle's.
    toggleZoom(false);
}

void Player::createZoomButton()
{
    m_zoomButton = new QToolButton;
    m_zoomMenu = new QMenu(this);
    struct ZoomInfo {
        const char* text;
        const char* icon;
        const char* fallback;
        float zoom;
    };
    // A zoom of 0 stands for fitting the picture to the widget. toggleZoom finds its entry by
    // comparing these floats for equality, so a factor that is not in this table leaves the zoom
    // as it is.
    const ZoomInfo infos[] = {
        {QT_TR_NOOP("Zoom Fit"), "zoom-fit", ":/icons/oxygen/32x32/actions/zoom-fit", 0.0f},
        {QT_TR_NOOP("Zoom 25%"), "zoom-out", ":/icons/oxygen/32x32/actions/zoom-out", 0.25f},
        {QT_TR_NOOP("Zoom 50%"), "zoom-out", ":/icons/oxygen/32x32/actions/zoom-out", 0.5f},
        {QT_TR_NOOP("Zoom 100%"), "zoom-original", ":/icons/oxygen/32x32/actions/zoom-original", 1.0f},
        {QT_TR_NOOP("Zoom 200%"), "zoom-in", ":/icons/oxygen/32x32/actions/zoom-in", 2.0f},
        {QT_TR_NOOP("Zoom 500%"), "zoom-in", ":/icons/oxygen/32x32/actions/zoom-in", 5.0f},
    };
    for (const ZoomInfo& info : infos) {
        QAction* action = m_zoomMenu->addAction(themeIcon(info.icon, info.fallback), tr(info.text));
        action->setData(info.zoom);
        connect(action, &QAction::triggered, this, &Player::onZoomTriggered);
    }
    m_zoomButton->setMenu(m_zoomMenu);
    // With this mode a click on the button itself toggles the zoom, and the arrow beside it opens
    // the menu.
    m_zoomButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_zoomButton->setCheckable(true);
    m_zoomButton->setToolTip(tr("Toggle zoom"));
}

void Player::connectWidgets()
{
    // The cast gives null when there is no video widget or it is of another type; frames, zoom and
    // scroll offsets are then left unconnected.
    if (auto glWidget = qobject_cast<Mlt::GLWidget*>(m_videoWidget)) {
        connect(glWidget, &Mlt::GLWidget::frameDisplayed, this, &Player::onFrameDisplayed);
        connect(this, &Player::gridChanged, glWidget, &Mlt::GLWidget::setGrid);
        connect(this, &Player::zoomChanged, glWidget, &Mlt::GLWidget::setZoom);
        connect(m_horizontalScroll, &QScrollBar::valueChanged, glWidget, &Mlt::GLWidget::setOffsetX);
        connect(m_verticalScroll, &QScrollBar::valueChanged, glWidget, &Mlt::GLWidget::setOffsetY);
    }
    connect(m_actionPlay, &QAction::triggered, this, &Player::togglePlayPaused);
    connect(m_actionPause, &QAction::triggered, this, &Player::pause);
    // The lambdas drop the checked flag that triggered carries; connected directly, it would
    // arrive as forceChangeDirection.
    connect(m_actionFastForward, &QAction::triggered, this, [this]() { fastForward(); });
    connect(m_actionRewind, &QAction::triggered, this, [this]() { rewind(); });
    connect(m_scrubBar, &ScrubBar::seeked, this, &Player::seek);
    // The typed time is clamped by seek, and the field then shows the result. In a 100-frame clip
    // a typed frame 250 becomes 99. If the producer has not moved there yet, targetPosition gives
    // the frame shown last instead.
    connect(m_positionSpinner, &TimeSpinBox::timeEntered, this, [this](int frames) {
        seek(frames);
        m_positionSpinner->showPosition(targetPosition());
    });
    connect(m_positionSpinner, &PositionField::finished, this, [this] { setFocus(Qt::ShortcutFocusReason); });
    connect(m_scrubBar, &ScrubBar::inChanged, this, &Player::onInChanged);
    connect(m_scrubBar, &ScrubBar::outChanged, this, &Player::onOutChanged);
    connect(this, &Player::endOfStream, this, &Player::pause);
    connect(m_tabBar, &QTabBar::tabBarClicked, this, &Player::onTabBarClicked);
    connect(m_volumeSlider, &QSlider::valueChanged, this, &Player::onVolumeChanged);
    connect(m_volumeSlider, &QSlider::sliderReleased, m_volumePopup, &QWidget::hide);
    // Uses clicked and not toggled: onVolumeChanged unchecks the button in code, and with toggled
    // that would run onMuteButtonToggled and put the old saved volume back over the one just
    // chosen.
    connect(m_muteButton, &QPushButton::clicked, this, &Player::onMuteButtonToggled);
    // Here toggled is used, so code that sets the checked state must block the button's signals,
    // as setZoom does.
    connect(m_zoomButton, &QToolButton::toggled, this, &Player::toggleZoom);
}

// ---------------------------------------------------------------------------
// Volume

double Player::setVolume(int value)
{
    // Slider 44 gives 44 / 88 = 0.5, and slider 88 gives 1.0.
    const double volume = value / kUnityVolume;
    mlt().setVolume(volume, true);
    return volume;
}

void Player::setVolumeIcons(bool muted)
{
    // The action shows the present state, while the button shows what a click will do: when muted,
    // the action has the muted icon and the button the unmute one.
    m_actionVolume->setIcon(muted ? mutedIcon() : volumeIcon());
    m_muteButton->setIcon(muted ? unmuteIcon() : mutedIcon());
    m_muteButton->setToolTip(muted ? tr("Unmute") : tr("Mute"));
}

// Moving the slider also ends a mute: the new gain is applied at once, and the stored flag, the
// button and the icons follow it.
void Player::onVolumeChanged(int value)
{
    setVolume(value);
    const float v = float(value / kUnityVolume);
    const double dB = iecScaleToDb(v);
    emit showStatusMessage(QStringLiteral("%L1 dB").arg(dB, 0, 'g', QLocale::FloatingPointShortest));
    settings().setPlayerVolume(value);
    settings().setPlayerMuted(false);
    m_muteButton->setChecked(false);
    setVolumeIcons(false);
}

void Player::onMuteButtonToggled(bool checked)
{
    // Muting keeps the present gain in m_savedVolume and unmuting restores it. A second call with
    // true while already silent would save 0.0, so callers set the real gain first.
    if (checked) {
        m_savedVolume = mlt().volume();
        mlt().setVolume(0.0, true);
    } else {
        mlt().setVolume(m_savedVolume, true);
    }
    setVolumeIcons(checked);
    settings().setPlayerMuted(checked);
    m_volumePopup->hide();
}

void Player::onCaptureStateChanged(bool capturing)
{
    m_actionPlay->setEnabled(!capturing);
}

// ---------------------------------------------------------------------------
// Opening producers and following frames

void Player::connectTransport(TransportControllable* transport)
{
    // Without this check a repeated call would connect the same transport twice, and each signal
    // would then reach it twice.
    if (transport == m_currentTransport)
        return;
    // Removes all connections from this panel to the old transport, so it no longer follows the
    // buttons. With a null transport the signals then go to no transport at all.
    if (m_currentTransport)
        disconnect(this, nullptr, m_currentTransport, nullptr);
    m_currentTransport = transport;
    if (!transport)
        return;
    connect(this, &Player::played, transport, &TransportControllable::play);
    connect(this, &Player::paused, transport, &TransportControllable::pause);
    connect(this, &Player::stopped, transport, &TransportControllable::stop);
    connect(this, &Player::seeked, transport, &TransportControllable::seek);
    connect(this, &Player::rewound, transport, &TransportControllable::rewind);
    connect(this, &Player::fastForwarded, transport, &TransportControllable::fastForward);
    connect(this, qOverload<int>(&Player::previousSought), transport, &TransportControllable::previous);
    connect(this, qOverload<int>(&Player::nextSought), transport, &TransportControllable::next);
}

// Takes over the controller's current producer. It runs for a newly opened one and again, with
// play false, when onFrameDisplayed finds that the length has changed; that second use refreshes
// the panel without starting playback.
void Player::onProducerOpened(bool play)
{
    // A stop at the out point of the earlier producer must not filter the frames of this one.
    releaseOutPoint();
    Mlt::Producer* producer = mlt().producer();
    if (!producer || !producer->is_valid()) {
        LOG_WARNING() << "no producer to show";
        reset();
        return;
    }
    if (m_videoWidget)
        m_videoWidget->show();
    m_duration = lengthOf(*producer);
    m_isSeekable = mlt().isSeekable();
    // This engine property suspends the in and out points, so frames outside them can still be
    // reached and positions count from the start of the media.
    producer->set("ignore_points", 1);
    m_scrubBar->setFramerate(mlt().profile().fps());
    m_scrubBar->setScale(m_duration);

    const QString resource = QString::fromUtf8(producer->get("resource"));
    m_isAudioOnly = !resource.isEmpty() && mediaTypeOfFile(resource) == AudioMedia;
    if (m_isAudioOnly)
        m_musicOverlay->show();
    if (m_videoWidget)
        m_videoWidget->setVisible(!m_isAudioOnly);

    // A playlist keeps the markers it was given through setMarkers; those of an earlier source
    // would be wrong for other producers.
    if (!mlt().isPlaylist())
        m_scrubBar->setMarkers(QList<int>());
    if (m_isSeekable) {
        m_durationLabel->setText(framesToTimecode(m_duration));
        const bool clip = mlt().isClip();
        // The fields are set before the scrub bar gets the point. If the bar reports the change,
        // onInChanged sees an equal value and leaves the producer alone. What is not a clip gets
        // -1, meaning no point.
        m_previousIn = clip ? producer->get_in() : -1;
        m_scrubBar->setEnabled(true);
        m_scrubBar->setInPoint(m_previousIn);
        m_previousOut = clip ? producer->get_out() : -1;
        m_scrubBar->setOutPoint(m_previousOut);
    } else {
        m_durationLabel->setText(tr("Not Seekable"));
        m_scrubBar->setDisabled(true);
        m_scrubBar->setScale(m_duration);
    }

    // The slider's gain is set before the mute is applied again. If the player was muted, the
    // controller's volume is 0.0 here, and saving that would make a later unmute silent.
    setVolume(m_volumeSlider->value());
    m_savedVolume = mlt().volume();
    onMuteButtonToggled(settings().playerMuted());
    // Sends the zoom to the video widget again and, when zoomed in, works out the scroll ranges
    // for the current profile size.
    toggleZoom(settings().playerZoom() > 0.0f);

    m_actionPlay->setEnabled(true);
    for (QAction* action : {m_actionSkipPrevious, m_actionSkipNext, m_actionRewind, m_actionFastForward})
        action->setEnabled(m_isSeekable);
    connectTransport(mlt().transportControl());

    if (!play) {
        m_musicOverlay->setVisible(m_isAudioOnly);
        return;
    }
    // A one-time request: the flag is cleared here, and the timer fetches the current frame after
    // the delay in place of starting playback. Only producers that are not clips go back to frame
    // 0.
    if (m_pauseAfterOpen) {
        m_pauseAfterOpen = false;
        m_openedRefresh->start();
        if (!mlt().isClip())
            producer->seek(0);
    } else {
        // A running consumer shows frame 0 while the start is pending. seek leaves both timers
        // alone, so the delayed play still comes.
        if (mlt().consumer() && !mlt().consumer()->is_stopped())
            seek(0);
        m_delayedStart->start();
    }
    if (!m_isAudioOnly)
        QTimer::singleShot(kOverlayHideDelayMs, m_musicOverlay, &QWidget::hide);
}

// A still is given hours of length so that it can be stretched; what it lasts
// is its out point, as the properties panel shows.
int Player::lengthOf(Mlt::Producer& producer) const
{
    // The out point is inclusive, hence the added one: a still with out point 124 lasts 125
    // frames. An image producer marked kadrion_sequence uses its full length instead.
    if (mlt().isImageProducer(&producer) && !producer.get_int("kadrion_sequence"))
        return producer.get_out() + 1;
    return producer.get_length();
}

void Player::postProducerOpened()
{
    // Seeking to where the producer already stands asks for its frame again without moving it.
    if (Mlt::Producer* producer = mlt().producer())
        seek(producer->position());
}

void Player::onDurationChanged()
{
    Mlt::Producer* producer = mlt().producer();
    if (!producer || !producer->is_valid())
        return;
    m_duration = lengthOf(*producer);
    m_isSeekable = mlt().isSeekable();
    m_scrubBar->setScale(m_duration);
    m_scrubBar->setMarkers(QList<int>());
    m_durationLabel->setText(framesToTimecode(m_duration));
    // During playback the position is touched only when it now lies past the end. If the length
    // drops from 500 to 300 while frame 350 is shown, the player seeks to 299 and the panel shows
    // it as paused.
    if (producer->get_speed() != 0.0) {
        if (m_position >= m_duration)
            seek(m_duration - 1);
    } else {
        // A seek whose frame has not come yet stands: the frame shown last is older.
        seek(targetPosition());
    }
}

void Player::onFrameDisplayed(const SharedFrame& frame)
{
    Mlt::Producer* producer = mlt().producer();
    // Both sides use lengthOf. Comparing with get_length would differ for a still on each frame
    // and reopen it again and again.
    if (producer && producer->is_valid() && lengthOf(*producer) != m_duration)
        onProducerOpened(false);
    const int position = frame.get_position();
    const int last = lastFrameLimit();
    // Frames that playback made before it stopped at the out point still come
    // in; the position waits for the frame of the stop.
    if (m_stoppedAt >= 0) {
        if (position != m_stoppedAt)
            return;
        m_stoppedAt = -1;
        m_heldAtOut = true;
    } else if (m_heldAtOut && producer && producer->is_valid() && position != producer->position()) {
        // Playback's own frames may come in after the stop's: the paused producer tells them apart.
        return;
    }
    // Playback that started before the out point stops on it, also when the
    // frames in between were not shown.
    const bool stopsAtOut = m_playPosition < m_previousOut && position >= m_previousOut;
    // The awaited frame has arrived, so m_position takes over from the target.
    if (position == m_seekTarget)
        m_seekTarget = -1;
    if (position <= last) {
        m_position = position;
        // A time being typed stays until it is entered.
        m_positionSpinner->showPosition(position);
        m_scrubBar->onSeek(position);
    }
    // Say the out point is 100, playback began at 40 and frame 101 is shown. The player seeks to
    // 100, drops a late 102 and takes 100 as the frame of the stop. m_stoppedAt is set after seek
    // because seek clears it, and seek's INT_MAX in m_playPosition keeps frame 100 from triggering
    // another stop.
    if (stopsAtOut) {
        seek(m_previousOut);
        m_stoppedAt = m_previousOut;
    }
    // In a clip of 100 frames, frame 99 ends the stream, which pauses through the endOfStream
    // connection. A frame 100 after it is past the limit and leads back to 99. When the out point
    // has just stopped playback, that seek is left out, as it would cancel the wait for the stop's
    // frame.
    if (position >= m_duration - 1) {
        emit endOfStream();
        // Pausing at the end lands one frame past a clip's last; go back onto it.
        if (position > last && m_isSeekable && !stopsAtOut)
            seek(last);
    }
}

// ---------------------------------------------------------------------------
// Transport

void Player::setPlayState(bool playing, bool seekable)
{
    // Every pause of an already paused player (each zoom step of the timeline
    // pauses) would otherwise repaint the transport bar and the whole window.
    const PlayState state = !playing ? PlayState::Paused : (seekable ? PlayState::Playing : PlayState::Live);
    // The state differs from Unset whatever the arguments, so the first call does set the icon and
    // texts.
    if (state == m_playState)
        return;
    m_playState = state;
    if (!playing) {
        m_actionPlay->setIcon(m_playIcon);
        m_actionPlay->setText(tr("Play"));
        m_actionPlay->setToolTip(tr("Start playback (L)"));
    } else if (seekable) {
        m_actionPlay->setIcon(m_pauseIcon);
        m_actionPlay->setText(tr("Pause"));
        m_actionPlay->setToolTip(tr("Pause playback (K)"));
    } else {
        // A source that cannot be sought cannot be resumed where it was left, so the button offers
        // Stop in place of Pause.
        m_actionPlay->setIcon(
            themeIcon("media-playback-stop", ":/icons/oxygen/32x32/actions/media-playback-stop.png"));
        m_actionPlay->setText(tr("Stop"));
        m_actionPlay->setToolTip(tr("Stop playback (K)"));
    }
}

void Player::play(double speed)
{
    // Playing from the end starts again at the in point.
    if (m_position >= m_duration - 1 && !mlt().isMultitrack()) {
        // Emits seeked directly because seek would mark the panel as paused. m_position is moved
        // by hand, since m_playPosition is taken from it below before any new frame arrives.
        emit seeked(m_previousIn);
        m_position = m_previousIn;
    }
    callOffOpening();
    m_seekTarget = -1;
    emit played(speed);
    setPlayState(true, m_isSeekable);
    // Remembers where playback began, for the out point test in onFrameDisplayed. With the out
    // point at 100, a start at 40 stops there, while a start at 100 or later plays on to the end.
    m_playPosition = m_position;
    releaseOutPoint();
}

void Player::togglePlayPaused()
{
    // Unset, the state before the first play or pause, counts as paused. Of the running states,
    // one that can be sought is paused and a live one is stopped.
    if (m_playState == PlayState::Unset || m_playState == PlayState::Paused) {
        play(1.0);
    } else if (!m_isSeekable) {
        stop();
    } else {
        emit paused();
        showPaused();
    }
}

void Player::pause()
{
    // Without this a start still waiting on its timer would set a player going that the user has
    // just paused.
    callOffOpening();
    emit paused();
    showPaused();
}

void Player::showPaused()
{
    setPlayState(false, m_isSeekable);
}

// This and showPaused change only the play button and its state; nothing is sent to the transport.
void Player::showPlaying()
{
    setPlayState(true, true);
}

void Player::stop()
{
    callOffOpening();
    emit stopped();
    showPaused();
}

// What an open still had to do (its refresh or its own play) gives way to the
// user's transport.
void Player::callOffOpening()
{
    m_delayedStart->stop();
    m_openedRefresh->stop();
}

void Player::releaseOutPoint()
{
    m_stoppedAt = -1;
    m_heldAtOut = false;
}

int Player::lastFrameLimit() const
{
    // A multitrack may stand one frame past its last: with a length of 100 its limit is 100, and
    // for other producers it is 99.
    return mlt().isMultitrack() ? m_duration : m_duration - 1;
}

// Steps quicker than the frames build on each other; a seek made by anyone else
// moves the producer and leaves the target behind.
int Player::targetPosition() const
{
    Mlt::Producer* producer = mlt().producer();
    // A caller stepping by seek(targetPosition() + 1) three times from frame 10 reaches 13, even
    // if no frame has been shown in between. Counted from m_position, each step would ask for 11.
    if (m_seekTarget >= 0 && producer && producer->is_valid() && producer->position() == m_seekTarget)
        return m_seekTarget;
    return m_position;
}

void Player::seek(int position)
{
    releaseOutPoint();
    // A negative position, or a source that cannot be sought, moves nothing, but the panel is
    // still shown as paused below.
    if (m_isSeekable && position >= 0) {
        m_seekTarget = qMin(position, lastFrameLimit());
        emit seeked(m_seekTarget);
    }
    showPaused();
    // No out point lies above INT_MAX, so frames fetched by a seek cannot count as playback
    // reaching the out point until play or fastForward sets a real start.
    m_playPosition = INT_MAX;
}

void Player::rewind(bool forceChangeDirection)
{
    callOffOpening();
    // Playback leaves the sought frame behind, so later steps count from the frame shown.
    m_seekTarget = -1;
    m_heldAtOut = false;
    if (m_isSeekable)
        emit rewound(forceChangeDirection);
}

void Player::fastForward(bool forceChangeDirection)
{
    callOffOpening();
    m_seekTarget = -1;
    m_heldAtOut = false;
    if (m_isSeekable) {
        emit fastForwarded(forceChangeDirection);
        // Set so that fast playback begun before the out point stops on it just as normal playback
        // does. A source that cannot be sought falls back to normal speed.
        m_playPosition = m_position;
    } else {
        play(1.0);
    }
}

void Player::on_actionSkipNext_triggered()
{
    const QList<int> markers = m_scrubBar->markers();
    if (markers.isEmpty()) {
        // Without markers the transport decides where the next point is. connectTransport connects
        // only the overload with the position; the one without an argument is for other listeners.
        emit nextSought(m_position);
        emit nextSought();
        return;
    }
    // Takes the first marker strictly after the position, which relies on the list being in
    // ascending order. With markers 10, 50 and 90, frame 50 leads to 90, and frame 95 to the last
    // frame.
    for (int marker : markers) {
        if (marker > m_position) {
            emit seeked(marker);
            return;
        }
    }
    emit seeked(m_duration - 1);
}

void Player::on_actionSkipPrevious_triggered()
{
    const QList<int> markers = m_scrubBar->markers();
    if (markers.isEmpty()) {
        emit previousSought(m_position);
        emit previousSought();
        return;
    }
    // Searched from the back for the nearest earlier marker: with 10, 50 and 90, frame 50 leads to
    // 10, and frame 5 finds none and goes to 0.
    for (auto it = markers.crbegin(); it != markers.crend(); ++it) {
        if (*it < m_position) {
            emit seeked(*it);
            return;
        }
    }
    emit seeked(0);
}

// ---------------------------------------------------------------------------
// In and out points, markers

void Player::setIn(int in)
{
    LOG_DEBUG() << "in" << in << "out" << m_previousOut;
    // An in point past the out point first moves the out point to the last frame, so the range is
    // not turned round. With 20 to 50 in a clip of 200 frames, setIn(80) gives 80 to 199.
    if (in >= 0 && m_previousOut < in) {
        onOutChanged(m_duration - 1);
        m_scrubBar->setOutPoint(m_duration - 1);
    }
    m_scrubBar->setInPoint(in);
}

void Player::setOut(int out)
{
    LOG_DEBUG() << "in" << m_previousIn << "out" << out;
    // The mirror case: an out point before the in point first sends the in point back to 0. With
    // 80 to 199, setOut(40) gives 0 to 40.
    if (out >= 0 && out < m_previousIn) {
        onInChanged(0);
        m_scrubBar->setInPoint(0);
    }
    m_scrubBar->setOutPoint(out);
}

void Player::onInChanged(int in)
{
    Mlt::Producer* producer = mlt().producer();
    if (in != m_previousIn && in >= 0 && producer && producer->is_valid()) {
        // Read before the change because the signal carries the shift, not the new point: from 20
        // to 35 it emits 15. A negative value means no point; it is remembered but not passed to
        // the producer.
        const int old = producer->get_in();
        mlt().setIn(in);
        emit inChanged(in - old);
    }
    m_previousIn = in;
}

void Player::onOutChanged(int out)
{
    Mlt::Producer* producer = mlt().producer();
    if (out != m_previousOut && out >= 0 && producer && producer->is_valid()) {
        const int old = producer->get_out();
        mlt().setOut(out);
        emit outChanged(out - old);
    }
    // Stored after the comparison above, which needs the old value to tell whether anything
    // changed.
    m_previousOut = out;
    // A new out point does not stop playback that is already running.
    m_playPosition = out;
}

void Player::setMarkers(const QList<int>& markers)
{
    m_scrubBar->setMarkers(markers);
}

void Player::showStartPage(bool show)
{
    m_startPage->setVisible(show);
    m_videoContainer->setVisible(!show);
}

// Puts the panel in its empty state when there is no valid producer. onProducerOpened enables the
// controls again and shows the video widget for the next one.
void Player::reset()
{
    m_scrubBar->setMarkers(QList<int>());
    m_durationLabel->setText(QLatin1String(kZeroTimecode));
    m_positionSpinner->showPosition(0);
    m_positionSpinner->setValue(0);
    m_scrubBar->setDisabled(true);
    m_scrubBar->setScale(1);
    for (QAction* action :
         {m_actionPlay, m_actionSkipPrevious, m_actionSkipNext, m_actionRewind, m_actionFastForward})
        action->setEnabled(false);
    if (m_videoWidget)
        m_videoWidget->hide();
    m_previousIn = -1;
}

// ---------------------------------------------------------------------------
// Tabs

void Player::switchToTab(TabIndex index)
{
    // Changing the tab in code does not emit tabBarClicked, so onTabBarClicked is not run.
    // tabIndexChanged goes out even when the index is the same as before.
    m_tabBar->setCurrentIndex(index);
    emit tabIndexChanged(index);
}

void Player::enableTab(TabIndex index, bool enabled)
{
    m_tabBar->setTabEnabled(index, enabled);
}

Player::TabIndex Player::tabIndex() const
{
    return TabIndex(m_tabBar->currentIndex());
}

void Player::onTabBarClicked(int index)
{
    if (index == m_tabBar->currentIndex())
        return;
    // Seeking the timeline or the media playlist and reopening the last source
    // clip are done through the main window once it offers them.
    LOG_DEBUG() << "tab" << index;
}

// ---------------------------------------------------------------------------
// Zoom

void Player::setZoom(float zoom, const QIcon& icon)
{
    emit zoomChanged(zoom);
    settings().setPlayerZoom(zoom);
    // The button's toggled signal leads to toggleZoom, which calls back into this method; blocking
    // it lets setChecked change only the look.
    const QSignalBlocker blocker(m_zoomButton);
    m_zoomButton->setIcon(icon);
    if (zoom != 0.0f) {
        // Fit leaves the factor alone, so the toggle can return to it: from 200%, one click gives
        // Fit and the next gives 200% again. It is set before adjustScrollBars, which reads it.
        m_zoomToggleFactor = zoom;
        adjustScrollBars(0.5f, 0.5f);
        m_zoomButton->setChecked(true);
    } else {
        m_zoomButton->setChecked(false);
        m_horizontalScroll->hide();
        m_verticalScroll->hide();
    }
}

void Player::onZoomTriggered()
{
    if (auto action = qobject_cast<QAction*>(sender()))
        setZoom(action->data().toFloat(), action->icon());
}

void Player::toggleZoom(bool checked)
{
    const bool fit = !checked || m_zoomToggleFactor == 0.0f;
    const float wanted = fit ? 0.0f : m_zoomToggleFactor;
    // The menu is searched only to find the icon that goes with the factor.
    for (QAction* action : m_zoomMenu->actions()) {
        if (action->data().toFloat() == wanted) {
            setZoom(wanted, action->icon());
            return;
        }
    }
}

void Player::adjustScrollBars(float horizontal, float vertical)
{
    const QWidget* video = m_videoWidget ? m_videoWidget : m_videoContainer;
    const float z = m_zoomToggleFactor;
    struct Axis {
        QScrollBar* bar;
        int profileSize;
        int widgetSize;
        float relative;
    };
    const Axis axes[] = {
        {m_horizontalScroll, mlt().profile().width(), video->width(), horizontal},
        {m_verticalScroll, mlt().profile().height(), video->height(), vertical},
    };
    for (const Axis& axis : axes) {
        // A bar is needed only when the scaled picture is larger than the widget. A 1920-wide
        // profile at 200% in an 800-wide widget gives a maximum of 3840 - 800 = 3040, and a
        // relative position of 0.5 puts the bar at 1520. At 25% the picture is 480 wide, and the
        // offset is half of 480 - 800, which is -160.
        if (axis.profileSize * z > axis.widgetSize) {
            axis.bar->setPageStep(axis.widgetSize);
            axis.bar->setMaximum(int(z * axis.profileSize - axis.widgetSize));
            axis.bar->setValue(qRound(axis.bar->maximum() * axis.relative));
            // Tell the video its offset even when the value did not change.
            emit axis.bar->valueChanged(axis.bar->value());
            axis.bar->show();
        } else {
            // A negative offset centres a picture smaller than the widget.
            emit axis.bar->valueChanged(qRound(int(axis.profileSize * z - axis.widgetSize) * 0.5));
            axis.bar->hide();
        }
    }
}

// ---------------------------------------------------------------------------
// Screens

void Player::moveVideoToScreen(int screen)
{
    if (screen == m_monitorScreen)
        return;
    // A screen of -2 brings the video back into the panel, -1 picks the first screen other than
    // the panel's own, and 0 or more is an index into the screen list. With two screens and the
    // panel on 0, -1 becomes 1.
    if (screen == -2) {
        if (!m_videoContainer->isFullScreen())
            return;
        m_videoContainer->showNormal();
        // The same index and stretch as in createVideoArea, so the video regains its old place
        // before the layout's trailing stretch.
        m_videoLayout->insertWidget(0, m_videoContainer, 10);
    } else {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() > 1) {
            if (screen == -1) {
                const int own = screens.indexOf(this->screen());
                for (int i = 0; i < screens.size(); ++i) {
                    if (i != own) {
                        screen = i;
                        break;
                    }
                }
            }
            if (screen >= 0 && screen < screens.size()) {
                const QRect geometry = screens.at(screen)->geometry();
                m_videoContainer->showNormal();
                // Without a parent the container becomes a window of its own. It is moved to the
                // target screen first, so that full screen takes effect there.
                m_videoContainer->setParent(nullptr, Qt::Window);
                m_videoContainer->move(geometry.topLeft());
                m_videoContainer->showFullScreen();
            }
        }
    }
    // Recorded before events are processed: those may call this method again, and a repeated
    // request for the same screen then returns at once.
    m_monitorScreen = screen;
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------
// Status entry points: the panel has no status text of its own.

void Player::setStatusLabel(const QString&, int, QAction*)
{
}

void Player::showIdleStatus()
{
}

void Player::focusPositionSpinner()
{
    m_positionSpinner->setFocus(Qt::ShortcutFocusReason);
}

// ---------------------------------------------------------------------------
// Events

bool Player::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::PaletteChange) {
        // The video widget repaints only when shown again.
        m_videoContainer->hide();
        m_videoContainer->show();
    }
    return result;
}

void Player::keyPressEvent(QKeyEvent* event)
{
    // The base class ignores keys it has no use for, so an event still accepted afterwards was
    // handled and goes no further.
    QWidget::keyPressEvent(event);
    if (event->isAccepted())
        return;
    QCoreApplication::sendEvent(&MainWindow::singleton(), event);
    // The window has had the key; it must not reach it again as our parent.
    event->accept();
}

void Player::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    mlt().refresh();
    if (settings().playerZoom() > 0.0f) {
        const auto relative = [](const QScrollBar* bar) {
            // A bar with an empty range counts as 0, which avoids dividing by zero. Both ratios
            // are taken before the ranges change, so the view keeps its relative place: 1520 of
            // 3040 stays at one half whatever the new maximum.
            return bar->maximum() ? float(bar->value()) / bar->maximum() : 0.0f;
        };
        adjustScrollBars(relative(m_horizontalScroll), relative(m_verticalScroll));
    } else {
        m_horizontalScroll->hide();
        m_verticalScroll->hide();
    }
    const int w = width();
    const int h = height();
    // 59 is the bar's height of 55 plus the column's bottom margin of 4, which puts the bar
    // exactly over the blank widget.
    m_transportBar->setGeometry(0, h - 59, w, kTransportHeight);
    // The overlay stands in for the picture only: the scrub bar below stays usable.
    const int overlayHeight = qMax(0, m_scrubBar->geometry().top() - 50);
    m_musicOverlay->setFrameSize(w, overlayHeight);
    // The top of 50 is the title's 47 plus the separator's 3, so the overlay starts just below
    // them.
    m_musicOverlay->setGeometry(0, 50, w, overlayHeight);
}
