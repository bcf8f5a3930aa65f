/*
 * Shows the ".cube" files under a root folder as titled groups of tiles in a scroll area. The
 * constructor scans the folders once and creates labels and tiles as children of the content
 * widget. Each resize then only moves them, with the number of columns and the left margin worked
 * out from the new width. m_groups carries the result of the scan to the layout.
 */
#include "quirvantafilterswd.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>

#include "lefttop/filteritemwd.h"

namespace {

// The steps are the tile size plus a gap of 24 pixels: 80 + 24 = 104 across and 99 + 24 = 123
// down.
const int kTileWidth = 80;
const int kTileHeight = 99;
const int kColumnStep = 104;
const int kRowStep = 123;

const char* const kPageStyle =
    "QScrollBar:vertical, QScrollBar { background: transparent; width: 8px; }"
    "QScrollBar::handle { background: lightgray; border: 2px solid transparent; border-radius: 4px; }"
    "QScrollBar::handle:hover { background: gray; }"
    "QScrollBar::handle:pressed { background: #cccccc; }"
    "QScrollBar::add-line, QScrollBar::sub-line { background: transparent; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
    "QWidget { border-radius: 5px; }";

} // namespace

QuirvantaFiltersWd::QuirvantaFiltersWd(QWidget* parent)
    : QuirvantaFiltersWd(lutRoot(), parent)
{
}

QuirvantaFiltersWd::QuirvantaFiltersWd(const QString& root, QWidget* parent)
    : QWidget(parent)
    , m_scrollArea(new QScrollArea(this))
    , m_content(new QWidget)
{
    setWindowTitle("Form");
    resize(400, 300);
    setStyleSheet(kPageStyle);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The content widget is created without a parent; from here on the scroll area owns it.
    m_scrollArea->setWidget(m_content);
    scan(root);
    m_scrollArea->setWidgetResizable(true);
}

QString QuirvantaFiltersWd::lutRoot()
{
    return QCoreApplication::applicationDirPath() + "/share/links/lutfilters/";
}

void QuirvantaFiltersWd::scan(const QString& root)
{
    const QString files = root + "files/";
    const QString pics = root + "pics/";
    // The listing keeps "." so that files directly in "files/" form a group of their own.
    const QFileInfoList folders = QDir(files).entryInfoList(QDir::Dirs, QDir::Name);
    for (const QFileInfo& folder : folders) {
        // Following ".." would list the root folder itself as a group.
        if (folder.fileName() == QLatin1String(".."))
            continue;
        QDir dir(folder.absoluteFilePath());
        auto group = QSharedPointer<Group>::create();
        const QStringList cubes = dir.entryList({"*.cube"}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString& cube : cubes)
            group->tiles << new FilterItemWd(dir.absolutePath() + "/" + cube, pics, m_content);
        // A folder without readable ".cube" files adds no group, so the layout never meets a title
        // without tiles.
        if (group->tiles.isEmpty())
            continue;
        const QString base = folder.fileName() == QLatin1String(".") ? QString() : folder.fileName();
        // Only the part before the first dot is shown: a folder "Warm.v2" is titled "Warm".
        group->title = new QLabel(base.section('.', 0, 0), m_content);
        QFont font = group->title->font();
        font.setPixelSize(12);
        group->title->setFont(font);
        group->title->setStyleSheet("font-size: 12px;\ncolor: #FFFFFF;");
        m_groups << group;
    }
}

void QuirvantaFiltersWd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_scrollArea->setGeometry(rect());
    layoutTiles(width());
}

void QuirvantaFiltersWd::layoutTiles(int width)
{
    int columns = (width - 24) / kColumnStep;
    m_margin = 24;
    // True when the space left over holds one more tile without its gap. Width 431 gives 3
    // columns, and 312 + 80 = 392 is below 397, so the margin shrinks to (431 - 114 - 312) / 2 = 2
    // and a fourth column fits. Width 400 keeps 3 columns and the margin of 24.
    if (columns * kColumnStep + kTileWidth < width - 34) {
        m_margin = (width - 114 - columns * kColumnStep) / 2;
        ++columns;
    }
    // Too narrow for the rule: one tile a row.
    columns = qMax(1, columns);
    m_margin = qMax(0, m_margin);
    int y = 10;
    for (const QSharedPointer<Group>& group : qAsConst(m_groups)) {
        group->title->setGeometry(m_margin, y, 200, 19);
        y += 24;
        for (int i = 0; i < group->tiles.count(); ++i) {
            if (i > 0 && i % columns == 0)
                y += kRowStep;
            group->tiles.at(i)->setGeometry(m_margin + (i % columns) * kColumnStep, y, kTileWidth, kTileHeight);
        }
        // y is still the top of the last row, so this passes the tile height of 99 and leaves 19
        // pixels before the next title.
        y += 118;
    }
    // The scroll area resizes its widget but not below this minimum, which is what makes a long
    // gallery scroll.
    m_content->setMinimumSize(width - 2, y + 80);
}
