/*
 * Fills models with one short video or with cheap colour clips and checks what views, drops, the
 * player and timeline projects get from them. Tests read values through the model's roles and
 * change clip properties on the parent producer behind a row, which the model shares. Moves and
 * drops are requests: the model reports them by signal and the tests look at the signals, not at
 * changed rows. The thumbnail setting and the engine's profile are global, so cleanup puts both
 * back after each test, and tests that load the player close it again themselves.
 */
#include <QtTest>
#include <QDataStream>
#include <QTemporaryDir>

#include <Mlt.h>

#include "mltcontroller.h"
#include "models/multitrackmodel.h"
#include "models/playlistmodel.h"
#include "models/updatethumbnailtask.h"
#include "settings.h"
#include "testsupport.h"

using Mlt::Controller;

// The media bin's table: roles, columns and captions of the three view modes,
// sorting, drops and moves, its signals and the bin kept in timeline projects.
class TestPlaylistModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_video; // 2 s at 25 fps

    static Controller& mlt() { return Controller::singleton(); }

    // A negative in point leaves the clip at its full length, and out is then ignored. A failed
    // check returns from this helper and not from the test, which goes on with a row too few.
    void appendFile(PlaylistModel& model, const QString& path, int in = -1, int out = -1)
    {
        Mlt::Producer producer(mlt().profile(), path.toUtf8().constData());
        QVERIFY(producer.is_valid());
        if (in >= 0)
            producer.set_in_and_out(in, out);
        model.append(producer);
    }

    // A colour clip of the given length with a caption, cheap to make in numbers.
    static void appendColor(PlaylistModel& model, const QString& caption, int frames)
    {
        Mlt::Producer producer(mlt().profile(), "color:red");
        // The length is set before the points, so that the inclusive out point, frames - 1, is the
        // clip's last frame. Ten frames give 0-9.
        producer.set("length", frames);
        producer.set_in_and_out(0, frames - 1);
        producer.set("kadrion:caption", caption.toUtf8().constData());
        // Gives the clip a media hash from the start, so the model has one to find when it builds
        // the caption.
        producer.set("kadrion:hash", "0");
        model.append(producer);
    }

    // The returned wrapper refers to the same MLT producer as the row's clip, not to a copy, so a
    // property or image set through it shows up in the model. The cut from get_clip belongs to the
    // caller and is released here.
    static Mlt::Producer parentOf(PlaylistModel& model, int row)
    {
        QScopedPointer<Mlt::Producer> clip(model.playlist()->get_clip(row));
        return Mlt::Producer(clip->parent());
    }

    // Reads column 0, which holds the caption in the one-column modes and the row number in the
    // detailed mode. Tests therefore call this before they switch to Detailed.
    static QStringList captions(PlaylistModel& model)
    {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list << model.index(row, 0).data(Qt::DisplayRole).toString();
        return list;
    }

    // One plain colour at the size thumbnails are stored in, so a single pixel tells which image
    // was drawn at a place.
    static QImage solid(QColor color)
    {
        QImage image(UpdateThumbnailTask::kWidth, UpdateThumbnailTask::kHeight, QImage::Format_ARGB32);
        image.fill(color);
        return image;
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        // Thumbnails start hidden; the tests that need pictures turn them on after adding their
        // clips.
        KadrionSettings::singleton().setPlaylistThumbnails("hidden");
        m_video = TestSupport::makeVideo(m_dir.filePath("clip.mp4"), 2, "160x120", "25", false);
        QVERIFY(!m_video.isEmpty());
    }

    void cleanup()
    {
        // Waits first, so no pool task is still running when the setting and the profile change
        // below.
        QThreadPool::globalInstance()->waitForDone();
        KadrionSettings::singleton().setPlaylistThumbnails("hidden");
        // The drop-frame test switches the profile, and the other tests count on 25 frames per
        // second.
        mlt().setProfile("atsc_1080p_25");
    }

    void columnsFollowTheViewMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("columns");
        QTest::newRow("unset") << int(PlaylistModel::Unset) << 1;
        QTest::newRow("detailed") << int(PlaylistModel::Detailed) << 7;
        QTest::newRow("tiled") << int(PlaylistModel::Tiled) << 1;
        QTest::newRow("icons") << int(PlaylistModel::Icons) << 1;
        // A mode the model does not know has no columns at all.
        QTest::newRow("other") << 9 << 0;
    }
    void columnsFollowTheViewMode()
    {
        QFETCH(int, mode);
        QFETCH(int, columns);
        PlaylistModel model;
        appendFile(model, m_video);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setViewMode(mode);
        // The repeated call must do nothing: a reset would cost a view its selection and scroll
        // position. Unset is the mode a model starts in, so for that row even the first call
        // changes nothing.
        model.setViewMode(mode);
        QCOMPARE(reset.count(), mode == PlaylistModel::Unset ? 0 : 1);
        QCOMPARE(model.columnCount(), columns);
        const QStringList headers {"#", "Thumbnails", "Clip", "In", "Duration", "Start", "Date"};
        // The headers do not depend on the mode, so they are checked in the one-column modes as
        // well.
        for (int section = 0; section < headers.size(); ++section)
            QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), headers[section]);
        // Seven sections exist, 0 to 6; a vertical header and roles other than the display role
        // give nothing.
        QVERIFY(!model.headerData(7, Qt::Horizontal).isValid());
        QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
        QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
        // Where there is one column it shows the caption, not the number that column 0 has in the
        // detailed mode.
        if (columns == 1)
            QCOMPARE(model.index(0, 0).data().toString(), QString("clip.mp4"));
    }

    void detailedColumnsShowTheRowsValues()
    {
        PlaylistModel model;
        model.setViewMode(PlaylistModel::Detailed);
        appendFile(model, m_video, 5, 29);
        appendFile(model, m_video, 0, 9);
        // Rows are numbered from one for the user.
        QCOMPARE(model.index(1, 0).data().toString(), QString("2"));
        QCOMPARE(model.index(1, 2).data().toString(), QString("clip.mp4"));
        QCOMPARE(model.index(0, 3).data().toString(), QString("00:00:00:05"));
        // Frames 5 to 29 inclusive are 25 frames, one second at 25 fps.
        QCOMPARE(model.index(0, 4).data().toString(), QString("00:00:01:00"));
        // The start of a row is the sum of the durations before it, here the 25 frames of row 0.
        QCOMPARE(model.index(1, 5).data().toString(), QString("00:00:01:00"));
        const QString date = model.index(0, 6).data().toString();
        // The date varies with when the clip was made, so its format is checked and not its value.
        QVERIFY2(QDateTime::fromString(date, "yyyy-MM-dd HH:mm:ss").isValid(), qPrintable(date));
        QVERIFY(!model.index(0, 7).data().isValid());
        // Column 2 shows the caption; the tool tip and the resource role give the full path.
        QCOMPARE(model.index(0, 2).data(Qt::ToolTipRole).toString(), QDir::toNativeSeparators(m_video));
        QCOMPARE(model.index(0, 4).data(PlaylistModel::ResourceRole).toString(), QDir::toNativeSeparators(m_video));
        // The caption reads the media hash once and keeps it on the clip.
        QVERIFY(parentOf(model, 0).get("kadrion:hash"));
        // Only the thumbnail column has a picture, and there it is the display value too.
        KadrionSettings::singleton().setPlaylistThumbnails("small");
        QCOMPARE(model.index(0, 1).data(Qt::DecorationRole).value<QImage>().size(), QSize(105, 80));
        QCOMPARE(model.index(0, 1).data().value<QImage>().size(), QSize(105, 80));
        QVERIFY(!model.index(0, 2).data(Qt::DecorationRole).isValid());
        // A row past the end gives no data instead of failing.
        QVERIFY(!model.index(5, 0).data().isValid());
    }

    void timecodesAreDropFrameAt2997()
    {
        // Set before the clips are made, as they are built on this profile.
        mlt().setProfile("atsc_1080p_2997");
        PlaylistModel model;
        model.setViewMode(PlaylistModel::Detailed);
        appendColor(model, "first", 1800);
        appendColor(model, "second", 10);
        // Drop-frame counting skips the numbers 00 and 01 at the start of each minute except every
        // tenth. Frame 1800 would be 00:01:00:00 at a plain 30 per second and becomes 00:01:00;02.
        // The semicolon marks this way of counting.
        QCOMPARE(model.index(0, 4).data().toString(), QString("00:01:00;02"));
        // The second clip starts where the first one's 1800 frames end, so it shows the same
        // timecode.
        QCOMPARE(model.index(1, 5).data().toString(), QString("00:01:00;02"));
        QCOMPARE(model.index(1, 3).data().toString(), QString("00:00:00;00"));
    }

    // The word clip.mp4 in a resource is replaced by the video's full path in the test, while the
    // captions expect the bare file name.
    void captionsOfSpecialClips_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("caption");
        QTest::newRow("file") << "" << "clip.mp4" << "" << "clip.mp4";
        // The speed stands in front of the path in a timewarp resource. The caption shows it
        // without its sign, so -2 reads as 2x.
        QTest::newRow("timewarp") << "timewarp" << "-2:clip.mp4" << "" << "clip.mp4 (2x)";
        QTest::newRow("slow timewarp") << "timewarp" << "0.5:clip.mp4" << "" << "clip.mp4 (0.5x)";
        // The proxy mark goes on a line of its own.
        QTest::newRow("proxy") << "" << "clip.mp4" << "kadrion:proxy" << "clip.mp4\n(PROXY)";
        // A caption set on the clip takes the place of the file name.
        QTest::newRow("caption") << "" << "clip.mp4" << "kadrion:caption" << "Named";
        // A resource that is just <producer> names no file, so the caption falls back to the
        // service.
        QTest::newRow("generator") << "color" << "<producer>" << "" << "color";
    }
    void captionsOfSpecialClips()
    {
        QFETCH(QString, service);
        QFETCH(QString, resource);
        QFETCH(QString, property);
        QFETCH(QString, caption);
        // Replaces in place and returns the changed text; resources without the file name pass
        // through as they are.
        const QString path = resource.replace("clip.mp4", m_video);
        // With no service given MLT picks one from the path; otherwise the service is named and
        // gets the resource as its argument.
        QScopedPointer<Mlt::Producer> producer(
            service.isEmpty() ? new Mlt::Producer(mlt().profile(), path.toUtf8().constData())
                              : new Mlt::Producer(mlt().profile(), service.toUtf8().constData(),
                                                  service == "color" ? "blue" : path.toUtf8().constData()));
        QVERIFY(producer->is_valid());
        // The clip is made from a real colour first and the placeholder resource put in
        // afterwards, as a property.
        if (service == "color")
            producer->set("resource", "<producer>");
        if (property == "kadrion:proxy")
            producer->set("kadrion:proxy", 1);
        else if (!property.isEmpty())
            producer->set(property.toUtf8().constData(), "Named");
        PlaylistModel model;
        model.append(*producer);
        QCOMPARE(model.index(0, 0).data().toString(), caption);
    }

    // The colour left is expected near the top left corner and second near the bottom right. An
    // invalid second colour means that corner is not checked.
    void thumbnailValueComposesTheClipsImages_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("withOut");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("second");
        QTest::newRow("small") << "small" << true << QSize(105, 80) << QColor(Qt::red) << QColor();
        // One picture at twice the size, so the far corner still shows the red in image and no
        // green.
        QTest::newRow("large") << "large" << true << QSize(210, 160) << QColor(Qt::red) << QColor(Qt::red);
        // In and out images side by side, 2 * 105 = 210 wide.
        QTest::newRow("wide") << "wide" << true << QSize(210, 80) << QColor(Qt::red) << QColor(Qt::green);
        // With an in image but no out image the other half is black, not the base colour of an
        // empty canvas.
        QTest::newRow("wide without out") << "wide" << false << QSize(210, 80) << QColor(Qt::red)
                                          << QColor(Qt::black);
        // The same pair one above the other, 2 * 80 = 160 high.
        QTest::newRow("tall") << "tall" << true << QSize(105, 160) << QColor(Qt::red) << QColor(Qt::green);
    }
    void thumbnailValueComposesTheClipsImages()
    {
        QFETCH(QString, setting);
        QFETCH(bool, withOut);
        QFETCH(QSize, size);
        QFETCH(QColor, left);
        QFETCH(QColor, second);
        PlaylistModel model;
        appendColor(model, "one", 10);
        // Lets background work started by the append finish, so that it cannot store images over
        // the ones set below.
        QThreadPool::globalInstance()->waitForDone();
        KadrionSettings::singleton().setPlaylistThumbnails(setting);
        // Without images the canvas has the palette's base colour.
        QImage empty = model.index(0, 0).data(PlaylistModel::ThumbnailRole).value<QImage>();
        QCOMPARE(empty.pixelColor(1, 1), QApplication::palette().color(QPalette::Base));
        Mlt::Producer parent = parentOf(model, 0);
        // Stored on the parent the model reads from, so the next request for the role composes it
        // without any signal or refresh.
        UpdateThumbnailTask::setImage(parent, UpdateThumbnailTask::kInImage, solid(Qt::red));
        if (withOut)
            UpdateThumbnailTask::setImage(parent, UpdateThumbnailTask::kOutImage, solid(Qt::green));
        const QImage image = model.index(0, 0).data(PlaylistModel::ThumbnailRole).value<QImage>();
        QCOMPARE(image.size(), size);
        QCOMPARE(image.pixelColor(2, 2), left);
        if (second.isValid())
            QCOMPARE(image.pixelColor(size.width() - 2, size.height() - 2), second);
        KadrionSettings::singleton().setPlaylistThumbnails("hidden");
        // When thumbnails are hidden the role gives no picture even though images are stored on
        // the clip.
        QVERIFY(model.index(0, 0).data(PlaylistModel::ThumbnailRole).value<QImage>().isNull());
    }

    void sortOrdersByTheShownText_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("expected");
        const QStringList rows {"b", "a", "c", "a2", "B", "d", "e", "f", "g", "h", "i"};
        // Case is ignored, so b and B are equal and keep their order from the list, b first.
        QTest::newRow("clip ascending keeps equal keys") << 2 << int(Qt::AscendingOrder)
            << QStringList {"a", "a2", "b", "B", "c", "d", "e", "f", "g", "h", "i"};
        // The exact reverse of the ascending result, so equal keys swap as well: B now comes
        // before b.
        QTest::newRow("clip descending reverses equal keys") << 2 << int(Qt::DescendingOrder)
            << QStringList {"i", "h", "g", "f", "e", "d", "c", "B", "b", "a2", "a"};
        // Row numbers sort as text: 1, 10, 11, 2, 3 and so on, which are b, h, i, a, c. Eleven
        // rows are needed for two-digit numbers to occur.
        QTest::newRow("number compares text") << 0 << int(Qt::AscendingOrder)
            << QStringList {"b", "h", "i", "a", "c", "a2", "B", "d", "e", "f", "g"};
        QTest::newRow("thumbnails leave the order") << 1 << int(Qt::AscendingOrder) << rows;
    }
    void sortOrdersByTheShownText()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, expected);
        PlaylistModel model;
        for (const char* caption : {"b", "a", "c", "a2", "B", "d", "e", "f", "g", "h", "i"})
            appendColor(model, caption, 5);
        QSignalSpy modified(&model, &PlaylistModel::modified);
        // Sorting works by the detailed mode's column numbers although this model is in its
        // one-column mode.
        model.sort(column, Qt::SortOrder(order));
        QCOMPARE(captions(model), expected);
        // One signal for the whole sort, also when the order stays as it was in the thumbnails
        // row.
        QCOMPARE(modified.count(), 1);
    }

    void sortByDatePutsUndatedClipsFirst()
    {
        PlaylistModel model;
        appendColor(model, "undated", 5);
        appendFile(model, m_video);
        appendColor(model, "undated too", 5);
        Mlt::Producer dated = parentOf(model, 1);
        // Milliseconds since the epoch from a local time. It is set on the clip after the append,
        // so sorting has to read it from the clip at that moment.
        dated.set_creation_time(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)).toMSecsSinceEpoch());
        model.sort(PlaylistModel::COLUMN_DATE, Qt::AscendingOrder);
        // The two undated clips also keep their order among themselves.
        QCOMPARE(captions(model), QStringList({"undated", "undated too", "clip.mp4"}));
        // Switched after the captions were read, since column 0 changes its meaning with the mode.
        model.setViewMode(PlaylistModel::Detailed);
        QCOMPARE(model.index(2, 6).data().toString(), QString("2020-01-02 03:04:05"));
    }

    // A view ends an internal move by removing the dragged row; from and to are what the model
    // should ask for, with -1 for no request.
    void moveDropTurnsTheFollowingRemovalIntoOneMoveRequest_data()
    {
        QTest::addColumn<int>("dropRow");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Dropped in front of row 5 while row 1 leaves from above it, so the clip ends on row 4.
        QTest::newRow("down") << 5 << 1 << 1 << 4;
        // The source lies below the target, so nothing shifts and row 2 stays the target.
        QTest::newRow("up") << 2 << 6 << 6 << 2;
        // The removal is accepted and needs no request, because the row would stay where it is.
        QTest::newRow("onto itself") << 3 << 3 << -1 << -1;
        // A drop without a row leaves no move waiting, so the removal that follows is refused.
        QTest::newRow("after the last row") << -1 << 2 << -1 << -1;
    }
    void moveDropTurnsTheFollowingRemovalIntoOneMoveRequest()
    {
        QFETCH(int, dropRow);
        QFETCH(int, removed);
        QFETCH(int, from);
        QFETCH(int, to);
        PlaylistModel model;
        for (int i = 0; i < 8; ++i)
            appendColor(model, QString::number(i), 5);
        QSignalSpy moves(&model, &PlaylistModel::moveClip);
        QMimeData data;
        QVERIFY(model.dropMimeData(&data, Qt::MoveAction, dropRow, 0, QModelIndex()));
        // The count of 2 does not matter here: one drop leads to one request for the first row.
        QCOMPARE(model.removeRows(removed, 2), dropRow != -1);
        // The waiting drop is used up after one removal, so a second call must not ask for another
        // move.
        QVERIFY(!model.removeRows(removed, 2));
        QCOMPARE(moves.count(), from < 0 ? 0 : 1);
        if (from >= 0)
            QCOMPARE(moves.first(), QVariantList({from, to}));
        // No command is connected, so all rows remain; the model asks for the move and does not
        // carry it out.
        QCOMPARE(model.rowCount(), 8);
    }

    // The column accepted is what dropMimeData returns, and dropped is whether the signal goes
    // out.
    void dropsOfFilesXmlAndOtherViews_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("files") << "urls" << true << true;
        QTest::newRow("mlt xml") << "xml" << true << true;
        QTest::newRow("item with tool tip") << "item tip" << true << true;
        QTest::newRow("item without tool tip") << "item" << false << false;
        QTest::newRow("text") << "text" << false << false;
    }
    void dropsOfFilesXmlAndOtherViews()
    {
        QFETCH(QString, kind);
        QFETCH(bool, accepted);
        QFETCH(bool, dropped);
        PlaylistModel model;
        appendColor(model, "one", 5);
        QMimeData data;
        if (kind == "urls") {
            data.setUrls({QUrl::fromLocalFile(m_video)});
        } else if (kind == "xml") {
            data.setData("application/vnd.mlt+xml", "<mlt/>");
        } else if (kind.startsWith("item")) {
            QByteArray encoded;
            QDataStream stream(&encoded, QIODevice::WriteOnly);
            // The first item has a path as its tool tip in both item cases, so it does not decide
            // the outcome.
            QMap<int, QVariant> first {{Qt::ToolTipRole, m_video}};
            QMap<int, QVariant> last {{Qt::DisplayRole, "name"}};
            // The last item decides: without a tool tip there the drop is refused although the
            // first item has one.
            if (kind == "item tip")
                last.insert(Qt::ToolTipRole, m_video);
            // Item by item this is row, column and a map from role to value, the form in which
            // Qt's item views describe dragged items.
            stream << 0 << 0 << first << 1 << 0 << last;
            data.setData("application/x-qabstractitemmodeldatalist", encoded);
        } else {
            data.setText("words");
        }
        QList<QPair<const QMimeData*, int>> drops;
        connect(&model, &PlaylistModel::dropped, this,
                [&](const QMimeData* d, int row) { drops.append(qMakePair(d, row)); });
        QCOMPARE(model.dropMimeData(&data, Qt::CopyAction, 1, 0, QModelIndex()), accepted);
        QCOMPARE(drops.count(), dropped ? 1 : 0);
        if (!dropped)
            return;
        // The row is passed on as it was given, here the place after the single clip.
        QCOMPARE(drops.first().second, 1);
        const QMimeData* received = drops.first().first;
        // For items from another view the model makes new drag data with the path as a file
        // address. The receiver owns it and has to delete it.
        if (kind == "item tip") {
            QCOMPARE(received->urls(), QList<QUrl>({QUrl::fromLocalFile(m_video)}));
            delete received;
        } else {
            // Files and MLT XML are passed on as the caller's own object, which the receiver must
            // not delete.
            QCOMPARE(received, &data);
        }
    }

    void flagsAndDropActions()
    {
        PlaylistModel model;
        appendColor(model, "one", 5);
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsDragEnabled);
        // A clip takes no drop itself, so drops land between rows; the invalid index that stands
        // for the empty area accepts them.
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsDropEnabled));
        QCOMPARE(model.flags(QModelIndex()), Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        QCOMPARE(model.supportedDropActions(), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        QVERIFY(model.mimeTypes().contains("application/vnd.mlt+xml"));
        QVERIFY(model.mimeTypes().contains("text/uri-list"));
        // A single row has no neighbour on either side, and the answer is an invalid index rather
        // than a wrap to the same row.
        QVERIFY(!model.previousRowIndex(model.index(0, 0)).isValid());
        QVERIFY(!model.nextRowIndex(model.index(0, 0)).isValid());
        appendColor(model, "two", 5);
        QCOMPARE(model.nextRowIndex(model.index(0, 0)).row(), 1);
        QCOMPARE(model.previousRowIndex(model.makeIndex(1, 0)).row(), 0);
    }

    void signalsOfEmptyingAndClosing()
    {
        PlaylistModel model;
        QSignalSpy created(&model, &PlaylistModel::created);
        QSignalSpy cleared(&model, &PlaylistModel::cleared);
        QSignalSpy modified(&model, &PlaylistModel::modified);
        QSignalSpy closed(&model, &PlaylistModel::closed);
        // Without a playlist nothing happens.
        model.clear();
        model.sort(2);
        model.remove(0);
        model.close();
        QCOMPARE(cleared.count() + modified.count() + closed.count(), 0);
        QCOMPARE(model.rowCount(), 0);

        // The first append makes the playlist, which is what created reports.
        appendColor(model, "one", 5);
        QCOMPARE(created.count(), 1);
        model.sort(2);
        QCOMPARE(modified.count(), 1);
        model.remove(0);
        // Removing the last row counts as emptying: cleared goes out and modified stays at the one
        // from the sort.
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(modified.count(), 1);
        model.clear();
        // Clearing a playlist that is already empty still reports it, unlike the calls above on a
        // model that had none.
        QCOMPARE(cleared.count(), 2);
        model.appendBlank(1);
        QScopedPointer<Mlt::ClipInfo> blank(model.playlist()->clip_info(0));
        // A blank of one frame runs from 0 to 0, because the out point is inclusive.
        QCOMPARE(blank->frame_out, 0);
        QCOMPARE(blank->frame_count, 1);
        model.close();
        // Closing empties the bin on the way, so cleared is sent as well as closed.
        QCOMPARE(cleared.count(), 3);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!model.playlist());
    }

    // The player shows the clip of row 1. Trims of that row report the points that changed; trims
    // of another row report nothing, even though it plays the same file.
    void trimOfTheClipInThePlayerReportsItsPoints()
    {
        PlaylistModel model;
        appendFile(model, m_video, 0, 40);
        appendFile(model, m_video, 0, 40);
        QScopedPointer<Mlt::Producer> clip(model.playlist()->get_clip(1));
        // Wraps the parent behind row 1, so player and bin share one MLT producer. Row 0 has a
        // producer of its own. A result of 0 means the engine accepted it.
        QCOMPARE(mlt().setProducer(new Mlt::Producer(clip->parent())), 0);
        QSignalSpy ins(&model, &PlaylistModel::inChanged);
        QSignalSpy outs(&model, &PlaylistModel::outChanged);
        model.setInOut(0, 3, 30);
        QCOMPARE(ins.count() + outs.count(), 0);
        // In goes from 0 to 3 and out stays at 40, so just one of the two signals is due.
        model.setInOut(1, 3, 40);
        QCOMPARE(ins.count(), 1);
        QCOMPARE(ins.first().first().toInt(), 3);
        QCOMPARE(outs.count(), 0);
        // No such row: the call has to return without touching the playlist.
        model.setInOut(7, 3, 40);
        // Playback ends before the consumer is closed, and the producer goes last, since the
        // consumer pulls frames from it.
        mlt().stop();
        mlt().closeConsumer();
        mlt().close();
    }

    void timelineProjectKeepsTheBin_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("main_bin") << "main_bin";
        QTest::newRow("older spelling") << "main bin";
    }
    // Saves a bin as part of a timeline, loads the text into a second timeline with an empty bin
    // and compares what arrives there.
    void timelineProjectKeepsTheBin()
    {
        QFETCH(QString, id);
        PlaylistModel bin;
        appendFile(bin, m_video, 5, 20);
        appendColor(bin, "card", 12);
        // Declared outside the block so that the text outlives the timeline it came from; the
        // second timeline starts with nothing from the first.
        QString xml;
        {
            MultitrackModel timeline;
            timeline.setMediaBin(&bin);
            QVERIFY(timeline.createTractorIfMissing());
            xml = mlt().XML(timeline.tractor());
        }
        QVERIFY(xml.contains("<playlist id=\"main_bin\">"));
        // Changes the id and the references to it together, so the document stays consistent. For
        // the first data row this changes nothing.
        xml.replace("main_bin", id);

        PlaylistModel loadedBin;
        QSignalSpy loaded(&loadedBin, &PlaylistModel::loaded);
        MultitrackModel timeline;
        // The bin is attached before loading, as load fills whichever bin the timeline has.
        timeline.setMediaBin(&loadedBin);
        QCOMPARE(mlt().setProducer(new Mlt::Producer(mlt().profile(), "xml-string", xml.toUtf8().constData())), 0);
        // Reads the project from the engine's current producer, so setProducer has to come first.
        timeline.load();
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(captions(loadedBin), QStringList({"clip.mp4", "card"}));
        QScopedPointer<Mlt::ClipInfo> info(loadedBin.playlist()->clip_info(0));
        QCOMPARE(info->frame_in, 5);
        QCOMPARE(info->frame_out, 20);
        // The bin shown is the one the document saves next.
        QVERIFY(mlt().XML(timeline.tractor()).contains("<playlist id=\"main_bin\">"));
        // The timeline lets go of its tractor before the engine is closed.
        timeline.close();
        mlt().stop();
        mlt().closeConsumer();
        mlt().close();
    }

    // The two ways of filling a model differ on failure: restore refuses and keeps the bin it has,
    // while load gives up the old bin when the engine holds something that is not a playlist.
    void notAPlaylistLeavesTheModelWithout()
    {
        PlaylistModel model;
        appendColor(model, "one", 5);
        Mlt::Producer clip(mlt().profile(), m_video.toUtf8().constData());
        // Well-formed XML of a single clip is refused just like the broken text on the next line.
        QVERIFY(!model.restore(mlt().XML(&clip)));
        QVERIFY(!model.restore("<mlt"));
        QCOMPARE(captions(model), QStringList({"one"}));
        QCOMPARE(mlt().setProducer(new Mlt::Producer(mlt().profile(), m_video.toUtf8().constData())), 0);
        QSignalSpy loaded(&model, &PlaylistModel::loaded);
        // The engine now holds a plain clip, so there is no bin to take over: no loaded signal, no
        // playlist and no rows, although the model had one before.
        model.load();
        QCOMPARE(loaded.count(), 0);
        QVERIFY(!model.playlist());
        QCOMPARE(model.rowCount(), 0);
        mlt().stop();
        mlt().closeConsumer();
        mlt().close();
    }
};

QTEST_MAIN(TestPlaylistModel)
#include "tst_playlistmodel.moc"
