#ifndef QUIRVANTAFILTERSWD_H
#define QUIRVANTAFILTERSWD_H

#include <QList>
#include <QSharedPointer>
#include <QWidget>

class FilterItemWd;
class QLabel;
class QScrollArea;

// The LUT page: a gallery of colour looks, one group per folder of ".cube"
// files, read once when the page is built.
class QuirvantaFiltersWd : public QWidget
{
    Q_OBJECT
public:
    explicit QuirvantaFiltersWd(QWidget* parent = nullptr);
    // A gallery of the looks under another root folder.
    explicit QuirvantaFiltersWd(const QString& root, QWidget* parent = nullptr);

    // Where the looks are installed: "files/" holds the groups, "pics/" the previews.
    static QString lutRoot();

    struct Group {
        QLabel* title = nullptr;
        QList<FilterItemWd*> tiles;
    };
    const QList<QSharedPointer<Group>>& groups() const { return m_groups; }
    QWidget* content() const { return m_content; }
    int leftMargin() const { return m_margin; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void scan(const QString& root);
    void layoutTiles(int width);

    QScrollArea* m_scrollArea;
    QWidget* m_content;
    QList<QSharedPointer<Group>> m_groups;
    int m_margin = 24;
};

#endif
