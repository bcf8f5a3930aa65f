/*
 * Shows the shared job queue as a tree whose label cells carry a progress bar with the job's name
 * on it, and runs commands on the job in the current row. The queue singleton is both the view's
 * model and the source of the jobs, so the window keeps no job list of its own. A new row gets its
 * bar in onJobAdded, and progress reports find that bar again through the row's item. Names are
 * shortened to the column width from the full text kept in the label's tool tip. The context menu
 * and the menu button share runMenu.
 */
#include "jobsdock.h"
#include "ui_jobsdock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QResizeEvent>

#include "dialogs/textviewerdialog.h"
#include "jobs/abstractjob.h"
#include "jobs/jobqueue.h"
#include "logger.h"

namespace {

// Ended on its own or by a failing exit code, but not by a signal.
bool endedWithoutCrash(const AbstractJob* job)
{
    // The exit status says something only once the process has ended, so jobs that have not run or
    // are still active are ruled out first.
    return job->ran() && !job->isActive() && job->exitStatus() == QProcess::NormalExit;
}

// Builds the widget for one label cell: a bar for 0 to 100 percent with a label laid over it. The
// label starts without text and keeps the full name in its tool tip, from which the shortened text
// is made. The bar has no parent until setIndexWidget hands it to the view.
QProgressBar* makeRowWidget(const QString& label)
{
    auto* bar = new QProgressBar;
    bar->setRange(0, 100);
    // An index widget lies over the cell the view paints; unfilled, it would let the cell's own
    // text show through.
    bar->setAutoFillBackground(true);
    bar->setTextVisible(false);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* text = new QLabel(bar);
    text->setToolTip(label);
    layout->addWidget(text);
    return bar;
}

}

JobsDock::JobsDock(QWidget* parent)
    : BaseDialog(parent, true)
    , ui(new Ui::JobsDock)
{
    setCaptionHeight(40);
    setCaptionVisible(true);
    ui->setupUi(mainFrame());
    connectForm();
    adjustToContent();
    setBorderRadius(5);
    setFocus();
    setTitle(tr("Jobs"));
    setMovable(true);
    setResizable(true);
    setAllowClosingKeys(true);
    setCloseButtonVisible(true);
    LOG_DEBUG() << "begin";
    ui->treeView->setModel(&JobQueue::singleton());
    // Needs the model in place, because a section must exist before it can be given a resize mode.
    setupHeader();
    ui->cleanButton->hide();
    LOG_DEBUG() << "end";
    ui->pauseButton->hide();
}

JobsDock::~JobsDock()
{
    JobQueue::singleton().cleanup();
    // Frees only the struct of pointers; the widgets go with their parents.
    delete ui;
}

// The form is set up on the frame, so Qt's connecting by slot name looks for slots there and not
// in this class. The on_ slots depend on these explicit connections, and a new slot needs its own
// line here.
void JobsDock::connectForm()
{
    connect(ui->treeView, &QWidget::customContextMenuRequested, this,
            &JobsDock::on_treeView_customContextMenuRequested);
    connect(ui->treeView, &QAbstractItemView::doubleClicked, this, &JobsDock::on_treeView_doubleClicked);
    connect(ui->pauseButton, &QAbstractButton::toggled, this, &JobsDock::on_pauseButton_toggled);
    connect(ui->menuButton, &QAbstractButton::clicked, this, &JobsDock::on_menuButton_clicked);
    connect(ui->actionStopJob, &QAction::triggered, this, &JobsDock::on_actionStopJob_triggered);
    connect(ui->actionViewLog, &QAction::triggered, this, &JobsDock::on_actionViewLog_triggered);
    connect(ui->actionRun, &QAction::triggered, this, &JobsDock::on_actionRun_triggered);
    connect(ui->actionRemove, &QAction::triggered, this, &JobsDock::on_actionRemove_triggered);
    connect(ui->actionRemoveFinished, &QAction::triggered, this, &JobsDock::on_actionRemoveFinished_triggered);
}

void JobsDock::setupHeader()
{
    QHeaderView* header = ui->treeView->header();
    // A stretching last section would overrule the status column's fit to its contents and take
    // width from the label column.
    header->setStretchLastSection(false);
    // The style's minimum would widen the icon column past its size.
    header->setMinimumSectionSize(24);
    header->setSectionResizeMode(JobQueue::IconColumn, QHeaderView::Fixed);
    header->resizeSection(JobQueue::IconColumn, 24);
    header->setSectionResizeMode(JobQueue::LabelColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(JobQueue::StatusColumn, QHeaderView::ResizeToContents);}

// Cuts the middle, so both ends of a long name stay readable. The result fits only the label
// column's present width and has to be made again when that changes.
QString JobsDock::elided(const QString& text, const QFont& font) const
{
    return QFontMetrics(font).elidedText(text, Qt::ElideMiddle, ui->treeView->columnWidth(JobQueue::LabelColumn));
}

// Takes the last row to be the new job, so it has to run once for each appended row, before the
// next one is added.
void JobsDock::onJobAdded()
{
    JobQueue& queue = JobQueue::singleton();
    const QModelIndex index = queue.index(queue.rowCount() - 1, JobQueue::LabelColumn);
    if (!index.isValid())
        return;
    QProgressBar* bar = makeRowWidget(index.data().toString());
    ui->treeView->setIndexWidget(index, bar);
    // The view settles the stretched column after the window's resize, then moves its widgets.
    bar->installEventFilter(this);
    // The status column's width decides what is left for the label column, which elided measures
    // next.
    ui->treeView->resizeColumnToContents(JobQueue::StatusColumn);
    auto* label = bar->findChild<QLabel*>();
    label->setText(elided(label->toolTip(), label->font()));
    if (AbstractJob* job = queue.jobFromIndex(index))
        connect(job, &AbstractJob::progressUpdated, this, &JobsDock::onProgressUpdated);
}

// The item leads to the bar, not a remembered row number. If a row above is removed, a job that
// was in row 3 reports with an item now in row 2 and still reaches its own bar.
void JobsDock::onProgressUpdated(QStandardItem* item, int percent)
{
    if (!item)
        return;
    const QModelIndex index = JobQueue::singleton().index(item->row(), JobQueue::LabelColumn);
    if (auto* bar = qobject_cast<QProgressBar*>(ui->treeView->indexWidget(index)))
        bar->setValue(percent);
}

void JobsDock::resizeEvent(QResizeEvent* event)
{
    BaseDialog::resizeEvent(event);
    elideLabels();
}

// Serves the bars registered in onJobAdded. A bar is resized whenever its cell changes width, even
// after resizeEvent has run, so the name is cut again for the final width. The base class still
// decides whether the event goes on to the bar.
bool JobsDock::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        if (auto* label = watched->findChild<QLabel*>())
            label->setText(elided(label->toolTip(), label->font()));
    }
    return BaseDialog::eventFilter(watched, event);
}

void JobsDock::elideLabels()
{
    const auto labels = ui->treeView->findChildren<QLabel*>();
    for (QLabel* label : labels)
        label->setText(elided(label->toolTip(), label->font()));
}

AbstractJob* JobsDock::currentJob() const
{
    const QModelIndex index = ui->treeView->currentIndex();
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model())
        return nullptr;
    return JobQueue::singleton().jobFromIndex(index);
}

// Builds the list afresh from the job's present state. With ran() and stopped() true and
// isActive() false, it holds any success actions, then run, remove, view log and the standard
// actions. Removing finished jobs depends on the whole queue, so it can be offered without a
// current job.
QList<QAction*> JobsDock::menuActions() const
{
    QList<QAction*> actions;
    if (AbstractJob* job = currentJob()) {
        if (endedWithoutCrash(job))
            actions << job->successActions();
        if (job->stopped() || (JobQueue::singleton().isPaused() && !job->ran()))
            actions << ui->actionRun;
        actions << (job->isActive() ? ui->actionStopJob : ui->actionRemove);
        if (job->ran())
            actions << ui->actionViewLog;
        actions << job->standardActions();
    }
    const auto jobs = JobQueue::singleton().jobs();
    for (AbstractJob* job : jobs) {
        if (job->ran() && !job->isActive()) {
            actions << ui->actionRemoveFinished;
            // One finished job is enough; going on would list the same action again.
            break;
        }
    }
    return actions;
}

void JobsDock::runMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    // The menu takes no ownership of the actions, so they outlive this local object.
    menu.addActions(menuActions());
    if (!menu.isEmpty())
        menu.exec(globalPos);
}

void JobsDock::on_treeView_customContextMenuRequested(const QPoint& pos)
{
    // The view reports the click in its viewport's coordinates.
    runMenu(ui->treeView->viewport()->mapToGlobal(pos));
}

void JobsDock::on_menuButton_clicked()
{
    runMenu(ui->menuButton->mapToGlobal(QPoint(0, 0)));
}

// Works on the clicked index and triggers the first success action whose text is exactly Open.
// Jobs that are waiting, active or crashed are left alone.
void JobsDock::on_treeView_doubleClicked(const QModelIndex& index)
{
    AbstractJob* job = JobQueue::singleton().jobFromIndex(index);
    if (!job || !endedWithoutCrash(job))
        return;
    const auto actions = job->successActions();
    for (QAction* action : actions) {
        if (action->text() == QLatin1String("Open")) {
            action->trigger();
            return;
        }
    }
}

void JobsDock::on_pauseButton_toggled(bool checked)
{
    if (checked)
        JobQueue::singleton().pause();
    else
        JobQueue::singleton().resume();
}

// The job is looked up when the action fires, not when the menu was built, and nothing happens if
// there is none by then. The log, run and remove actions do the same.
void JobsDock::on_actionStopJob_triggered()
{
    if (AbstractJob* job = currentJob())
        job->stop();
}

void JobsDock::on_actionViewLog_triggered()
{
    AbstractJob* job = currentJob();
    if (!job)
        return;
    TextViewerDialog dialog(this);
    dialog.setWindowTitle(tr("Job Log"));
    // The log is read once, before the modal dialog opens, so output written later does not appear
    // in it.
    dialog.setText(job->log());
    dialog.exec();
}

void JobsDock::on_actionRun_triggered()
{
    if (AbstractJob* job = currentJob())
        job->start();
}

void JobsDock::on_actionRemove_triggered()
{
    if (currentJob())
        JobQueue::singleton().remove(ui->treeView->currentIndex());
}

void JobsDock::on_actionRemoveFinished_triggered()
{
    JobQueue::singleton().removeFinished();
}
