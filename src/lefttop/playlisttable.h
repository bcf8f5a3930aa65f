#ifndef PLAYLISTTABLE_H
#define PLAYLISTTABLE_H

#include <QTableView>

// The media page's detailed table; a row dragged below the last row asks to go to the end.
class PlaylistTable : public QTableView
{
    Q_OBJECT
public:
    explicit PlaylistTable(QWidget* parent = nullptr);

signals:
    void movedToEnd();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

#endif
