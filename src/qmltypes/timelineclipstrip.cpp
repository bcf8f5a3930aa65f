/*
 * Works out which clips of a track are wide enough for an item and draws the others as coloured
 * boxes in one geometry node. Model signals only set m_stale; the next rowsToShow(), endFrame() or
 * nearestEdge() reloads m_entries. rowsToShow() splits the entries in view into returned rows and
 * m_boxes, and asks for a repaint when the boxes differ. updatePaintNode() then turns m_boxes into
 * triangles, while drawnRowAt() answers for the scale and rows of the last rowsToShow() call.
 */
#include "timelineclipstrip.h"

#include <QAbstractItemModel>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <algorithm>
#include <cmath>

namespace {

// The values index both kRoleNames and m_roles, so the order here and in the name table must be
// the same.
enum Role { Start, Duration, Blank, Transition, RoleCount };
const char* const kRoleNames[RoleCount] = {"start", "duration", "blank", "isTransition"};

// Fills six vertices, two triangles that share a diagonal, because the geometry is drawn as plain
// triangles without an index. The caller moves v on by 6.
void setQuad(QSGGeometry::ColoredPoint2D* v, float x0, float y0, float x1, float y1, const QColor& color)
{
    const auto r = uchar(color.red()), g = uchar(color.green()), b = uchar(color.blue()), a = uchar(color.alpha());
    v[0].set(x0, y0, r, g, b, a);
    v[1].set(x1, y0, r, g, b, a);
    v[2].set(x0, y1, r, g, b, a);
    v[3].set(x1, y0, r, g, b, a);
    v[4].set(x1, y1, r, g, b, a);
    v[5].set(x0, y1, r, g, b, a);
}

} // namespace

TimelineClipStrip::TimelineClipStrip(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph does not call updatePaintNode().
    setFlag(ItemHasContents, true);
    // The height is written into the vertices, so a new height needs new geometry.
    connect(this, &QQuickItem::heightChanged, this, &QQuickItem::update);
}

void TimelineClipStrip::setModel(QAbstractItemModel* model)
{
    if (m_model == model)
        return;
    if (m_model)
        m_model->disconnect(this);
    m_model = model;
    m_roles.clear();
    if (model) {
        const QHash<int, QByteArray> names = model->roleNames();
        // A name the model lacks is kept as -1 to hold its position; loadEntries() then loads
        // nothing.
        for (const char* name : kRoleNames)
            m_roles << names.key(name, -1);
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex&, const QModelIndex&, const QVector<int>& roles) { markStaleFor(roles); });
        connect(model, &QAbstractItemModel::rowsInserted, this, &TimelineClipStrip::markStale);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TimelineClipStrip::markStale);
        connect(model, &QAbstractItemModel::rowsMoved, this, &TimelineClipStrip::markStale);
        connect(model, &QAbstractItemModel::modelReset, this, &TimelineClipStrip::markStale);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TimelineClipStrip::markStale);
    }
    markStale();
    emit modelChanged();
}

void TimelineClipStrip::setRootIndex(const QModelIndex& index)
{
    if (m_root == index)
        return;
    m_root = index;
    markStale();
    emit rootIndexChanged();
}

// The width matters only in rowsToShow(), so the next call there is the first to use it.
void TimelineClipStrip::setMinimumWidth(qreal width)
{
    if (qFuzzyCompare(m_minimumWidth, width))
        return;
    m_minimumWidth = width;
    emit appearanceChanged();
}

void TimelineClipStrip::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    emit appearanceChanged();
}

void TimelineClipStrip::setTransitionColor(const QColor& color)
{
    if (m_transitionColor == color)
        return;
    m_transitionColor = color;
    update();
    emit appearanceChanged();
}

// Changes of names, levels or fades leave the boxes as they are.
bool TimelineClipStrip::movesBoxes(const QVector<int>& roles) const
{
    if (roles.isEmpty())
        return true;
    return std::any_of(roles.cbegin(), roles.cend(), [this](int role) { return m_roles.contains(role); });
}

void TimelineClipStrip::markStaleFor(const QVector<int>& roles)
{
    if (movesBoxes(roles))
        m_stale = true;
}

// Reads the track into m_entries, blanks included, since they take up frames too. Without a model,
// a valid root or one of the roles the list stays empty, and the callers treat that as an empty
// track.
void TimelineClipStrip::loadEntries()
{
    m_stale = false;
    m_entries.clear();
    if (!m_model || !m_root.isValid() || m_roles.contains(-1))
        return;
    const int rows = m_model->rowCount(m_root);
    m_entries.reserve(rows);
    // The entries of a track follow one another: only the first start is asked
    // for, as a model may find each start by adding up the entries before it.
    int start = rows ? m_model->index(0, 0, m_root).data(m_roles[Start]).toInt() : 0;
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_model->index(row, 0, m_root);
        Entry entry;
        entry.start = start;
        entry.duration = index.data(m_roles[Duration]).toInt();
        // Durations 50, 25 and 40 from start 0 give starts 0, 50 and 75. The ends therefore rise
        // with the row, which the binary searches below depend on.
        start += entry.duration;
        entry.blank = index.data(m_roles[Blank]).toBool();
        entry.transition = index.data(m_roles[Transition]).toBool();
        m_entries << entry;
    }
}

// An entry that ends exactly at frame counts: with ends 50, 75 and 115, frame 75 gives row 1. Past
// the last end the result is the number of entries.
int TimelineClipStrip::firstRowEndingAfter(double frame) const
{
    auto it = std::partition_point(m_entries.begin(), m_entries.end(),
                                   [frame](const Entry& e) { return e.start + e.duration < frame; });
    return int(it - m_entries.begin());
}

// Thin clips that meet in one pixel column make one box.
void TimelineClipStrip::addBox(double left, double width, bool transition)
{
    const int from = int(std::floor(left));
    const int to = std::max(from + 1, int(std::lround(left + width)));
    if (!m_boxes.isEmpty() && from < m_boxes.last().right) {
        m_boxes.last().right = std::max(m_boxes.last().right, to);
        return;
    }
    m_boxes.append({from, to, transition});
}

QList<int> TimelineClipStrip::rowsToShow(qreal left, qreal right, qreal pxPerFrame, const QList<int>& selected)
{
    if (m_stale)
        loadEntries();
    // Kept for the comparison at the end, so that a call that gives the same boxes causes no
    // repaint.
    const QVector<Box> before = m_boxes;
    m_boxes.clear();
    QList<int> rows;
    // A scale of zero or less would spoil the divisions, so it gives no rows and no boxes.
    if (pxPerFrame > 0) {
        const double rightFrame = right / pxPerFrame;
        for (int row = firstRowEndingAfter(left / pxPerFrame); row < m_entries.size(); ++row) {
            const Entry& entry = m_entries.at(row);
            if (entry.start > rightFrame)
                break;
            if (entry.blank)
                continue;
            const double width = entry.duration * pxPerFrame;
            // At 0.5 pixels per frame and a minimum of 8, a clip of 16 frames gets an item and one
            // of 15 frames, 7.5 pixels, becomes a box unless selected.
            if (width >= m_minimumWidth || selected.contains(row))
                rows << row;
            else
                addBox(entry.start * pxPerFrame, width, entry.transition);
        }
    }
    // drawnRowAt() turns x back into a frame with this scale and leaves out these rows.
    m_pxPerFrame = pxPerFrame;
    m_shownRows = rows;
    if (m_boxes != before) {
        update();
        emit boxesChanged();
    }
    return rows;
}

int TimelineClipStrip::drawnRowAt(qreal x) const
{
    // This method is const and cannot reload, so stale entries give -1 until another call has
    // loaded them.
    if (m_stale || m_pxPerFrame <= 0)
        return -1;
    const double frame = x / m_pxPerFrame;
    // The <= makes a shared edge belong to the later clip: with ends 50 and 75, frame 50 gives row
    // 1.
    const auto it = std::partition_point(m_entries.begin(), m_entries.end(),
                                         [frame](const Entry& e) { return e.start + e.duration <= frame; });
    const int row = int(it - m_entries.begin());
    if (row >= m_entries.size() || m_entries.at(row).blank || m_entries.at(row).start > frame
        || m_shownRows.contains(row))
        return -1;
    return row;
}

int TimelineClipStrip::endFrame()
{
    if (m_stale)
        loadEntries();
    return m_entries.isEmpty() ? 0 : m_entries.last().start + m_entries.last().duration;
}

// Looks at both ends of each clip that is not blank. All edges at except are left out, a touching
// neighbour's among them.
int TimelineClipStrip::nearestEdge(int frame, int except, qreal within)
{
    if (m_stale)
        loadEntries();
    int best = -1;
    for (const Entry& entry : qAsConst(m_entries)) {
        if (entry.blank)
            continue;
        for (int edge : {entry.start, entry.start + entry.duration}) {
            const int distance = std::abs(edge - frame);
            // within shrinks to the best distance so far, and the earlier edge wins a tie: for
            // frame 100 with edges 96 and 104, the result is 96.
            if (edge != except && distance < within) {
                within = distance;
                best = edge;
            }
        }
    }
    return best;
}

// The scene graph passes back the node returned last time, or null at first. The node is kept and
// only its vertices are rebuilt; the two ownership flags make it delete its geometry and material.
QSGNode* TimelineClipStrip::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGGeometryNode*>(old);
    if (!node) {
        node = new QSGGeometryNode;
        auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    // An outline of the darker shade with the fill inside, as a clip's box has.
    int quads = 0;
    // The test for 3 pixels must match the one in the drawing loop, or the vertices written would
    // not fit those allocated. Boxes 1 and 5 wide need 1 + 2 quads, 18 vertices.
    for (const Box& box : qAsConst(m_boxes))
        quads += box.right - box.left >= 3 ? 2 : 1;
    QSGGeometry* geometry = node->geometry();
    geometry->allocate(quads * 6);
    auto* v = geometry->vertexDataAsColoredPoint2D();
    const float h = float(height());
    const QColor fills[2] = {m_color, m_transitionColor};
    const QColor edges[2] = {m_color.darker(160), m_transitionColor.darker(160)};
    for (const Box& box : qAsConst(m_boxes)) {
        setQuad(v, box.left, 0, box.right, h, edges[box.transition]);
        v += 6;
        if (box.right - box.left >= 3) {
            // Written after the outline so that it is drawn over it. At 3 pixels wide, one column
            // of fill remains.
            setQuad(v, box.left + 1, 1, box.right - 1, h - 1, fills[box.transition]);
            v += 6;
        }
    }
    // The vertices were changed in place, which the renderer notices only through this mark.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}
