/*
 * Lists recent projects and announces a double-clicked one by signal, leaving the opening to
 * whoever is connected. The list is refilled at each show event, so it picks up changes made while
 * hidden.
 */
#include "recentprojects_wd.h"

#include "ui_recentprojects_wd.h"

#include "docks/recentdock.h"

#include <QTimer>

RecentProjectsWd::RecentProjectsWd(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::RecentProjectsWd)
{
    ui->setupUi(this);
    ui->recentListView->setModel(&m_model);
}

RecentProjectsWd::~RecentProjectsWd()
{
    delete ui;
}

QScrollArea* RecentProjectsWd::scrollArea() const
{
    return ui->scrollArea;
}

QLabel* RecentProjectsWd::titleLabel() const
{
    return ui->newProjectLabel;
}

QListView* RecentProjectsWd::listView() const
{
    return ui->recentListView;
}

void RecentProjectsWd::setTitle(const QString& title)
{
    ui->newProjectLabel->setText(title);
}

void RecentProjectsWd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fillModel();
}

void RecentProjectsWd::fillModel()
{
    RecentDock::listProjects(m_model);
}

void RecentProjectsWd::on_recentListView_doubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // Each double-click keeps its own path: two quick ones open two projects.
    const QString path = index.data(Qt::ToolTipRole).toString();
    // Using this widget as context cancels the pending signal if it is destroyed during the delay.
    QTimer::singleShot(kOpenDelayMs, this, [this, path] { emit openRequested(path); });
}
