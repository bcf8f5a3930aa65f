#ifndef FOLDERITEMWIDGET_H
#define FOLDERITEMWIDGET_H

#include <QWidget>

class QLabel;

// The media page's category header: a folder title and the number of items.
class FolderItemWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FolderItemWidget(QWidget* parent = nullptr);
    FolderItemWidget(const QString& title, int count, QWidget* parent = nullptr);

    void setTitle(const QString& text);
    void setCount(int count);

private:
    QLabel* m_title;
    QLabel* m_count;
};

#endif
