#ifndef PLAYLISTWD_H
#define PLAYLISTWD_H

#include <QModelIndex>
#include <QTimer>
#include <QWidget>
#include <functional>

class FolderItemWidget;
class PlaylistIconView;
class PlaylistListView;
class PlaylistModel;
class PlaylistTable;
class QAbstractItemView;
class QAction;
class QActionGroup;
class QListWidget;
class QMenu;
class QMimeData;
class QPushButton;
class QStackedWidget;
class QUndoStack;
class TiledItemDelegate;
namespace Mlt {
class ClipInfo;
class Playlist;
class Producer;
}

// The media page: the media bin shown as a detailed table or as tiles, its
// actions, drops and the adding of files. Every change to the bin is an undo
// command on the given stack.
class PlaylistWd : public QWidget
{
    Q_OBJECT
public:
    PlaylistWd(PlaylistModel& model, QUndoStack& undoStack, QWidget* parent = nullptr);
    ~PlaylistWd() override;

    // Why a file cannot go into the bin, as the status bar says it; empty when it can be tried.
    static QString refusalOf(const QString& path);

    PlaylistModel& model() const { return m_model; }
    QAbstractItemView* currentView() const { return m_view; }
    PlaylistTable* tableView() const { return m_table; }
    PlaylistListView* listView() const { return m_list; }
    PlaylistIconView* iconView() const { return m_icons; }
    QStackedWidget* stackedWidget() const { return m_stack; }
    FolderItemWidget* folderHeader() const { return m_folder; }
    QPushButton* addFilesButton() const { return m_addFilesButton; }

    int currentItemStart() const;
    void setViewMode(int mode);
    // The clip in the player came from this row.
    void markProducerRow(Mlt::Producer* producer, int row);
    void replaceClipsByHash(const QString& hash, Mlt::Producer& producer);
    void clearIndexMarks();
    // Whether the path is the open project (after telling the user); files
    // added to the bin skip it. The window sets it.
    void setProjectFileCheck(std::function<bool(QString&)> check) { m_isOwnProject = check; }
    // The menus of the page, as they open.
    QMenu* makePageMenu();
    QMenu* makeItemMenu(QMenu* menu);

signals:
    void clipOpened(Mlt::Producer* producer, bool play = true);
    void itemActivated(int start);
    void showStatusMessage(const QString& message);
    // Open this file in the source player now (the first file added to an empty player).
    void openInPlayerRequested(const QString& path);
    // Append these clips to the timeline; the playlist lives only during the emission.
    void addAllTimeline(Mlt::Playlist* playlist, bool skipProxy = false);

public slots:
    void incrementIndex();
    void decrementIndex();
    void setIndex(int row);
    void on_actionGoto_triggered();
    void on_actionOpen_triggered();
    void viewDoubleClicked(const QModelIndex& index);
    void on_actionCopy_triggered();
    void on_actionSelectAll_triggered();
    void on_actionSelectNone_triggered();
    void updateViewModeFromActions();
    void on_tilesButton_clicked();
    void on_iconsButton_clicked();
    void on_detailsButton_clicked();
    void on_actionThumbnailsHidden_triggered(bool checked);
    void on_actionLeftAndRight_triggered(bool checked);
    void on_actionTopAndBottom_triggered(bool checked);
    void on_actionInOnlySmall_triggered(bool checked);
    void on_actionInOnlyLarge_triggered(bool checked);
    void on_actionPlayAfterOpen_triggered(bool checked);
    void on_menuButton_clicked();
    void viewCustomContextMenuRequested(const QPoint& pos);
    void setUpdateButtonEnabled(bool modified);
    void onProducerOpened();
    void onPlayerDragStarted();
    void onPlayerDragEnded();
    void onPlaylistCreated();
    void onPlaylistLoaded();
    void onPlaylistModified();
    void onPlaylistCleared();
    void onPlaylistClosed();

    // Edits.
    void on_actionAppendCut_triggered();
    void on_actionUpdate_triggered();
    void on_updateButton_clicked();
    void onProducerChanged(Mlt::Producer* producer);
    void onProducerModified();
    void on_removeButton_clicked();
    void on_actionRemoveAll_triggered();
    void on_actionSortByName_triggered();
    void on_actionSortByDate_triggered();
    void moveClipUp();
    void moveClipDown();
    void onMoveClip(int from, int to);
    void onMovedToEnd();
    void on_actionInsertBlank_triggered();
    void on_actionAppendBlank_triggered();
    void on_actionUpdateThumbnails_triggered();
    void on_actionAddToTimeline_triggered();
    void on_actionAddToSlideshow_triggered();
    void on_actionSetFileDate_triggered();
    // The player's clip changed its in or out point.
    void onInChanged();
    void onOutChanged();
    void onInTimerFired();
    void onOutTimerFired();

    // Drops and adding files.
    void onDropped(const QMimeData* data, int row);
    void on_addFilesButton_clicked();
    void on_actionInsertCut_triggered();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void buildForm();
    void buildActions();
    QAction* addAction(const char* name, const QString& text, const QString& toolTip = QString(),
                       const QKeySequence& shortcut = QKeySequence(), bool checkable = false);
    void setupView(QAbstractItemView* view);
    void setThumbnails(const QString& value, bool refresh, int rowHeight);
    int currentRow() const;
    int markedRow() const;
    Mlt::ClipInfo* markedClipInPlayer() const;
    void trimMarkedClipToPlayer(bool out);
    Mlt::Producer* sourceProducer(bool& seekable) const;
    bool askDuration(int& frames, int preset);
    bool fitUnseekable(Mlt::Producer& producer, int preset);
    int defaultDuration() const;
    bool isOwnProject(QString resource);
    void pushClip(const QString& xml, int row);
    void addFiles(const QList<QUrl>& urls, int row);
    void showPageFor(int rows);
    Mlt::Playlist* selectedClips() const;

    PlaylistModel& m_model;
    QUndoStack& m_undoStack;
    QAbstractItemView* m_view = nullptr;
    PlaylistTable* m_table = nullptr;
    PlaylistListView* m_list = nullptr;
    PlaylistIconView* m_icons = nullptr;
    TiledItemDelegate* m_delegate = nullptr;
    QStackedWidget* m_stack = nullptr;
    QListWidget* m_categories = nullptr;
    FolderItemWidget* m_folder = nullptr;
    QPushButton* m_addFilesButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_updateButton = nullptr;
    QPushButton* m_menuButton = nullptr;
    int m_defaultRowHeight = 0;
    QTimer m_inChangedTimer;
    QTimer m_outChangedTimer;
    std::function<bool(QString&)> m_isOwnProject;
    QActionGroup* m_viewGroup = nullptr;
    QActionGroup* m_thumbnailGroup = nullptr;

public:
    // The form's actions, by object name.
    QAction* action(const char* name) const;
};

#endif
