#include <QtTest>
#include <QDomDocument>
#include <QTemporaryDir>

#include <Mlt.h>

#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "testsupport.h"

using Mlt::Controller;

// The timeline model over a real tractor: its document structure, tracks,
// flags and blank upkeep, saved through the controller and played by melt.
class TestMultitrackModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_video;
    int m_saved = 0;

    Controller& mlt() { return Controller::singleton(); }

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
        if (path)
            *path = file;
        QDomDocument doc;
        if (!mlt().saveXML(file, model.tractor()))
            return doc;
        doc.setContent(TestSupport::readFile(file));
        QString errors;
        if (!TestSupport::meltPlays(file, &errors))
            qWarning("melt failed on %s: %s", qPrintable(file), qPrintable(errors));
        return doc;
    }

    bool plays(const QString& path) { return TestSupport::meltPlays(path); }

    // Opens a document in its own profile, as the window does for a project.
    void open(const QString& path)
    {
        mlt().profile().set_explicit(0);
        QCOMPARE(mlt().open(path, path), 0);
    }

    // Rows as "name/number/tractor index", video rows followed by "+" or "-"
    // (composited or not) and the a_track of their blend.
    QStringList rows(MultitrackModel& model)
    {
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
        QStringList result;
        const QModelIndex track = model.index(row);
        for (int i = 0; i < model.rowCount(track); ++i) {
            const QModelIndex clip = model.index(i, 0, track);
            const int frames = clip.data(MultitrackModel::DurationRole).toInt();
            result << (clip.data(MultitrackModel::IsBlankRole).toBool() ? "_" : "") + QString::number(frames);
        }
        return result.join(' ');
    }

    Mlt::Playlist* track(MultitrackModel& model, int row)
    {
        QScopedPointer<Mlt::Producer> producer(model.tractor()->track(model.trackList().at(row).mlt_index));
        return new Mlt::Playlist(*producer);
    }

    // Clips as frame counts, blanks as "_N": appended to row 0 of a new timeline.
    void build(MultitrackModel& model, const QString& layout)
    {
        for (const QString& item : layout.split(' ', Qt::SkipEmptyParts)) {
            if (item.startsWith('_')) {
                QScopedPointer<Mlt::Playlist> playlist(track(model, 0));
                playlist->blank(item.mid(1).toInt() - 1);
                continue;
            }
            QScopedPointer<Mlt::Producer> clip(colour(item.toInt()));
            model.appendClip(0, *clip);
        }
    }

    static QDomElement elementWithId(const QDomDocument& doc, const QString& tag, const QString& id)
    {
        const QDomNodeList list = doc.elementsByTagName(tag);
        for (int i = 0; i < list.size(); ++i)
            if (list.at(i).toElement().attribute("id") == id)
                return list.at(i).toElement();
        return QDomElement();
    }

    static QList<QDomElement> transitions(const QDomDocument& doc)
    {
        QList<QDomElement> result;
        const QDomNodeList list = doc.elementsByTagName("transition");
        for (int i = 0; i < list.size(); ++i)
            result << list.at(i).toElement();
        return result;
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        mlt().setProfile("qcif_pal");
        QVERIFY(m_dir.isValid());
        m_video = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 2.0, "176x144");
        QVERIFY(!m_video.isEmpty());
    }

    void appendToEmptyTimelineMakesTheProjectStructure()
    {
        MultitrackModel model;
        QSignalSpy created(&model, &MultitrackModel::created);
        QSignalSpy appended(&model, &MultitrackModel::appended);
        QSignalSpy seeked(&model, &MultitrackModel::seeked);
        QScopedPointer<Mlt::Producer> clip(new Mlt::Producer(mlt().profile(), m_video.toUtf8().constData()));
        QVERIFY(clip->is_valid());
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
        QCOMPARE(planted, QStringList({"mix 0-1 ", "frei0r.cairoblend 0-1 1"}));
        QVERIFY(plays(path));
    }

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
        mlt().producer()->set("kadrion", 1);
        model.load();
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(rows(model), QStringList({"V1/0/0-?", "A1/0/1"}));
        // The first track is not a background: its clip keeps its length.
        QCOMPARE(entries(model, 0), QString("50"));
        QCOMPARE(entries(model, 1), QString("75"));
        QScopedPointer<Mlt::Playlist> first(track(model, 0));
        QCOMPARE(QString(first->get("kadrion:name")), QString("V1"));

        QString saved;
        const QDomDocument doc = save(model, &saved);
        QVERIFY(!elementWithId(doc, "playlist", "main_bin").isNull());
        QVERIFY(plays(saved));
        model.close();
        QVERIFY(!model.tractor());
        QCOMPARE(model.rowCount(), 0);
    }

    void savedBinComesBackWithTheTimeline()
    {
        MultitrackModel model;
        QScopedPointer<Mlt::Producer> clip(colour(20));
        model.appendClip(0, *clip);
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

    void trackEditsKeepRowsNumbersAndBlends_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("video track on an empty timeline") << "V" << QStringList {"V1/0/1-0"};
        QTest::newRow("audio track on an empty timeline") << "A" << QStringList {"A1/0/1"};
        QTest::newRow("video track added above all")
            << "V A V" << QStringList({"V2/1/3+1", "V1/0/1-0", "A1/0/2"});
        QTest::newRow("video track inserted among video")
            << "V A V iV1" << QStringList({"V3/2/4+1", "V2/1/2+1", "V1/0/1-0", "A1/0/3"});
        QTest::newRow("video track inserted above the first audio")
            << "V A iV1" << QStringList({"V2/1/2+1", "V1/0/1-0", "A1/0/3"});
        QTest::newRow("audio track inserted among audio")
            << "V A A iA2" << QStringList({"V1/0/1-0", "A1/0/2", "A2/1/3", "A3/2/4"});
        QTest::newRow("bottom video track removed") << "V A V r1" << QStringList({"V1/0/2-0", "A1/0/1"});
        QTest::newRow("top video track removed") << "V A V r0" << QStringList({"V1/0/1-0", "A1/0/2"});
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
        QCOMPARE(created.count(), 1);
        QCOMPARE(rows(model), expected);

        // The saved file plays and reads back as the same tracks.
        QString path;
        save(model, &path);
        QVERIFY(plays(path));
        open(path);
        MultitrackModel reopened;
        reopened.load();
        QCOMPARE(rows(reopened), expected);
    }

    void placementsAndLiftsKeepBlanksInNormalForm_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lifting the only clip leaves the placeholder") << "100" << "lift 0" << "_1";
        QTest::newRow("lifting between blanks merges them") << "30 _20 40 _10 50" << "lift 2" << "30 _70 50";
        QTest::newRow("lifting the last clip shortens the track") << "30 40" << "lift 1" << "30";
        QTest::newRow("splitting a clip") << "100" << "split 0 40" << "40 60";
        QTest::newRow("splitting after a blank") << "30 _20 100" << "split 2 80" << "30 _20 30 70";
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
        const QDomElement trackElement =
            doc.elementsByTagName("tractor").at(0).toElement().elementsByTagName("track").at(2).toElement();
        if (property.startsWith('@')) {
            // The engine writes a track's hide flags on its entry in the tractor.
            QCOMPARE(trackElement.attribute(property.mid(1)), value);
            return;
        }
        if (flag == "composite") {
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

    void backgroundFollowsTheLongestTrack()
    {
        MultitrackModel model;
        QSignalSpy duration(&model, &MultitrackModel::durationChanged);
        build(model, "40 60");
        QScopedPointer<Mlt::Producer> background(model.tractor()->track(0));
        QCOMPARE(background->get_playtime(), 100);
        const int changes = duration.count();
        model.setTrackName(0, "same length");
        QCOMPARE(duration.count(), changes);
        model.liftClip(0, 1);
        QCOMPARE(Mlt::Playlist(*background).get_playtime(), 40);
    }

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
        model.adjustTrackFilters();
        QCOMPARE(v1->get_int("_kadrion:filter_out"), 49);
        QScopedPointer<Mlt::Producer> clip(colour(30));
        model.appendClip(0, *clip);
        QCOMPARE(model.tractor()->get_int("_kadrion:filter_out"), 79);
        QCOMPARE(whole.get_out(), 79);
        QCOMPARE(early.get_out(), 9);
        QCOMPARE(loader.get_out(), 49);
    }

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
        model.tractor()->set("kadrion:scaleFactor", -1.0);
        QCOMPARE(model.scaleFactor(), 1.01);
        model.setTrackHeight(100);
        QCOMPARE(model.trackHeight(), 64);
        QCOMPARE(model.makeIndex(0, 0).data(MultitrackModel::ResourceRole).toString(), QString("red"));
        QCOMPARE(model.index(0).data(MultitrackModel::IsBottomVideoRole).toBool(), true);
        QVERIFY(!model.makeIndex(0, 0).data(MultitrackModel::IsMuteRole).isValid());
    }
};

QTEST_MAIN(TestMultitrackModel)
#include "tst_multitrackmodel.moc"
