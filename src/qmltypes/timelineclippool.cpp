/*
 * Moves a small set of delegate items between clip rows as the view scrolls. Setters and model
 * signals change the state and call schedule(); a posted event or the polish step, whichever comes
 * first, then runs layout() once. That gets the wanted rows from the strip, hands items over
 * through take(), positions them with place() and leaves the spare ones waiting in m_free. An item
 * in use sits in m_items under its row, and apply() has to fill it before place() reads its start
 * and duration back from it.
 */
#include "timelineclippool.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// Waiting items beyond this are let go: a zoomed-out view with every clip
// selected may once have needed thousands.
const int kMaxWaiting = 48;

} // namespace

TimelineClipPool::TimelineClipPool(QQuickItem* parent)
    : QQuickItem(parent)
{
}

void TimelineClipPool::setModel(QAbstractItemModel* model)
{
    if (m_model == model)
        return;
    if (m_model)
        m_model->disconnect(this);
    // The items lose their clips here and are filled from the new model when a later layout takes
    // them again.
    releaseAll();
    m_model = model;
    if (model) {
        connect(model, &QAbstractItemModel::dataChanged, this, &TimelineClipPool::onDataChanged);
        connect(model, &QAbstractItemModel::rowsInserted, this, &TimelineClipPool::onRowsInserted);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TimelineClipPool::onRowsRemoved);
        connect(model, &QAbstractItemModel::rowsMoved, this, &TimelineClipPool::onReset);
        connect(model, &QAbstractItemModel::modelReset, this, &TimelineClipPool::onReset);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TimelineClipPool::onReset);
    }
    // Role numbers belong to one model, so they are looked up again before the posted layout fills
    // items through them.
    resolveRoles();
    schedule();
    emit modelChanged();
}

void TimelineClipPool::setRootIndex(const QModelIndex& index)
{
    if (m_root == index)
        return;
    releaseAll();
    m_root = index;
    schedule();
    emit rootIndexChanged();
}

void TimelineClipPool::setDelegate(QQmlComponent* delegate)
{
    if (m_delegate == delegate)
        return;
    releaseAll();
    // releaseAll() has just moved shown items in here, so the loop covers those as well as the
    // ones that were waiting before.
    for (QQuickItem* item : qAsConst(m_free))
        item->deleteLater();
    m_free.clear();
    // The keys are addresses, and a new item may get the address of a deleted one: an entry left
    // here would make write() skip a value the new item lacks.
    m_scripted.clear();
    m_itemCount = 0;
    if (m_delegate)
        m_delegate->disconnect(this);
    m_delegate = delegate;
    // make() gives nothing while the component is loading, so the change of status has to bring
    // another layout.
    if (delegate)
        connect(delegate, &QQmlComponent::statusChanged, this, &TimelineClipPool::schedule);
    schedule();
    emit delegateChanged();
    emit itemCountChanged();
}

void TimelineClipPool::setStrip(TimelineClipStrip* strip)
{
    if (m_strip == strip)
        return;
    m_strip = strip;
    schedule();
    emit stripChanged();
}

void TimelineClipPool::setRoles(const QVariantMap& roles)
{
    if (m_roleNames == roles)
        return;
    m_roleNames = roles;
    resolveRoles();
    // Shown items are filled again because the new bindings may lead to other roles or properties;
    // waiting ones are filled in take().
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        apply(it.value(), it.key());
    schedule();
    emit rolesChanged();
}

// Setting left, right and scale one after the other in one event still costs one layout, as each
// call only schedules it.
void TimelineClipPool::setView(qreal& member, qreal value)
{
    if (qFuzzyCompare(member, value))
        return;
    member = value;
    schedule();
    emit viewChanged();
}

void TimelineClipPool::setViewLeft(qreal left) { setView(m_left, left); }
void TimelineClipPool::setViewRight(qreal right) { setView(m_right, right); }
void TimelineClipPool::setPxPerFrame(qreal px) { setView(m_px, px); }

void TimelineClipPool::setKeptRows(const QList<int>& rows)
{
    if (m_kept == rows)
        return;
    m_kept = rows;
    schedule();
    emit keptRowsChanged();
}

// Turns role names into role numbers by searching the model's roleNames() backwards. A name the
// model lacks is left out, so positions in m_bindings need not match those in the map.
void TimelineClipPool::resolveRoles()
{
    m_bindings.clear();
    m_startBinding = m_durationBinding = -1;
    if (!m_model)
        return;
    const QHash<int, QByteArray> names = m_model->roleNames();
    for (auto it = m_roleNames.cbegin(); it != m_roleNames.cend(); ++it) {
        const int role = names.key(it.key().toUtf8(), -1);
        if (role < 0) {
            qWarning() << "TimelineClipPool: the model has no role" << it.key();
            continue;
        }
        // The size before the append below is the position this binding will get. The map runs in
        // key order: with only "duration" and "start" in it, duration gets 0 and start 1.
        if (it.key() == QLatin1String("start"))
            m_startBinding = m_bindings.size();
        else if (it.key() == QLatin1String("duration"))
            m_durationBinding = m_bindings.size();
        m_bindings.append({role, it.value().toString().toUtf8(), -1});
    }
    // Items made so far have the properties found on them; else the first made will.
    m_clipIndex = -1;
    if (!m_items.isEmpty())
        findProperties(*m_items.cbegin());
    else if (!m_free.isEmpty())
        findProperties(m_free.first());
}

// The indexes found on one item are used for all of them, so the items must come from the same
// delegate. A missing property gives -1, which write() and isTrue() take as nothing to do.
void TimelineClipPool::findProperties(QQuickItem* item)
{
    const QMetaObject* meta = item->metaObject();
    for (Binding& binding : m_bindings) {
        binding.index = meta->indexOfProperty(binding.property.constData());
        if (binding.index < 0)
            qWarning() << "TimelineClipPool: the delegate has no property" << binding.property;
    }
    m_clipIndex = meta->indexOfProperty("clipIndex");
    m_inView = meta->indexOfProperty("inView");
    m_itemPx = meta->indexOfProperty("pxPerFrame");
    m_dragging = meta->indexOfProperty("dragging");
    m_held = meta->indexOfProperty("held");
    m_shownLeft = meta->indexOfProperty("shownLeft");
    m_shownRight = meta->indexOfProperty("shownRight");
    m_laidOut = meta->indexOfMethod("laidOut()");
}

// A change made in the same pass of the event loop as the drawing comes too
// late for the posted layout: it is laid out here, in that frame.
void TimelineClipPool::updatePolish()
{
    if (m_scheduled)
        layout();
}

// Laid out once for all the changes of an event, before the frame is drawn. A
// layout made while the frame is being drawn would have the widget draw one more.
void TimelineClipPool::schedule()
{
    // The flag stands for a layout still owed. Both event() and updatePolish() test it, so the
    // later of the two finds nothing left to do.
    if (!m_scheduled) {
        m_scheduled = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest), Qt::HighEventPriority);
    }
    polish();
}

bool TimelineClipPool::event(QEvent* event)
{
    if (event->type() != QEvent::LayoutRequest)
        return QQuickItem::event(event);
    if (m_scheduled)
        layout();
    return true;
}

void TimelineClipPool::layout()
{
    // Cleared before anything else, so that a change made by an item's laidOut() can schedule the
    // next layout. When a part is still missing, the setter of that part schedules again.
    m_scheduled = false;
    if (!m_strip || !m_delegate || !m_model || !m_root.isValid())
        return;
    const QList<int> rows = m_strip->rowsToShow(m_left, m_right, m_px, m_kept);
    const QSet<int> wanted(rows.cbegin(), rows.cend());
    // The items of clips that leave go straight to the clips that come, and
    // stay shown: hiding and showing them would have the scene rebuilt.
    QVector<QQuickItem*> leaving;
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (wanted.contains(it.key()) || isTrue(it.value(), m_held)) {
            ++it;
            continue;
        }
        leaving.append(it.value());
        it = m_items.erase(it);
    }
    // A null item makes take() fall back on the waiting ones, then on make(). If that fails too,
    // the row has no item until a later layout.
    for (int row : rows) {
        if (!m_items.contains(row))
            take(row, leaving.isEmpty() ? nullptr : leaving.takeLast());
    }
    // This waits until all rows are taken, since the place is worked out from the values that
    // take() wrote to the item.
    for (QQuickItem* item : qAsConst(m_items))
        place(item);
    for (QQuickItem* item : qAsConst(leaving))
        release(item);
    // Dragged items are placed without being told, so their marks can still be here.
    m_untold.clear();
}

// The mark goes before the call, so that a change caused by laidOut() can set it again. The call
// is direct and has run when this returns.
void TimelineClipPool::tellLaidOut(QQuickItem* item)
{
    m_untold.remove(item);
    if (m_laidOut >= 0)
        item->metaObject()->method(m_laidOut).invoke(item, Qt::DirectConnection);
}

// The item given, else a waiting one, else a new one shows row.
QQuickItem* TimelineClipPool::take(int row, QQuickItem* item)
{
    if (!item && !m_free.isEmpty())
        item = m_free.takeLast();
    if (!item)
        item = make();
    if (!item)
        return nullptr;
    m_items.insert(row, item);
    write(item, m_clipIndex, row);
    apply(item, row);
    return item;
}

// Creation is split in two so that the parent is set and the property indexes are known before
// completeCreate() finishes the item. Returns nullptr while the delegate loads or when it makes
// something other than an item.
QQuickItem* TimelineClipPool::make()
{
    if (m_delegate->isLoading())
        return nullptr;
    QQmlContext* context = m_delegate->creationContext();
    if (!context)
        context = qmlContext(this);
    QObject* object = m_delegate->beginCreate(context);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qWarning() << "TimelineClipPool: the delegate makes no item:" << m_delegate->errorString();
        // A creation that was begun has to be completed, even for an object about to be deleted.
        if (object)
            m_delegate->completeCreate();
        delete object;
        return nullptr;
    }
    // The pool alone decides when an item goes: m_items and m_free hold plain pointers that the
    // engine's collector knows nothing of.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(this);
    item->setParentItem(this);
    if (m_clipIndex < 0)
        findProperties(item);
    m_delegate->completeCreate();
    ++m_itemCount;
    emit itemCountChanged();
    return item;
}

// Makes the item wait, or deletes it when kMaxWaiting are waiting already. m_items is not touched,
// so the caller must take the item out of it, or its row would go on pointing here.
void TimelineClipPool::release(QQuickItem* item)
{
    write(item, m_inView, false);
    write(item, m_clipIndex, -1);
    m_untold.remove(item);
    if (m_free.size() < kMaxWaiting) {
        m_free.append(item);
        return;
    }
    --m_itemCount;
    emit itemCountChanged();
    m_scripted.remove(item);
    // deleteLater() acts only once control is back in the event loop; this takes the item out of
    // the scene at once.
    item->setParentItem(nullptr);
    item->deleteLater();
}

void TimelineClipPool::releaseAll()
{
    for (QQuickItem* item : qAsConst(m_items))
        release(item);
    m_items.clear();
}

// Empty roles mean all of them, as in dataChanged. The item is marked even if no value differs, so
// one handed to a clip with equal values is still told.
void TimelineClipPool::apply(QQuickItem* item, int row, const QVector<int>& roles)
{
    if (!m_model)
        return;
    m_untold.insert(item);
    const QModelIndex index = m_model->index(row, 0, m_root);
    if (roles.isEmpty()) {
        // One call fetches the values for all bindings. A role absent from the map comes out as an
        // invalid QVariant.
        const QMap<int, QVariant> values = m_model->itemData(index);
        for (const Binding& binding : qAsConst(m_bindings))
            write(item, binding.index, values.value(binding.role));
        return;
    }
    for (const Binding& binding : qAsConst(m_bindings)) {
        if (roles.contains(binding.role))
            write(item, binding.index, index.data(binding.role));
    }
}

// A role the model has no value for gives the property its type's empty value.
// An equal value is not written: each string written is a new one for the
// engine's collector, and each change runs the item's bindings.
bool TimelineClipPool::write(QQuickItem* item, int property, const QVariant& value)
{
    if (property < 0)
        return false;
    const QMetaProperty meta = item->metaObject()->property(property);
    if (meta.userType() == QMetaType::QVariant) {
        QVariant& last = m_scripted[item][property];
        if (last == value)
            return false;
        last = value;
        meta.write(item, value);
        return true;
    }
    const QVariant written = value.isValid() ? value : QVariant(meta.userType(), nullptr);
    if (meta.read(item) == written)
        return false;
    meta.write(item, written);
    return true;
}

void TimelineClipPool::place(QQuickItem* item)
{
    bool changed = write(item, m_itemPx, m_px);
    // The |= runs write() whatever changed holds already; a short-circuiting || would leave later
    // properties unwritten.
    changed |= write(item, m_inView, true);
    // A dragged item gets the new scale, but x, width and the shown part stay as they are.
    if (isTrue(item, m_dragging))
        return;
    auto read = [item, this](int binding) {
        return binding < 0 ? 0 : item->metaObject()->property(m_bindings.at(binding).index).read(item).toInt();
    };
    // Start 100 and duration 40 at 2.5 pixels per frame give x 250 and width 100. A clip thinner
    // than a pixel still gets 1.
    const qreal x = read(m_startBinding) * m_px;
    const qreal width = std::max(1.0, read(m_durationBinding) * m_px);
    changed |= item->x() != x || item->width() != width;
    item->setX(x);
    item->setWidth(width);
    // With the view from 1000 to 2000 and an item at 300, 3000 wide, the view covers 700 to 1700
    // of it, widened to 512 and 2048. Left is clamped to width first, so the bounds for right are
    // in order. For a held item outside the view both come out equal.
    const qreal left = std::clamp(std::floor((m_left - x) / kShownStep) * kShownStep, 0.0, width);
    const qreal right = std::clamp(std::ceil((m_right - x) / kShownStep) * kShownStep, left, width);
    changed |= write(item, m_shownLeft, left);
    changed |= write(item, m_shownRight, right);
    if (changed || m_untold.contains(item))
        tellLaidOut(item);
}

bool TimelineClipPool::isTrue(QQuickItem* item, int property) const
{
    return property >= 0 && item->metaObject()->property(property).read(item).toBool();
}

void TimelineClipPool::onDataChanged(const QModelIndex& from, const QModelIndex& to, const QVector<int>& roles)
{
    if (!isOurs(from.parent()))
        return;
    for (int row = from.row(); row <= to.row(); ++row) {
        if (QQuickItem* item = m_items.value(row, nullptr))
            apply(item, row, roles);
    }
    // New names, levels or fades are in the items already; only moves need a layout.
    if (!m_strip || m_strip->movesBoxes(roles)) {
        // The layout runs later, so a strip on the same model has marked its entries stale by
        // then, whichever of the two was connected first.
        schedule();
        return;
    }
    // No layout follows on this path, so the items are told here.
    for (int row = from.row(); row <= to.row(); ++row) {
        if (QQuickItem* item = m_items.value(row, nullptr))
            tellLaidOut(item);
    }
}

void TimelineClipPool::onRowsInserted(const QModelIndex& parent, int first, int last)
{
    if (!isOurs(parent))
        return;
    // Inserting rows 3 to 4 shifts by 2: the item of row 3 goes to row 5.
    shiftRows(first, last - first + 1);
    schedule();
}

void TimelineClipPool::onRowsRemoved(const QModelIndex& parent, int first, int last)
{
    if (!isOurs(parent))
        return;
    for (int row = first; row <= last; ++row) {
        // Even a held item is released here, as its clip is no longer in the model.
        if (QQuickItem* item = m_items.take(row))
            release(item);
    }
    // Removing rows 3 to 4 gives from 5 and by -2: the item of row 5 goes to row 3.
    shiftRows(last + 1, first - last - 1);
    schedule();
}

// Items keep their clips across inserted and removed rows: one being trimmed or
// dragged goes on with its gesture. The clips after the rows start elsewhere,
// which the model does not announce.
void TimelineClipPool::shiftRows(int from, int by)
{
    // A second hash is needed because a new row may be the key of an item not yet moved: shifting
    // by 1 takes row 3 to 4 while 4 is still in use.
    QHash<int, QQuickItem*> shifted;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (it.key() < from) {
            shifted.insert(it.key(), it.value());
            continue;
        }
        const int row = it.key() + by;
        shifted.insert(row, it.value());
        write(it.value(), m_clipIndex, row);
        apply(it.value(), row);
    }
    m_items.swap(shifted);
}

// Items stay with their row numbers here, whatever clip is there now, and read all values again. A
// model reset invalidates persistent indexes, so m_root is then invalid, rows is 0 and every item
// is released.
void TimelineClipPool::onReset()
{
    const int rows = m_model && m_root.isValid() ? m_model->rowCount(m_root) : 0;
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it.key() < rows) {
            apply(it.value(), it.key());
            ++it;
            continue;
        }
        release(it.value());
        it = m_items.erase(it);
    }
    schedule();
}
