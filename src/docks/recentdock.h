#ifndef RECENTDOCK_H
#define RECENTDOCK_H

#include "dialogs/basedialog.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QStringList>

namespace Ui {
class RecentDock;
}
class QModelIndex;

// The Recent window: the recently opened and saved files, newest first, kept
// in the "recent" setting and searchable by file name.
class RecentDock : public BaseDialog
{
    Q_OBJECT
public:
    static constexpr int kMaximumEntries = 100;

    explicit RecentDock(QWidget* parent = nullptr);
    ~RecentDock() override;

    QStringList recent() const { return m_recent; }
    QStandardItemModel* model() { return &m_model; }
    QSortFilterProxyModel* proxyModel() { return &m_proxyModel; }

    // A row for one path: its file name, the native path as tool tip.
    static QStandardItem* newItem(const QString& path);
    // Refills the model with the projects (".mlt") of the stored list, newest first.
    static void listProjects(QStandardItemModel& model);

signals:
    void itemActivated(const QString& url);
    void deleted(const QString& url);

public slots:
    void add(const QString& path);
    QString remove(const QString& path);
    void find();

private slots:
    void on_listWidget_activated(const QModelIndex& index);
    void on_lineEdit_textChanged(const QString& search);
    void on_actionDelete_triggered();
    void on_listWidget_customContextMenuRequested(const QPoint& pos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isDeleteKey(const QKeyEvent* event);
    void loadRecent();
    void storeRecent();

    Ui::RecentDock* ui;
    QStringList m_recent;
    QStandardItemModel m_model;
    QSortFilterProxyModel m_proxyModel;
};

#endif
