#ifndef IMAGEPRODUCERWIDGET_H
#define IMAGEPRODUCERWIDGET_H

#include "abstractproducerwidget.h"

#include <QWidget>

namespace Ui {
class ImageProducerWidget;
}

// The properties of a still image or an image sequence clip ("qimage" or
// "pixbuf" producer). Caption, comments and pixel aspect are written on the
// held producer in place; duration, sequence, repeat and reset rebuild the
// producer and make the rebuilt one current.
class ImageProducerWidget : public QWidget, public AbstractProducerWidget
{
    Q_OBJECT

public:
    explicit ImageProducerWidget(QWidget* parent = nullptr);
    ~ImageProducerWidget() override;

    Mlt::Producer* newProducer(Mlt::Profile& profile) override;
    void setProducer(Mlt::Producer* producer) override;

    // The full path of the picture behind a producer; relative paths are taken
    // from the folder of the open project.
    static QString fileNameOf(Mlt::Producer* producer);

signals:
    void producerChanged(Mlt::Producer* producer);
    void producerReopened(bool play);
    void modified();

public slots:
    void updateDuration();
    void rename();

private slots:
    void on_resetButton_clicked();
    void on_aspectNumSpinBox_valueChanged(int);
    void on_aspectDenSpinBox_valueChanged(int);
    void on_durationSpinBox_editingFinished();
    void on_sequenceCheckBox_clicked(bool checked);
    void on_repeatSpinBox_editingFinished();
    void on_defaultDurationButton_clicked();
    void on_notesTextEdit_textChanged();
    void on_menuButton_clicked();
    void on_actionCopyFullFilePath_triggered();
    void on_actionOpenFolder_triggered();
    void on_actionSetFileDate_triggered();
    void on_filenameLabel_editingFinished();
    void on_actionDisableProxy_triggered(bool checked);
    void on_actionMakeProxy_triggered();
    void on_actionDeleteProxy_triggered();
    void on_actionCopyHashCode_triggered();
    void on_proxyButton_clicked();

private:
    void reopen(Mlt::Producer* p);
    void recreateProducer(Mlt::Properties& state);
    // Hands a rebuilt producer on: a timeline clip only announces it.
    void replaceWith(Mlt::Producer* p);
    bool usesProxy() const;
    void replaceWithOriginal(const QString& hash, bool markDisabled);
    // False when the panel was deleted while the events ran.
    bool showStatus(const QString& message);
    bool processEvents();
    // The properties a rebuild changes on the held producer before it is made.
    Mlt::Properties rebuildState() const;
    // Puts the held producer and the fields back after a rebuild that failed,
    // saying why when that is known.
    void keepOldClip(Mlt::Properties& state, const QString& why = QString());
    // What the engine opens for the held producer: its resource with the first number of a sequence.
    QString resourceToOpen() const;

    Ui::ImageProducerWidget* ui;
};

#endif
