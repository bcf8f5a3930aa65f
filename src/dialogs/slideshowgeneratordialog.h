#ifndef SLIDESHOWGENERATORDIALOG_H
#define SLIDESHOWGENERATORDIALOG_H

#include <QDialog>

namespace Mlt {
class Playlist;
}
class QAbstractButton;
class QDialogButtonBox;
class SlideshowGeneratorWidget;

// The modal frame around the slideshow parameters, used once.
class SlideshowGeneratorDialog : public QDialog
{
    Q_OBJECT

public:
    SlideshowGeneratorDialog(QWidget* parent, Mlt::Playlist& clips);

    // A new playlist owned by the caller; safe on any thread.
    Mlt::Playlist* getSlideshow();

private slots:
    void clicked(QAbstractButton* button);

private:
    SlideshowGeneratorWidget* m_sWidget;
    QDialogButtonBox* m_buttonBox;
};

#endif
