#ifndef JOBSDOCK_H
#define JOBSDOCK_H

#include "dialogs/basedialog.h"

#include <QList>

class AbstractJob;
class QAction;
class QModelIndex;
class QStandardItem;
namespace Ui {
class JobsDock;
}

// The Jobs window: the job queue's rows, each with a progress bar carrying
// the job's name, and a menu of what can be done with the selected job.
class JobsDock : public BaseDialog
{
    Q_OBJECT
public:
    explicit JobsDock(QWidget* parent = nullptr);
    ~JobsDock() override;

    // What the job menu offers for the current job, in order.
    QList<QAction*> menuActions() const;
    // The job of the view's current row; null without one.
    AbstractJob* currentJob() const;

public slots:
    void onJobAdded();
    void onProgressUpdated(QStandardItem* item, int percent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_treeView_customContextMenuRequested(const QPoint& pos);
    void on_treeView_doubleClicked(const QModelIndex& index);
    void on_pauseButton_toggled(bool checked);
    void on_menuButton_clicked();
    void on_actionStopJob_triggered();
    void on_actionViewLog_triggered();
    void on_actionRun_triggered();
    void on_actionRemove_triggered();
    void on_actionRemoveFinished_triggered();

private:
    void connectForm();
    void setupHeader();
    void runMenu(const QPoint& globalPos);
    QString elided(const QString& text, const QFont& font) const;
    void elideLabels();

    Ui::JobsDock* ui;
};

#endif
