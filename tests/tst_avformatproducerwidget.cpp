/*
 * Drives AvformatProducerWidget with real files opened through the controller. show() makes a file
 * the current source, gives it to the panel and waits until the file name appears, because the
 * fields are filled later than setProducer() returns. Tests then work the form's widgets by object
 * name and read the properties of the clip. Some edits write to the held producer in place, while
 * speed, duration and stream changes build a new one that replaces the controller's producer or,
 * for a timeline clip, is only emitted. Menus and dialogs block their caller, so a timer or helper
 * that answers them is set up before the action is triggered.
 */
#include <QtTest>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <Mlt.h>

#include "dialogs/filedatedialog.h"
#include "jobs/abstractjob.h"
#include "jobs/jobqueue.h"
#include "mltcontroller.h"
#include "proxymanager.h"
#include "settings.h"
#include "testsupport.h"
#include "widgets/avformatproducerwidget.h"
#include "widgets/timespinbox.h"
#include "windowrequests.h"

#include <memory>

namespace {

// Finds a widget by type and object name. A wrong name gives null and a warning; callers use the
// result at once, so the names must match the form.
template <class T> T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(name);
    if (!c)
        qWarning() << "no child" << name;
    return c;
}

QStringList itemTexts(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Column 1 holds the values and column 0 their labels. A cell that was never filled reads as an
// empty string.
QString cell(QWidget& w, const char* table, int row)
{
    QTableWidgetItem* item = child<QTableWidget>(w, table)->item(row, 1);
    return item ? item->text() : QString();
}

// Makes a file with ffmpeg from lavfi inputs and output options.
QString ffmpegFile(const QString& path, const QStringList& args)
{
    // -y overwrites an older file, and the output path has to come last for the options before it
    // to apply to it.
    QStringList all {"-y", "-v", "error"};
    all << args << path;
    const auto r = TestSupport::run("ffmpeg", all);
    // A failure only warns and the path is returned all the same; initTestCase() checks that its
    // files exist.
    if (r.exitCode != 0)
        qWarning("ffmpeg failed: %s", r.err.constData());
    return path;
}

} // namespace

// Lets a signal's producer pointer be stored in a QVariant, which QSignalSpy needs to record it
// and value() to read it back.
Q_DECLARE_METATYPE(Mlt::Producer*)

// The media file panel on real files opened through the controller: what it
// shows, what each edit writes to the clip, and how rebuilds replace the clip.
class TestAvformatProducerWidget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_clip;      // 4 s video with one mono audio stream, 100 frames
    QString m_twoAudio;  // video, mono audio, stereo audio
    QString m_audioOnly; // wav
    QString m_silent;    // video without audio
    QString m_fullRange; // JPEG-range pixels

    Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }

    // Opens the file as the current source and shows it in the panel, waiting for the fill.
    bool show(AvformatProducerWidget& panel, const QString& path)
    {
        if (mlt().open(path, path) != 0 || !mlt().producer())
            return false;
        // Returns before the fields are filled.
        panel.setProducer(mlt().producer());
        auto* name = child<QLineEdit>(panel, "filenameLabel");
        // The name label turning non-empty is taken as the end of the fill, so the panel must be a
        // fresh one with the label still empty.
        return QTest::qWaitFor([&] { return !name->text().isEmpty(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        KadrionSettings::setAppDataForSession(m_root.filePath("app"));
        // Registers the name under which the signals spell their argument type.
        qRegisterMetaType<Mlt::Producer*>("Mlt::Producer*");
        Mlt::Controller::useHeadless();
        mlt().setProfile("atsc_1080p_25");
        m_clip = TestSupport::makeVideo(m_root.filePath("clip.mp4"), 4.0);
        m_audioOnly = TestSupport::makeAudio(m_root.filePath("tone.wav"), 1.0);
        m_silent = TestSupport::makeVideo(m_root.filePath("silent.mp4"), 1.0, "320x240", "25", false);
        // Both sines are mono; -ac:a:1 2 turns only the second audio stream into stereo. The title
        // gives the metadata table a row to check.
        m_twoAudio = ffmpegFile(m_root.filePath("two.mkv"),
                                {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-f", "lavfi",
                                 "-i", "sine=duration=1", "-f", "lavfi", "-i", "sine=frequency=880:duration=1",
                                 "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "libx264", "-preset",
                                 "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac:a:1", "2", "-metadata", "title=Holiday"});
        // yuvj420p is the full-range form of the pixel format, and 0.4 s make 10 frames.
        m_fullRange = ffmpegFile(m_root.filePath("full.mp4"),
                                 {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=0.4", "-c:v",
                                  "libx264", "-preset", "ultrafast", "-pix_fmt", "yuvj420p"});
        QVERIFY(QFileInfo::exists(m_clip) && QFileInfo::exists(m_audioOnly) && QFileInfo::exists(m_silent)
                && QFileInfo::exists(m_twoAudio) && QFileInfo::exists(m_fullRange));
    }

    // Drops the current source after each test, so the next one starts without it.
    void cleanup() { mlt().close(); }

    void formDefaults()
    {
        AvformatProducerWidget panel;
        QCOMPARE(panel.objectName(), QString("AvformatProducerWidget"));
        auto* speed = child<QDoubleSpinBox>(panel, "speedSpinBox");
        QCOMPARE(speed->minimum(), 0.0025);
        QCOMPARE(speed->maximum(), 50.0);
        QCOMPARE(speed->decimals(), 6);
        QCOMPARE(speed->singleStep(), 0.1);
        // Six decimals followed by the suffix, which text() includes.
        QCOMPARE(speed->text(), QString("1.000000 x"));
        // With tracking off, a half-typed number does not count as a new value.
        QVERIFY(!speed->keyboardTracking());
        QVERIFY(child<TimeSpinBox>(panel, "durationSpinBox"));

        // The slider and the millisecond field follow each other; the slot hears once.
        auto* slider = child<QSlider>(panel, "syncSlider");
        auto* ms = child<QSpinBox>(panel, "spinBox");
        // Spies on the slider to catch the two widgets echoing each other.
        QSignalSpy moved(slider, &QSlider::valueChanged);
        slider->setValue(250);
        QCOMPARE(ms->text(), QString("250 ms"));
        ms->setValue(-40);
        QCOMPARE(slider->value(), -40);
        // One signal for 250 and one for -40; an echo between slider and field would raise the
        // count.
        QCOMPARE(moved.count(), 2);
        // Beyond the range: the slider stops at its maximum of 1000, and the field follows.
        slider->setValue(5000);
        QCOMPARE(ms->value(), 1000);

        auto* num = child<QSpinBox>(panel, "aspectNumSpinBox");
        // The field takes 1 to 8192, so zero can never reach a ratio as its numerator.
        num->setValue(0);
        QCOMPARE(num->value(), 1);
        num->setValue(9000);
        QCOMPARE(num->value(), 8192);

        for (const char* name : {"videoTableWidget", "audioTableWidget", "metadataTable"}) {
            auto* table = child<QTableWidget>(panel, name);
            QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
            QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
        }
        QCOMPARE(child<QTableWidget>(panel, "videoTableWidget")->item(3, 0)->text(), QString("Format"));
        QCOMPARE(child<QTableWidget>(panel, "metadataTable")->rowCount(), 0);

        // Tab leaves the comments box instead of inserting a tab.
        QVERIFY(child<QPlainTextEdit>(panel, "notesTextEdit")->tabChangesFocus());

        // isVisible() is false for any child of a hidden parent, so without this the checks for
        // hidden widgets would prove nothing.
        panel.show();
        for (const char* hidden : {"notesTextEdit", "scanComboBox", "fieldOrderComboBox", "rangeComboBox",
                                   "aspeactArea", "reverseButton", "convertButton", "proxyButton"})
            QVERIFY2(!child<QWidget>(panel, hidden)->isVisible(), hidden);
        // The counterpart of the loop above: a button that does show.
        QVERIFY(child<QPushButton>(panel, "menuButton")->isVisible());

        // The checkable action flips its state at each trigger.
        auto* disable = panel.findChild<QAction*>("actionDisableProxy");
        QVERIFY(disable && disable->isCheckable());
        disable->trigger();
        QVERIFY(disable->isChecked());
    }

    void fillsFromFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("videoItems");
        QTest::addColumn<QStringList>("audioItems");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<QString>("frameRate");
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QString>("sampleRate");
        QTest::addColumn<bool>("videoTab");
        QTest::addColumn<bool>("audioTab");
        QTest::addColumn<int>("range");

        // 4 s at 25 frames a second are 100 frames. The frame rate is built with %L1, so the
        // expected text follows the locale's number format.
        QTest::newRow("video and mono audio")
            << "clip.mp4" << QStringList {"None", "1: 320x240 h264"} << QStringList {"None", "1: 1 ch 44.1 KHz aac"}
            << 100 << "320x240 " << QString("%L1 ").arg(25.0, 0, 'f', 6) << "1 (mono)" << "44100" << true << true << 0;
        // "All" is expected only here, with more than one audio stream; the first stream's single
        // channel fills the table.
        QTest::newRow("two audio streams offer All")
            << "two.mkv" << QStringList {"None", "1: 320x240 h264"}
            << QStringList {"None", "1: 1 ch 44.1 KHz pcm_s16le", "2: 2 ch 44.1 KHz pcm_s16le", "All"} << 25
            << "320x240 " << QString("%L1 ").arg(25.0, 0, 'f', 6) << "1 (mono)" << "44100" << true << true << 0;
        // Without video the duration still counts frames of the project: 1 s at 25 a second.
        QTest::newRow("audio only") << "tone.wav" << QStringList() << QStringList {"None", "1: 1 ch 44.1 KHz pcm_s16le"}
                                    << 25 << "" << "" << "1 (mono)" << "44100" << false << true << 0;
        QTest::newRow("video without audio")
            << "silent.mp4" << QStringList {"None", "1: 320x240 h264"} << QStringList() << 25 << "320x240 "
            << QString("%L1 ").arg(25.0, 0, 'f', 6) << "0" << "" << true << false << 0;
        // Index 1 of the range box is full range; the other files give 0.
        QTest::newRow("full range pixels") << "full.mp4" << QStringList {"None", "1: 320x240 h264"} << QStringList()
                                           << 10 << "320x240 " << QString("%L1 ").arg(25.0, 0, 'f', 6) << "0"
                                           << "" << true << false << 1;
    }

    void fillsFromFile()
    {
        QFETCH(QString, file);
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_root.filePath(file)));
        QCOMPARE(child<QLineEdit>(panel, "filenameLabel")->text(), file);
        // The field shows the bare name and the tooltip the whole path.
        QCOMPARE(child<QLineEdit>(panel, "filenameLabel")->toolTip(), m_root.filePath(file));
        // The fill also writes a caption to the clip that had none.
        QCOMPARE(QString::fromUtf8(panel.producer()->get("kadrion:caption")), file);
        QTEST(itemTexts(child<QComboBox>(panel, "videoTrackComboBox")), "videoItems");
        QTEST(itemTexts(child<QComboBox>(panel, "audioTrackComboBox")), "audioItems");
        QTEST(child<TimeSpinBox>(panel, "durationSpinBox")->value(), "duration");
        QTEST(cell(panel, "videoTableWidget", 1), "resolution");
        QTEST(cell(panel, "videoTableWidget", 2), "frameRate");
        QTEST(cell(panel, "audioTableWidget", 1), "channels");
        QTEST(cell(panel, "audioTableWidget", 2), "sampleRate");
        auto* tabs = child<QTabWidget>(panel, "tabWidget");
        QTEST(tabs->isTabEnabled(0), "videoTab");
        QTEST(tabs->isTabEnabled(1), "audioTab");
        QTEST(child<QComboBox>(panel, "rangeComboBox")->currentIndex(), "range");
        QFETCH(bool, videoTab);
        // The first tab with something to show is opened: video if there is any, otherwise audio.
        QCOMPARE(tabs->currentIndex(), videoTab ? 0 : 1);
        QCOMPARE(child<QDoubleSpinBox>(panel, "speedSpinBox")->value(), 1.0);
        // Pitch compensation has no use at normal speed.
        QVERIFY(!child<QCheckBox>(panel, "pitchCheckBox")->isEnabled());
        if (videoTab) {
            QVERIFY(cell(panel, "videoTableWidget", 3).startsWith("yuv"));
            QVERIFY(cell(panel, "videoTableWidget", 0).contains("H.264"));
            // 320 by 240 with square pixels reduces to 4:3.
            QCOMPARE(child<QSpinBox>(panel, "aspectNumSpinBox")->value(), 4);
            QCOMPARE(child<QSpinBox>(panel, "aspectDenSpinBox")->value(), 3);
            // Index 1 stands for progressive.
            QCOMPARE(child<QComboBox>(panel, "scanComboBox")->currentIndex(), 1);
        }
    }

    void aspectRatio_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("sar");
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        // Square pixels: 640 / 360 is 16:9 as it is.
        QTest::newRow("square 16:9") << "640x360" << "1" << 16 << 9;
        // Display width is 480 * 4 / 3 = 640, so the ratio is that of 640 by 360 and not of the
        // stored size.
        QTest::newRow("anamorphic 16:9") << "480x360" << "4/3" << 16 << 9;
        QTest::newRow("portrait") << "360x640" << "1" << 9 << 16;
        // The ratio of 1.5 is not shown as 3:2; the fields take the frame's width and height.
        QTest::newRow("no common ratio") << "720x480" << "1" << 720 << 480;
    }

    void aspectRatio()
    {
        QFETCH(QString, size);
        QFETCH(QString, sar);
        // The row's tag goes into the name, so the rows do not overwrite each other's file; spaces
        // become underscores.
        const QString path = ffmpegFile(m_root.filePath(QString("aspect-%1.mp4").arg(QTest::currentDataTag()).replace(' ', '_')),
                                        {"-f", "lavfi", "-i", QString("testsrc2=size=%1:rate=25:duration=0.2").arg(size),
                                         "-vf", QString("setsar=%1").arg(sar), "-c:v", "libx264", "-preset",
                                         "ultrafast", "-pix_fmt", "yuv420p"});
        AvformatProducerWidget panel;
        QVERIFY(show(panel, path));
        QTEST(child<QSpinBox>(panel, "aspectNumSpinBox")->value(), "num");
        QTEST(child<QSpinBox>(panel, "aspectDenSpinBox")->value(), "den");
    }

    void inPlaceEdits()
    {
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_clip));
        // Kept to prove at the end that none of these edits replaced the producer.
        Mlt::Producer* held = panel.producer();
        QSignalSpy modified(&panel, &AvformatProducerWidget::modified);
        QSignalSpy reopened(&panel, &AvformatProducerWidget::producerReopened);

        child<QSlider>(panel, "syncSlider")->setValue(-120);
        // The slider counts milliseconds and the property seconds, with the sign unchanged.
        QCOMPARE(held->get_double("video_delay"), -0.12);
        QCOMPARE(modified.count(), 1);
        // A spin box emits nothing when it is set to the value it has.
        child<QSpinBox>(panel, "spinBox")->setValue(-120); // same value: nothing more
        QCOMPARE(modified.count(), 1);

        auto* pitch = child<QCheckBox>(panel, "pitchCheckBox");
        // The box is disabled at normal speed, but a change made from code still sends its signal.
        pitch->setChecked(true);
        QCOMPARE(held->get_int("warp_pitch"), 1);
        pitch->setChecked(false);
        QCOMPARE(held->get_int("warp_pitch"), 0);
        // One change from the slider and two from the box.
        QCOMPARE(modified.count(), 3);

        // A non-ASCII letter checks that the text is stored as UTF-8.
        child<QPlainTextEdit>(panel, "notesTextEdit")->setPlainText(QString::fromUtf8("note \xc3\xa9"));
        QCOMPARE(QString::fromUtf8(held->get("kadrion:comment")), QString::fromUtf8("note \xc3\xa9"));
        QCOMPARE(modified.count(), 4);

        auto* name = child<QLineEdit>(panel, "filenameLabel");
        name->setText("My take");
        // setText() does not send editingFinished, so the test sends it as leaving the field
        // would.
        emit name->editingFinished();
        QCOMPARE(QByteArray(held->get("kadrion:caption")), QByteArray("My take"));
        // An emptied name falls back to the file's name, in the clip and in the field.
        name->clear();
        emit name->editingFinished();
        QCOMPARE(QByteArray(held->get("kadrion:caption")), QByteArray("clip.mp4"));
        QCOMPARE(name->text(), QString("clip.mp4"));
        QCOMPARE(modified.count(), 6);

        // Same-value confirmations rebuild nothing.
        emit child<QDoubleSpinBox>(panel, "speedSpinBox")->editingFinished();
        emit child<TimeSpinBox>(panel, "durationSpinBox")->editingFinished();
        QCOMPARE(reopened.count(), 0);
        QCOMPARE(panel.producer(), held);
    }

    void speedChangeRebuilds()
    {
        QWidget window;
        // Needs a real window as parent, because the focus is tested below.
        AvformatProducerWidget panel(&window);
        QVERIFY(show(panel, m_clip));
        mlt().producer()->set_in_and_out(10, 89);
        mlt().producer()->seek(40);
        Mlt::Filter brightness(mlt().profile(), "brightness");
        // The filter gets a range of its own, so that its scaling can be told from the clip's.
        brightness.set_in_and_out(20, 59);
        mlt().producer()->attach(brightness);
        QSignalSpy reopened(&panel, &AvformatProducerWidget::producerReopened);
        QSignalSpy changed(&panel, &AvformatProducerWidget::producerChanged);

        auto* speed = child<QDoubleSpinBox>(panel, "speedSpinBox");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A widget can take the keyboard focus only in the active window.
        QApplication::setActiveWindow(&window);
        speed->setFocus();
        QTRY_VERIFY(speed->hasFocus());
        // Changes the number only; the rebuild comes with the Return key.
        speed->setValue(2.0);
        QTest::keyClick(speed, Qt::Key_Return); // applies and leaves the box
        QCOMPARE(reopened.count(), 1);
        QVERIFY(!speed->hasFocus());
        QCOMPARE(reopened.first().first().toBool(), false);
        Mlt::Producer* current = mlt().producer();
        QVERIFY(current && current->is_valid());
        // The new speed is made by another service, which reads the file through warp_resource.
        QCOMPARE(QByteArray(current->get("mlt_service")), QByteArray("timewarp"));
        // The original kind of producer is kept in this property, as the service name no longer
        // tells it.
        QCOMPARE(QByteArray(current->get("kadrion:producer")), QByteArray("avformat"));
        QCOMPARE(current->get_double("warp_speed"), 2.0);
        QCOMPARE(QString::fromUtf8(current->get("warp_resource")), m_clip);
        // 100 frames at double speed.
        QCOMPARE(current->get_length(), 50);
        // The in point is halved, 10 / 2 = 5.
        QCOMPARE(current->get_in(), 5);
        // 89 / 2 = 44.5, rounded up to 45.
        QCOMPARE(current->get_out(), 45);
        // The speed goes into the caption because the caption was still the file's name.
        QCOMPARE(QByteArray(current->get("kadrion:caption")), QByteArray("clip.mp4 (2x)"));
        // Halved; the preview consumer's read-ahead may have moved the old clip a frame or two.
        QVERIFY2(current->position() >= 20 && current->position() <= 23, QByteArray::number(current->position()));
        std::unique_ptr<Mlt::Filter> scaled;
        // filter(i) returns a new wrapper that the caller must delete, hence the unique_ptr. Other
        // filters may be attached too, so this one is found by its service.
        for (int i = 0; i < current->filter_count() && !scaled; ++i) {
            std::unique_ptr<Mlt::Filter> f(current->filter(i));
            if (!qstrcmp(f->get("mlt_service"), "brightness"))
                scaled = std::move(f);
        }
        QVERIFY(scaled);
        // Filter ranges scale like the clip's: 20 / 2 = 10, and 59 / 2 = 29.5 gives 30 below.
        QCOMPARE(scaled->get_in(), 10);
        QCOMPARE(scaled->get_out(), 30);
        QVERIFY(changed.count() >= 2);
        QCOMPARE(changed.last().first().value<Mlt::Producer*>(), current);
        // The panel and the controller hold different wrappers, so the engine's own pointers are
        // compared.
        QCOMPARE(panel.producer()->get_producer(), current->get_producer());
        // Away from normal speed the pitch option applies.
        QVERIFY(child<QCheckBox>(panel, "pitchCheckBox")->isEnabled());

        // Back to normal speed: a plain chain again and the suffix goes.
        QTRY_COMPARE(child<QLineEdit>(panel, "filenameLabel")->text(), QString("clip.mp4 (2x)"));
        speed->setValue(1.0);
        emit speed->editingFinished();
        current = mlt().producer();
        QCOMPARE(QByteArray(current->get("mlt_service")), QByteArray("avformat"));
        QCOMPARE(current->type(), mlt_service_chain_type);
        QCOMPARE(QByteArray(current->get("kadrion:caption")), QByteArray("clip.mp4"));
        // The length goes back to the full 100 frames and is not derived by doubling a rounded
        // number.
        QCOMPARE(current->get_length(), 100);
    }

    void userCaptionSurvivesSpeed()
    {
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_clip));
        // Differs from the file's name, so it counts as the user's own and gets no suffix.
        panel.producer()->set("kadrion:caption", "Interview");
        auto* speed = child<QDoubleSpinBox>(panel, "speedSpinBox");
        speed->setValue(0.5);
        emit speed->editingFinished();
        QCOMPARE(QByteArray(mlt().producer()->get("kadrion:caption")), QByteArray("Interview"));
        // Half speed doubles the 100 frames.
        QCOMPARE(mlt().producer()->get_length(), 200);
    }

    void durationEdit_data()
    {
        QTest::addColumn<int>("out");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("expectedOut");
        // Frame 99 is the last of 100, so the out point moves with the end to 75 - 1.
        QTest::newRow("out at end follows the end") << 99 << 75 << 74;
        // Inside both the old and the new length, so it is left alone.
        QTest::newRow("inner out stays") << 40 << 75 << 40;
        // Not the last frame, but past the new end, so it is pulled back to 60 - 1.
        QTest::newRow("out beyond new end is capped") << 80 << 60 << 59;
        // An out point on the last frame also follows the end outwards.
        QTest::newRow("longer keeps end at end") << 99 << 150 << 149;
    }

    void durationEdit()
    {
        QFETCH(int, out);
        QFETCH(int, duration);
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_clip));
        // The in point of 3 is there to show that a new duration leaves it alone.
        panel.producer()->set_in_and_out(3, out);
        auto* box = child<TimeSpinBox>(panel, "durationSpinBox");
        box->setValue(duration);
        emit box->editingFinished();
        Mlt::Producer* current = mlt().producer();
        QCOMPARE(current->get_length(), duration);
        QCOMPARE(current->get_in(), 3);
        QTEST(current->get_out(), "expectedOut");
    }

    void streamChoiceRebuilds()
    {
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_twoAudio));
        auto* meta = child<QTableWidget>(panel, "metadataTable");
        QList<QPair<QString, QString>> rows;
        for (int r = 0; r < meta->rowCount(); ++r)
            rows << qMakePair(meta->item(r, 0)->text(), meta->item(r, 1)->text());
        // Looks for the pair among all rows, as the file may carry other tags as well.
        QVERIFY2(rows.contains(qMakePair(QString("title"), QString("Holiday"))), qPrintable(meta->item(0, 0)->text()));
        QVERIFY(child<QTabWidget>(panel, "tabWidget")->isTabEnabled(2));
        auto* audio = child<QComboBox>(panel, "audioTrackComboBox");
        // Read before the change, to compare with what the rebuilt clip remembers as its default.
        const QString before = QString::fromLatin1(panel.producer()->get("audio_index"));
        QSignalSpy reopened(&panel, &AvformatProducerWidget::producerReopened);
        audio->setCurrentIndex(3);
        // setCurrentIndex() from code does not send activated, so the test sends it itself. Index
        // 3 is the entry "All".
        emit audio->activated(3);
        QCOMPARE(reopened.count(), 1);
        Mlt::Producer* current = mlt().producer();
        // The property holds a word here and not a stream number.
        QCOMPARE(QByteArray(current->get("audio_index")), QByteArray("all"));
        // The stream in use before the choice is kept, so the default can still be told from the
        // chosen one.
        QCOMPARE(QString::fromLatin1(current->get("kadrion:defaultAudioIndex")), before);
        // The rebuilt clip refills the panel: the total of all streams' channels.
        QTRY_COMPARE(cell(panel, "audioTableWidget", 1), QString("3"));
        QCOMPARE(itemTexts(audio).size(), 4); // filled once per panel

        auto* video = child<QComboBox>(panel, "videoTrackComboBox");
        // Entry 0 is "None", which is stored as -1.
        emit video->activated(0);
        QCOMPARE(mlt().producer()->get_int("video_index"), -1);
        // Without a video stream the codec cell is emptied, not left with the old text.
        QTRY_COMPARE(cell(panel, "videoTableWidget", 0), QString());

        auto* range = child<QComboBox>(panel, "rangeComboBox");
        emit range->activated(1);
        // The stored number is not the index of the entry: entry 1 is written as 2.
        QCOMPARE(mlt().producer()->get_int("color_range"), 2);
    }

    void scanAndAspectEditHeld()
    {
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_clip));
        Mlt::Producer* held = panel.producer();
        QSignalSpy changed(&panel, &AvformatProducerWidget::producerChanged);
        auto* scan = child<QComboBox>(panel, "scanComboBox");
        emit scan->activated(1); // same as the file: nothing forced
        QVERIFY(!held->property_exists("force_progressive"));
        emit scan->activated(0);
        // Interlaced is forced with a zero, so presence has to be tested apart from the value.
        QCOMPARE(held->get_int("force_progressive"), 0);
        // Both choices send the signal, even the first, which wrote no property.
        QCOMPARE(changed.count(), 2);
        // The very same pointer: the clip was edited and not rebuilt.
        QCOMPARE(changed.last().first().value<Mlt::Producer*>(), held);

        auto* num = child<QSpinBox>(panel, "aspectNumSpinBox");
        // The fields start at 4:3 from the file, and each change is applied with the other field's
        // current number.
        num->setValue(16);
        auto* den = child<QSpinBox>(panel, "aspectDenSpinBox");
        den->setValue(9);
        // The stored value is the shape of a pixel: 16 / 9 * 240 / 320 = 1.33333.
        QCOMPARE(QByteArray(held->get("force_aspect_ratio")), QByteArray("1.33333"));
        QCOMPARE(QByteArray(held->get("kadrion_aspect_num")), QByteArray("16"));
        QCOMPARE(QByteArray(held->get("kadrion_aspect_den")), QByteArray("9"));
        // The controller still plays the same engine object, so it sees the forced ratio.
        QCOMPARE(mlt().producer()->get_producer(), held->get_producer());
    }

    void timelineClipIsEmittedNotOpened()
    {
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_clip));
        Mlt::Producer* source = mlt().producer();
        // This mark tells the panel that the clip belongs to the timeline and not to the source
        // player.
        panel.producer()->set("_kadrion:multitrack-item", 1);
        panel.producer()->set("_kadrion:filter_in", 10);
        // Frames 10 to 34 inclusive are 25 frames, the time expected below.
        panel.producer()->set("_kadrion:filter_out", 34);
        panel.updateDuration();
        auto* timeline = child<QLineEdit>(panel, "timelineDurationText");
        QCOMPARE(timeline->text(), QString::fromLatin1(panel.producer()->frames_to_time(25)));

        int length = -1;
        QString service;
        // Reads what it needs inside the slot instead of keeping the emitted pointer.
        connect(&panel, &AvformatProducerWidget::producerChanged, this, [&](Mlt::Producer* p) {
            length = p->get_length();
            service = QString::fromLatin1(p->get("mlt_service"));
        });
        QSignalSpy reopened(&panel, &AvformatProducerWidget::producerReopened);
        auto* speed = child<QDoubleSpinBox>(panel, "speedSpinBox");
        speed->setValue(4.0);
        emit speed->editingFinished();
        QCOMPARE(service, QString("timewarp"));
        // 100 frames at four times the speed.
        QCOMPARE(length, 25);
        QCOMPARE(reopened.count(), 0);
        // The source in the controller must not be swapped for a timeline clip.
        QCOMPARE(mlt().producer(), source);
    }

    void resetRestoresFile()
    {
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_clip));
        auto* speed = child<QDoubleSpinBox>(panel, "speedSpinBox");
        speed->setValue(2.0);
        emit speed->editingFinished();
        // The comment is a property that a reset drops, while the filter attached next has to
        // stay.
        panel.producer()->set("kadrion:comment", "gone after reset");
        // The engine keeps its own reference to the filter, so the wrapper may go at the end of
        // the statement.
        panel.producer()->attach(*std::make_unique<Mlt::Filter>(mlt().profile(), "brightness"));
        panel.findChild<QAction*>("actionReset")->trigger();
        Mlt::Producer* current = mlt().producer();
        QCOMPARE(QByteArray(current->get("mlt_service")), QByteArray("avformat"));
        QCOMPARE(current->get_length(), 100);
        QVERIFY(!current->property_exists("kadrion:comment"));
        QCOMPARE(current->filter_count() > 0, true);
        // Other filters can be on the clip, so a count alone would not prove that this one
        // survived.
        bool hasBrightness = false;
        for (int i = 0; i < current->filter_count(); ++i) {
            std::unique_ptr<Mlt::Filter> f(current->filter(i));
            hasBrightness |= !qstrcmp(f->get("mlt_service"), "brightness");
        }
        QVERIFY(hasBrightness);
        QCOMPARE(speed->value(), 1.0);
    }

    void conversionOffer_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<bool>("variable");
        QTest::addColumn<int>("skipAfter");
        // skipAfter is the mark on the clip once the fill is over; 1 keeps the offer from coming
        // again.
        QTest::newRow("variable rate is offered once") << true << false << true << 1;
        QTest::newRow("constant rate is not offered") << true << false << false << 0;
        QTest::newRow("already offered") << true << true << true << 1;
        // With the setting off there is no offer, and the clip is not marked either.
        QTest::newRow("setting off") << false << false << true << 0;
    }

    void conversionOffer()
    {
        QFETCH(bool, setting);
        QFETCH(bool, skip);
        QFETCH(bool, variable);
        // Set before the producer, since the offer is decided during the fill.
        KadrionSettings::singleton().setShowConvertClipDialog(setting);
        AvformatProducerWidget panel;
        QVERIFY(mlt().open(m_clip, m_clip) == 0);
        Mlt::Producer* clip = mlt().producer();
        // Set by hand, as the test file itself has a constant rate.
        if (variable)
            clip->set("meta.media.variable_frame_rate", 1);
        if (skip)
            clip->set("kadrion:skipConvert", 1);
        // The offer's dialog, declined after ticking its "do not show" box.
        QString message;
        // In place before setProducer(), because the dialog blocks until it is answered. The
        // object counts the dialogs it met.
        TestSupport::ModalAnswers modal({}, [&](QDialog* dialog) {
            message = dialog->findChild<QLabel*>("messageLabel")->text();
            auto* never = dialog->findChild<QCheckBox*>("checkBox");
            if (never && never->isVisible())
                never->click();
            dialog->reject();
        });
        panel.setProducer(clip);
        QTRY_VERIFY(!child<QLineEdit>(panel, "filenameLabel")->text().isEmpty());
        QTEST(clip->get_int("kadrion:skipConvert"), "skipAfter");
        // All three conditions are needed for an offer.
        const bool offered = setting && !skip && variable;
        QCOMPARE(modal.otherDialogs, offered ? 1 : 0);
        QCOMPARE(modal.unexpected, 0);
        if (offered) {
            QVERIFY(message.startsWith("This file is variable frame rate, which is not reliable for editing. Do you"));
            // Ticking the box turns the offer off for good, even though the dialog was rejected.
            QCOMPARE(KadrionSettings::singleton().showConvertClipDialog(), false);
        }
        // A rebuilt clip keeps the mark, so it is not offered again.
        auto* box = child<TimeSpinBox>(panel, "durationSpinBox");
        // Another length than the file's 100 frames, so that a rebuild takes place.
        box->setValue(80);
        emit box->editingFinished();
        QTEST(mlt().producer()->get_int("kadrion:skipConvert"), "skipAfter");
        // Switches the offer on again for whatever runs next.
        KadrionSettings::singleton().setShowConvertClipDialog(true);
    }

    void captionRule_data()
    {
        QTest::addColumn<QByteArray>("service");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QByteArray>("caption");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty becomes the name") << QByteArray("avformat") << 1.0 << QByteArray() << "clip.mp4";
        QTest::newRow("speed suffix") << QByteArray("timewarp") << 2.0 << QByteArray("clip.mp4") << "clip.mp4 (2x)";
        // A caption made of the name and an old suffix is still automatic: 3x is replaced by the
        // new speed, written without its sign.
        QTest::newRow("reverse speed is absolute")
            << QByteArray("timewarp") << -0.5 << QByteArray("clip.mp4 (3x)") << "clip.mp4 (0.5x)";
        // Not the file's name with or without a suffix, so it stays as it is.
        QTest::newRow("user caption kept") << QByteArray("timewarp") << 2.0 << QByteArray("Intro") << "Intro";
    }

    void captionRule()
    {
        QFETCH(QByteArray, service);
        QFETCH(double, speed);
        QFETCH(QByteArray, caption);
        Mlt::Properties p;
        // Both resource properties are set, so the same set of properties serves either service.
        p.set("mlt_service", service.constData());
        p.set("resource", m_clip.toUtf8().constData());
        p.set("warp_resource", m_clip.toUtf8().constData());
        p.set("warp_speed", speed);
        if (!caption.isEmpty())
            p.set("kadrion:caption", caption.constData());
        // The function returns the caption it stored, and the next check reads it back from the
        // properties.
        QTEST(updateCaption(p), "expected");
        QTEST(QString::fromUtf8(p.get("kadrion:caption")), "expected");
        // warp_speed is present in each row but counts only for a timewarp service; others run at
        // 1.
        QCOMPARE(producerSpeed(p), service == "timewarp" ? qAbs(speed) : 1.0);
    }

    void proxyFileName()
    {
        Mlt::Properties p;
        p.set("mlt_service", "timewarp");
        // The resource of a timewarp starts with the speed and a colon, which has to be cut off to
        // get a path.
        p.set("resource", "2:/proxies/abc.mp4");
        p.set("warp_resource", "/media/abc-proxy.mp4");
        p.set("kadrion:proxy", 1);
        p.set("kadrion:resource", "/media/original.mov");
        // For a proxy, the flag asks for the original file; without it the proxy's own path is
        // returned.
        QCOMPARE(producerFileName(p, true), QString("/media/original.mov"));
        QCOMPARE(producerFileName(p, false), QString("/proxies/abc.mp4"));
        p.set("kadrion:proxy", 0);
        // Once it is no proxy, the path comes from warp_resource.
        QCOMPARE(producerFileName(p, false), QString("/media/abc-proxy.mp4"));
    }

    // The held clip is the one the player decodes on the engine's threads: the panel
    // reads the file's media through a producer of its own, in both player modes, and
    // makes no frame of the clip (a frame made of a playing clip also moves it on).
    void fillsWithoutDecodingTheHeldClip_data()
    {
        QTest::addColumn<bool>("gpu");
        QTest::newRow("cpu player") << false;
        QTest::newRow("gpu player") << true;
    }

    void fillsWithoutDecodingTheHeldClip()
    {
        QFETCH(bool, gpu);
        // On only while the panel is constructed, which is when it takes up the player mode.
        KadrionSettings::singleton().setPlayerGPU(gpu);
        AvformatProducerWidget panel;
        KadrionSettings::singleton().setPlayerGPU(false);
        QVERIFY(mlt().open(m_clip, m_clip) == 0);
        Mlt::Producer* held = mlt().producer();
        held->seek(10);
        // Puts the clip into the playing state, in which a frame made from it would move it on.
        held->set_speed(1.0);
        panel.setProducer(held);
        auto* scan = child<QComboBox>(panel, "scanComboBox");
        // A longer limit than in show(), as the panel opens a second producer to read the file.
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(panel, "filenameLabel")->text(), QString("clip.mp4"), 20000);
        QCOMPARE(itemTexts(child<QComboBox>(panel, "audioTrackComboBox")),
                 QStringList({"None", "1: 1 ch 44.1 KHz aac"}));
        // Known only once a frame is decoded: progressive.
        QCOMPARE(QString::fromUtf8(held->get("meta.media.progressive")), QString("1"));
        QCOMPARE(scan->currentIndex(), 1);
        QCOMPARE(held->position(), 10);
        // Checked as well as the position, so that a move the position does not show is noticed
        // too.
        QCOMPARE(held->get_int("_frame"), 10);
    }

    void menuOffersFileActions()
    {
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_clip));
        QStringList visible;
        // Started before the click, because the menu runs its own event loop and the click returns
        // only when the menu is closed.
        QTimer::singleShot(50, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Hidden actions stay in the menu's list, so they are filtered out here.
            for (QAction* a : menu->actions())
                if (a->isVisible())
                    visible << a->text();
            // Lets the click below return.
            menu->close();
        });
        QTest::mouseClick(child<QPushButton>(panel, "menuButton"), Qt::LeftButton);
        QCOMPARE(visible, QStringList({"Reset", "Show in Folder", "Copy Full File Path", "More Information...",
                                       "Extract Sub-clip..."}));
    }

    void setEquirectangularWritesAMarkedCopy()
    {
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_clip));
        const QString target = m_root.filePath("clip - 360.mp4");
        QString proposed;
        // Must be registered first, since the action blocks in the file dialog.
        TestSupport::answerNext<QFileDialog>([&](QFileDialog* dialog) {
            proposed = dialog->selectedFiles().value(0);
            // typed as a user does: selectFile races the dialog's folder listing
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(target);
            // accept() is protected in QFileDialog, so it is called through the base class.
            static_cast<QDialog*>(dialog)->accept();
        });
        // Spies before the trigger, so that an early message is not lost.
        QSignalSpy told(&WindowRequests::singleton(), &WindowRequests::statusMessage);
        panel.findChild<QAction*>("actionSetEquirectangular")->trigger();
        QCOMPARE(QFileInfo(proposed).fileName(), QString("clip - ERP.mp4"));
        // The copy is written after the action has returned.
        QTRY_COMPARE(told.count(), 1);
        // The message names the file the user chose and not the proposed one.
        QCOMPARE(told.at(0).at(0).toString(), QString("Successfully wrote clip - 360.mp4"));
        // The marking is plain text inside the file, so a search of its bytes will do.
        QVERIFY(TestSupport::readFile(target).contains("<GSpherical:ProjectionType>equirectangular"));
    }

    void deleteProxyRemovesFiles()
    {
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_clip));
        // Proxy files are named after this hash, so a made-up one is enough to link them to the
        // clip.
        panel.producer()->set("kadrion:hash", "0123456789abcdef");
        QDir dir = ProxyManager::proxyDir();
        QVERIFY(dir.mkpath("."));
        const QString done = dir.filePath(QString("0123456789abcdef") + ProxyManager::videoProxyExtension());
        const QString pending
            = dir.filePath(QString("0123456789abcdef") + ProxyManager::pendingVideoProxyExtension());
        // Empty files are enough, as deleting goes by name. The finished and the pending proxy
        // must both go.
        for (const QString& path : {done, pending}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        panel.findChild<QAction*>("actionDeleteProxy")->trigger();
        QVERIFY(!QFileInfo::exists(done));
        QVERIFY(!QFileInfo::exists(pending));
        panel.findChild<QAction*>("actionDeleteProxy")->trigger(); // nothing left: nothing happens
    }

    void creationTimeAndFilePath()
    {
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_clip));
        const QDateTime when(QDate(2020, 2, 3), QTime(4, 5, 6));
        QString title;
        // The date dialog is modal, so the answer is scheduled before the action opens it.
        QTimer::singleShot(50, this, [&] {
            auto* dialog = qobject_cast<FileDateDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            dialog->findChild<QDateTimeEdit*>()->setDateTime(when);
            dialog->accept();
        });
        panel.findChild<QAction*>("actionSetFileDate")->trigger();
        QCOMPARE(title, FileDateDialog::tr("%1 File Date").arg(m_clip));
        // The dialog works with a date and time, while the clip keeps milliseconds since the
        // epoch.
        QCOMPARE(panel.producer()->get_creation_time(), when.toMSecsSinceEpoch());

        panel.findChild<QAction*>("actionCopyFullFilePath")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), m_clip);

        // Relative media of a project resolve against the project's folder.
        QVERIFY(QDir().mkpath(m_root.filePath("proj")));
        // A minimal project in a subfolder, so that its folder differs from that of the media.
        const QString project = m_root.filePath("proj/project.mlt");
        {
            QFile xml(project);
            QVERIFY(xml.open(QIODevice::WriteOnly));
            xml.write(QString("<mlt><producer id=\"p\"><property name=\"resource\">%1</property>"
                              "<property name=\"mlt_service\">avformat</property></producer></mlt>")
                          .arg(m_clip)
                          .toUtf8());
        }
        QCOMPARE(mlt().open(project, project), 0);
        QCOMPARE(mlt().URL(), project);
        Mlt::Properties relative;
        relative.set("mlt_service", "avformat");
        relative.set("resource", "media/a.mp4");
        // The canonical form resolves symbolic links, which the temporary path may contain.
        const QString folder = QFileInfo(QFileInfo(project).absolutePath()).canonicalFilePath();
        QCOMPARE(producerFileName(relative, false), folder + "/media/a.mp4");
        // Forgets the project, so that later tests do not resolve relative paths against its
        // folder.
        mlt().resetURL();
    }

    void proxyMarksAndHash()
    {
        AvformatProducerWidget panel;
        QVERIFY(show(panel, m_clip));
        Mlt::Producer* held = panel.producer();
        auto* disable = panel.findChild<QAction*>("actionDisableProxy");
        disable->trigger();
        QCOMPARE(held->get_int("kadrion:disableProxy"), 1);
        disable->trigger();
        // Switching back removes the property and does not store a zero, so the clip carries no
        // trace of it.
        QVERIFY(!held->property_exists("kadrion:disableProxy"));
        QVERIFY(panel.findChild<QAction*>("actionMakeProxy")->isEnabled());

        held->set("kadrion:hash", "feedface");
        QString text;
        QTimer::singleShot(50, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            // The action waits in the message box until it is accepted.
            box->accept();
        });
        panel.findChild<QAction*>("actionCopyHashCode")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("feedface"));
        QCOMPARE(text, QString("The hash code below is already copied to your clipboard:\n\nfeedface"));

        QStringList entries;
        QTimer::singleShot(50, this, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    entries << a->text();
                menu->close();
            }
        });
        QTest::mouseClick(child<QPushButton>(panel, "proxyButton"), Qt::LeftButton);
        QCOMPARE(entries, QStringList({"Make Proxy", "Disable Proxy", "Copy Hash Code"}));
        // The queue is shared and may hold jobs already, so the count is compared with the one
        // before.
        const int jobs = JobQueue::singleton().jobs().size();
        panel.findChild<QAction*>("actionMakeProxy")->trigger();
        QCOMPARE(JobQueue::singleton().jobs().size(), jobs + 1);
        QCOMPARE(JobQueue::singleton().jobs().last()->label(), QString("Make proxy for clip.mp4"));
        // The job has to end here, so that it does not run on into the next test.
        QVERIFY(TestSupport::waitForJobs());

        // No proxy menu for a clip without video.
        held->set("video_index", -1);
        bool menuShown = false;
        // Closes a menu that comes up after all, so that a failure is reported and the test does
        // not hang.
        QTimer::singleShot(50, this, [&] {
            if (auto* menu = QApplication::activePopupWidget()) {
                menuShown = true;
                menu->close();
            }
        });
        QTest::mouseClick(child<QPushButton>(panel, "proxyButton"), Qt::LeftButton);
        // A negative check: no menu may come up.
        QTest::qWait(100);
        QVERIFY(!menuShown);
    }

    void badInputDoesNotCrash()
    {
        // Nothing held: every edit is ignored.
        {
            // The widgets send their signals as usual here; the panel has to notice that it holds
            // nothing.
            AvformatProducerWidget panel;
            panel.setProducer(nullptr);
            QSignalSpy modified(&panel, &AvformatProducerWidget::modified);
            child<QSlider>(panel, "syncSlider")->setValue(300);
            emit child<QDoubleSpinBox>(panel, "speedSpinBox")->editingFinished();
            emit child<QComboBox>(panel, "videoTrackComboBox")->activated(0);
            child<QSpinBox>(panel, "aspectNumSpinBox")->setValue(5);
            panel.findChild<QAction*>("actionReset")->trigger();
            QCOMPARE(modified.count(), 0);
            QVERIFY(!panel.producer());
        }
        // A producer of a file that does not open.
        {
            // Declared before the panel, so that it outlives the panel pointing to it.
            Mlt::Producer invalid(mlt().profile(), m_root.filePath("missing.mp4").toUtf8().constData());
            QVERIFY(!invalid.is_valid());
            AvformatProducerWidget panel;
            QSignalSpy modified(&panel, &AvformatProducerWidget::modified);
            panel.setProducer(&invalid);
            // Gives work on the pool time to end, and the wait after it delivers late results,
            // before the edits are tried.
            QThreadPool::globalInstance()->waitForDone(5000);
            QTest::qWait(50);
            child<QSlider>(panel, "syncSlider")->setValue(100);
            auto* speed = child<QDoubleSpinBox>(panel, "speedSpinBox");
            speed->setValue(2.0);
            emit speed->editingFinished();
            panel.findChild<QAction*>("actionReset")->trigger();
            // Even a valid replacement is ignored while the held producer is invalid: nothing is
            // modified and the label stays empty.
            panel.reopen(new Mlt::Producer(mlt().profile(), "color:red"));
            QCOMPARE(modified.count(), 0);
            QVERIFY(child<QLineEdit>(panel, "filenameLabel")->text().isEmpty());
        }
        // A clip that lies about its streams and has no media properties.
        {
            Mlt::Producer liar(mlt().profile(), "color:red");
            // Claims 1000 streams but describes only number 3, so the list must pass over those
            // without a type.
            liar.set("meta.media.nb_streams", 1000);
            liar.set("meta.media.3.stream.type", "video");
            // A zero denominator, as a careless division for the frame rate would meet it.
            liar.set("meta.media.frame_rate_den", 0);
            liar.set("video_index", 3);
            AvformatProducerWidget panel;
            panel.setProducer(&liar);
            QTRY_VERIFY(!child<QLineEdit>(panel, "filenameLabel")->text().isEmpty());
            // The entry is numbered by its place in the list and not by stream index 3; size and
            // codec are unknown and stay blank.
            QCOMPARE(itemTexts(child<QComboBox>(panel, "videoTrackComboBox")),
                     QStringList({"None", "1: x "}));
            child<QSpinBox>(panel, "aspectNumSpinBox")->setValue(3); // no width known
            QVERIFY(!liar.property_exists("force_aspect_ratio"));
        }
        // The file vanished: the rebuild is refused and the panel lets go.
        {
            const QString path = m_root.filePath("vanishing.mp4");
            // A copy, because the file is deleted while the panel shows it.
            QVERIFY(QFile::copy(m_clip, path));
            AvformatProducerWidget panel;
            QVERIFY(show(panel, path));
            QVERIFY(QFile::remove(path));
            auto* speed = child<QDoubleSpinBox>(panel, "speedSpinBox");
            speed->setValue(3.0);
            emit speed->editingFinished();
            // After a refused rebuild the panel holds no producer.
            QVERIFY(!panel.producer());
            speed->setValue(1.0);
            emit speed->editingFinished(); // further edits do nothing
        }
        // The panel goes while its frame is still being decoded.
        {
            QVERIFY(mlt().open(m_clip, m_clip) == 0);
            // On the heap, so that it can be deleted before the fill has come back.
            auto* panel = new AvformatProducerWidget;
            panel->setProducer(mlt().producer());
            delete panel;
            // The work started for the deleted panel must end by itself, and the wait after it
            // lets a late result arrive with no panel to take it.
            QThreadPool::globalInstance()->waitForDone(10000);
            QTest::qWait(50);
        }
    }
};

QTEST_MAIN(TestAvformatProducerWidget)
#include "tst_avformatproducerwidget.moc"
