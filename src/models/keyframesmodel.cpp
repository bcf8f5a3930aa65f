/*
 * Presents a filter's keyframes to Qt views as a tree of two levels, parameters above and their
 * keys below. load() takes the filter and its metadata, and rebuild() picks the parameters that
 * have keys and fills three lists that share one row numbering. data() splits on the level of the
 * index and reads values through animationOf(). onFilterChanged() compares the stored key count
 * with the engine's and sends the smallest signal it can, or falls back on reload().
 */
#include "keyframesmodel.h"

#include <QTimer>
#include <limits>

#include "enginelock.h"
#include "mltcontroller.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"

namespace {
// Stored as the internal id of a top-level index. A key's index stores the row of its parameter
// there instead, which is 0 or more, so the two cannot be confused.
const int kParameterId = -1;
}

KeyframesModel::KeyframesModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

KeyframesModel::~KeyframesModel() = default;

QHash<int, QByteArray> KeyframesModel::roleNames() const
{
    return {
        {NameRole, "name"},
        {PropertyNameRole, "property"},
        {IsCurveRole, "isCurve"},
        {MinimumValueRole, "minimum"},
        {MaximumValueRole, "maximum"},
        {LowestValueRole, "lowest"},
        {HighestValueRole, "highest"},
        {FrameNumberRole, "frame"},
        {KeyframeTypeRole, "interpolation"},
        {NumericValueRole, "value"},
        {MinimumFrameRole, "minimumFrame"},
        {MaximumFrameRole, "maximumFrame"},
    };
}

QModelIndex KeyframesModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column > 0 || row < 0)
        return QModelIndex();
    // A key's row is not checked against the count here; keyData() answers with an empty value
    // when the animation has no frame for it.
    if (parent.isValid())
        return createIndex(row, column, quintptr(parent.row()));
    if (row >= m_propertyNames.count())
        return QModelIndex();
    return createIndex(row, column, quintptr(kParameterId));
}

QModelIndex KeyframesModel::parent(const QModelIndex& index) const
{
    if (!index.isValid() || int(index.internalId()) == kParameterId)
        return QModelIndex();
    // A key whose internal id is 2 belongs to the parameter in row 2. The result must carry
    // kParameterId, as index() gives it, or the two would not compare equal.
    return createIndex(int(index.internalId()), 0, quintptr(kParameterId));
}

int KeyframesModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_propertyNames.count();
    return m_keyframeCounts.value(parent.row(), 0);
}

int KeyframesModel::columnCount(const QModelIndex& parent) const
{
    Q_UNUSED(parent)
    return 1;
}

QmlKeyframesParameter* KeyframesModel::parameterOfRow(int row) const
{
    if (!m_metadata || row < 0 || row >= m_metadataIndex.count())
        return nullptr;
    // Rows skip parameters without keys, so a row must be translated before the metadata is asked:
    // if only the second parameter has keys, row 0 stands for position 1.
    return m_metadata->keyframes()->parameter(m_metadataIndex.at(row));
}

QStringList KeyframesModel::gangedOf(int row) const
{
    QmlKeyframesParameter* parameter = parameterOfRow(row);
    return parameter ? parameter->gangedProperties() : QStringList();
}

// An unknown row or a missing filter gives an invalid animation, so callers test is_valid() before
// reading keys.
Mlt::Animation KeyframesModel::animationOf(int row) const
{
    if (!m_filter || row < 0 || row >= m_propertyNames.count())
        return Mlt::Animation();
    return m_filter->getAnimation(m_propertyNames.at(row));
}

QVariant KeyframesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() > 0)
        return QVariant();
    if (int(index.internalId()) == kParameterId)
        return parameterData(index.row(), role);
    return keyData(int(index.internalId()), index.row(), role);
}

QVariant KeyframesModel::parameterData(int row, int role) const
{
    QmlKeyframesParameter* parameter = parameterOfRow(row);
    if (!parameter)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return parameter->name();
    case PropertyNameRole:
        return parameter->property();
    case IsCurveRole:
        return parameter->isCurve();
    case MinimumValueRole:
        return parameter->rangeType() == QmlKeyframesParameter::MinMax ? parameter->minimum() : 0.0;
    case MaximumValueRole:
        if (parameter->rangeType() == QmlKeyframesParameter::MinMax)
            return parameter->maximum();
        // The range is what remains of the producer after the filter's in point, in seconds:
        // length 250, in 50 and 25 fps give 200 frames, so 8.0.
        if (m_filter && parameter->rangeType() == QmlKeyframesParameter::ClipLength) {
            const double frames = m_filter->producer().is_valid() ? m_filter->producer().get_length() - m_filter->in()
                                                                   : 0.0;
            return frames / Mlt::Controller::singleton().profile().fps();
        }
        return 0.0;
    case LowestValueRole:
        return extremeValue(row, false);
    case HighestValueRole:
        return extremeValue(row, true);
    default:
        return QVariant();
    }
}

double KeyframesModel::extremeValue(int row, bool highest) const
{
    Mlt::Animation animation = animationOf(row);
    if (!animation.is_valid())
        return 0.0;
    // The start value is the worst possible one, so the first key read replaces it. If it is still
    // there after the loop, no key counted and the answer is 0.
    const double start = highest ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    double result = start;
    for (int i = 0; i < animation.key_count(); ++i) {
        // Key frames count from the filter's in point, so a negative one lies before it and is
        // left out of the range.
        const int frame = animation.key_get_frame(i);
        if (frame < 0)
            continue;
        const double value = m_filter->getDouble(m_propertyNames.at(row), frame);
        result = highest ? qMax(result, value) : qMin(result, value);
    }
    return result == start ? 0.0 : result;
}

int KeyframesModel::producerOut() const
{
    return m_filter && m_filter->producer().is_valid() ? m_filter->producer().get_out() : 0;
}

// The frame after the previous key is the earliest this key may take without landing on it: with
// keys at 10 and 20, the second gets 11. The search starts at frame - 1, or it would find the key
// itself.
int KeyframesModel::minimumFrame(Mlt::Animation& animation, int keyRow, int frame) const
{
    if (keyRow > 0 && frame != 0)
        return animation.previous_key(frame - 1) + 1;
    return 0;
}

// The mirror of minimumFrame(): with keys at 10 and 20, the first gets 19. The last key has no
// neighbour and may go as far as the producer's out point, which also serves when the limit found
// lies below the minimum.
int KeyframesModel::maximumFrame(Mlt::Animation& animation, int parameterRow, int keyRow, int frame) const
{
    if (keyRow < m_keyframeCounts.value(parameterRow) - 1) {
        const int beforeNext = animation.next_key(frame + 1) - 1;
        if (beforeNext >= minimumFrame(animation, keyRow, frame))
            return beforeNext;
    }
    return producerOut();
}

QVariant KeyframesModel::keyData(int parameterRow, int keyRow, int role) const
{
    if (!m_filter || parameterRow < 0 || parameterRow >= m_propertyNames.count())
        return QVariant();
    Mlt::Animation animation = animationOf(parameterRow);
    if (!animation.is_valid())
        return QVariant();
    const int frame = animation.key_get_frame(keyRow);
    if (frame < 0)
        return QVariant();
    const QString& property = m_propertyNames.at(parameterRow);
    switch (role) {
    case Qt::DisplayRole:
    case NameRole: {
        const int type = animation.key_get_type(keyRow);
        // Any type other than linear or smooth is shown under this name.
        QString typeName = tr("Hold");
        if (type == mlt_keyframe_linear)
            typeName = tr("Linear");
        else if (type == mlt_keyframe_smooth)
            typeName = tr("Smooth");
        QmlKeyframesParameter* parameter = parameterOfRow(parameterRow);
        // The four texts go in with one arg() call, so a percent sign in the units is not taken
        // for a place marker.
        return QString("%1 - %2\n%3%4")
            .arg(m_filter->timeFromFrames(frame, QmlFilter::TIME_TIMECODE_DF), typeName,
                 QString::number(m_filter->getDouble(property, frame), 'g', -1),
                 parameter ? parameter->units() : QString());
    }
    case FrameNumberRole:
        return frame;
    case KeyframeTypeRole:
        return int(animation.key_get_type(keyRow));
    case NumericValueRole:
        return m_filter->getDouble(property, frame);
    case MinimumFrameRole:
        return minimumFrame(animation, keyRow, frame);
    case MaximumFrameRole:
        return maximumFrame(animation, parameterRow, keyRow, frame);
    default:
        return QVariant();
    }
}

// Entry r of each list describes row r, so the three are cleared and filled together. Callers wrap
// this in a model reset, because views hold indexes into the old rows.
void KeyframesModel::rebuild()
{
    m_propertyNames.clear();
    m_keyframeCounts.clear();
    m_metadataIndex.clear();
    if (!m_filter || !m_metadata)
        return;
    const bool animated = m_filter->animateIn() > 0 || m_filter->animateOut() > 0;
    const QList<QmlKeyframesParameter*>& parameters = m_metadata->keyframes()->parameterList();
    for (int i = 0; i < parameters.count(); ++i) {
        QmlKeyframesParameter* parameter = parameters.at(i);
        // Simple parameters follow the fade lengths while there are any.
        if (!parameter || (parameter->isSimple() && animated))
            continue;
        if (m_filter->keyframeCount(parameter->property()) > 0) {
            // The name goes in first: keyframeCount() looks the property up by its row in this
            // list and would return 0 for a row not yet there.
            m_propertyNames << parameter->property();
            m_keyframeCounts << keyframeCount(m_propertyNames.count() - 1);
            m_metadataIndex << i;
        }
    }
}

// A null filter or metadata is allowed and leaves the model empty. loaded() goes out after the
// reset has ended, so its receivers can already query the new rows.
void KeyframesModel::load(QmlFilter* filter, QmlMetadata* metadata)
{
    beginResetModel();
    m_filter = filter;
    m_metadata = metadata;
    rebuild();
    endResetModel();
    emit loaded();
}

void KeyframesModel::reload()
{
    beginResetModel();
    rebuild();
    endResetModel();
}

int KeyframesModel::keyframeCount(int parameterIndex) const
{
    if (!m_filter || parameterIndex < 0 || parameterIndex >= m_propertyNames.count())
        return 0;
    return qMax(0, m_filter->keyframeCount(m_propertyNames.at(parameterIndex)));
}

void KeyframesModel::onFilterChanged(const QString& property)
{
    if (!m_metadata)
        return;
    bool keyframable = false;
    for (QmlKeyframesParameter* parameter : m_metadata->keyframes()->parameterList()) {
        if (parameter && (parameter->property() == property || parameter->gangedProperties().contains(property))) {
            keyframable = true;
            break;
        }
    }
    if (!keyframable)
        return;
    const int row = parameterIndex(property);
    // The property has no row yet, for instance because it has just got its first key, or is a
    // ganged one without a row of its own. Only a rebuild can tell which rows there should be.
    if (row < 0) {
        reload();
        return;
    }
    const int before = m_keyframeCounts.at(row);
    const int after = keyframeCount(row);
    // A parameter without keys has no row, so the row itself has to go, not just its children.
    if (after == 0) {
        reload();
        return;
    }
    const QModelIndex parameter = index(row);
    m_keyframeCounts[row] = after;
    // With the count unchanged the child rows stay and only their values are announced, which lets
    // a view keep its delegates while a value is dragged.
    if (after == before) {
        announceExtremes(row);
        emit dataChanged(index(0, 0, parameter), index(after - 1, 0, parameter), {NumericValueRole});
        return;
    }
    // The signal does not say which key came or went, so the children are replaced as a whole:
    // from 3 keys to 4, rows 0 to 2 go and rows 0 to 3 come.
    if (before > 0) {
        beginRemoveRows(parameter, 0, before - 1);
        endRemoveRows();
    }
    beginInsertRows(parameter, 0, after - 1);
    endInsertRows();
    announceExtremes(row);
}

void KeyframesModel::onFilterInChanged(int delta)
{
    EngineLock guard;
    // The size of the shift does not matter, as everything is read again. The zero timer puts the
    // reload off until control is back in the event loop.
    Q_UNUSED(delta)
    QTimer::singleShot(0, this, &KeyframesModel::reload);
}

int KeyframesModel::parameterIndex(const QString& propertyName) const
{
    return m_propertyNames.indexOf(propertyName);
}

// The position is passed to the animation as it is, so it counts from the filter's in point,
// unlike the positions neighbourKeyPosition() takes.
bool KeyframesModel::isKeyframe(int parameterIndex, int position) const
{
    Mlt::Animation animation = animationOf(parameterIndex);
    return animation.is_valid() && animation.is_key(position);
}

int KeyframesModel::keyframeIndex(int parameterIndex, int currentPosition) const
{
    Mlt::Animation animation = animationOf(parameterIndex);
    return animation.is_valid() ? QmlFilter::keyframeIndexAt(animation, currentPosition) : -1;
}

int KeyframesModel::neighbourKeyPosition(int parameterIndex, int position, int step) const
{
    Mlt::Animation animation = animationOf(parameterIndex);
    if (!animation.is_valid())
        return -1;
    // The animation counts from the filter's in point, so it is taken off here and added back to
    // the result. With in 100 and keys at 0, 10 and 20, position 110 is key 10; stepping forward
    // searches from 11, finds 20 and returns 120.
    const int in = m_filter->in();
    int relative = position - in;
    // From a key, the neighbour is the key beside it, not the key itself.
    if (animation.is_key(relative))
        relative += step;
    return (step < 0 ? animation.previous_key(relative) : animation.next_key(relative)) + in;
}

int KeyframesModel::previousKeyframePosition(int parameterIndex, int position) const
{
    return neighbourKeyPosition(parameterIndex, position, -1);
}

int KeyframesModel::nextKeyframePosition(int parameterIndex, int position) const
{
    return neighbourKeyPosition(parameterIndex, position, 1);
}

// Changing one key can move the lowest or highest value of its parameter, and these belong to the
// parent row, which the signals for the keys do not cover.
void KeyframesModel::announceExtremes(int parameterIndex)
{
    const QModelIndex parameter = index(parameterIndex);
    emit dataChanged(parameter, parameter, {LowestValueRole, HighestValueRole});
}
