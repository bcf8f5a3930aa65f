/*
 * Presents the links and filters attached to one MLT producer as a flat list of rows and turns
 * edits of that list into edits of the engine. A metadata list mirrors the engine's order, links
 * first and then filters, while loader filters are only counted, so a row has to be translated
 * before it can address an engine service. Adding, moving and removing hold the engine lock,
 * change engine and metadata list between Qt's begin and end calls, and block the producer's event
 * meanwhile. When that event does fire, the list is rebuilt from the engine.
 */
#include "analysisfiles.h"
#include "attachedfiltersmodel.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>

#include "enginelock.h"
#include "jobs/identityfilters.h"
#include "logger.h"
#include "mltcontroller.h"
#include "models/metadatamodel.h"
#include "qmltypes/qmlapplication.h"
#include "qmltypes/qmlmetadata.h"
#include "settings.h"
#include "util.h"

namespace {

// The numbers are compared in placementRow(), so their order is the order of the filter groups in
// the list.
enum Rank { GpuRank = 1, VideoRank = 2, AudioRank = 3 };

// A service without a description ranks as video, which matches the type that data() shows for it.
// GPU is tested before audio, so a filter that is both joins the GPU group.
Rank rankOf(const QmlMetadata* meta)
{
    if (!meta)
        return VideoRank;
    if (meta->needsGPU())
        return GpuRank;
    return meta->isAudio() ? AudioRank : VideoRank;
}

bool isLink(const QmlMetadata* meta)
{
    return meta && meta->type() == QmlMetadata::Link;
}

// Keeps the model's own engine edits from rebuilding the list.
class BlockedEvent
{
public:
    // The event may be null, as no listener exists until a producer is set. The pointer is not
    // owned, so the event must outlive this object: nothing inside the guarded scope may replace
    // m_event.
    explicit BlockedEvent(Mlt::Event* event)
        : m_event(event)
    {
        if (m_event)
            m_event->block();
    }
    ~BlockedEvent()
    {
        if (m_event)
            m_event->unblock();
    }

private:
    Mlt::Event* m_event;
};

} // namespace

AttachedFiltersModel::AttachedFiltersModel(MetadataModel* catalogue, QObject* parent)
    : QAbstractListModel(parent)
    , m_catalogue(catalogue)
{
}

AttachedFiltersModel::~AttachedFiltersModel() = default;

QString AttachedFiltersModel::producerTitle() const
{
    return m_producer ? Util::producerTitle(*m_producer) : QString();
}

bool AttachedFiltersModel::isProducerSelected() const
{
    return m_producer && m_producer->is_valid() && !m_producer->is_blank();
}

bool AttachedFiltersModel::supportsLinks() const
{
    return isChain();
}

// Has to hold before an Mlt::Chain is built from the producer; the methods here that use links
// test it first, directly or through a link index.
bool AttachedFiltersModel::isChain() const
{
    return m_producer && m_producer->is_valid() && m_producer->type() == mlt_service_chain_type;
}

// Gives 0 for a producer that is not a chain, so the row arithmetic below works for both kinds
// without a special case.
int AttachedFiltersModel::linkCount() const
{
    if (!isChain())
        return 0;
    Mlt::Chain chain(*m_producer);
    return chain.link_count();
}

// Translates a row to the engine's filter index, or -1 for a link row or a row out of range. Rows
// count links but not loader filters, the engine's filter list the reverse. With 2 links and 3
// loader filters, row 2 is the first filter shown and becomes 2 + 3 - 2 = 3. This relies on the
// loader filters standing in front of the others.
int AttachedFiltersModel::mltFilterIndex(int row) const
{
    if (row < 0 || !m_producer || !m_producer->is_valid())
        return -1;
    const int links = linkCount();
    if (row < links)
        return -1;
    const int index = row + m_loaderFilterCount - links;
    return index >= 0 && index < m_producer->filter_count() ? index : -1;
}

// Links occupy the first rows, so for them row and engine index are the same number.
int AttachedFiltersModel::mltLinkIndex(int row) const
{
    return row >= 0 && row < linkCount() ? row : -1;
}

// Returns a new wrapper that the caller has to delete, or null when the row matches neither a
// filter nor a link. Callers here hold it in a QScopedPointer.
Mlt::Service* AttachedFiltersModel::getService(int row) const
{
    const int filterIndex = mltFilterIndex(row);
    if (filterIndex >= 0)
        return m_producer->filter(filterIndex);
    const int linkIndex = mltLinkIndex(row);
    if (linkIndex >= 0) {
        Mlt::Chain chain(*m_producer);
        return chain.link(linkIndex);
    }
    return nullptr;
}

// Null has two meanings: the row is out of range, or the service there has no known description.
QmlMetadata* AttachedFiltersModel::getMetadata(int row) const
{
    return m_metaList.value(row);
}

int AttachedFiltersModel::rowCount(const QModelIndex&) const
{
    return m_producer && m_producer->is_valid() ? m_metaList.count() : 0;
}

QVariant AttachedFiltersModel::data(const QModelIndex& index, int role) const
{
    if (!m_producer || !m_producer->is_valid() || index.row() < 0 || index.row() >= m_metaList.count())
        return QVariant();
    const QmlMetadata* meta = m_metaList.at(index.row());
    switch (role) {
    case Qt::DisplayRole: {
        // Without a description the engine's own service name is shown, so the row does not appear
        // blank.
        if (meta)
            return meta->name();
        QScopedPointer<Mlt::Service> service(getService(index.row()));
        if (service && service->is_valid())
            return QString::fromUtf8(service->get("mlt_service"));
        return QVariant();
    }
    case Qt::CheckStateRole: {
        QScopedPointer<Mlt::Service> service(getService(index.row()));
        const bool enabled = service && service->is_valid() && !IdentityFilters::isSwitchedOff(*service);
        return enabled ? Qt::Checked : Qt::Unchecked;
    }
    // The order of the tests decides for items of several kinds: audio wins over link, and link
    // over GPU. What matches none of them, including an item without description, is shown as
    // video.
    case TypeDisplayRole:
        if (meta && meta->isAudio())
            return tr("Audio");
        if (isLink(meta))
            return tr("Time");
        if (meta && meta->needsGPU())
            return tr("GPU");
        return tr("Video");
    case PluginTypeRole:
        // A filter without description still is a filter.
        return meta ? int(meta->type()) : int(QmlMetadata::Filter);
    default:
        return QVariant();
    }
}

// Returns false only for a role other than the check state. A row without a valid service is
// accepted but changes nothing and emits nothing.
bool AttachedFiltersModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    EngineLock guard;
    if (role != Qt::CheckStateRole)
        return false;
    QScopedPointer<Mlt::Service> service(getService(index.row()));
    if (!service || !service->is_valid())
        return true;
    // A click toggles, whatever state the view thinks it asks for.
    IdentityFilters::switchOff(*service, !IdentityFilters::isSwitchedOff(*service));
    emit changed();
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::DropActions AttachedFiltersModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

// First half of a drag and drop: Qt's move asks for rows to be inserted at the target and then for
// the source row to be removed. Nothing is inserted here; the target is only remembered for
// removeRows(), and a row already remembered is kept.
bool AttachedFiltersModel::insertRows(int row, int, const QModelIndex&)
{
    if (!m_producer || !m_producer->is_valid())
        return false;
    if (m_dropRow < 0)
        m_dropRow = row;
    return true;
}

// Second half of a drag and drop, where the actual move happens. Without a remembered drop row the
// call is refused, so a plain removal has to go through remove() instead.
bool AttachedFiltersModel::removeRows(int row, int, const QModelIndex& parent)
{
    if (!m_producer || !m_producer->is_valid() || m_dropRow < 0 || row == m_dropRow)
        return false;
    const int destination = m_dropRow;
    // Cleared before the move, so the next drag starts fresh even if moveRows() refuses this one.
    m_dropRow = -1;
    return moveRows(parent, row, 1, parent, destination);
}

// Moves one row within the list. destinationChild follows Qt's convention and names the row to
// insert before, counted while the source is still in place. Hence both sourceRow and sourceRow +
// 1 would leave the item where it is and are refused.
bool AttachedFiltersModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                    const QModelIndex& destinationParent, int destinationChild)
{
    EngineLock guard;
    if (!m_producer || !m_producer->is_valid() || sourceParent != destinationParent || count != 1
        || destinationChild < 0 || sourceRow < 0 || destinationChild == sourceRow
        || destinationChild == sourceRow + 1)
        return false;
    // The final row after the source has been taken out. Moving row 1 before row 4 ends at row 3;
    // moving row 3 before row 1 ends at row 1.
    const int target = sourceRow < destinationChild ? destinationChild - 1 : destinationChild;
    const int fromFilter = mltFilterIndex(sourceRow);
    const int toFilter = mltFilterIndex(target);
    const int fromLink = mltLinkIndex(sourceRow);
    const int toLink = mltLinkIndex(target);
    // Both ends must be filters or both links. A move across the border would break the rule that
    // links come first, on which the index translation rests.
    const bool filters = fromFilter >= 0 && toFilter >= 0;
    if (!filters && !(fromLink >= 0 && toLink >= 0)) {
        LOG_ERROR() << "Failed to move filter" << sourceRow << target;
        return false;
    }
    // Qt gets the insert-before position here, while the engine and the metadata list take the
    // final one. Qt may still refuse, so this comes before the engine is touched.
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow, destinationParent, destinationChild))
        return false;
    {
        BlockedEvent blocked(m_event.data());
        if (filters) {
            m_producer->move_filter(fromFilter, toFilter);
        } else {
            Mlt::Chain chain(*m_producer);
            chain.move_link(fromLink, toLink);
        }
    }
    m_metaList.move(sourceRow, target);
    endMoveRows();
    emit changed();
    return true;
}

// Only the invalid index, the space between rows, accepts drops. Items do not, so a drag lands
// between two rows and not on top of one.
Qt::ItemFlags AttachedFiltersModel::flags(const QModelIndex& index) const
{
    if (index.isValid())
        return QAbstractListModel::flags(index) | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled;
    return QAbstractListModel::flags(index) | Qt::ItemIsDropEnabled;
}

QHash<int, QByteArray> AttachedFiltersModel::roleNames() const
{
    QHash<int, QByteArray> roles = QAbstractListModel::roleNames();
    roles[Qt::CheckStateRole] = "checkState";
    roles[TypeDisplayRole] = "typeDisplay";
    roles[PluginTypeRole] = "pluginType";
    return roles;
}

// Engine callback for a change of the producer's services. It passes the model's own producer back
// in, so setProducer() takes the path that keeps the listener and only rebuilds the list.
void AttachedFiltersModel::producerChanged(mlt_properties, void* object, mlt_event_data)
{
    auto model = static_cast<AttachedFiltersModel*>(object);
    model->setProducer(model->m_producer.data());
}

// Rebuilds the list for the given producer. Without a valid one it falls back to the controller's
// current clip, unless that clip's resource is "_hide"; with neither, the model becomes empty.
void AttachedFiltersModel::setProducer(Mlt::Producer* producer)
{
    beginResetModel();
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    Mlt::Producer* chosen = nullptr;
    if (producer && producer->is_valid())
        chosen = producer;
    else if (mlt.isClip() && qstrcmp(mlt.producer()->get("resource"), "_hide"))
        chosen = mlt.producer();
    // Compares the engine handles and not the wrappers, since different wrapper objects can refer
    // to the same producer.
    const bool same = chosen && m_producer && chosen->get_producer() == m_producer->get_producer();
    // The listener stays while its own producer is rebuilt: it may be firing right now.
    if (!same) {
        m_event.reset();
        m_producer.reset(chosen ? new Mlt::Producer(*chosen) : nullptr);
    }
    m_metaList.clear();
    m_loaderFilterCount = 0;
    if (m_producer && m_producer->is_valid()) {
        if (!m_event)
            m_event.reset(m_producer->listen("service-changed", this, producerChanged));
        // Links are appended before filters, because mltLinkIndex() and mltFilterIndex() assume
        // that order.
        if (isChain()) {
            Mlt::Chain chain(*m_producer);
            for (int i = 0; i < chain.link_count(); ++i) {
                QScopedPointer<Mlt::Link> link(chain.link(i));
                if (link && link->is_valid())
                    m_metaList.append(m_catalogue->findForService(link.data()));
            }
        }
        for (int i = 0; i < m_producer->filter_count(); ++i) {
            QScopedPointer<Mlt::Filter> filter(m_producer->filter(i));
            if (!filter || !filter->is_valid())
                continue;
            // Loader filters get no row. Their count is the offset that mltFilterIndex() and
            // engineIndexFor() add to skip them.
            if (filter->get_int("_loader"))
                ++m_loaderFilterCount;
            else
                m_metaList.append(m_catalogue->findForService(filter.data()));
        }
    }
    endResetModel();
    emit trackTitleChanged();
    emit isProducerSelectedChanged();
    emit supportsLinksChanged();
}

// A description that allows only one instance is looked up by unique id. On a match the signal
// carries the existing row, and add() stops. Rows without description cannot match.
bool AttachedFiltersModel::isDuplicate(const QmlMetadata* meta)
{
    if (meta->allowMultiple())
        return false;
    for (int row = 0; row < m_metaList.count(); ++row) {
        const QmlMetadata* attached = m_metaList.at(row);
        if (attached && attached->uniqueId() == meta->uniqueId()) {
            emit duplicateAddFailed(row);
            return true;
        }
    }
    return false;
}

// Links first, then GPU, video and audio filters; a new item goes to the end of its group.
int AttachedFiltersModel::placementRow(const QmlMetadata* meta) const
{
    const Rank rank = rankOf(meta);
    for (int row = m_metaList.count() - 1; row >= 0; --row) {
        const QmlMetadata* attached = m_metaList.at(row);
        if (isLink(attached))
            return row + 1;
        if (isLink(meta))
            continue;
        if (rank == AudioRank)
            return m_metaList.count();
        if (rankOf(attached) <= rank)
            return row + 1;
    }
    return 0;
}

// The engine index at which a filter for this row has to stand, computed before the row is
// inserted. With 1 link, 2 loader filters and own filters in rows 1 and 2, a new row 2 follows
// engine index 1 + 2 - 1 = 2 and so gets 3.
int AttachedFiltersModel::engineIndexFor(int row) const
{
    if (m_metaList.isEmpty())
        return m_producer->filter_count() - 1;
    if (row > 0) {
        const int before = mltFilterIndex(row - 1);
        // Right after the links: the filters start behind the loader filters.
        if (before >= 0)
            return before + 1;
    }
    return m_loaderFilterCount;
}

// The duplicate test comes before the question about the output, so the user is not asked to
// confirm something that would then be refused.
void AttachedFiltersModel::add(QmlMetadata* meta)
{
    if (!m_producer || !m_producer->is_valid() || !meta)
        return;
    if (isDuplicate(meta))
        return;
    if (m_producer->type() == mlt_service_tractor_type && !confirmOutputFilter())
        return;
    const int row = placementRow(meta);
    if (meta->type() == QmlMetadata::Filter)
        addFilter(meta, row);
    else if (meta->type() == QmlMetadata::Link)
        addLink(meta, row);
}

// Gives a new service its name mark and its range before it is attached. The producer's
// "_kadrion:filter_in" and "_kadrion:filter_out" take precedence over its own in and out points,
// each independently of the other.
void AttachedFiltersModel::prepare(Mlt::Service& service, const QmlMetadata* meta) const
{
    if (!meta->objectName().isEmpty())
        service.set("kadrion:filter", meta->objectName().toUtf8().constData());
    const int in = m_producer->property_exists("_kadrion:filter_in") ? m_producer->get_int("_kadrion:filter_in")
                                                                     : m_producer->get_in();
    const int out = m_producer->property_exists("_kadrion:filter_out") ? m_producer->get_int("_kadrion:filter_out")
                                                                       : m_producer->get_out();
    service.set("in", in);
    service.set("out", out);
}

void AttachedFiltersModel::pausePlayer() const
{
    Mlt::Controller& mlt = Mlt::Controller::singleton();
    if (mlt.isSeekable())
        mlt.pause();
}

void AttachedFiltersModel::announceAddedOrRemoved()
{
    emit addedOrRemoved(m_producer.data());
    emit changed();
}

// Whatever can fail is done before beginInsertRows(), because a return between begin and end would
// leave views out of step. The filter is also fully set up before it is attached.
void AttachedFiltersModel::addFilter(QmlMetadata* meta, int row)
{
    EngineLock guard;
    Mlt::Filter filter(Mlt::Controller::singleton().profile(), meta->mlt_service().toUtf8().constData());
    if (!filter.is_valid()) {
        LOG_WARNING() << "Failed to load filter" << meta->mlt_service();
        return;
    }
    prepare(filter, meta);
    IdentityFilters::settle(filter);
    AnalysisFiles::assignOutput(filter);
    beginInsertRows(QModelIndex(), row, row);
    pausePlayer();
    {
        // Without the block, the attach would fire the event and reset the model in the middle of
        // the insertion. The scope ends before the signals at the end, so later changes from
        // elsewhere are noticed again.
        BlockedEvent blocked(m_event.data());
        const bool wasEmpty = m_metaList.isEmpty();
        // attach() puts the filter last in the engine, and it is then moved to its place. In an
        // empty list only loader filters can stand before it, so last is already right and -1
        // skips the move.
        const int target = wasEmpty ? -1 : engineIndexFor(row);
        m_producer->attach(filter);
        if (target >= 0)
            m_producer->move_filter(m_producer->filter_count() - 1, target);
    }
    m_metaList.insert(row, meta);
    endInsertRows();
    announceAddedOrRemoved();
}

void AttachedFiltersModel::addLink(QmlMetadata* meta, int row)
{
    EngineLock guard;
    if (!isChain()) {
        LOG_WARNING() << "Not a chain";
        return;
    }
    // Time remapping is not added to a clip with B-frames. The user is offered a conversion
    // through the signal, and the list stays as it is.
    if (meta->mlt_service() == QLatin1String("timeremap") && m_producer->get_int("meta.media.has_b_frames")) {
        emit requestConvert(tr("This file has B-frames, which is not supported by %1.").arg(meta->name()), false,
                            true);
        return;
    }
    Mlt::Link link(meta->mlt_service().toUtf8().constData());
    if (!link.is_valid()) {
        LOG_WARNING() << "Failed to load link" << meta->mlt_service();
        return;
    }
    LOG_WARNING() << "Add Link" << row << meta->mlt_service();
    prepare(link, meta);
    beginInsertRows(QModelIndex(), row, row);
    pausePlayer();
    {
        BlockedEvent blocked(m_event.data());
        Mlt::Chain chain(*m_producer);
        // attach() appends behind the existing links, which is the row placementRow() chose for a
        // link, so no move is needed.
        chain.attach(link);
    }
    m_metaList.insert(row, meta);
    endInsertRows();
    announceAddedOrRemoved();
}

// A valid row yields exactly one of the two indexes, since link rows give no filter index and
// filter rows no link index. Both are worked out before anything is detached, as the translation
// depends on the current counts.
void AttachedFiltersModel::remove(int row)
{
    EngineLock guard;
    const int filterIndex = mltFilterIndex(row);
    const int linkIndex = mltLinkIndex(row);
    if (filterIndex < 0 && linkIndex < 0) {
        LOG_WARNING() << "Invalid index:" << row;
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    {
        BlockedEvent blocked(m_event.data());
        if (filterIndex >= 0) {
            QScopedPointer<Mlt::Filter> filter(m_producer->filter(filterIndex));
            m_producer->detach(*filter);
            // Retired only after it has been detached, while the wrapper still holds the service.
            EngineLock::retire(*filter);
        } else {
            Mlt::Chain chain(*m_producer);
            QScopedPointer<Mlt::Link> link(chain.link(linkIndex));
            chain.detach(*link);
            EngineLock::retire(*link);
        }
    }
    m_metaList.removeAt(row);
    endRemoveRows();
    announceAddedOrRemoved();
}

// Here toRow is the final row, whereas moveRows() expects the row to insert before. Moving down
// therefore adds one: move(1, 3) passes 4, which moveRows() turns back into 3. Moving up needs no
// change.
bool AttachedFiltersModel::move(int fromRow, int toRow)
{
    if (fromRow < 0 || toRow < 0)
        return false;
    const int destination = fromRow < toRow ? toRow + 1 : toRow;
    return moveRows(QModelIndex(), fromRow, 1, QModelIndex(), destination);
}

// Detaches the first filter with this description, or adds one if there is none. The guard is
// still held when add() leads to addFilter() or addLink(), which take their own, so the engine
// lock has to allow nesting on one thread.
void AttachedFiltersModel::toggleFilter(QmlMetadata* meta)
{
    EngineLock guard;
    if (!meta || !m_producer || !m_producer->is_valid())
        return;
    // Engine filters carry no "name": their description is found as everywhere else.
    for (int i = 0; i < m_producer->filter_count(); ++i) {
        QScopedPointer<Mlt::Filter> filter(m_producer->filter(i));
        if (!filter || !filter->is_valid() || filter->get_int("_loader"))
            continue;
        if (m_catalogue->findForService(filter.data()) == meta) {
            // Not blocked: the list rebuilds itself from the engine's event.
            m_producer->detach(*filter);
            EngineLock::retire(*filter);
            emit changed();
            return;
        }
    }
    add(meta);
}

// Changes only the first LUT filter found and does nothing if there is none. Loader filters are
// not skipped here.
void AttachedFiltersModel::setLutFile(const QByteArray& path)
{
    EngineLock guard;
    if (!m_producer || !m_producer->is_valid())
        return;
    for (int i = 0; i < m_producer->filter_count(); ++i) {
        QScopedPointer<Mlt::Filter> filter(m_producer->filter(i));
        if (filter && filter->is_valid()
            && QString::fromUtf8(filter->get("mlt_service")).compare("avfilter.lut3d", Qt::CaseInsensitive) == 0) {
            LOG_DEBUG() << "LUT file" << path;
            filter->set("av.file", path.constData());
            // The filter is settled again because its file has just changed, as addFilter() does
            // for a new one.
            IdentityFilters::settle(*filter);
            emit changed();
            return;
        }
    }
}

// Asks only before the first filter on a tractor that is not marked as a transition, and only
// while the setting is on. In all other cases it agrees without a dialog, so later additions to
// the same output are not questioned.
bool AttachedFiltersModel::confirmOutputFilter()
{
    QScopedPointer<Mlt::Producer> producer(m_producer ? new Mlt::Producer(*m_producer) : nullptr);
    if (!producer || !producer->is_valid() || producer->type() != mlt_service_tractor_type
        || producer->property_exists("kadrion:transition") || !m_metaList.isEmpty()
        || !KadrionSettings::singleton().askOutputFilter())
        return true;
    QMessageBox dialog(QMessageBox::Warning, QApplication::applicationName(),
                       tr("<p>Do you really want to add filters to <b>Output</b>?</p>"
                          "<p><b>Timeline > Output</b> is currently selected. "
                          "Adding filters to <b>Output</b> affects ALL clips in the "
                          "timeline including new ones that will be added.</p>"),
                       QMessageBox::No | QMessageBox::Yes, QApplication::activeWindow(),
                       Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setWindowModality(QmlApplication::dialogModality());
    dialog.setDefaultButton(QMessageBox::No);
    // Escape must not put filters on every clip of the timeline.
    dialog.setEscapeButton(QMessageBox::No);
    // The message box takes ownership of the check box, so it is not deleted here and may be read
    // only while the dialog exists.
    auto box = new QCheckBox(tr("Do not show this anymore.", "confirm output filters dialog"));
    dialog.setCheckBox(box);
    const bool yes = dialog.exec() == QMessageBox::Yes;
    // Applies whichever button was pressed: answering No with the box ticked also ends the
    // question, and later filters on the output are then added without asking.
    if (box->isChecked())
        KadrionSettings::singleton().setAskOutputFilter(false);
    return yes;
}
