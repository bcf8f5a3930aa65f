#ifndef RECENTPROJECTS_WD_H
#define RECENTPROJECTS_WD_H

#include <QStandardItemModel>
#include <QWidget>

namespace Ui {
class RecentProjectsWd;
}
class QLabel;
class QListView;
class QModelIndex;
class QScrollArea;

// The Properties dock's content: the recent projects until a source is
// loaded, then the frame around that source's property panel.
class RecentProjectsWd : public QWidget
{
    Q_OBJECT
public:
    // A double-click opens its project after this delay.
    static constexpr int kOpenDelayMs = 500;

    explicit RecentProjectsWd(QWidget* parent = nullptr);
    ~RecentProjectsWd() override;

    QScrollArea* scrollArea() const;
    QLabel* titleLabel() const;
    QListView* listView() const;
    QStandardItemModel* model() { return &m_model; }
    void setTitle(const QString& title);

signals:
    // A double-clicked project, ready to be opened.
    void openRequested(const QString& path);

public slots:
    void on_recentListView_doubleClicked(const QModelIndex& index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillModel();

    Ui::RecentProjectsWd* ui;
    QStandardItemModel m_model;
};

#endif
