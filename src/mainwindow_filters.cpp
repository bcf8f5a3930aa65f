/*
 * Connects one FilterController to the signals that decide which producer it works on, and passes
 * its own signals on to the window, the multitrack model, the video widget and the filter page.
 * setupFilterController() makes the controller and ends with setupFilterPage(), which uses
 * m_filtersWd, so the page has to exist by then. The timeline dock and the multitrack model are
 * connected only if they exist at that moment. wireFilterSource() joins further panels by
 * signature and needs the controller to be in place.
 */
#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include "controllers/filtercontroller.h"
#include "docks/timelinedock.h"
#include "glwidget.h"
#include "lefttop/filterswd.h"
#include "models/multitrackmodel.h"
#include "player.h"
#include "qmltypes/qmlapplication.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"

// The filter controller: what selects the producer whose filters are edited, and
// where its announcements go.

using namespace MainWindowShared;

void MainWindow::setupFilterController()
{
    // Stored in the member before anything else, because setupFilterPage() and wireFilterSource()
    // reach the controller through it. The window is its parent and deletes it.
    m_filterController = new FilterController(this);
    FilterController* filters = m_filterController;
    AttachedFiltersModel* attached = filters->attachedModel();
    // The opened producer is not passed along: setProducer() runs with its default argument.
    connect(this, &MainWindow::producerOpened, filters, [filters] { filters->setProducer(); });
    connect(this, &MainWindow::serviceInChanged, filters, &FilterController::onServiceInChanged);
    connect(this, &MainWindow::serviceOutChanged, filters, &FilterController::onServiceOutChanged);
    connect(m_player, &Player::inChanged, filters, [filters](int delta) { filters->onServiceInChanged(delta); });
    connect(m_player, &Player::outChanged, filters, [filters](int delta) { filters->onServiceOutChanged(delta); });
    connect(filters, &FilterController::statusChanged, this, [this](const QString& text) { showStatusMessage(text); });
    connect(attached, &AttachedFiltersModel::changed, this, &MainWindow::onFilterModelChanged);
    QmlApplication& application = QmlApplication::singleton();
    connect(&application, &QmlApplication::filtersPasted, this, &MainWindow::onProducerModified);
    if (m_timelineDock) {
        connect(m_timelineDock, &TimelineDock::selected, filters,
                [filters](Mlt::Producer* producer) { filters->setProducer(producer); });
        connect(m_timelineDock, &TimelineDock::fadeInChanged, filters, &FilterController::onFadeInChanged);
        connect(m_timelineDock, &TimelineDock::fadeOutChanged, filters, &FilterController::onFadeOutChanged);
    }
    if (m_multitrack) {
        // A paste reaches both the window, as a modification, and this model, through the same
        // slot as an added or removed filter.
        connect(&application, &QmlApplication::filtersPasted, m_multitrack, &MultitrackModel::filterAddedOrRemoved);
        connect(filters, &FilterController::filterChanged, m_multitrack, &MultitrackModel::onFilterChanged);
        connect(attached, &AttachedFiltersModel::addedOrRemoved, m_multitrack,
                &MultitrackModel::filterAddedOrRemoved);
    }
    // The cast gives null when the video widget is of another class, and the connection is then
    // left out.
    if (auto video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget()))
        connect(filters, &FilterController::currentFilterChanged, video, &Mlt::GLWidget::setCurrentFilter);
    setupFilterPage();
}

void MainWindow::setupFilterPage()
{
    FiltersWd* page = m_filtersWd;
    FilterController* filters = m_filterController;
    page->setModels(filters->metadataModel(), filters->attachedModel());
    // Queued, so the controller changes the current filter only after the page's emitting code has
    // returned. Its currentFilterChanged comes straight back to the page through the next
    // connection, and a direct call would re-enter the page in the middle of its own signal.
    connect(page, &FiltersWd::currentFilterRequested, filters,
            [filters](int index) { filters->setCurrentFilter(index); }, Qt::QueuedConnection);
    connect(filters, &FilterController::currentFilterChanged, page, &FiltersWd::setCurrentFilter);
    connect(page, &FiltersWd::changed, this, &MainWindow::onFilterModelChanged);
    connect(page, &FiltersWd::seeked, this, &MainWindow::seekKeyframes);
    // Queued too: the page reacts after the player's emitting call is done.
    connect(m_player, &Player::seeked, page, &FiltersWd::onSeeked, Qt::QueuedConnection);
    connect(m_player, &Player::inChanged, page, &FiltersWd::producerInChanged);
    connect(m_player, &Player::outChanged, page, &FiltersWd::producerOutChanged);
    connect(ui->actionFilters, &QAction::triggered, this, [this] { onFiltersDockTriggered(); });
    ui->menuView->addAction(ui->actionFilters);
    if (auto video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget()))
        connect(video, &Mlt::GLWidget::frameDisplayed, page, &FiltersWd::onShowFrame);
}

// A source panel selects its own producer and tells when its title may have changed.
void MainWindow::wireFilterSource(QWidget* panel)
{
    // The panel is known only as a QWidget, so the connection goes by signature text; testing
    // first spares panels without the signal a failed connect. Call this once per panel, since a
    // second call would connect everything twice.
    if (hasSignal(panel, "producerChanged(Mlt::Producer*)"))
        connect(panel, SIGNAL(producerChanged(Mlt::Producer*)), m_filterController,
                SLOT(setProducer(Mlt::Producer*)));
    if (hasSignal(panel, "modified()"))
        connect(panel, SIGNAL(modified()), m_filterController, SLOT(onProducerChanged()));
    if (hasSlot(panel, "offerConvert(QString,bool,bool)"))
        connect(m_filterController->attachedModel(), SIGNAL(requestConvert(QString,bool,bool)), panel,
                SLOT(offerConvert(QString,bool,bool)));
}

void MainWindow::mirrorClip()
{
    m_filterController->clipMirror();
}

void MainWindow::cropSelection()
{
    m_filterController->cropSelection();
}
