#ifndef PLAYLISTLISTVIEW_H
#define PLAYLISTLISTVIEW_H

#include <QListView>

// The media page's tiled list; a row dragged below the last row asks to go to the end.
class PlaylistListView : public QListView
{
    Q_OBJECT
public:
    explicit PlaylistListView(QWidget* parent = nullptr);

signals:
    void movedToEnd();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

#endif
