/*
 * Declares an item model that shows the keyframes of one filter at a time, with load() choosing
 * which. A parameterIndex is a row of the top level and a keyframeIndex a row below it, and both
 * hold only until the rows next change. Callers therefore get a fresh row from parameterIndex() or
 * keyframeIndex() rather than keeping one across a reload. The private readers go to the filter
 * through the row lists at the end of the class.
 */
#ifndef KEYFRAMESMODEL_H
#define KEYFRAMESMODEL_H

#include <QAbstractItemModel>
#include <QList>
#include <QStringList>

#include <Mlt.h>

class QmlFilter;
class QmlMetadata;
class QmlKeyframesParameter;

// The keyed parameters of the current filter as rows, their keys as children.
// Nothing is cached but names and counts: every value is read from the engine
// animation of the filter property when asked.
class KeyframesModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    // One set serves both levels. Parameter rows answer NameRole to HighestValueRole; key rows
    // answer NameRole and everything from FrameNumberRole on. A role asked of the wrong level
    // gives an empty value.
    enum Roles {
        NameRole = Qt::UserRole + 1,
        PropertyNameRole,
        IsCurveRole,
        MinimumValueRole,
        MaximumValueRole,
        LowestValueRole,
        HighestValueRole,
        FrameNumberRole,
        KeyframeTypeRole,
        NumericValueRole,
        MinimumFrameRole,
        MaximumFrameRole
    };

    // The values are the engine's own, so the number KeyframeTypeRole returns can be compared with
    // these names without a conversion.
    enum InterpolationType {
        DiscreteInterpolation = mlt_keyframe_discrete,
        LinearInterpolation = mlt_keyframe_linear,
        SmoothInterpolation = mlt_keyframe_smooth
    };
    Q_ENUM(InterpolationType)

    explicit KeyframesModel(QObject* parent = nullptr);
    ~KeyframesModel() override;

    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The model keeps both pointers without owning them, so they must stay valid until the next
    // load() replaces them.
    void load(QmlFilter* filter, QmlMetadata* metadata);
    // Gives 0 for a row that does not exist.
    int keyframeCount(int parameterIndex) const;
    // Absolute frames in and out: the filter's in point plus a key frame.
    int previousKeyframePosition(int parameterIndex, int position) const;
    int nextKeyframePosition(int parameterIndex, int position) const;

    Q_INVOKABLE bool remove(int parameterIndex, int keyframeIndex);
    // The position counts from the filter's in point; the result is -1 when the parameter has no
    // animation.
    Q_INVOKABLE int keyframeIndex(int parameterIndex, int currentPosition) const;
    // Knows only properties that have a row, and gives -1 for others.
    Q_INVOKABLE int parameterIndex(const QString& propertyName) const;
    Q_INVOKABLE bool setInterpolation(int parameterIndex, int keyframeIndex, InterpolationType type);
    Q_INVOKABLE void setKeyframePosition(int parameterIndex, int keyframeIndex, int position);
    Q_INVOKABLE void addKeyframe(int parameterIndex, double value, int position, InterpolationType type);
    Q_INVOKABLE void addKeyframe(int parameterIndex, int position);
    Q_INVOKABLE void setKeyframeValue(int parameterIndex, int keyframeIndex, double value);
    Q_INVOKABLE void setKeyframeValuePosition(int parameterIndex, int keyframeIndex, double value, int position);
    Q_INVOKABLE bool isKeyframe(int parameterIndex, int position) const;

signals:
    // Sent by load() alone: reload() resets the rows without it, since the filter stays the same.
    void loaded();
    void keyframeAdded(QString parameter, int position);

public slots:
    void reload();
    void onFilterChanged(const QString& property);
    void onFilterInChanged(int delta);
    void trimFilterIn(int in);
    void trimFilterOut(int out);

private:
    // Does no signalling itself; call it between beginResetModel() and endResetModel().
    void rebuild();
    QmlKeyframesParameter* parameterOfRow(int row) const;
    QStringList gangedOf(int row) const;
    Mlt::Animation animationOf(int row) const;
    QVariant parameterData(int row, int role) const;
    QVariant keyData(int parameterRow, int keyRow, int role) const;
    double extremeValue(int row, bool highest) const;
    int minimumFrame(Mlt::Animation& animation, int keyRow, int frame) const;
    int maximumFrame(Mlt::Animation& animation, int parameterRow, int keyRow, int frame) const;
    int producerOut() const;
    int neighbourKeyPosition(int parameterIndex, int position, int step) const;
    // Writes the failed check to the log; false when the key may be edited.
    bool failsChecks(int parameterIndex, int keyframeIndex, const int* position) const;
    bool moveKey(int parameterIndex, int keyframeIndex, int position);
    void setKeyValue(int parameterIndex, int frame, double value, mlt_keyframe_type type);
    void refreshNeighbourLimits(int parameterIndex, int keyframeIndex);
    void announceExtremes(int parameterIndex);
    void announceEdit(int parameterIndex);
    void trimFilter(bool atIn, int point);

    // Shares its row numbers with m_keyframeCounts and m_metadataIndex, so a change to one list
    // must be made to all three.
    QStringList m_propertyNames;
    QmlMetadata* m_metadata = nullptr;
    QmlFilter* m_filter = nullptr;
    // The counts the views were last told of. onFilterChanged() needs them to see whether keys
    // came or went.
    QList<int> m_keyframeCounts;
    // The position of each row's parameter in the metadata: 0, 2 means that the parameter at
    // position 1 was left out.
    QList<int> m_metadataIndex;
};

#endif
