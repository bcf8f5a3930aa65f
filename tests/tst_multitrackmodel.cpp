/*
 * Drives MultitrackModel through its editing calls and checks the resulting timeline in several
 * ways: the model's roles and signals, the engine objects underneath, the saved XML and frames
 * rendered by melt. Layouts are written as short texts: build() turns such a text into clips and
 * blanks, and entries() and rows() turn the model back into text for comparison. The tests share
 * one controller, one temporary directory and a video made in initTestCase(), while each test
 * makes its own model. Opening a saved project goes through the controller before a model loads
 * it.
 */
#include <QtTest>
#include <QDomDocument>
#include <QImage>
#include <QTemporaryDir>

#include <Mlt.h>

#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "testsupport.h"

using Mlt::Controller;

// The timeline model over a real tractor: its document structure, tracks,
// flags and blank upkeep, saved through the controller and played by melt.
class TestMultitrackModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Made once in initTestCase() and used by the tests that need real media rather than a plain
    // colour.
    QString m_video;
    // Counts the saved files, so that each call of save() writes to a name of its own, starting
    // with "saved-1.mlt".
    int m_saved = 0;

    Controller& mlt() { return Controller::singleton(); }

    // In and out points are inclusive, so 50 frames run from 0 to 49. The source is exactly as
    // long as the clip and has nothing to spare for a longer trim. The caller owns the result.
    Mlt::Producer* colour(int frames, const char* name = "red")
    {
        auto clip = new Mlt::Producer(mlt().profile(), QString("color:%1").arg(name).toUtf8().constData());
        clip->set("length", frames);
        clip->set_in_and_out(0, frames - 1);
        return clip;
    }

    // Saves the timeline and checks that melt plays the file.
    QDomDocument save(MultitrackModel& model, QString* path = nullptr)
    {
        const QString file = m_dir.filePath(QString("saved-%1.mlt").arg(++m_saved));
        // The path is handed out before saving, so the caller has it even if the save fails; the
        // returned document is empty then.
        if (path)
            *path = file;
        QDomDocument doc;
        if (!mlt().saveXML(file, model.tractor()))
            return doc;
        doc.setContent(TestSupport::readFile(file));
        QString errors;
        // A playback failure is just a warning here. Tests that depend on playback call plays() on
        // the path themselves.
        if (!TestSupport::meltPlays(file, &errors))
            qWarning("melt failed on %s: %s", qPrintable(file), qPrintable(errors));
        return doc;
    }

    bool plays(const QString& path) { return TestSupport::meltPlays(path); }

    // Opens a document in its own profile, as the window does for a project.
    void open(const QString& path)
    {
        // With the profile no longer explicit, the document may bring its own. Under an explicit
        // profile the engine wraps the document, and the model finds no timeline in it.
        mlt().profile().set_explicit(0);
        QCOMPARE(mlt().open(path, path), 0);
    }

    // Rows as "name/number/tractor index", video rows followed by "+" or "-"
    // (composited or not) and the a_track of their blend.
    QStringList rows(MultitrackModel& model)
    {
        // For example, "V2/1/3+1" is the track named V2 with number 1 at tractor index 3,
        // composited, with a blend whose a_track is 1. A video track without a blend ends in "?".
        QStringList result;
        for (int row = 0; row < model.trackList().size(); ++row) {
            const TrackEntry& entry = model.trackList().at(row);
            QString text = QString("%1/%2/%3")
                               .arg(model.index(row).data(MultitrackModel::NameRole).toString())
                               .arg(entry.number)
                               .arg(entry.mlt_index);
            if (entry.type == VideoTrackType) {
                QScopedPointer<Mlt::Transition> blend(model.findBlendTransition(entry.mlt_index));
                text += model.index(row).data(MultitrackModel::IsCompositeRole).toBool() ? "+" : "-";
                text += blend ? QString::number(blend->get_a_track()) : QString("?");
            }
            result << text;
        }
        return result;
    }

    // The entries of a track: clips by frame count, blanks as "_" and frame count.
    QString entries(MultitrackModel& model, int row)
    {
        // A clip of 100 frames, a gap of 50 and a clip of 10 read "100 _50 10".
        QStringList result;
        const QModelIndex track = model.index(row);
        for (int i = 0; i < model.rowCount(track); ++i) {
            const QModelIndex clip = model.index(i, 0, track);
            const int frames = clip.data(MultitrackModel::DurationRole).toInt();
            result << (clip.data(MultitrackModel::IsBlankRole).toBool() ? "_" : "") + QString::number(frames);
        }
        return result.join(' ');
    }

    // The result is a new wrapper around the playlist inside the tractor, so edits made through it
    // change the timeline. The caller owns the wrapper, not the playlist.
    Mlt::Playlist* track(MultitrackModel& model, int row)
    {
        QScopedPointer<Mlt::Producer> producer(model.tractor()->track(model.trackList().at(row).mlt_index));
        return new Mlt::Playlist(*producer);
    }

    // Clips as frame counts, blanks as "_N": appended to row 0 of a new timeline.
    // "N@I": N frames from frame I of a source with 50 frames to spare after them.
    // Blanks are made with the engine, so a track may start with one.
    // A clip of the kind as the program opens it: a proxy carries its marks, a speed
    // clip is made the way the clip panel makes it.
    Mlt::Producer* opened(const QString& kind)
    {
        if (kind == QLatin1String("image"))
            return mlt().load(TestSupport::makeImage(m_dir.filePath("still.png"), "176x144"));
        if (kind == QLatin1String("audio"))
            return mlt().load(TestSupport::makeAudio(m_dir.filePath("tone.wav")));
        // Three numbered images, frame-0000.png to frame-0002.png, match the pattern that is
        // opened as one sequence.
        if (kind == QLatin1String("sequence")) {
            for (int i = 0; i < 3; ++i)
                TestSupport::makeImage(m_dir.filePath(QString("frame-%1.png").arg(i, 4, 10, QChar('0'))), "176x144");
            return mlt().load(m_dir.filePath("frame-%04d.png"));
        }
        if (kind == QLatin1String("speed")) {
            auto clip = new Mlt::Producer(mlt().profile(), nullptr, ("timewarp:2:" + m_video).toUtf8().constData());
            clip->set("kadrion:producer", "avformat");
            clip->set("video_delay", 0.0);
            clip->set("warp_pitch", 1);
            return clip;
        }
        // "video" has no branch of its own and ends up here. A proxy is the same clip with three
        // properties set on it; no second media file is made.
        Mlt::Producer* clip = mlt().load(m_video);
        if (clip && kind == QLatin1String("proxy")) {
            clip->set("kadrion:proxy", 1);
            clip->set("kadrion:resource", m_video.toUtf8().constData());
            clip->set("kadrion:hash", "0123456789abcdef");
        }
        return clip;
    }

    // Adds to what is already on the row, so calling it twice with different colours gives
    // neighbouring clips of both colours.
    void build(MultitrackModel& model, const QString& layout, int row = 0, const char* name = "red")
    {
        model.createTractorIfMissing();
        for (const QString& item : layout.split(' ', Qt::SkipEmptyParts)) {
            QScopedPointer<Mlt::Playlist> playlist(track(model, row));
            if (item.startsWith('_')) {
                // A new track holds a one-frame placeholder blank. It is taken out first,
                // otherwise the layout's own blank would come after it and be a frame late.
                if (playlist->count() == 1 && playlist->is_blank(0))
                    playlist->remove(0);
                // The engine takes the last frame index of the blank rather than its length, hence
                // the minus one.
                playlist->blank(item.mid(1).toInt() - 1);
                continue;
            }
            const int frames = item.section('@', 0, 0).toInt();
            const int in = item.section('@', 1, 1).toInt();
            // "50@10" makes a source of 110 frames and uses 10 to 59, leaving 50 to spare at the
            // end and 10 at the start. Without "@" the source is exactly as long as the clip, so
            // it cannot be extended.
            QScopedPointer<Mlt::Producer> clip(colour(item.contains('@') ? in + frames + 50 : frames, name));
            clip->set_in_and_out(in, in + frames - 1);
            // A lone blank of our own is no placeholder for the model to drop.
            if (playlist->count() == 1 && playlist->is_blank(0) && playlist->clip_length(0) > 1)
                playlist->append(*clip, in, in + frames - 1);
            else
                model.appendClip(row, *clip);
        }
    }

    // The colour of the middle pixel of a rendered frame.
    static QColor colourOf(const QStringList& frames, int frame)
    {
        // A frame number outside the list gives an empty path and so an invalid colour. The
        // insert, overwrite and transition tests compare the number of frames before they look at
        // colours.
        const QImage image(frames.value(frame));
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }

    // Every service inside a transition entry runs over its L frames.
    static void checkTransitionRange(Mlt::Playlist& playlist, int row, int length)
    {
        QScopedPointer<Mlt::Producer> entry(playlist.get_clip(row));
        QCOMPARE(entry->get_in(), 0);
        QCOMPARE(entry->get_out(), length - 1);
        // The entry on the track is a cut; its parent is the small tractor that does the mixing.
        Mlt::Tractor mix(entry->parent());
        QVERIFY(mix.is_valid());
        QCOMPARE(QString(mix.get("kadrion:transition")), QString("lumaMix"));
        QCOMPARE(mix.get_out(), length - 1);
        QScopedPointer<Mlt::Multitrack> multitrack(mix.multitrack());
        QCOMPARE(multitrack->get_out(), length - 1);
        QStringList services;
        QScopedPointer<Mlt::Service> service(mix.producer());
        // Follows the chain of producers from the tractor's end and notes the transitions it
        // meets.
        while (service && service->is_valid()) {
            if (service->type() == mlt_service_transition_type) {
                Mlt::Transition transition(*service);
                services << transition.get("mlt_service");
                QCOMPARE(transition.get_in(), 0);
                QCOMPARE(transition.get_out(), length - 1);
            }
            // The next service is fetched before reset() deletes the current one.
            service.reset(service->producer());
        }
        // Sorted because the order in the chain is not what is being checked.
        services.sort();
        QCOMPARE(services, QStringList({"luma", "mix"}));
    }

    static QDomElement elementWithId(const QDomDocument& doc, const QString& tag, const QString& id)
    {
        const QDomNodeList list = doc.elementsByTagName(tag);
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).toElement().attribute("id") == id)
                return list.at(i).toElement();
        return QDomElement();
    }

    // 'r', 'g' or 'b' for a colour near one primary, 'k' for black, '?' otherwise.
    static char dominant(const QColor& colour)
    {
        // The bounds leave a wide gap between the colours, so a blend such as 128/0/128 matches
        // none of them and gives '?'.
        const int r = colour.red(), g = colour.green(), b = colour.blue();
        if (r < 40 && g < 40 && b < 40)
            return 'k';
        if (r > 150 && g < 80 && b < 80)
            return 'r';
        if (g > 100 && r < 80 && b < 80)
            return 'g';
        if (b > 150 && r < 80 && g < 80)
            return 'b';
        return '?';
    }

    // The keys of an animated property as "value@frame ...".
    static QString keys(Mlt::Filter& filter, const QString& property)
    {
        const QByteArray name = property.toUtf8();
        // The value is thrown away. Reading the property as an animation makes the engine parse
        // its text, without which there would be no animation to fetch on the next line.
        filter.anim_get_double(name.constData(), 0, filter.get_length());
        Mlt::Animation animation(filter.get_animation(name.constData()));
        QStringList result;
        for (int i = 0; i < animation.key_count(); ++i) {
            const int frame = animation.key_get_frame(i);
            result << QString("%1@%2").arg(filter.anim_get_double(name.constData(), frame)).arg(frame);
        }
        return result.join(' ');
    }

    // Counts the filters marked "_loader", so that a test can subtract them from the filters on a
    // clip and see what an edit really left there.
    static int loaderFilters(Mlt::Producer& producer)
    {
        int count = 0;
        for (int i = 0; i < producer.filter_count(); ++i) {
            QScopedPointer<Mlt::Filter> filter(producer.filter(i));
            count += filter->get_int("_loader");
        }
        return count;
    }

    // Keeps document order, on which the list of planted transitions in the first test depends.
    static QList<QDomElement> transitions(const QDomDocument& doc)
    {
        QList<QDomElement> result;
        const QDomNodeList list = doc.elementsByTagName("transition");
        for (int i = 0; i < list.size(); ++i)
            result << list.at(i).toElement();
        return result;
    }

private slots:
    // Headless mode is selected before the controller is first used. The video lasts 2 seconds,
    // which is 50 frames at the 25 frames a second of this profile, so source frames 0 to 49 are
    // available.
    void initTestCase()
    {
        Controller::useHeadless();
        mlt().setProfile("qcif_pal");
        QVERIFY(m_dir.isValid());
        m_video = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 2.0, "176x144");
        QVERIFY(!m_video.isEmpty());
    }

    // Appending to a model without a tractor has to build the whole project: background, first
    // video track, media playlist and the transitions between the tracks.
    void appendToEmptyTimelineMakesTheProjectStructure()
    {
        MultitrackModel model;
        QSignalSpy created(&model, &MultitrackModel::created);
        QSignalSpy appended(&model, &MultitrackModel::appended);
        QSignalSpy seeked(&model, &MultitrackModel::seeked);
        QScopedPointer<Mlt::Producer> clip(new Mlt::Producer(mlt().profile(), m_video.toUtf8().constData()));
        QVERIFY(clip->is_valid());
        // Frames 5 to 29 inclusive are 25 frames, the clip length and the seek position expected
        // below.
        clip->set_in_and_out(5, 29);

        QCOMPARE(model.appendClip(0, *clip), 0);
        QCOMPARE(created.count(), 1);
        QCOMPARE(appended.count(), 1);
        QCOMPARE(appended.at(0), QVariantList({0, 0}));
        QCOMPARE(seeked.last(), QVariantList({25, true}));
        QCOMPARE(rows(model), QStringList {"V1/0/1-0"});
        QCOMPARE(entries(model, 0), QString("25"));

        QString path;
        const QDomDocument doc = save(model, &path);
        const QDomElement tractor = doc.elementsByTagName("tractor").at(0).toElement();
        QCOMPARE(TestSupport::xmlProperty(tractor, "kadrion"), QString("1"));
        const QDomNodeList tracks = tractor.elementsByTagName("track");
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(tracks.at(0).toElement().attribute("producer"), QString("background"));
        const QDomElement v1 = elementWithId(doc, "playlist", tracks.at(1).toElement().attribute("producer"));
        QCOMPARE(TestSupport::xmlProperty(v1, "kadrion:name"), QString("V1"));
        QCOMPARE(TestSupport::xmlProperty(v1, "kadrion:video"), QString("1"));
        QVERIFY(!elementWithId(doc, "playlist", "main_bin").isNull());

        QStringList planted;
        for (const QDomElement& t : transitions(doc))
            planted << QString("%1 %2-%3 %4")
                           .arg(TestSupport::xmlProperty(t, "mlt_service"), TestSupport::xmlProperty(t, "a_track"),
                                TestSupport::xmlProperty(t, "b_track"), TestSupport::xmlProperty(t, "disable"));
        // The mix has no "disable" property, so its text ends in a space. The blend over the
        // background exists from the start but is switched off.
        QCOMPARE(planted, QStringList({"mix 0-1 ", "frei0r.cairoblend 0-1 1"}));
        QVERIFY(plays(path));
    }

    // A file from melt has neither the program's marks nor a background track. The same file is
    // opened twice, first under a fixed profile, where loading must leave the model without a
    // tractor, and then under its own.
    void timelineWrittenByMeltLoadsWithDefaultNames()
    {
        const QString audio = TestSupport::makeAudio(m_dir.filePath("tone.wav"), 4.0);
        const QString path =
            TestSupport::meltProject(m_dir.filePath("melt.mlt"), {m_video, "out=49", "-audio-track", audio, "out=74"});
        QVERIFY(!path.isEmpty());
        MultitrackModel model;
        QSignalSpy loaded(&model, &MultitrackModel::loaded);

        // Under a profile of its own the engine plays the document through a
        // wrapper, which is no timeline to edit.
        mlt().setProfile("qcif_pal");
        QCOMPARE(mlt().open(path, path), 0);
        model.load();
        QVERIFY(!model.tractor());
        QCOMPARE(loaded.count(), 0);

        open(path);
        // Saved timelines carry this mark on their main tractor; here it is put on by hand before
        // the model loads a document that melt wrote.
        mlt().producer()->set("kadrion", 1);
        model.load();
        QCOMPARE(loaded.count(), 1);
        // The video is at tractor index 0 because there is no background, and "?" shows that no
        // blend was found for it.
        QCOMPARE(rows(model), QStringList({"V1/0/0-?", "A1/0/1"}));
        // The first track is not a background: its clip keeps its length.
        QCOMPARE(entries(model, 0), QString("50"));
        QCOMPARE(entries(model, 1), QString("75"));
        QScopedPointer<Mlt::Playlist> first(track(model, 0));
        // The default name is written into the playlist itself, not just shown by the model.
        QCOMPARE(QString(first->get("kadrion:name")), QString("V1"));

        QString saved;
        const QDomDocument doc = save(model, &saved);
        QVERIFY(!elementWithId(doc, "playlist", "main_bin").isNull());
        QVERIFY(plays(saved));
        model.close();
        QVERIFY(!model.tractor());
        QCOMPARE(model.rowCount(), 0);
    }

    // The media playlist hangs on the tractor as a property and is no track. The test puts one
    // clip into it, saves, and expects exactly that clip back in a fresh model.
    void savedBinComesBackWithTheTimeline()
    {
        MultitrackModel model;
        QScopedPointer<Mlt::Producer> clip(colour(20));
        model.appendClip(0, *clip);
        // get_data() lends the engine's own playlist, so the clip appended through this wrapper
        // lands in the list that gets saved.
        Mlt::Playlist bin(static_cast<mlt_playlist>(model.tractor()->get_data("xml_retain main_bin")));
        QVERIFY(bin.is_valid());
        QScopedPointer<Mlt::Producer> binClip(colour(30, "blue"));
        bin.append(*binClip);
        QString path;
        save(model, &path);

        open(path);
        MultitrackModel reopened;
        reopened.load();
        QCOMPARE(rows(reopened), QStringList {"V1/0/1-0"});
        QCOMPARE(entries(reopened, 0), QString("20"));
        Mlt::Playlist kept(static_cast<mlt_playlist>(reopened.tractor()->get_data("xml_retain main_bin")));
        QVERIFY(kept.is_valid());
        QCOMPARE(kept.count(), 1);
        QCOMPARE(kept.clip_length(0), 30);
    }

    // Steps are "V" and "A" for adding a track, "iV1" and "iA2" for inserting above that row, "r1"
    // for removing a row and "n0" for naming it. The expected rows use the notation of rows(),
    // from top to bottom.
    void trackEditsKeepRowsNumbersAndBlends_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("video track on an empty timeline") << "V" << QStringList {"V1/0/1-0"};
        QTest::newRow("audio track on an empty timeline") << "A" << QStringList {"A1/0/1"};
        QTest::newRow("video track added above all")
            << "V A V" << QStringList({"V2/1/3+1", "V1/0/1-0", "A1/0/2"});
        // The rows before the insert are V2, V1, A1. The new track goes above V1 at tractor index
        // 2 and becomes V2; the old V2 becomes V3, and its index moves from 3 to 4.
        QTest::newRow("video track inserted among video")
            << "V A V iV1" << QStringList({"V3/2/4+1", "V2/1/2+1", "V1/0/1-0", "A1/0/3"});
        // Row 1 is the audio track here, so the new video track becomes the top one of the video
        // group, and A1 moves from index 2 to 3.
        QTest::newRow("video track inserted above the first audio")
            << "V A iV1" << QStringList({"V2/1/2+1", "V1/0/1-0", "A1/0/3"});
        QTest::newRow("audio track inserted among audio")
            << "V A A iA2" << QStringList({"V1/0/1-0", "A1/0/2", "A2/1/3", "A3/2/4"});
        // The former V2 becomes the bottom video track: it is renamed to V1, blends with the
        // background at 0 and is no longer composited.
        QTest::newRow("bottom video track removed") << "V A V r1" << QStringList({"V1/0/2-0", "A1/0/1"});
        QTest::newRow("top video track removed") << "V A V r0" << QStringList({"V1/0/1-0", "A1/0/2"});
        // Default names are renumbered as tracks come and go. The given name stays while the
        // number behind it still rises to 2.
        QTest::newRow("named track keeps its name")
            << "V A V n0 iV1" << QStringList({"Top/2/4+1", "V2/1/2+1", "V1/0/1-0", "A1/0/3"});
    }
    void trackEditsKeepRowsNumbersAndBlends()
    {
        QFETCH(QString, steps);
        QFETCH(QStringList, expected);
        MultitrackModel model;
        QSignalSpy created(&model, &MultitrackModel::created);
        for (const QString& step : steps.split(' ')) {
            if (step == "V")
                model.addVideoTrack();
            else if (step == "A")
                model.addAudioTrack();
            else if (step.startsWith("iV"))
                model.insertTrackAbove(step.mid(2).toInt(), VideoTrackType);
            else if (step.startsWith("iA"))
                model.insertTrackAbove(step.mid(2).toInt(), AudioTrackType);
            else if (step.startsWith('r'))
                model.removeTrack(step.mid(1).toInt());
            else if (step.startsWith('n'))
                model.setTrackName(step.mid(1).toInt(), "Top");
        }
        // The project is created by the first step alone; later steps must not announce it again.
        QCOMPARE(created.count(), 1);
        QCOMPARE(rows(model), expected);

        // The saved file plays and reads back as the same tracks.
        QString path;
        save(model, &path);
        QVERIFY(plays(path));
        open(path);
        MultitrackModel reopened;
        reopened.load();
        // Reading the file back has to give the same names, numbers, indexes and blends, so
        // nothing may live in the first model alone.
        QCOMPARE(rows(reopened), expected);
    }

    // Edits are written as "name clip position", with several separated by commas. The expected
    // texts show the rules for blanks: lifting merges neighbouring blanks, a blank at the end is
    // dropped, and an empty track keeps a one-frame placeholder.
    void placementsAndLiftsKeepBlanksInNormalForm_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lifting the only clip leaves the placeholder") << "100" << "lift 0" << "_1";
        // The lifted 40 frames join the blanks of 20 and 10 on either side and make one of 70.
        QTest::newRow("lifting between blanks merges them") << "30 _20 40 _10 50" << "lift 2" << "30 _70 50";
        QTest::newRow("lifting the last clip shortens the track") << "30 40" << "lift 1" << "30";
        QTest::newRow("splitting a clip") << "100" << "split 0 40" << "40 60";
        // The split position counts from the start of the timeline. Clip 2 starts at 50, so a
        // split at 80 leaves 30 frames on the left and 70 on the right.
        QTest::newRow("splitting after a blank") << "30 _20 100" << "split 2 80" << "30 _20 30 70";
        // Splitting leaves two blanks side by side on purpose; the next row shows compactBlanks()
        // joining them.
        QTest::newRow("splitting a blank") << "30 _20 40" << "split 1 40" << "30 _10 _10 40";
        QTest::newRow("compacting split blanks") << "30 _20 40" << "split 1 40,compact" << "30 _20 40";
        QTest::newRow("joining split parts") << "100" << "split 0 40,join 0" << "100";
        QTest::newRow("joining the last entry does nothing") << "100" << "join 0" << "100";
        QTest::newRow("merging split parts") << "100" << "split 0 40,merge 0" << "100";
    }
    void placementsAndLiftsKeepBlanksInNormalForm()
    {
        QFETCH(QString, layout);
        QFETCH(QString, edit);
        QFETCH(QString, expected);
        MultitrackModel model;
        build(model, layout);
        for (const QString& step : edit.split(',')) {
            const QStringList args = step.split(' ');
            const int clip = args.value(1).toInt();
            if (args[0] == "lift") {
                model.liftClip(0, clip);
            } else if (args[0] == "split") {
                model.splitClip(0, clip, args[2].toInt());
            } else if (args[0] == "join") {
                model.joinClips(0, clip);
            } else if (args[0] == "merge") {
                // The call with true is a question. Had it merged the parts already, there would
                // be no next clip left for the second call, which has to succeed.
                QVERIFY(model.mergeClipWithNext(0, clip, true));
                QVERIFY(model.mergeClipWithNext(0, clip, false));
            } else if (args[0] == "compact") {
                QScopedPointer<Mlt::Playlist> playlist(track(model, 0));
                model.compactBlanks(*playlist, 0);
            }
        }
        QCOMPARE(entries(model, 0), expected);
        QString path;
        save(model, &path);
        QVERIFY(plays(path));
    }

    // Source frames 10 to 49 are split after 15 frames, so the left part ends at 24 and the right
    // part starts at 25. Each fade stays with the edge it belongs to, and joining brings back the
    // full range with its fade out.
    void splitPartsKeepTheirOwnSidesOfTheSource()
    {
        MultitrackModel model;
        QScopedPointer<Mlt::Producer> clip(new Mlt::Producer(mlt().profile(), m_video.toUtf8().constData()));
        clip->set_in_and_out(10, 49);
        model.appendClip(0, *clip);
        QScopedPointer<Mlt::Playlist> playlist(track(model, 0));
        QScopedPointer<Mlt::ClipInfo> info(playlist->clip_info(0));
        for (const char* name : {"fadeInVolume", "fadeOutVolume"}) {
            Mlt::Filter fade(mlt().profile(), "volume");
            // Controller::getFilter() finds the fades by this name, so filters attached by hand
            // need it too.
            fade.set("kadrion:filter", name);
            info->producer->attach(fade);
        }

        model.splitClip(0, 0, 15);
        QCOMPARE(entries(model, 0), QString("15 25"));
        const QModelIndex left = model.makeIndex(0, 0);
        const QModelIndex right = model.makeIndex(0, 1);
        QCOMPARE(left.data(MultitrackModel::InPointRole).toInt(), 10);
        QCOMPARE(left.data(MultitrackModel::OutPointRole).toInt(), 24);
        QCOMPARE(right.data(MultitrackModel::InPointRole).toInt(), 25);
        QScopedPointer<Mlt::ClipInfo> leftInfo(playlist->clip_info(0));
        QScopedPointer<Mlt::ClipInfo> rightInfo(playlist->clip_info(1));
        auto has = [](Mlt::ClipInfo* part, const char* name) {
            QScopedPointer<Mlt::Filter> filter(Controller::getFilter(name, part->producer));
            return !filter.isNull();
        };
        QVERIFY(has(leftInfo.data(), "fadeInVolume"));
        QVERIFY(!has(leftInfo.data(), "fadeOutVolume"));
        QVERIFY(!has(rightInfo.data(), "fadeInVolume"));
        QVERIFY(has(rightInfo.data(), "fadeOutVolume"));

        model.joinClips(0, 0);
        QCOMPARE(entries(model, 0), QString("40"));
        QScopedPointer<Mlt::ClipInfo> joined(playlist->clip_info(0));
        QCOMPARE(joined->frame_out, 49);
        QVERIFY(has(joined.data(), "fadeOutVolume"));
    }

    // The clips use source frames 0 to 19 and 21 to 40. Frame 20 is missing between them, so one
    // continuous clip cannot replace them, even though both come from the same producer. Clip 5
    // does not exist and is refused as well.
    void mergeRefusesPiecesThatDoNotContinue()
    {
        MultitrackModel model;
        QScopedPointer<Mlt::Producer> clip(new Mlt::Producer(mlt().profile(), m_video.toUtf8().constData()));
        clip->set_in_and_out(0, 19);
        model.appendClip(0, *clip);
        clip->set_in_and_out(21, 40);
        model.appendClip(0, *clip);
        QVERIFY(!model.mergeClipWithNext(0, 0, true));
        QVERIFY(!model.mergeClipWithNext(0, 5, true));
        QCOMPARE(entries(model, 0), QString("20 20"));
    }

    // A property that starts with "@" stands for an attribute on the track's entry in the tractor;
    // the other names are properties of a playlist or, for "composite", of the blend transition.
    void trackFlagsChangeOneRoleAndReachTheFile_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("value");
        QTest::newRow("name") << "name" << int(MultitrackModel::NameRole) << "kadrion:name" << "Hero";
        QTest::newRow("mute") << "mute" << int(MultitrackModel::IsMuteRole) << "@hide" << "audio";
        QTest::newRow("hide") << "hide" << int(MultitrackModel::IsHiddenRole) << "@hide" << "video";
        QTest::newRow("lock") << "lock" << int(MultitrackModel::IsLockedRole) << "kadrion:lock" << "1";
        QTest::newRow("composite off") << "composite" << int(MultitrackModel::IsCompositeRole) << "disable" << "1";
    }
    void trackFlagsChangeOneRoleAndReachTheFile()
    {
        QFETCH(QString, flag);
        QFETCH(int, role);
        QFETCH(QString, property);
        QFETCH(QString, value);
        MultitrackModel model;
        model.addVideoTrack();
        model.addVideoTrack();
        // The spies start after the tracks are made, so they count the signals of the flag change
        // alone.
        QSignalSpy changed(&model, &MultitrackModel::dataChanged);
        QSignalSpy modified(&model, &MultitrackModel::modified);
        if (flag == "name")
            model.setTrackName(0, "Hero");
        else if (flag == "mute")
            model.setTrackMute(0, true);
        else if (flag == "hide")
            model.setTrackHidden(0, true);
        else if (flag == "lock")
            model.setTrackLock(0, true);
        else
            model.setTrackComposite(0, false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0));
        QCOMPARE(changed.at(0).at(2).value<QVector<int>>(), QVector<int> {role});
        QCOMPARE(modified.count(), 1);

        const QDomDocument doc = save(model);
        QDomElement holder;
        // Index 0 is the background and 1 the lower video track, so 2 is the track shown in row 0.
        const QDomElement trackElement =
            doc.elementsByTagName("tractor").at(0).toElement().elementsByTagName("track").at(2).toElement();
        if (property.startsWith('@')) {
            // The engine writes a track's hide flags on its entry in the tractor.
            QCOMPARE(trackElement.attribute(property.mid(1)), value);
            return;
        }
        if (flag == "composite") {
            // The transitions for both video tracks are in the file; the one that matters has the
            // upper track, index 2, as its b_track.
            for (const QDomElement& t : transitions(doc))
                if (TestSupport::xmlProperty(t, "b_track") == "2"
                    && TestSupport::xmlProperty(t, "mlt_service") == "frei0r.cairoblend")
                    holder = t;
        } else {
            holder = elementWithId(doc, "playlist", trackElement.attribute("producer"));
        }
        QVERIFY(!holder.isNull());
        QCOMPARE(TestSupport::xmlProperty(holder, property), value);
    }

    // The background has to be as long as the longest track: 100 frames for clips of 40 and 60,
    // and 40 once the second clip is lifted.
    void backgroundFollowsTheLongestTrack()
    {
        MultitrackModel model;
        QSignalSpy duration(&model, &MultitrackModel::durationChanged);
        build(model, "40 60");
        QScopedPointer<Mlt::Producer> background(model.tractor()->track(0));
        QCOMPARE(background->get_playtime(), 100);
        const int changes = duration.count();
        model.setTrackName(0, "same length");
        // Renaming a track leaves the length alone, so durationChanged must not be sent.
        QCOMPARE(duration.count(), changes);
        model.liftClip(0, 1);
        QCOMPARE(Mlt::Playlist(*background).get_playtime(), 40);
    }

    // A filter that reached the old end of the timeline is stretched to the new end; one that
    // stopped earlier keeps its range. The loader's filter also ends at 49 but is marked "_loader"
    // and must stay as it is.
    void trackFiltersFollowTheTimelineEnd()
    {
        MultitrackModel model;
        build(model, "50");
        QScopedPointer<Mlt::Producer> v1(model.tractor()->track(1));
        Mlt::Filter whole(mlt().profile(), "brightness");
        Mlt::Filter early(mlt().profile(), "brightness");
        Mlt::Filter loader(mlt().profile(), "brightness");
        v1->attach(whole);
        v1->attach(early);
        v1->attach(loader);
        whole.set_in_and_out(0, 49);
        early.set_in_and_out(0, 9);
        loader.set("_loader", 1);
        loader.set_in_and_out(0, 49);
        // Records the present end, 49, before anything is appended. Adding 30 frames then moves
        // the end to 79.
        model.adjustTrackFilters();
        QCOMPARE(v1->get_int("_kadrion:filter_out"), 49);
        QScopedPointer<Mlt::Producer> clip(colour(30));
        model.appendClip(0, *clip);
        QCOMPARE(model.tractor()->get_int("_kadrion:filter_out"), 79);
        QCOMPARE(whole.get_out(), 79);
        QCOMPARE(early.get_out(), 9);
        QCOMPARE(loader.get_out(), 49);
    }

    // Placement, trims, transitions and fades

    void insertSplitsTheClipItLandsIn()
    {
        // The new clip lands at 100 inside a clip of 300 and splits it into 100 and 200. The call
        // returns the new clip's row, and the playhead goes to its end, 100 + 50.
        MultitrackModel model;
        build(model, "300");
        QSignalSpy seeked(&model, &MultitrackModel::seeked);
        QScopedPointer<Mlt::Producer> clip(colour(50, "blue"));
        QCOMPARE(model.insertClip(0, *clip, 100, false), 1);
        QCOMPARE(entries(model, 0), QString("100 50 200"));
        QCOMPARE(seeked.last(), QVariantList({150, true}));
        QCOMPARE(model.makeIndex(0, 2).data(MultitrackModel::StartRole).toInt(), 150);

        QString path;
        save(model, &path);
        // The colours are checked on both sides of each cut, so an edit that is a single frame off
        // would show.
        const QStringList frames = TestSupport::meltFrames(path, m_dir.filePath("insert"));
        QCOMPARE(frames.size(), 350);
        QCOMPARE(dominant(colourOf(frames, 99)), 'r');
        QCOMPARE(dominant(colourOf(frames, 100)), 'b');
        QCOMPARE(dominant(colourOf(frames, 149)), 'b');
        QCOMPARE(dominant(colourOf(frames, 150)), 'r');

        // Past the end: a blank fills the gap.
        QScopedPointer<Mlt::Producer> late(colour(10, "blue"));
        // The track is 350 frames long by now, so a clip at 400 needs a blank of 50 in front. The
        // blank becomes entry 3 and the clip entry 4.
        QCOMPARE(model.insertClip(0, *late, 400, false), 4);
        QCOMPARE(entries(model, 0), QString("100 50 200 _50 10"));
    }

    // The clips either side keep their own producers, trimmed, without the fades
    // at the edges the overwrite covers; the fades at their far ends stay.
    void overwriteCutsTheEdgesItCovers()
    {
        MultitrackModel model;
        build(model, "100");
        build(model, "200", 0, "green");
        // Each clip gets a fade at both ends. The overwrite covers frames 50 to 149, which takes
        // the fade out of the first clip and the fade in of the second.
        model.fadeIn(0, 0, 10);
        model.fadeOut(0, 0, 20);
        model.fadeIn(0, 1, 20);
        model.fadeOut(0, 1, 10);
        QScopedPointer<Mlt::Producer> clip(colour(100, "blue"));
        model.overwrite(0, *clip, 50);
        QCOMPARE(entries(model, 0), QString("50 100 150"));
        QCOMPARE(model.makeIndex(0, 0).data(MultitrackModel::FadeInRole).toInt(), 10);
        QCOMPARE(model.makeIndex(0, 0).data(MultitrackModel::FadeOutRole).toInt(), 0);
        QCOMPARE(model.makeIndex(0, 2).data(MultitrackModel::FadeInRole).toInt(), 0);
        QCOMPARE(model.makeIndex(0, 2).data(MultitrackModel::FadeOutRole).toInt(), 10);
        QCOMPARE(model.makeIndex(0, 0).data(MultitrackModel::OutPointRole).toInt(), 49);
        // The second clip loses its first 50 frames, so its in point moves while its source stays
        // the same.
        QCOMPARE(model.makeIndex(0, 2).data(MultitrackModel::InPointRole).toInt(), 50);

        QString path;
        save(model, &path);
        const QStringList frames = TestSupport::meltFrames(path, m_dir.filePath("overwrite-edges"));
        QCOMPARE(frames.size(), 300);
        QCOMPARE(dominant(colourOf(frames, 49)), 'r');
        QCOMPARE(dominant(colourOf(frames, 50)), 'b');
        QCOMPARE(dominant(colourOf(frames, 149)), 'b');
        QCOMPARE(dominant(colourOf(frames, 150)), 'g');
    }

    void overwriteReturnsWhatItCovered()
    {
        MultitrackModel model;
        build(model, "100");
        build(model, "200", 0, "green");
        QScopedPointer<Mlt::Producer> clip(colour(100, "blue"));
        const QString xml = model.overwrite(0, *clip, 50);
        QCOMPARE(entries(model, 0), QString("50 100 150"));
        QCOMPARE(model.makeIndex(0, 2).data(MultitrackModel::StartRole).toInt(), 150);

        // The returned XML is opened as a producer of its own. It holds both clips that were
        // touched at their full lengths of 100 and 200, not just the frames that were covered,
        // which is enough to restore them.
        Mlt::Producer kept(mlt().profile(), "xml-string", xml.toUtf8().constData());
        QVERIFY(kept.is_valid());
        Mlt::Playlist before(kept);
        QCOMPARE(before.count(), 2);
        QCOMPARE(before.clip_length(0), 100);
        QCOMPARE(before.clip_length(1), 200);

        QString path;
        save(model, &path);
        const QStringList frames = TestSupport::meltFrames(path, m_dir.filePath("overwrite"));
        QCOMPARE(frames.size(), 300);
        QCOMPARE(dominant(colourOf(frames, 49)), 'r');
        QCOMPARE(dominant(colourOf(frames, 50)), 'b');
        QCOMPARE(dominant(colourOf(frames, 149)), 'b');
        QCOMPARE(dominant(colourOf(frames, 150)), 'g');
    }

    // A row of -1 means refused, and the layout must then be unchanged.
    void overwriteClipOnlyFillsBlankSpace_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        // The blank of 200 is cut into 10 before the clip and 200 - 10 - 50 = 140 after it.
        QTest::newRow("inside a blank") << "_200 20" << 10 << 1 << "_10 50 _140 20";
        // The clip covers frames 90 to 109 and would start inside the first clip, which ends at
        // 100.
        QTest::newRow("across two entries") << "100 _100 20" << 90 << -1 << "100 _100 20";
        QTest::newRow("inside a clip") << "200 _20 20" << 10 << -1 << "200 _20 20";
        // The track ends at 100, so a blank of 20 has to bridge the way to 120 first.
        QTest::newRow("after the end") << "100" << 120 << 2 << "100 _20 50";
    }
    void overwriteClipOnlyFillsBlankSpace()
    {
        QFETCH(QString, layout);
        QFETCH(int, position);
        QFETCH(int, row);
        QFETCH(QString, expected);
        MultitrackModel model;
        build(model, layout);
        // The row at position 90 uses a clip of 20 frames, short enough that the blank alone could
        // hold it; its position is what gets it refused.
        QScopedPointer<Mlt::Producer> clip(colour(position == 90 ? 20 : 50, "blue"));
        QCOMPARE(model.overwriteClip(0, *clip, position), row);
        QCOMPARE(entries(model, 0), expected);
    }

    // The expected texts are the three rows from top to bottom. The middle track is locked and
    // keeps its 200 frames in each case.
    void rippleAllTracksSparesLockedTracks_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QStringList>("expected");
        // The bottom track has no cut at 100, so its clip is split there and a blank of 50 keeps
        // it in step with the top track.
        QTest::newRow("insert") << "insert" << QStringList({"100 50 100", "200", "100 _50 100"});
        QTest::newRow("remove") << "remove" << QStringList({"100", "200", "100"});
        // Trimming takes frames 100 to 104 out of the unlocked tracks, so the clip of 200 on the
        // bottom track becomes 100 and 95.
        QTest::newRow("trim in") << "trim in" << QStringList({"100 95", "200", "100 95"});
    }
    void rippleAllTracksSparesLockedTracks()
    {
        QFETCH(QString, edit);
        QFETCH(QStringList, expected);
        MultitrackModel model;
        for (int i = 0; i < 3; ++i)
            model.addVideoTrack();
        // Rows: 0 = V3, 1 = V2, 2 = V1.
        build(model, "100 100", 0);
        build(model, "200", 1);
        build(model, "200", 2);
        model.setTrackLock(1, true);
        if (edit == "insert") {
            QScopedPointer<Mlt::Producer> clip(colour(50, "blue"));
            model.insertClip(0, *clip, 100, true);
        } else if (edit == "remove") {
            model.removeClip(0, 1, true);
        } else {
            QVERIFY(model.trimClipInValid(0, 1, 5, true));
            QCOMPARE(model.trimClipIn(0, 1, 5, true, true), 1);
        }
        QCOMPARE(QStringList({entries(model, 0), entries(model, 1), entries(model, 2)}), expected);
        QString path;
        save(model, &path);
        QVERIFY(plays(path));
    }

    // A positive delta shortens the clip at either edge and a negative one lengthens it. "91@10"
    // uses source frames 10 to 100.
    void trimValidity_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<int>("clip");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("ripple");
        QTest::addColumn<bool>("valid");
        // Starting 11 frames earlier would need source frame -1; the next row stops at frame 0 and
        // is allowed.
        QTest::newRow("in before the source start") << "91@10" << "in" << 0 << -11 << true << false;
        QTest::newRow("in back to the source start") << "91@10" << "in" << 0 << -10 << true << true;
        QTest::newRow("in earlier with no blank before") << "91@10" << "in" << 0 << -1 << false << false;
        // The in point would become 101, beyond the out point of 100.
        QTest::newRow("in past the out point") << "91@10" << "in" << 0 << 91 << true << false;
        QTest::newRow("in earlier into a blank") << "20 _5 91@10" << "in" << 2 << -5 << false << true;
        // Without "@" the source ends with the clip, so a single extra frame is one too many.
        QTest::newRow("out past the source end") << "101" << "out" << 0 << -1 << true << false;
        QTest::newRow("out unchanged at the source end") << "101" << "out" << 0 << 0 << true << true;
        // The source has 50 spare frames, but without ripple there is no gap to grow into. The
        // next row has one and passes.
        QTest::newRow("out later into a clip") << "50@0 50" << "out" << 0 << -5 << false << false;
        QTest::newRow("out later into a blank") << "50@0 _10 50" << "out" << 0 << -5 << false << true;
        QTest::newRow("stale clip") << "50" << "in" << 3 << 1 << true << false;
        QTest::newRow("stale track") << "50" << "out" << 0 << 1 << true << false;
    }
    void trimValidity()
    {
        QFETCH(QString, layout);
        QFETCH(QString, edge);
        QFETCH(int, clip);
        QFETCH(int, delta);
        QFETCH(bool, ripple);
        QFETCH(bool, valid);
        MultitrackModel model;
        build(model, layout);
        // Track 4 does not exist in a timeline of one track. The row is told apart by its name,
        // since the other columns do not include a track.
        const int track = QString(QTest::currentDataTag()) == "stale track" ? 4 : 0;
        if (edge == "in")
            QCOMPARE(model.trimClipInValid(track, clip, delta, ripple), valid);
        else
            QCOMPARE(model.trimClipOutValid(track, clip, delta, ripple), valid);
    }

    // The expected row is where the trimmed clip stands after the edit: it drops by one when the
    // blank before it is used up and rises by one when a new blank appears. A stale clip gives -1.
    void trimsMoveEdgesWithinTheirLimits_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<int>("clip");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("ripple");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");
        QTest::newRow("in later grows the blank before") << "_20 50@10 30" << "in" << 1 << 5 << false << 1 << "_25 45 30";
        QTest::newRow("in earlier takes the blank") << "_20 50@30 30" << "in" << 1 << -20 << false << 0 << "70 30";
        // The source would allow 30 frames, but the blank has just 20, so the trim stops there.
        QTest::newRow("in earlier stops at the blank") << "_20 50@30 30" << "in" << 1 << -30 << false << 0 << "70 30";
        // Nothing precedes the clip, so without ripple a new blank of 5 keeps its remaining frames
        // where they were.
        QTest::newRow("in later on the first clip") << "50@10 30" << "in" << 0 << 5 << false << 1 << "_5 45 30";
        QTest::newRow("in later with ripple") << "50@10 30" << "in" << 0 << 5 << true << 0 << "45 30";
        // The last clip shrinks without leaving a blank, because a track does not end in one.
        QTest::newRow("out earlier on the last clip") << "50 30" << "out" << 1 << 5 << false << 1 << "50 25";
        QTest::newRow("out later takes the blank") << "50@0 _4 30" << "out" << 0 << -10 << false << 0 << "54 30";
        // The clip grows by 4 frames, as in the row before, but with ripple the blank keeps its
        // length and everything behind it moves.
        QTest::newRow("out later with ripple") << "50@0 _4 30" << "out" << 0 << -10 << true << 0 << "54 _4 30";
        QTest::newRow("stale clip changes nothing") << "50 30" << "out" << 5 << 5 << false << -1 << "50 30";
    }
    void trimsMoveEdgesWithinTheirLimits()
    {
        QFETCH(QString, layout);
        QFETCH(QString, edge);
        QFETCH(int, clip);
        QFETCH(int, delta);
        QFETCH(bool, ripple);
        QFETCH(int, row);
        QFETCH(QString, expected);
        MultitrackModel model;
        build(model, layout);
        QSignalSpy modified(&model, &MultitrackModel::modified);
        const int result = edge == "in" ? model.trimClipIn(0, clip, delta, ripple, false)
                                        : model.trimClipOut(0, clip, delta, ripple, false);
        QCOMPARE(result, row);
        QCOMPARE(entries(model, 0), expected);
        // A refused trim must not mark the project as changed, and an accepted one must do so
        // exactly once.
        QCOMPARE(modified.count(), row < 0 ? 0 : 1);
    }

    // A timeline the program made, with a transition between clips, fades, a blank and
    // tracks named, hidden, muted, locked and blended over each other, saved with the
    // media page's playlist, comes through the check of clip XML from outside whole:
    // a copy or a drag of it keeps every service and parameter.
    void ownTimelineComesThroughTheOutsideCheck()
    {
        // The bin is declared before the model that refers to it, so it is destroyed after it.
        PlaylistModel bin;
        MultitrackModel model;
        model.setMediaBin(&bin);
        build(model, "100@0");
        build(model, "100@20", 0, "blue");
        QCOMPARE(model.addTransition(0, 1, 90, false, false), 1);
        model.fadeIn(0, 0, 10);
        // The transition is now entry 1, so the second clip has become entry 2.
        model.fadeOut(0, 2, 10);
        model.addVideoTrack();
        build(model, "50", 0, "green");
        model.addAudioTrack();
        QScopedPointer<Mlt::Producer> sound(new Mlt::Producer(mlt().profile(), m_video.toUtf8().constData()));
        QVERIFY(sound->is_valid());
        model.appendClip(model.rowCount() - 1, *sound, false);
        model.fadeIn(model.rowCount() - 1, 0, 10);
        model.addAudioTrack();
        build(model, "20 _10 20", model.rowCount() - 1, "blue");
        model.setTrackName(0, "Titles");
        model.setTrackHidden(1, true);
        model.setTrackComposite(0, true);
        model.setTrackLock(1, true);
        model.setTrackMute(model.rowCount() - 1, true);
        QScopedPointer<Mlt::Producer> binned(colour(30, "yellow"));
        bin.append(*binned, false);
        // Saved as a project: the marks the program writes on the main tractor and the media page's playlist.
        const QString path = m_dir.filePath("outside-check.mlt");
        QVERIFY(mlt().saveXML(path, model.tractor(), false));
        const QString xml = QString::fromUtf8(TestSupport::readFile(path));
        // The text is in memory by now, and the checks below work on that.
        QFile::remove(path);
        // Makes sure that the document really holds the features in question; equal counts would
        // prove little if they had not been saved in the first place.
        for (const char* written : {"main_bin", "yellow", ">Titles<", "kadrion:lock", "hide=\"", "kadrion:projectFolder"})
            QVERIFY2(xml.contains(written), written);
        QDomDocument before;
        QDomDocument after;
        const QString why = TestSupport::checkAsForeign(xml, before, after);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(before.elementsByTagName("transition").size() >= 3);
        QVERIFY(before.elementsByTagName("blank").size() >= 1);
        // The check returns no reason when it accepts the text, but it could still drop something
        // quietly. Equal counts for each tag rule that out.
        for (const char* tag : {"producer", "filter", "transition", "property", "tractor", "playlist", "entry", "blank",
                                "track"})
            QCOMPARE(after.elementsByTagName(tag).size(), before.elementsByTagName(tag).size());
    }

    // Media of every kind opened through the program's own road, and a timeline of
    // them all, come through the check of clip XML from outside: nothing refused or dropped.
    void ownMediaComesThroughTheOutsideCheck_data()
    {
        QTest::addColumn<QStringList>("kinds");
        const QStringList all{"video", "image", "audio", "sequence", "proxy", "speed"};
        // One row for each kind shows which of them is at fault; the last row puts them all on one
        // track.
        for (const QString& kind : all)
            QTest::newRow(qPrintable(kind)) << QStringList{kind};
        QTest::newRow("timeline of them all") << all;
    }
    void ownMediaComesThroughTheOutsideCheck()
    {
        QFETCH(QStringList, kinds);
        MultitrackModel model;
        model.createTractorIfMissing();
        for (const QString& kind : qAsConst(kinds)) {
            // opened() returns a new object or null, and the smart pointer frees it after the
            // model has appended it.
            std::unique_ptr<Mlt::Producer> clip(opened(kind));
            QVERIFY2(clip && clip->is_valid(), qPrintable(kind));
            clip->set_in_and_out(0, 9);
            model.appendClip(0, *clip, false);
        }
        const QString xml = mlt().XML(model.tractor());
        QDomDocument before;
        QDomDocument after;
        const QString why = TestSupport::checkAsForeign(xml, before, after);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        for (const char* tag : {"producer", "chain", "link", "filter", "property"})
            QCOMPARE(after.elementsByTagName(tag).size(), before.elementsByTagName(tag).size());
    }

    // The second clip starts at 100 and is moved to 90. The 10 shared frames become the
    // transition, which leaves 90 frames of each clip outside it and 190 in all.
    void transitionFromAnOverlapBlendsBothClips()
    {
        MultitrackModel model;
        build(model, "100@0");
        build(model, "100@20", 0, "blue");
        QVERIFY(model.addTransitionValid(0, 0, 1, 90, false));
        // The target track 1 does not exist in this timeline, so the same move is refused.
        QVERIFY(!model.addTransitionValid(0, 1, 1, 90, false));
        QCOMPARE(model.addTransition(0, 1, 90, false, false), 1);
        QCOMPARE(entries(model, 0), QString("90 10 90"));
        QVERIFY(model.makeIndex(0, 1).data(MultitrackModel::IsTransitionRole).toBool());
        QScopedPointer<Mlt::Playlist> playlist(track(model, 0));
        checkTransitionRange(*playlist, 1, 10);

        QString path;
        const QDomDocument doc = save(model, &path);
        QVERIFY(TestSupport::readFile(path).contains("<property name=\"kadrion:transition\">lumaMix</property>"));
        const QStringList frames = TestSupport::meltFrames(path, m_dir.filePath("transition"));
        QCOMPARE(frames.size(), 190);
        QCOMPARE(dominant(colourOf(frames, 89)), 'r');
        const QColor middle = colourOf(frames, 95);
        // Frame 95 is halfway through the mix, so both red and blue must be clearly present.
        QVERIFY2(middle.red() > 60 && middle.blue() > 60, qPrintable(middle.name()));
        QCOMPARE(dominant(colourOf(frames, 100)), 'b');

        // Longer by trimming A, shorter by trimming B: the inside follows.
        QVERIFY(model.trimTransitionInValid(0, 0, 5));
        // The first clip gives up 5 frames and the transition grows from 10 to 15. The trim by -3
        // below gives 3 frames back to the second clip, so the transition ends at 12.
        model.trimTransitionIn(0, 0, 5);
        QCOMPARE(entries(model, 0), QString("85 15 90"));
        checkTransitionRange(*playlist, 1, 15);
        QVERIFY(model.trimTransitionOutValid(0, 2, -3));
        model.trimTransitionOut(0, 2, -3);
        QCOMPARE(entries(model, 0), QString("85 12 93"));
        checkTransitionRange(*playlist, 1, 12);
        save(model, &path);
        QVERIFY(plays(path));

        model.removeTransition(0, 1);
        // The 12 mixed frames are gone, and the clips keep the lengths they had beside the
        // transition.
        QCOMPARE(entries(model, 0), QString("85 93"));
        save(model, &path);
        QVERIFY(plays(path));
    }

    // The links between a transition and the clips it mixes, as "entry:name"
    // for each one that names something no longer on the track: the engine
    // writes through them when either side is taken out.
    static QStringList danglingMixLinks(Mlt::Playlist& playlist)
    {
        // The first pass collects the addresses of what is on the track now. The second only
        // compares the stored links with them and never follows one, since a stale link may point
        // to something already freed.
        QSet<void*> cuts;
        QSet<void*> mixes;
        for (int i = 0; i < playlist.count(); ++i) {
            QScopedPointer<Mlt::Producer> cut(playlist.get_clip(i));
            cuts << cut->get_properties();
            if (mlt_playlist_clip_is_mix(playlist.get_playlist(), i))
                mixes << cut->parent().get_properties();
        }
        QStringList dangling;
        for (int i = 0; i < playlist.count(); ++i) {
            QScopedPointer<Mlt::Producer> cut(playlist.get_clip(i));
            for (const char* name : {"mix_in", "mix_out"}) {
                void* linked = cut->get_data(name);
                if (linked && !mixes.contains(linked))
                    dangling << QString("%1:%2").arg(i).arg(name);
                // For a transition the links go the other way: its parent names the two clips it
                // mixes, and these must still be among the cuts.
                void* mixed = cut->parent().get_data(name);
                if (mlt_playlist_clip_is_mix(playlist.get_playlist(), i) && mixed && !cuts.contains(mixed))
                    dangling << QString("%1:transition %2").arg(i).arg(name);
            }
        }
        return dangling;
    }

    // Edits that take out either side of a transition or the transition itself,
    // then the rest of the track piece by piece from the front.
    void takingOutATransitionOrItsClipsLeavesNoLinkToWhatIsGone_data()
    {
        // The number in each edit is the entry it is applied to: 0 and 2 are the clips, 1 is the
        // transition between them.
        QTest::addColumn<QString>("edit");
        QTest::newRow("remove the first clip") << "remove 0";
        QTest::newRow("lift the first clip") << "lift 0";
        QTest::newRow("remove the transition") << "remove 1";
        QTest::newRow("lift the transition") << "lift 1";
        QTest::newRow("remove the second clip") << "remove 2";
        QTest::newRow("lift the second clip") << "lift 2";
    }

    void takingOutATransitionOrItsClipsLeavesNoLinkToWhatIsGone()
    {
        QFETCH(QString, edit);
        MultitrackModel model;
        build(model, "100@0");
        build(model, "100@20", 0, "blue");
        QCOMPARE(model.addTransition(0, 1, 90, false, false), 1);
        QCOMPARE(entries(model, 0), QString("90 10 90"));
        QScopedPointer<Mlt::Playlist> playlist(track(model, 0));
        const int clip = edit.section(' ', 1).toInt();
        if (edit.startsWith("remove"))
            model.removeClip(0, clip, false);
        else
            model.liftClip(0, clip);
        QVERIFY2(danglingMixLinks(*playlist).isEmpty(), qPrintable(danglingMixLinks(*playlist).join(' ')));
        // Goes on until a single blank is left. A blank at the front is skipped and the entry
        // behind it removed instead.
        while (playlist->count() > 1 || !playlist->is_blank(0)) {
            const int first = playlist->is_blank(0) ? 1 : 0;
            const QString before = entries(model, 0);
            model.removeClip(0, first, false);
            QVERIFY2(danglingMixLinks(*playlist).isEmpty(),
                     qPrintable(before + " -> " + danglingMixLinks(*playlist).join(' ')));
            // Each removal has to change the track, otherwise the loop would never end.
            QVERIFY2(entries(model, 0) != before, qPrintable(before));
        }
    }

    // Both clips start at source frame 30. Pulling the second one's start 12 frames to the left
    // overlaps the first clip and makes a transition, and further pulls of the same gesture
    // lengthen it.
    void transitionGrowsWhileTrimGestureLasts()
    {
        MultitrackModel model;
        build(model, "100@30");
        build(model, "100@30", 0, "blue");
        // The second clip has just 30 source frames before its start, so 40 is too far.
        QVERIFY(!model.addTransitionByTrimInValid(0, 1, -40));
        QVERIFY(model.addTransitionByTrimInValid(0, 1, -12));
        // The result is the clip's new index, which rose from 1 to 2 because the transition was
        // put in front of it.
        QCOMPARE(model.addTransitionByTrimIn(0, 1, -12), 2);
        QCOMPARE(entries(model, 0), QString("88 12 100"));
        QVERIFY(model.addTransitionByTrimInValid(0, 2, -3));
        model.addTransitionByTrimIn(0, 2, -3);
        QCOMPARE(entries(model, 0), QString("85 15 100"));
        QScopedPointer<Mlt::Playlist> playlist(track(model, 0));
        checkTransitionRange(*playlist, 1, 15);
        // While the gesture lasts, the ordinary trim of the transition is refused. notifyClipIn()
        // ends the gesture, after which the same question is answered with yes.
        QVERIFY(!model.trimTransitionInValid(0, 0, 1));
        model.notifyClipIn(0, 2);
        QVERIFY(model.trimTransitionInValid(0, 0, 1));

        // The transition is 15 frames long, and it can be removed only once the pull covers all of
        // them.
        QVERIFY(!model.removeTransitionByTrimInValid(0, 2, 14));
        QVERIFY(model.removeTransitionByTrimInValid(0, 2, 15));
        model.removeTransitionByTrimIn(0, 1, 0);
        // The first clip gets its 15 frames back, unlike after removeTransition(), where the clips
        // keep their shortened lengths.
        QCOMPARE(entries(model, 0), QString("100 100"));
        QString path;
        save(model, &path);
        QVERIFY(plays(path));
    }

    // The picture column names the animated property and then its keys as "value@frame". A fade of
    // 25 frames has its last key at 24; a fade out of 10 on a clip of 100 runs from 90 to 99. A
    // fade longer than the clip is cut to the clip's length.
    void fadesAnimateTheRightProperty_data()
    {
        QTest::addColumn<bool>("bottom");
        QTest::addColumn<bool>("fadeIn");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("volume");
        QTest::newRow("in on the bottom track") << true << true << 25 << "level 0@0 1@24" << "-60@0 0@24";
        QTest::newRow("in above the bottom") << false << true << 25 << "alpha 0@0 1@24" << "-60@0 0@24";
        QTest::newRow("out on the bottom track") << true << false << 10 << "level 1@90 0@99" << "0@90 -60@99";
        QTest::newRow("longer than the clip") << true << true << 500 << "level 0@0 1@99" << "-60@0 0@99";
    }
    void fadesAnimateTheRightProperty()
    {
        QFETCH(bool, bottom);
        QFETCH(bool, fadeIn);
        QFETCH(int, duration);
        QFETCH(QString, picture);
        QFETCH(QString, volume);
        MultitrackModel model;
        model.addVideoTrack();
        model.addVideoTrack();
        // Row 0 is the upper video track and row 1 the bottom one.
        const int row = bottom ? 1 : 0;
        build(model, "100", row);
        QSignalSpy changed(&model, &MultitrackModel::dataChanged);
        if (fadeIn)
            model.fadeIn(row, 0, duration);
        else
            model.fadeOut(row, 0, duration);
        const int role = fadeIn ? MultitrackModel::FadeInRole : MultitrackModel::FadeOutRole;
        QCOMPARE(changed.last().at(2).value<QVector<int>>(), QVector<int> {role});
        QCOMPARE(model.makeIndex(row, 0).data(role).toInt(), qMin(duration, 100));

        QScopedPointer<Mlt::Playlist> playlist(track(model, row));
        QScopedPointer<Mlt::ClipInfo> info(playlist->clip_info(0));
        const QString end = fadeIn ? "In" : "Out";
        QScopedPointer<Mlt::Filter> brightness(Controller::getFilter("fade" + end + "Brightness", info->producer));
        QScopedPointer<Mlt::Filter> level(Controller::getFilter("fade" + end + "Volume", info->producer));
        QVERIFY(brightness && level);
        // On the bottom track alpha is held at 1 and the level goes to black. Above it, alpha
        // itself is animated from 0, so that the track below shows through.
        QCOMPARE(brightness->get_int("alpha"), bottom ? 1 : 0);
        QCOMPARE(brightness->get_int(fadeIn ? "kadrion:animIn" : "kadrion:animOut"), qMin(duration, 100));
        QCOMPARE(keys(*brightness, picture.section(' ', 0, 0)), picture.section(' ', 1));
        QCOMPARE(keys(*level, "level"), volume);
        // Picture first, sound after.
        QScopedPointer<Mlt::Filter> last(info->producer->filter(info->producer->filter_count() - 1));
        QCOMPARE(QString(last->get("mlt_service")), QString("volume"));

        // One case is rendered in full: the first frame must be black and the last frame of the
        // fade must have the full colour.
        if (bottom && fadeIn && duration == 25) {
            QString path;
            save(model, &path);
            const QStringList frames = TestSupport::meltFrames(path, m_dir.filePath("fade"));
            QCOMPARE(dominant(colourOf(frames, 0)), 'k');
            QCOMPARE(dominant(colourOf(frames, 24)), 'r');
            QVERIFY(colourOf(frames, 24).red() > 200);
        }
    }

    void fadeEdges()
    {
        MultitrackModel model;
        build(model, "100 100");
        QSignalSpy changed(&model, &MultitrackModel::dataChanged);
        QSignalSpy modified(&model, &MultitrackModel::modified);
        model.fadeIn(0, 0, 0);
        // Removing a fade that is not there changes nothing, so neither signal may be sent.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(modified.count(), 0);

        model.fadeIn(0, 0, 20);
        model.fadeIn(0, 0, 0);
        QCOMPARE(model.makeIndex(0, 0).data(MultitrackModel::FadeInRole).toInt(), 0);
        QScopedPointer<Mlt::Playlist> playlist(track(model, 0));
        QScopedPointer<Mlt::ClipInfo> first(playlist->clip_info(0));
        // Filters that the engine's loader attached do not count; apart from them nothing of the
        // fade may be left on the clip.
        QCOMPARE(first->producer->filter_count() - loaderFilters(*first->producer), 0);

        // No sound: no volume fade.
        QScopedPointer<Mlt::ClipInfo> second(playlist->clip_info(1));
        // With the audio index at -1 the clip has no sound, so only the picture fade is expected.
        second->producer->set("audio_index", -1);
        model.fadeOut(0, 1, 20);
        QScopedPointer<Mlt::Filter> volume(Controller::getFilter("fadeOutVolume", second->producer));
        QVERIFY(!volume);
        QScopedPointer<Mlt::Filter> picture(Controller::getFilter("fadeOutBrightness", second->producer));
        QVERIFY(picture);
    }

    void movesLeaveBlanksOrRipple()
    {
        MultitrackModel model;
        build(model, "50 _20 40 30");
        // The clip starts at 70 and goes to 100. With ripple the blank before it grows from 20 to
        // 50, and the clip behind moves along.
        QVERIFY(model.moveClip(0, 0, 2, 100, true, false));
        QCOMPARE(entries(model, 0), QString("50 _50 40 30"));

        MultitrackModel plain;
        build(plain, "50 40 30");
        // Without ripple the old place becomes a blank of 40. The track then ends at 120, so a
        // blank of 80 leads up to the new position at 200.
        QVERIFY(plain.moveClip(0, 0, 1, 200, false, false));
        QCOMPARE(entries(plain, 0), QString("50 _40 30 _80 40"));
        QString path;
        save(plain, &path);
        QVERIFY(plays(path));
        QVERIFY(!plain.moveClip(7, 7, 0, 0, false, false));
    }

    // Collects the answers at the limits: no timeline at all, rows and columns that do not exist,
    // and values outside the allowed range.
    void roleAndIndexEdges()
    {
        MultitrackModel model;
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.scaleFactor(), 1.01);
        build(model, "25");
        QVERIFY(!model.index(0, 1).isValid());
        QVERIFY(!model.parent(model.index(0)).isValid());
        QCOMPARE(model.rowCount(model.makeIndex(0, 0)), 0);
        QCOMPARE(model.parent(model.makeIndex(0, 0)), model.index(0));
        QVERIFY(!model.makeIndex(0, 1).isValid());
        QVERIFY(!model.makeIndex(3, 0).isValid());
        // A stored factor that is not positive is ignored, and the default applies as it does
        // without a timeline.
        model.tractor()->set("kadrion:scaleFactor", -1.0);
        QCOMPARE(model.scaleFactor(), 1.01);
        model.setTrackHeight(100);
        // The height asked for is 100, but the model stops at 64.
        QCOMPARE(model.trackHeight(), 64);
        QCOMPARE(model.makeIndex(0, 0).data(MultitrackModel::ResourceRole).toString(), QString("red"));
        QCOMPARE(model.index(0).data(MultitrackModel::IsBottomVideoRole).toBool(), true);
        // Mute belongs to tracks, so asking a clip for it gives an invalid value rather than
        // false.
        QVERIFY(!model.makeIndex(0, 0).data(MultitrackModel::IsMuteRole).isValid());
    }
};

QTEST_MAIN(TestMultitrackModel)
#include "tst_multitrackmodel.moc"
