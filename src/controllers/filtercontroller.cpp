/*
 * Keeps the catalogue of filter descriptions, the filter list of the selected producer and the one
 * filter being edited in step. The catalogue is filled from QML files once the event loop runs.
 * After that, setProducer() points the attached model at a producer, and the model's reset, insert
 * and remove signals lead to setCurrentFilter(), which wraps the chosen service in a new QmlFilter
 * and announces it. Edits come back through that object's changed signals and go out as
 * filterChanged() or as a refreshed row. The current index, filter object and service wrapper are
 * shared by these steps and must change together.
 */
#include "filtercontroller.h"

#include <QQmlComponent>
#include <QScopedPointer>
#include <QTimer>
#include <QTimerEvent>

#include <Mlt.h>

#include "enginelock.h"
#include "logger.h"
#include "mltcontroller.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "qmltypes/qmlutilities.h"

namespace {

// The wait between selecting a clip without user filters and offering it the default ones in
// onInitFilter().
const int kInitFilterDelayMs = 1000;

QStringList serviceNames(Mlt::Properties* services)
{
    // A null list gives an empty result, so descriptions simply find no match in it.
    QStringList names;
    for (int i = 0; services && i < services->count(); ++i)
        names << QString::fromUtf8(services->get_name(i));
    return names;
}

// The engine's version of a filter service, without the prefix of the FFmpeg wrappers.
QString filterVersion(Mlt::Repository* repository, const QString& service)
{
    // An empty result means the version is unknown, which acceptDescription() lets pass without a
    // version test.
    QScopedPointer<Mlt::Properties> metadata(
        repository->metadata(mlt_service_filter_type, service.toUtf8().constData()));
    if (!metadata || !metadata->is_valid() || !metadata->get("version"))
        return QString();
    // For example, "Lavfi8.1" becomes "8.1", while a plain "8.1" stays as it is.
    QString version = QString::fromUtf8(metadata->get("version"));
    // The engine spells the prefix "Lavfi" as well as "lavfi".
    if (version.startsWith("lavfi", Qt::CaseInsensitive))
        version.remove(0, 5);
    return version;
}

// Engine filters other than the loader's normalising ones.
int userFilterCount(Mlt::Producer& producer)
{
    int count = 0;
    for (int i = 0; i < producer.filter_count(); ++i) {
        // Each call makes a new wrapper, which the scoped pointer frees; the filter itself stays
        // attached to the producer.
        QScopedPointer<Mlt::Filter> filter(producer.filter(i));
        if (filter && filter->is_valid() && !filter->get_int("_loader"))
            ++count;
    }
    return count;
}

} // namespace

// The attached model takes the address of the metadata model, so the latter must stay declared
// first in the class: it is then built earlier and destroyed later.
FilterController::FilterController(QObject* parent)
    : QObject(parent)
    , m_metadataModel(this)
    , m_attachedModel(&m_metadataModel, this)
    , m_currentFilterIndex(QmlFilter::NoCurrentFilter)
{
    // The descriptions are read on the first pass of the event loop.
    startTimer(0);
    connect(&m_attachedModel, &AttachedFiltersModel::changed, this, &FilterController::handleAttachedModelChange);
    connect(&m_attachedModel, &QAbstractItemModel::modelAboutToBeReset, this,
            &FilterController::handleAttachedModelAboutToReset);
    connect(&m_attachedModel, &QAbstractItemModel::rowsRemoved, this, &FilterController::handleAttachedRowsRemoved);
    connect(&m_attachedModel, &QAbstractItemModel::rowsInserted, this,
            &FilterController::handleAttachedRowsInserted);
    connect(&m_attachedModel, &AttachedFiltersModel::duplicateAddFailed, this,
            &FilterController::handleAttachDuplicateFailed);
}

// Members are destroyed in reverse order of declaration, so the current filter and its service are
// gone before the attached model. The disconnect keeps a late model signal from reaching handlers
// that use them.
FilterController::~FilterController()
{
    // The models go first; the filter object they announced outlives them.
    disconnect(&m_attachedModel, nullptr, this, nullptr);
}

void FilterController::timerEvent(QTimerEvent* event)
{
    // A QObject timer repeats until it is killed, so it is stopped first and the catalogue is read
    // only once.
    killTimer(event->timerId());
    loadFilterMetadata();
}

void FilterController::loadFilterMetadata()
{
    loadFilterMetadata(QmlUtilities::qmlDir());
}

void FilterController::loadFilterMetadata(QDir dir)
{
    Mlt::Repository* repository = Mlt::Controller::singleton().repository();
    QScopedPointer<Mlt::Properties> filters(repository->filters());
    QScopedPointer<Mlt::Properties> links(repository->links());
    const QStringList filterServices = serviceNames(filters.data());
    const QStringList linkServices = serviceNames(links.data());

    // The directory was passed by value, so moving into the sub-folder leaves the caller's copy
    // alone.
    dir.cd("filters");
    const auto folders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Executable);
    for (const QString& folderName : folders) {
        QDir folder = dir;
        folder.cd(folderName);
        const auto files = folder.entryList({"meta*.qml"}, QDir::Files | QDir::Readable);
        for (const QString& fileName : files) {
            LOG_DEBUG() << "reading filter metadata" << folderName << fileName;
            QQmlComponent component(QmlUtilities::sharedEngine(), folder.absoluteFilePath(fileName));
            // A file with errors gives a null object, and an object of another type fails the
            // cast. Both end in the branch below, where deleting null does no harm.
            QObject* object = component.create();
            auto meta = qobject_cast<QmlMetadata*>(object);
            if (!meta) {
                LOG_WARNING() << "not a filter description:" << fileName << component.errorString();
                delete object;
                continue;
            }
            meta->setPath(folder);
            // On true the catalogue has taken ownership of the description; on false it still
            // belongs to this loop, which must delete it.
            if (!acceptDescription(meta, filterServices, linkServices)) {
                delete meta;
                continue;
            }
            if (meta->isDeprecated())
                meta->setName(meta->name() + " " + tr("(DEPRECATED)"));
        }
    }
}

bool FilterController::acceptDescription(QmlMetadata* meta, const QStringList& filterServices,
                                         const QStringList& linkServices)
{
    Mlt::Repository* repository = Mlt::Controller::singleton().repository();
    const QString version = filterVersion(repository, meta->mlt_service());
    // A filter needs its service in the engine and a version that is either unknown or accepted by
    // the description. One that fails here can still get in as a link below, where no version is
    // tested.
    if (filterServices.contains(meta->mlt_service()) && (version.isEmpty() || meta->isMltVersion(version))) {
        LOG_DEBUG() << "added filter" << meta->name();
        meta->loadFavorite();
        meta->setParent(nullptr);
        addMetadata(meta);
        if (!version.isEmpty()) {
            meta->setProperty("version", version);
            meta->keyframes()->checkVersion(version);
        }
        return true;
    }
    if (meta->type() == QmlMetadata::Link && linkServices.contains(meta->mlt_service())) {
        LOG_DEBUG() << "added link" << meta->name();
        meta->loadFavorite();
        meta->setParent(nullptr);
        addMetadata(meta);
        return true;
    }
    return false;
}

QmlMetadata* FilterController::metadataForService(Mlt::Service* service) const
{
    return m_metadataModel.findForService(service);
}

void FilterController::addMetadata(QmlMetadata* meta)
{
    m_metadataModel.add(meta);
}

void FilterController::clipMirror()
{
    EngineLock guard;
    m_attachedModel.toggleFilter(m_metadataModel.findByService("avfilter.hflip"));
}

void FilterController::cropSelection()
{
    EngineLock guard;
    m_attachedModel.toggleFilter(m_metadataModel.findByObjectName("cropRectangle"));
}

namespace {

bool isClip(Mlt::Producer* producer)
{
    if (!producer || !producer->is_valid() || producer->is_blank())
        return false;
    const mlt_service_type type = producer->type();
    // A playlist is a track and a tractor marked "kadrion" is the timeline. A tractor without that
    // mark still counts as a clip.
    return type != mlt_service_playlist_type && !(type == mlt_service_tractor_type && producer->get_int("kadrion"));
}

// The row of the clip's LUT filter, -1 when it has none.
int lutRow(AttachedFiltersModel& attached)
{
    // The lowest matching row wins when the clip has several LUT filters.
    for (int row = 0; row < attached.rowCount(); ++row) {
        QScopedPointer<Mlt::Service> service(attached.getService(row));
        if (service && service->is_valid()
            && QString::fromUtf8(service->get("mlt_service")).compare("avfilter.lut3d", Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

} // namespace

bool FilterController::applyLook(const QString& cubePath)
{
    EngineLock guard;
    Mlt::Controller& player = Mlt::Controller::singleton();
    // A clip in the Source player that no page selected yet is the one the user sees.
    if (!isClip(m_attachedModel.producer()) && player.isClip() && !player.isMultitrack())
        setProducer(player.producer());
    // Tested again, because the step above may just have given the model a clip.
    if (!isClip(m_attachedModel.producer())) {
        emit statusChanged(tr("Select a clip to give it a look"));
        return false;
    }
    int row = lutRow(m_attachedModel);
    if (row < 0) {
        QmlMetadata* lut = m_metadataModel.findByService("avfilter.lut3d");
        if (!lut)
            return false;
        m_attachedModel.add(lut);
        // The row is looked up rather than assumed to be the last one, and it stays -1 if the
        // filter was not attached.
        row = lutRow(m_attachedModel);
    }
    if (row < 0)
        return false;
    // If the insertion has already made this row current, the call returns at once.
    setCurrentFilter(row);
    m_attachedModel.setLutFile(cubePath.toUtf8());
    return true;
}

void FilterController::setProducer(Mlt::Producer* producer)
{
    Mlt::Producer* current = m_attachedModel.producer();
    // Another cut of the same clip keeps the list as it is.
    const bool sameParent = producer && current && producer->is_valid() && current->is_valid()
                            && producer->parent().get_producer() == current->parent().get_producer();
    // Two cuts of one source on the timeline share a parent, so moving between them resets nothing
    // and the current filter stays selected. The model then goes on holding the earlier cut. A
    // null producer never counts as the same and is passed on to the model.
    if (!sameParent)
        m_attachedModel.setProducer(producer);
    // Without a valid producer the clip and chain flags keep their last values.
    if (!producer || !producer->is_valid())
        return;
    const mlt_service_type type = producer->type();
    if (type == mlt_service_playlist_type || (type == mlt_service_tractor_type && producer->get_int("kadrion"))) {
        m_metadataModel.setIsClipProducer(false);
        m_metadataModel.setIsChainProducer(false);
        return;
    }
    m_metadataModel.setIsClipProducer(true);
    m_metadataModel.setIsChainProducer(type == mlt_service_chain_type);
    // Pending timers are not cancelled, so selecting a bare clip twice within a second runs
    // onInitFilter() twice. The second run finds the filters added by the first and leaves the
    // clip alone.
    if (userFilterCount(*producer) == 0)
        QTimer::singleShot(kInitFilterDelayMs, this, &FilterController::onInitFilter);
}

void FilterController::onInitFilter()
{
    Mlt::Producer* producer = m_attachedModel.producer();
    // The clip current by now may be another one, which may have filters already,
    // or a track or the timeline, which get no default filters. Nor does a live
    // capture source: it is recorded as it comes, and is no edit of the project.
    if (!producer || !producer->is_valid() || userFilterCount(*producer) > 0
        || producer->get_int("_kadrion:bgcapture"))
        return;
    const mlt_service_type type = producer->type();
    if (type == mlt_service_playlist_type || (type == mlt_service_tractor_type && producer->get_int("kadrion")))
        return;
    // The two are looked up separately, so a catalogue that lacks one still gives the clip the
    // other.
    if (QmlMetadata* sizeAndPosition = m_metadataModel.findByObjectName("affineSizePosition"))
        m_attachedModel.add(sizeAndPosition);
    if (QmlMetadata* lut = m_metadataModel.findByService("avfilter.lut3d"))
        m_attachedModel.add(lut);
}

void FilterController::setCurrentFilter(int attachedIndex, bool isNew)
{
    // Selecting the current row again does nothing. Callers whose row number may now stand for
    // another filter must first change the stored index, as the row handlers below do.
    if (attachedIndex == m_currentFilterIndex)
        return;
    m_currentFilterIndex = attachedIndex;
    // This still refers to the filter being left. Its "_hide" mark is cleared and the picture
    // refreshed before the wrapper is replaced further down.
    if (m_mltService && m_mltService->is_valid() && m_mltService->get_int("_hide")) {
        m_mltService->clear("_hide");
        Mlt::Controller::singleton().refreshConsumer(false);
    }
    QmlMetadata* meta = m_attachedModel.getMetadata(attachedIndex);
    QmlFilter* filter = nullptr;
    if (meta) {
        // Receivers are told that no filter is current before the new one is made, so they can let
        // go of the old object while it still exists.
        emit currentFilterChanged(nullptr, nullptr, QmlFilter::NoCurrentFilter);
        Mlt::Service* service = m_attachedModel.getService(attachedIndex);
        if (!service)
            return;
        m_mltService.reset(service);
        filter = new QmlFilter(*service, meta);
        // Set before the announcement, so that receivers can already tell a newly added filter
        // from one selected again.
        filter->setIsNew(isNew);
        // The overload without a name leads to filterChanged(); the one with a name only refreshes
        // the row, and only for "disable".
        connect(filter, QOverload<>::of(&QmlFilter::changed), this, QOverload<>::of(&FilterController::onQmlFilterChanged));
        connect(filter, QOverload<QString>::of(&QmlFilter::changed), this,
                QOverload<const QString&>::of(&FilterController::onQmlFilterChanged));
        // Queued: the panel that asks is part of the filter it leaves.
        connect(filter, &QmlFilter::deselectRequested, this,
                [this] { setCurrentFilter(QmlFilter::DeselectCurrentFilter); }, Qt::QueuedConnection);
    }
    // The old filter is freed only after this signal, so receivers can swap objects while both are
    // alive. During the signal currentFilter() still returns the old one.
    emit currentFilterChanged(filter, meta, attachedIndex);
    m_currentFilter.reset(filter);
}

// The change takes a round trip: the filter emits "disable", onQmlFilterChanged() receives the
// name and marks the check state of the current row as changed.
void FilterController::handleAttachedModelChange()
{
    if (m_currentFilter)
        emit m_currentFilter->changed("disable");
}

// Runs before the reset, while the rows still match the services they were selected by.
void FilterController::handleAttachedModelAboutToReset()
{
    setCurrentFilter(QmlFilter::NoCurrentFilter);
}

void FilterController::handleAttachedRowsRemoved(const QModelIndex&, int first, int)
{
    // After a removal the same row number may stand for another filter. Changing the index first
    // gets past the equality test in setCurrentFilter().
    m_currentFilterIndex = QmlFilter::DeselectCurrentFilter;
    // Removing row 2 of three leaves two rows, and min(2, 1) selects row 1, the new last one.
    // Removing row 0 selects the filter that moved up into its place. An emptied list gives max(0,
    // -1), so row 0 is asked for.
    setCurrentFilter(qMax(0, qMin(first, m_attachedModel.rowCount() - 1)), false);
}

void FilterController::handleAttachedRowsInserted(const QModelIndex&, int first, int)
{
    m_currentFilterIndex = QmlFilter::DeselectCurrentFilter;
    // Passes true for isNew, unlike the removal handler, since the row selected here has just been
    // added.
    setCurrentFilter(qMax(0, qMin(first, m_attachedModel.rowCount() - 1)), true);
}

void FilterController::handleAttachDuplicateFailed(int index)
{
    const QmlMetadata* meta = m_attachedModel.getMetadata(index);
    emit statusChanged(tr("Only one %1 filter is allowed.").arg(meta ? meta->name() : QString()));
    // Selects the row the model reported, so the user lands on the filter already there.
    setCurrentFilter(index);
}

void FilterController::onQmlFilterChanged()
{
    emit filterChanged(m_mltService.data());
}

void FilterController::onQmlFilterChanged(const QString& name)
{
    if (name == QLatin1String("disable")) {
        const QModelIndex index = m_attachedModel.index(m_currentFilterIndex);
        emit m_attachedModel.dataChanged(index, index, {Qt::CheckStateRole});
    }
}

void FilterController::onFadeInChanged()
{
    EngineLock guard;
    if (m_currentFilter) {
        // Through the connection made in setCurrentFilter(), this also goes out as
        // filterChanged().
        emit m_currentFilter->changed();
        emit m_currentFilter->animateInChanged();
    }
}

void FilterController::onFadeOutChanged()
{
    EngineLock guard;
    if (m_currentFilter) {
        emit m_currentFilter->changed();
        emit m_currentFilter->animateOutChanged();
    }
}

bool FilterController::isCurrentService(Mlt::Service* service) const
{
    // A null service stands for whichever filter is current. Otherwise the underlying MLT services
    // are compared, because two wrappers around one service have different addresses.
    return !service || (m_currentFilter && service->get_service() == m_currentFilter->service().get_service());
}

void FilterController::onServiceInChanged(int delta, Mlt::Service* service)
{
    EngineLock guard;
    // The current filter is tested here as well, because isCurrentService() answers true for a
    // null service even when no filter is current.
    if (delta && m_currentFilter && isCurrentService(service))
        emit m_currentFilter->inChanged(delta);
}

void FilterController::onServiceOutChanged(int delta, Mlt::Service* service)
{
    EngineLock guard;
    if (delta && m_currentFilter && isCurrentService(service))
        emit m_currentFilter->outChanged(delta);
}

void FilterController::removeCurrent()
{
    // A negative index means no row is selected. The model's rowsRemoved signal then has a
    // neighbouring row selected.
    if (m_currentFilterIndex >= 0)
        m_attachedModel.remove(m_currentFilterIndex);
}

void FilterController::onProducerChanged()
{
    emit m_attachedModel.trackTitleChanged();
}
