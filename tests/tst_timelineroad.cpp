/*
 * Takes a small timeline project through its life in the main window: saved from a separate model,
 * opened, edited, saved again, closed and reopened. makeProject writes the starting file, openFile
 * hands it to the window, and trackNames and binCount reduce the window's model to values that can
 * be compared. The window's model is one object throughout, while its tractor comes and goes with
 * the project.
 */
#include <QtTest>
#include <QTemporaryDir>

#include <Mlt.h>

#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "testsupport.h"

using TestSupport::mlt;
using TestSupport::window;

// A timeline project through the window: opened into the timeline model, edited,
// saved, closed and opened again, with the media bin the document keeps.
namespace {

// Joins the names from the top row down, so a change of order shows as well as a change of name.
QString trackNames(MultitrackModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.index(row).data(MultitrackModel::NameRole).toString();
    return names.join(',');
}

// Returns -1 when the tractor has no bin, to tell that from an empty one. The tractor is used
// without a check, so a project must be open.
int binCount(MultitrackModel& model)
{
    Mlt::Playlist bin(static_cast<mlt_playlist>(model.tractor()->get_data("xml_retain main_bin")));
    return bin.is_valid() ? bin.count() : -1;
}

} // namespace

class TestTimelineRoad : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("timelineroad-XXXXXX")};
    // Path of the test clip, filled by initTestCase before a project is made.
    QString m_video;

    // Playback is stopped first, so the player is idle when the window replaces its project.
    void openFile(const QString& path)
    {
        mlt().stop();
        window().open(path);
    }

    // A timeline of one named video track holding the clip, with two clips in its bin.
    QString makeProject()
    {
        // A model apart from the window's, so opening the file later is the window's first sight
        // of the project. It starts empty, and appending to row 0 creates the tractor and the
        // first track.
        MultitrackModel model;
        Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
        clip.set_in_and_out(0, 39);
        model.appendClip(0, clip);
        model.addAudioTrack();
        model.setTrackName(0, "Story");
        // The wrapper refers to the bin stored in the tractor, so what is appended here is saved
        // with it.
        Mlt::Playlist bin(static_cast<mlt_playlist>(model.tractor()->get_data("xml_retain main_bin")));
        bin.append(clip);
        // Frames 5 to 14, ten of the clip's forty.
        bin.append(clip, 5, 14);
        const QString path = m_dir.filePath("story.mlt");
        // A failed save comes back as an empty path, which the caller checks.
        return mlt().saveXML(path, model.tractor()) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        m_video = TestSupport::showWindowWithClip(m_dir.path());
        QVERIFY(!m_video.isEmpty());
    }

    void cleanupTestCase() { TestSupport::endWindowTest(); }

    void timelineAndBinComeBackAsSaved()
    {
        const QString path = makeProject();
        QVERIFY(!path.isEmpty());
        // The reference is taken once and used across both openings and the closing.
        MultitrackModel& model = *window().multitrackModel();

        openFile(path);
        QCOMPARE(window().currentFile(), path);
        QCOMPARE(trackNames(model), QString("Story,A1"));
        QCOMPARE(model.makeIndex(0, 0).data(MultitrackModel::DurationRole).toInt(), 40);
        QCOMPARE(binCount(model), 2);
        // Loading fills the model without marking the document as changed.
        QVERIFY(!window().isWindowModified());

        model.setTrackName(0, "Edited");
        model.setTrackMute(1, true);
        QVERIFY(window().isWindowModified());
        QVERIFY(window().on_actionSave_triggered());
        QVERIFY(!window().isWindowModified());
        QVERIFY(TestSupport::meltPlays(path));

        window().on_actionClose_triggered();
        // With the project closed there is no tractor, so binCount must not be called until the
        // file is open again.
        QVERIFY(!model.tractor());
        QCOMPARE(model.rowCount(), 0);

        openFile(path);
        QCOMPARE(trackNames(model), QString("Edited,A1"));
        // The role gives 2 for a muted track, the value the engine's hide property uses for sound,
        // so a comparison with 1 would fail.
        QCOMPARE(model.index(1).data(MultitrackModel::IsMuteRole).toInt(), 2);
        QCOMPARE(model.makeIndex(0, 0).data(MultitrackModel::DurationRole).toInt(), 40);
        QCOMPARE(binCount(model), 2);
        QVERIFY(!window().isWindowModified());
    }
};

QTEST_MAIN(TestTimelineRoad)
#include "tst_timelineroad.moc"
