#ifndef TRACKPROPERTIESWIDGET_H
#define TRACKPROPERTIESWIDGET_H

#include <QWidget>

#include <Mlt.h>

class QUndoCommand;

namespace Ui {
class TrackPropertiesWidget;
}

// The Properties panel of a video track: its name and how its video is blended
// over the tracks below, through the track's blend transition.
class TrackPropertiesWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TrackPropertiesWidget(Mlt::Producer& track, QWidget* parent = nullptr);
    ~TrackPropertiesWidget() override;

    // The blend transition of the given service whose B track is this track; owned by the caller.
    Mlt::Transition* getTransition(const QString& name);
    // The mode a stored mode text selects: older projects wrote two HSL names misspelt.
    static QString canonicalMode(const QString& mode);

signals:
    // A blend mode change; pushing it on an undo stack applies it.
    void editMade(QUndoCommand* command);

public slots:
    void on_blendModeCombo_currentIndexChanged(int index);
    void onModeChanged(QString& mode);

private:
    // The track's cairoblend transition, or else its Movit overlay; owned by the caller.
    Mlt::Transition* blendTransition();
    void showModes(const QList<QPair<QString, QString>>& modes, const QString& mode);

    Ui::TrackPropertiesWidget* ui;
    Mlt::Producer m_track;
};

#endif
