/*
 * Takes the clips from selectedClips() through a modal dialog and a wait task to the
 * addAllTimeline signal, and leaves early when there are no clips or the dialog is not accepted.
 */
#include "playlistwd.h"

#include "dialogs/longuitask.h"
#include "dialogs/slideshowgeneratordialog.h"
#include "qmltypes/qmlapplication.h"

#include <QtConcurrent/QtConcurrentRun>

#include <Mlt.h>

#include <memory>

// The selected items become a slideshow, built on the pool, for the timeline.
void PlaylistWd::on_actionAddToSlideshow_triggered()
{
    std::unique_ptr<Mlt::Playlist> clips(selectedClips());
    if (clips->count() < 1)
        return;
    SlideshowGeneratorDialog dialog(this, *clips);
    dialog.setWindowModality(QmlApplication::dialogModality());
    if (dialog.exec() != QDialog::Accepted)
        return;
    LongUiTask task(QObject::tr("Generate Slideshow"));
    // The lambda uses the dialog by reference from another thread, so the dialog has to stay in
    // scope until wait() has the result.
    const QFuture<Mlt::Playlist*> future = QtConcurrent::run([&dialog] { return dialog.getSlideshow(); });
    std::unique_ptr<Mlt::Playlist> slideshow(task.wait(tr("Generating"), future));
    if (slideshow && slideshow->count() > 0)
        emit addAllTimeline(slideshow.get(), true);
}
