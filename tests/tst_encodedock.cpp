/*
 * Drives the export dock from outside: tests find its controls by object name, change them, and
 * read back labels, trees or the encoder properties that the dock collects. Each test builds a new
 * dock, but the engine controller, its video mode and the saved settings are shared by the whole
 * run, so several tests put back what they change. Dialogs are modal, so the handler that answers
 * one is registered before the click or edit that opens it. Stock presets come from a temporary
 * folder that is filled before the controller is first used.
 */
#include "dialogs/addencodepresetdialog.h"
#include "docks/encodedock.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDomDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeView>
#include <Mlt.h>
#include <functional>
#include <memory>

namespace {
// The role under which the tree's model keeps a preset's full key. It has to match the role used
// by the dock, or the key lookups find nothing.
const int kPresetRole = Qt::UserRole + 1;

// Ends the run when a name is missing, so callers use the result without a null check. A renamed
// widget shows up here at once.
template <class T> T* find(QWidget* dock, const char* name)
{
    auto w = dock->findChild<T*>(name);
    if (!w)
        qFatal("no %s", name);
    return w;
}

// Selects by exact text. The added entry makes codecs such as h264_nvenc testable on a build that
// does not offer them.
void choose(QWidget* dock, const char* combo, const QString& text)
{
    auto box = find<QComboBox>(dock, combo);
    if (box->findText(text, Qt::MatchExactly) < 0)
        box->addItem(text); // the engine's list varies with the build of its encoder library
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly));
}

void setSpin(QWidget* dock, const char* name, int value)
{
    find<QSpinBox>(dock, name)->setValue(value);
}

// Gives an absent property a text of its own, so that it differs from one that is set to an empty
// string.
QString valueOf(Mlt::Properties& p, const char* name)
{
    return p.get(name) ? QString::fromUtf8(p.get(name)) : QStringLiteral("<unset>");
}

// Searches depth first and returns the first match in column 0, or an invalid index. An invalid
// index also stands for the root, so passing a failed result as the parent searches the whole
// tree.
QModelIndex findRow(QAbstractItemModel* model, const QString& text, const QModelIndex& parent = {})
{
    for (int i = 0; i < model->rowCount(parent); ++i) {
        const QModelIndex row = model->index(i, 0, parent);
        if (row.data().toString() == text)
            return row;
        const QModelIndex inner = findRow(model, text, row);
        if (inner.isValid())
            return inner;
    }
    return {};
}

// Same walk as findRow(), but it compares the stored key, which tells apart presets whose shown
// texts are alike.
bool hasKey(QAbstractItemModel* model, const QString& key, const QModelIndex& parent = {})
{
    for (int i = 0; i < model->rowCount(parent); ++i) {
        const QModelIndex row = model->index(i, 0, parent);
        if (row.data(kPresetRole).toString() == key || hasKey(model, key, row))
            return true;
    }
    return false;
}

QString presetFolder()
{
    return QDir(KadrionSettings::singleton().appDataLocation()).filePath("presets/encode");
}
}

class TestEncodeDock : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The engine reads its stock presets from this folder only.
        QVERIFY(m_presets.isValid());
        // Each pair is a path below consumer/avformat and the text of the preset file. Together
        // they cover a video mode as first folder, a plain group, a hidden preset, and a name that
        // differs from the file's.
        const QList<QPair<QString, QByteArray>> stock {
            {"dv_pal/Test", "f=dv\nvcodec=dvvideo\nmeta.preset.note=zebra stripes\n"},
            {"Web/YouTube", "f=mp4\nvcodec=libx264\ncrf=20\n"},
            {"hidden-pass1", "f=mp4\nmeta.preset.hidden=1\n"},
            {"named", "f=dv\nmeta.preset.name=camcorder/DV (SD PAL)\nmeta.preset.note=The popular camcorder format\n"}};
        for (const auto& preset : stock) {
            const QString path = m_presets.filePath("consumer/avformat/" + preset.first);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(preset.second);
        }
        // Set before the controller is first used, so that the variable is in place when the
        // engine looks for its presets.
        qputenv("MLT_PRESETS_PATH", m_presets.path().toUtf8());
        Mlt::Controller::useHeadless();
        Mlt::Controller::singleton();
    }

    void freshDockOffersTheEngineListsAndTheDefaults()
    {
        EncodeDock dock;
        auto formats = find<QComboBox>(&dock, "formatCombo");
        QCOMPARE(formats->itemText(0), QString("Automatic from extension"));
        QStringList names;
        // Starts at 1 because entry 0 is the automatic choice and not a format.
        for (int i = 1; i < formats->count(); ++i)
            names << formats->itemText(i);
        QVERIFY(names.contains("mp4") && names.contains("image2"));
        QCOMPARE(names.removeDuplicates(), 0);
        auto codecs = find<QComboBox>(&dock, "videoCodecCombo");
        QVERIFY(codecs->findText("libx264") > 0);
        QCOMPARE(codecs->findText("nvenc", Qt::MatchExactly), -1);
        QCOMPARE(codecs->findText("wrapped_avframe", Qt::MatchExactly), -1);

        QCOMPARE(formats->currentText(), QString("mp4"));
        QCOMPARE(codecs->currentText(), QString("libx264"));
        QCOMPARE(find<QComboBox>(&dock, "audioCodecCombo")->currentText(), QString("aac"));
        QCOMPARE(find<QComboBox>(&dock, "videoRateControlCombo")->currentIndex(), 2);
        QCOMPARE(find<QSpinBox>(&dock, "videoQualitySpinner")->value(), 55);
        QCOMPARE(find<QPlainTextEdit>(&dock, "advancedTextEdit")->toPlainText(),
                 QString("movflags=+faststart\npreset=fast"));
        QCOMPARE(find<QSpinBox>(&dock, "gopSpinner")->value(), 125);
        QCOMPARE(find<QSpinBox>(&dock, "bFramesSpinner")->value(), 3);
        QCOMPARE(find<QComboBox>(&dock, "videoBitrateCombo")->currentText(), QString("12M"));
        QCOMPARE(find<QComboBox>(&dock, "audioBitrateCombo")->currentText(), QString("384k"));
        QCOMPARE(dock.presetExtension(), QString("mp4"));
        auto fieldOrder = find<QComboBox>(&dock, "fieldOrderCombo");
        QVERIFY(!fieldOrder->isEnabled());
        QCOMPARE(fieldOrder->currentText(), QString("None"));
        QVERIFY(!find<QPushButton>(&dock, "removePresetButton")->isEnabled());
        QCOMPARE(find<QTabWidget>(&dock, "tabWidget")->currentIndex(), 0);
        QCOMPARE(find<QDoubleSpinBox>(&dock, "fpsSpinner")->text(), QString("25.000000"));
        // On x264's scale from 0 to 51, a quality of 55 gives 51 * 0.45 = 22.95, shown as 23.
        QCOMPARE(find<QLabel>(&dock, "videoQualitySuffixLabel")->text(), QString("crf=23"));
    }

    void collectedProperties_data()
    {
        // The setup column is a keyword that the test's chain of conditions turns into control
        // changes. The expected column holds name=value pairs that must match exactly, and absent
        // holds names that must not be set at all.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("x265 quality") << "x265 quality"
            << QStringList{"crf=23", "x265-params=keyint=125:bframes=3:crf=23:", "vcodec=libx265"} << QStringList{"vb"};
        // The codec's own parameter text takes its rates in thousands: 12M becomes 12000. The
        // buffer of 12288000 bits is 1500 KiB (1500 * 1024 * 8), while vbv-bufsize is 1500 * 8 =
        // 12000.
        QTest::newRow("x265 constant bitrate") << "x265 cbr"
            << QStringList{"vb=12000", "vbufsize=12288000",
                           "x265-params=keyint=125:bframes=3:bitrate=12000:vbv-bufsize=12000:vbv-maxrate=12000:"}
            << QStringList{"crf", "vminrate"};
        // The quality scales the typed rate: 50 percent of 10M gives vb=5000000, while vmaxrate
        // keeps the full 10M.
        QTest::newRow("NVENC constrained") << "nvenc constrained"
            << QStringList{"qmin=26", "vb=5000000", "vmaxrate=10M", "vbufsize=12288000"} << QStringList{"pass"};
        // Capital M multiplies by a million, and the quality of 100 leaves the rate whole. Small m
        // is no such suffix, so 2.5 is left and rounds to 3.
        QTest::newRow("2.5M is 2.5 million") << "2.5M" << QStringList{"vb=2500000"} << QStringList{};
        QTest::newRow("2.5m is 2.5") << "2.5m" << QStringList{"vb=3"} << QStringList{};
        QTest::newRow("image2 uses one thread") << "image2" << QStringList{"f=image2", "threads=1"} << QStringList{};
        // The zero vb belongs to the quality mode, because libvpx treats a bitrate given along
        // with crf as a cap.
        QTest::newRow("other codecs use all but one thread") << "vpx threads"
            << QStringList{QString("threads=%1").arg(QThread::idealThreadCount() - 1), "crf=32", "vb=0"}
            << QStringList{};
        QTest::newRow("video disabled") << "no video" << QStringList{"vn=1", "video_off=1", "acodec=aac"}
            << QStringList{"width", "progressive", "top_field_first", "threads", "frame_rate_num", "vcodec", "g"};
        // Size, shape and frame rate are left out when they equal the video mode, because the mode
        // already supplies them.
        QTest::newRow("equal to the video mode") << "defaults"
            << QStringList{"top_field_first=2", "deinterlace_method=yadif", "rescale=bilinear", "crf=23", "threads=0",
                           "movflags=+faststart", "preset=fast", "f=mp4", "channels=2", "ar=48000", "ab=384k"}
            << QStringList{"width", "height", "aspect", "progressive", "frame_rate_num", "frame_rate_den", "pass"};
        QTest::newRow("advanced line wins") << "advanced crf" << QStringList{"crf=18"} << QStringList{};
        // 30000/1001 is 29.970030 to six decimals, so the typed decimal is turned back into the
        // exact fraction.
        QTest::newRow("changed size and rate") << "size"
            << QStringList{"width=640", "height=360", "frame_rate_num=30000", "frame_rate_den=1001"}
            << QStringList{"aspect", "progressive"};
        QTest::newRow("two-pass marker") << "dual pass" << QStringList{"pass=1", "vb=12M"} << QStringList{};
        QTest::newRow("interlaced x264") << "interlaced" << QStringList{"progressive=0", "x264-params=bff=1:", "top_field_first=0"}
            << QStringList{};
    }

    void collectedProperties()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        EncodeDock dock;
        auto rate = find<QComboBox>(&dock, "videoRateControlCombo");
        auto bitrate = find<QComboBox>(&dock, "videoBitrateCombo");
        auto advanced = find<QPlainTextEdit>(&dock, "advancedTextEdit");
        if (setup.startsWith("x265")) {
            choose(&dock, "videoCodecCombo", "libx265");
            advanced->clear();
            setSpin(&dock, "videoQualitySpinner", 55);
            rate->setCurrentIndex(setup == "x265 cbr" ? 1 : 2);
        } else if (setup == "nvenc constrained" || setup.startsWith("2.5")) {
            choose(&dock, "videoCodecCombo", "h264_nvenc");
            rate->setCurrentIndex(3);
            setSpin(&dock, "videoQualitySpinner", setup == "nvenc constrained" ? 50 : 100);
            bitrate->setEditText(setup == "nvenc constrained" ? "10M" : setup);
        } else if (setup == "image2") {
            choose(&dock, "formatCombo", "image2");
        } else if (setup == "vpx threads") {
            choose(&dock, "videoCodecCombo", "libvpx-vp9");
            setSpin(&dock, "videoQualitySpinner", 50);
        } else if (setup == "no video") {
            find<QCheckBox>(&dock, "disableVideoCheckbox")->setChecked(true);
        } else if (setup == "advanced crf") {
            advanced->setPlainText("crf=18");
        } else if (setup == "size") {
            setSpin(&dock, "widthSpinner", 640);
            setSpin(&dock, "heightSpinner", 360);
            find<QDoubleSpinBox>(&dock, "fpsSpinner")->setValue(29.970030);
        } else if (setup == "dual pass") {
            rate->setCurrentIndex(0);
            find<QCheckBox>(&dock, "dualPassCheckbox")->setChecked(true);
        } else if (setup == "interlaced") {
            // The scan mode goes first, since a fresh dock has the field order disabled.
            find<QComboBox>(&dock, "scanModeCombo")->setCurrentIndex(0);
            find<QComboBox>(&dock, "fieldOrderCombo")->setCurrentIndex(0);
        }
        std::unique_ptr<Mlt::Properties> p(dock.collectProperties(0));
        for (const QString& item : expected) {
            // Cuts at the first equals sign only, because the x265-params value has more of them.
            const QString name = item.section('=', 0, 0);
            QCOMPARE(name + "=" + valueOf(*p, name.toUtf8().constData()), item);
        }
        for (const QString& name : absent)
            QCOMPARE(valueOf(*p, name.toUtf8().constData()), QString("<unset>"));
    }

    void advancedTextKeepsUnicodeInTheJobDocument()
    {
        EncodeDock dock;
        // Letters beyond ASCII have to come through unchanged from the text box to the XML
        // attribute, under a key that contains dots.
        find<QPlainTextEdit>(&dock, "advancedTextEdit")->setPlainText(QString::fromUtf8("meta.attr.title.markup=Café ü\npreset=fast"));
        QDomDocument document;
        QDomElement consumer = document.createElement("consumer");
        dock.collectPropertiesToElement(consumer, -1);
        QCOMPARE(consumer.attribute("meta.attr.title.markup"), QString::fromUtf8("Café ü"));
        QCOMPARE(consumer.attribute("real_time"), QString("-1"));
        QCOMPARE(consumer.attribute("vcodec"), QString("libx264"));
    }

    void customPresetIsSavedShownReloadedAndDeleted()
    {
        EncodeDock dock;
        setSpin(&dock, "videoQualitySpinner", 50);
        bool seen = false;
        QString lines;
        // Runs while the click below is still in progress, as the modal dialog holds mouseClick()
        // until it closes. It notes what the dialog would save, names the preset and accepts.
        TestSupport::answerNext<AddEncodePresetDialog>([&](AddEncodePresetDialog* dialog) {
            lines = dialog->properties();
            dialog->findChild<QLineEdit*>("nameEdit")->setText("Web)Small");
            dialog->accept();
        }, &seen);
        QTest::mouseClick(find<QPushButton>(&dock, "addPresetButton"), Qt::LeftButton);
        QVERIFY(seen);
        QVERIFY(lines.split('\n').contains("crf=26"));
        const QString file = QDir(presetFolder()).filePath("Web)Small");
        QVERIFY(TestSupport::readFile(file).split('\n').contains("crf=26"));

        auto tree = find<QTreeView>(&dock, "presetsTree");
        QAbstractItemModel* model = tree->model();
        const QModelIndex custom = model->index(0, 0);
        QCOMPARE(custom.data().toString(), QString("Custom"));
        // The closing bracket in Web)Small separates levels in the tree, while the file and the
        // key keep the full name.
        const QModelIndex web = findRow(model, "Web", custom);
        QVERIFY(web.isValid());
        const QModelIndex small = findRow(model, "Small", web);
        QVERIFY(small.isValid());
        QCOMPARE(small.data(kPresetRole).toString(), QString("Web)Small"));

        // Puts the quality back to its default of 55, so that the value checked next can come from
        // loading the preset alone. Saving 50 gives 25.5, rounded to crf=26, and loading turns
        // that into 100 * (1 - 26 / 51) = 49.02, so 49: the round trip is off by one.
        on_defaults(dock);
        tree->setCurrentIndex(small); // arrow keys and clicks load alike
        QCOMPARE(find<QSpinBox>(&dock, "videoQualitySpinner")->value(), 49);
        QVERIFY(find<QPushButton>(&dock, "removePresetButton")->isEnabled());

        TestSupport::answerNext<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        QTest::mouseClick(find<QPushButton>(&dock, "removePresetButton"), Qt::LeftButton);
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!findRow(model, "Small", findRow(model, "Web", model->index(0, 0))).isValid());
    }

    void presetNamesCannotLeaveThePresetsFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folder") << "../evil";
        QTest::newRow("separator") << "a/b";
        QTest::newRow("dots") << "..";
    }

    void presetNamesCannotLeaveThePresetsFolder()
    {
        QFETCH(QString, name);
        EncodeDock dock;
        bool warned = false;
        TestSupport::answerNext<AddEncodePresetDialog>([&](AddEncodePresetDialog* dialog) {
            // Registered inside the first handler and before accept(), since accepting the bad
            // name is what raises the warning box.
            TestSupport::answerNext<QMessageBox>([&](QMessageBox* box) {
                warned = box->text().contains("cannot contain");
                box->accept();
            });
            dialog->findChild<QLineEdit*>("nameEdit")->setText(name);
            dialog->accept();
        });
        QTest::mouseClick(find<QPushButton>(&dock, "addPresetButton"), Qt::LeftButton);
        QTRY_VERIFY(warned);
        QVERIFY(!QFileInfo::exists(QDir(presetFolder()).filePath("../evil")));
        QVERIFY(!QFileInfo::exists(QDir(presetFolder()).filePath("a")));
    }

    void stockPresetsComeFromTheEngine()
    {
        EncodeDock dock;
        QAbstractItemModel* model = find<QTreeView>(&dock, "presetsTree")->model();
        const QModelIndex stock = model->index(1, 0);
        QCOMPARE(stock.data().toString(), QString("Stock"));
        QVERIFY(!hasKey(model, "consumer/avformat/hidden-pass1"));
        QVERIFY(findRow(model, "Default", stock).isValid());
        const QModelIndex youTube = findRow(model, "YouTube", findRow(model, "Web", stock));
        QCOMPARE(youTube.data(kPresetRole).toString(), QString("consumer/avformat/Web/YouTube"));
        // meta.preset.name replaces the file name for display, and its slash makes the group
        // camcorder. The key still follows the file.
        const QModelIndex camcorder = findRow(model, "DV (SD PAL)", findRow(model, "camcorder", stock));
        QCOMPARE(camcorder.data(kPresetRole).toString(), QString("consumer/avformat/named"));
        QCOMPARE(camcorder.data(Qt::ToolTipRole).toString(), QString("<p>The popular camcorder format</p>"));
        // A key that starts with a video mode names that mode.
        const QModelIndex pal = findRow(model, "Test (dv_pal)", stock);
        QVERIFY(pal.isValid());
        // Selecting loads the preset. Its file gives no size, so 720 by 576 comes from the dv_pal
        // mode in its key.
        find<QTreeView>(&dock, "presetsTree")->setCurrentIndex(pal);
        QCOMPARE(find<QSpinBox>(&dock, "widthSpinner")->value(), 720);
        QCOMPARE(find<QSpinBox>(&dock, "heightSpinner")->value(), 576);
        QCOMPARE(find<QComboBox>(&dock, "formatCombo")->currentText(), QString("dv"));
        QVERIFY(!find<QPushButton>(&dock, "removePresetButton")->isEnabled());

        // The word stands in the note of dv_pal/Test, in small letters, so the search covers notes
        // and ignores case. Groups without a match disappear as well, as Custom shows.
        find<QLineEdit>(&dock, "presetsSearch")->setText("ZEBRA");
        QVERIFY(findRow(model, "Test (dv_pal)").isValid());
        QVERIFY(!findRow(model, "YouTube").isValid());
        QVERIFY(!findRow(model, "Custom").isValid());
        find<QLineEdit>(&dock, "presetsSearch")->clear();
        QVERIFY(findRow(model, "YouTube").isValid());
    }

    void rateControlShowsItsRows_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("shown");
        QTest::newRow("average") << 0 << "bitrate dual";
        QTest::newRow("constant") << 1 << "bitrate buffer dual";
        QTest::newRow("quality") << 2 << "quality";
        QTest::newRow("constrained") << 3 << "bitrate buffer quality dual";
    }

    void rateControlShowsItsRows()
    {
        QFETCH(int, index);
        QFETCH(QString, shown);
        EncodeDock dock;
        // isVisible() is true only if all parents are shown too, so the advanced part, the dock
        // and the right tab have to be open first.
        find<QPushButton>(&dock, "advancedButton")->click();
        dock.show();
        find<QTabWidget>(&dock, "tabWidget")->setCurrentIndex(1);
        auto rate = find<QComboBox>(&dock, "videoRateControlCombo");
        rate->setCurrentIndex(index);
        // setCurrentIndex() does not emit activated(), which stands for a choice by the user, so
        // the test sends it itself.
        QMetaObject::invokeMethod(rate, "activated", Q_ARG(int, index));
        QCOMPARE(find<QComboBox>(&dock, "videoBitrateCombo")->isVisible(), shown.contains("bitrate"));
        QCOMPARE(find<QDoubleSpinBox>(&dock, "videoBufferSizeSpinner")->isVisible(), shown.contains("buffer"));
        QCOMPARE(find<QSpinBox>(&dock, "videoQualitySpinner")->isVisible(), shown.contains("quality"));
        QCOMPARE(find<QCheckBox>(&dock, "dualPassCheckbox")->isVisible(), shown.contains("dual"));
    }

    void qualityLabelsSpeakTheCodecsTerms_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("text");
        // A quality of 50 gives 51 * 0.5 = 25.5, rounded to 26, and with the 63 of libvpx 31.5,
        // rounded to 32. Higher quality means a lower number here, and for mpeg4 the best is 1,
        // not 0.
        QTest::newRow("libx264 50") << "video" << "libx264" << 50 << "crf=26";
        QTest::newRow("libvpx-vp9 50") << "video" << "libvpx-vp9" << 50 << "crf=32";
        QTest::newRow("hevc_qsv 50") << "video" << "hevc_qsv" << 50 << "qscale=26";
        QTest::newRow("mpeg4 50") << "video" << "mpeg4" << 50 << "qscale=16";
        QTest::newRow("mpeg4 100") << "video" << "mpeg4" << 100 << "qscale=1";
        QTest::newRow("libmp3lame 50") << "audio" << "libmp3lame" << 50 << "aq=5";
        QTest::newRow("libvorbis 55") << "audio" << "libvorbis" << 55 << "aq=6";
        QTest::newRow("aac 50") << "audio" << "aac" << 50 << "aq=250";
    }

    void qualityLabelsSpeakTheCodecsTerms()
    {
        QFETCH(QString, combo);
        QFETCH(QString, codec);
        QFETCH(int, quality);
        QFETCH(QString, text);
        EncodeDock dock;
        const bool video = combo == "video";
        choose(&dock, video ? "videoCodecCombo" : "audioCodecCombo", codec);
        setSpin(&dock, video ? "videoQualitySpinner" : "audioQualitySpinner", quality);
        QCOMPARE(find<QLabel>(&dock, video ? "videoQualitySuffixLabel" : "audioQualitySuffixLabel")->text(), text);
    }

    void bufferLabelShowsItsDuration_data()
    {
        QTest::addColumn<QString>("bitrate");
        QTest::addColumn<QString>("text");
        // 224 KiB count as 224 * 8 = 1792 kilobits, and 1792 / 2000 is 0.896 seconds. At 500k the
        // same buffer lasts 3.584 seconds.
        QTest::newRow("2M") << "2M" << "KiB (0.896s)";
        QTest::newRow("500k") << "500k" << "KiB (3.584s)";
        // Without a usable rate there is nothing to divide by, so the duration is left out.
        QTest::newRow("no number") << "fast" << "KiB";
        QTest::newRow("zero") << "0" << "KiB";
    }

    void bufferLabelShowsItsDuration()
    {
        QFETCH(QString, bitrate);
        QFETCH(QString, text);
        EncodeDock dock;
        find<QDoubleSpinBox>(&dock, "videoBufferSizeSpinner")->setValue(224);
        auto combo = find<QComboBox>(&dock, "videoBitrateCombo");
        combo->setEditText(bitrate);
        QMetaObject::invokeMethod(&dock, "on_videoBufferDurationChanged");
        QCOMPARE(find<QLabel>(&dock, "videoBufferSizeSuffixLabel")->text(), text);
    }

    void sizeAndAspectFollowTheVideoMode()
    {
        Mlt::Profile& mode = Mlt::Controller::singleton().profile();
        const int width = mode.width(), height = mode.height();
        EncodeDock dock;
        auto widthSpinner = find<QSpinBox>(&dock, "widthSpinner");
        widthSpinner->setValue(1281);
        // setValue() does not emit editingFinished(), so the slot is called by name. It makes the
        // odd 1281 even by going up to 1282.
        QMetaObject::invokeMethod(&dock, "on_widthSpinner_editingFinished");
        QCOMPARE(widthSpinner->value(), 1282);

        mode.set_width(720);
        mode.set_height(576);
        // Pixels of 16:15 on 720 by 576 give 11520 to 8640, which reduces to 4:3.
        mode.set_sample_aspect(16, 15);
        dock.onProfileChanged();
        // The shared mode is restored before the checks, because a failed QCOMPARE leaves the
        // function at once and later tests would get the altered mode.
        mode.set_width(width);
        mode.set_height(height);
        mode.set_sample_aspect(1, 1);
        QCOMPARE(find<QSpinBox>(&dock, "aspectNumSpinner")->value(), 4);
        QCOMPARE(find<QSpinBox>(&dock, "aspectDenSpinner")->value(), 3);
        QCOMPARE(widthSpinner->value(), 720);
    }

    void nearNtscRateAsksOnce()
    {
        EncodeDock dock;
        auto fps = find<QDoubleSpinBox>(&dock, "fpsSpinner");
        int asked = 0;
        TestSupport::answerNext<QMessageBox>([&](QMessageBox* box) {
            ++asked;
            box->button(QMessageBox::Yes)->click();
        });
        // 23.976 is close to 24000/1001 = 23.976024 but not equal, which triggers the question.
        // After Yes the exact rate is in place, so finishing the edit again asks nothing, and
        // neither does 25.
        fps->setValue(23.976);
        QMetaObject::invokeMethod(&dock, "on_fpsSpinner_editingFinished");
        QCOMPARE(asked, 1);
        QCOMPARE(fps->text(), QString("23.976024"));
        QMetaObject::invokeMethod(&dock, "on_fpsSpinner_editingFinished");
        fps->setValue(25);
        QMetaObject::invokeMethod(&dock, "on_fpsSpinner_editingFinished");
        QCOMPARE(asked, 1);
    }

    void fromListOffersTheSourcesThatHaveSomethingToExport()
    {
        Mlt::Controller& mlt = Mlt::Controller::singleton();
        Mlt::Profile& profile = mlt.profile();
        Mlt::Playlist playlist(profile);
        for (int i = 0; i < 3; ++i) {
            Mlt::Producer colour(profile, "color:red");
            playlist.append(colour, 0, 24);
        }
        Mlt::Tractor tractor(profile);
        Mlt::Producer track(profile, "color:blue");
        tractor.set_track(track, 0);
        // Read by the first source function below, so clearing it makes the timeline vanish from
        // the dock's view. It is declared before the dock, as are the tractor and the playlist,
        // and so outlives it.
        bool tracks = true;
        EncodeDock dock;
        dock.setExportSources([&]() -> Mlt::Producer* { return tracks ? &tractor : nullptr; },
                              [&] { return &playlist; });
        auto clip = new Mlt::Producer(profile, "color:green");
        QCOMPARE(mlt.setProducer(clip, false), 0);
        dock.onProducerOpened();
        auto from = find<QComboBox>(&dock, "fromCombo");
        QStringList entries;
        for (int i = 0; i < from->count(); ++i)
            entries << from->itemText(i);
        QCOMPARE(entries, QStringList({"Timeline", "Playlist", "Each Playlist Item", "Source"}));
        QCOMPARE(from->currentText(), QString("Timeline"));
        // Compares the engine's handles, which are equal even if the dock hands out another
        // wrapper object for the same tractor.
        QCOMPARE(dock.fromProducer()->get_producer(), tractor.get_producer());
        QCOMPARE(find<QPushButton>(&dock, "encodeButton")->text(), QString("Export File"));

        mlt.producer()->set("_kadrion:exportFromDefault", 1);
        tracks = false;
        playlist.clear();
        dock.onProducerOpened();
        QCOMPARE(from->count(), 1);
        QCOMPARE(from->currentText(), QString("Source"));
        QCOMPARE(dock.fromProducer(), mlt.producer());
        QVERIFY(find<QLabel>(&dock, "otherTipLabel")->text().contains("'.' as the decimal point"));
        mlt.close();
    }

    void advancedModeAndParallelProcessingPersist()
    {
        bool parallel = false;
        {
            // The first dock is gone before the settings are read, so the second one has to take
            // its state from what was saved.
            EncodeDock dock;
            find<QCheckBox>(&dock, "advancedCheckBox")->click();
            auto box = find<QCheckBox>(&dock, "parallelCheckbox");
            box->click();
            // The starting state is not assumed: one click flips it, and the result is what must
            // be stored.
            parallel = box->isChecked();
        }
        KadrionSettings stored;
        QVERIFY(stored.encodeAdvanced());
        QCOMPARE(stored.encodeParallelProcessing(), parallel);
        EncodeDock dock;
        QVERIFY(find<QPushButton>(&dock, "advancedButton")->isChecked());
        QVERIFY(find<QCheckBox>(&dock, "advancedCheckBox")->isChecked());
        QCOMPARE(find<QCheckBox>(&dock, "parallelCheckbox")->isChecked(), parallel);
        // Clicking both back checks the other direction and leaves the settings as they were
        // found.
        find<QCheckBox>(&dock, "advancedCheckBox")->click();
        find<QCheckBox>(&dock, "parallelCheckbox")->click();
        QVERIFY(!stored.encodeAdvanced());
        QCOMPARE(stored.encodeParallelProcessing(), !parallel);
    }

private:
    void on_defaults(EncodeDock& dock) { dock.resetOptions(); }
    // Has to last as long as the test object, because docks built later still take their stock
    // presets from it.
    QTemporaryDir m_presets;
};

QTEST_MAIN(TestEncodeDock)
#include "tst_encodedock.moc"
