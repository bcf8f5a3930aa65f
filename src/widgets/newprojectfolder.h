#ifndef NEWPROJECTFOLDER_H
#define NEWPROJECTFOLDER_H

#include <QActionGroup>
#include <QMenu>
#include <QStandardItemModel>
#include <QWidget>

namespace Ui {
class NewProjectFolder;
}
class QModelIndex;

// The start page: names a new project, makes its folder inside the projects
// folder, saves the open (empty) project there and applies the chosen video
// mode. Beside it, the recent projects, one click away.
class NewProjectFolder : public QWidget
{
    Q_OBJECT
public:
    explicit NewProjectFolder(QWidget* parent = nullptr);
    ~NewProjectFolder() override;

    QString projectName() const { return m_projectName; }
    QString chosenProfile() const { return m_profile; }
    QStandardItemModel* recentModel() { return &m_model; }
    QActionGroup* profileGroup() { return &m_profileGroup; }
    QMenu* videoModeMenu() { return &m_videoModeMenu; }

    // Why a project name cannot name a folder inside the projects folder; empty when it can.
    static QString nameProblem(const QString& name);

public slots:
    void updateRecentProjects();
    void on_projectsFolderButton_clicked();
    void on_projectNameLineEdit_textChanged(const QString& text);
    void on_videoModeButton_clicked();
    void onProfileTriggered(QAction* action);
    void on_actionAddCustomProfile_triggered();
    void on_actionProfileRemove_triggered();
    void on_startButton_clicked();
    void on_recentListView_clicked(const QModelIndex& index);
    void on_recentListView_doubleClicked(const QModelIndex& index);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setColors();
    void setProjectFolderButtonText(const QString& path);
    void rebuildVideoModeMenu(bool offerAutomatic);
    void warn(const QString& text);
    void openRecent(const QModelIndex& index);

    Ui::NewProjectFolder* ui;
    QActionGroup m_profileGroup;
    QMenu m_videoModeMenu;
    QMenu* m_customProfileMenu = nullptr;
    QString m_profile;
    QStandardItemModel m_model;
    QString m_projectName;
    bool m_isOpening = false;
};

#endif
