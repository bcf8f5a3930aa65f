/*
 * Opens a generated clip in the application's main window once, then drives menu actions against
 * it and reads the outcome back from three places: the action's checked state, the settings
 * singleton and the properties of the MLT consumer. Most tests go from menu to settings through
 * choose(), while the readBack tests go the other way, writing settings first and then calling
 * readPlayerSettings() to see which entries become checked. The window, the settings and the
 * consumer are shared by all tests, so a choice stays in force until something changes it, and
 * several tests end by putting the preview back to full size.
 */
#include <QAction>
#include <QActionGroup>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>

#include <Mlt.h>

#include "glwidget.h"
#include "dialogs/listselectiondialog.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "player.h"
#include "settings.h"
#include "testsupport.h"

namespace {

KadrionSettings& settings()
{
    return KadrionSettings::singleton();
}

// The stored value of a player setting by its key.
QVariant stored(const QString& key)
{
    // Built once, on the first call. The table holds getters and not values, so each lookup reads
    // the setting as it is at that moment, even after a later menu choice.
    static const QHash<QString, std::function<QVariant()>> readers = {
        {"player/realtime", [] { return QVariant(settings().playerRealtime()); }},
        {"player/progressive", [] { return QVariant(settings().playerProgressive()); }},
        {"player/deinterlacer", [] { return QVariant(settings().playerDeinterlacer()); }},
        {"player/interpolation", [] { return QVariant(settings().playerInterpolation()); }},
        {"player/gamma", [] { return QVariant(settings().playerGamma()); }},
        {"player/previewScale", [] { return QVariant(settings().playerPreviewScale()); }},
        {"player/audioChannels", [] { return QVariant(settings().playerAudioChannels()); }},
        {"player/scrubAudio", [] { return QVariant(settings().playerScrubAudio()); }},
        {"proxy/useProjectFolder", [] { return QVariant(settings().proxyUseProjectFolder()); }},
        {"showTitleBars", [] { return QVariant(settings().showTitleBars()); }},
    };
    // An unknown key falls back to a getter that returns an invalid QVariant. Without that
    // default, value() would return an empty std::function, and calling it throws.
    return readers.value(key, [] { return QVariant(); })();
}

// What the engine sets for real time without frame dropping on this machine.
QString realTimeWithoutDropping()
{
    // With 8 cores this gives -min(7, 4) = -4, with 4 cores -3, and with 2 or fewer -1. The result
    // depends on the machine, so the expected value has to be computed rather than written into
    // the row.
    const int cores = QThread::idealThreadCount();
    return QString::number(cores <= 2 ? -1 : -qMin(cores - 1, 4));
}

} // namespace

// The player options of the View and Settings menus with the real video widget: each
// menu choice is stored in the settings and reaches the running preview consumer.
class TestPlayerSettings : public QObject
{
    Q_OBJECT

private:
    // Holds the clip for as long as the test object lives; the directory is removed with it.
    QTemporaryDir m_media;
    QString m_clip;

    MainWindow& window() { return MainWindow::singleton(); }
    Mlt::Controller& mlt() { return Mlt::Controller::singleton(); }
    // Looks the action up by its object name among the window's descendants, and gives null when
    // there is none.
    QAction* action(const QString& name) { return window().findChild<QAction*>(name); }

    // Chooses a menu entry as the user would: the action ends in the given state.
    void choose(const QString& name, bool checked)
    {
        QAction* entry = action(name);
        // A failed check returns from this helper only: the test is marked as failed, but its
        // caller carries on after the call.
        QVERIFY2(entry, qPrintable(name));
        // trigger() flips a checkable action, so the action is first put in the opposite state: to
        // end checked it is unchecked here, and the trigger checks it again. Unchecking a member
        // of an exclusive group is left out, because a trigger cannot switch off the group's
        // checked entry. Note that setChecked() emits toggled() but not triggered(), so only slots
        // on toggled() see this first step.
        if (entry->isCheckable() && !(entry->actionGroup() && entry->actionGroup()->isExclusive() && !checked))
            entry->setChecked(!checked);
        entry->trigger();
        // Lets work queued by the action run before the caller reads settings or consumer.
        QCoreApplication::processEvents();
    }

    // Reads a consumer property as text. With no consumer it returns a marker that matches no
    // expected value, so the comparison fails with a readable message instead of a null
    // dereference. A property that is not set reads as an empty string.
    QString consumerValue(const char* name)
    {
        Mlt::FilteredConsumer* consumer = mlt().consumer();
        return consumer ? QString::fromUtf8(consumer->get(name)) : QStringLiteral("(no consumer)");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        // The 1280x720 size is what later expectations rest on: full size means a height of 720
        // and a width of 1280, and the scaled widths follow from that ratio.
        m_clip = TestSupport::makeVideo(m_media.filePath("clip.mp4"), 3.0, "1280x720", "25", true);
        QVERIFY(QFileInfo::exists(m_clip));
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QVERIFY(qobject_cast<Mlt::GLWidget*>(mlt().videoWidget()));
        // The spy has to exist before open(), or a seek made during the call would go uncounted
        // and the wait below would time out.
        QSignalSpy refreshed(window().player(), &Player::seeked);
        window().open(m_clip, nullptr, false);
        // A paused open shows its frame a moment later, by a seek of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty(), 20000);
        // The tests below use the producer and the consumer left open here, so a failure at this
        // point stops the whole run.
        QVERIFY(mlt().producer() && mlt().producer()->is_valid());
        QVERIFY(mlt().consumer() && mlt().consumer()->is_valid());
    }

    void cleanupTestCase()
    {
        mlt().stop();
        mlt().closeConsumer();
    }

    // Each row names a menu entry, the state to leave it in, the setting to read with its expected
    // value, and the consumer property with its expected text. Rows run in order on the same
    // window, so each starts from what the one before it chose.
    void options_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("consumerProperty");
        QTest::addColumn<QString>("consumerValue");

        // Turns the plain literals into the column types declared above, since a QFETCH type must
        // match its column exactly. A string literal passed as the value becomes a QString inside
        // the QVariant.
        auto row = [](const char* name, const char* entry, bool checked, const char* key, const QVariant& value,
                      const char* property, const QString& expected) {
            QTest::newRow(name) << QString::fromLatin1(entry) << checked << QString::fromLatin1(key) << value
                                << QByteArray(property) << expected;
        };
        row("real time on", "actionRealtime", true, "player/realtime", true, "real_time", "1");
        // The property carries more than on and off: dropping frames is 1, while not dropping is a
        // negative number that varies with the cores.
        row("real time off", "actionRealtime", false, "player/realtime", false, "real_time",
            realTimeWithoutDropping());
        row("one field", "actionOneField", true, "player/deinterlacer", "onefield", "deinterlace_method", "onefield");
        row("linear blend", "actionLinearBlend", true, "player/deinterlacer", "linearblend", "deinterlace_method",
            "linearblend");
        // The settings read both YADIF methods back as one field; the running consumer has the choice.
        row("yadif temporal", "actionYadifTemporal", true, "player/deinterlacer", "onefield",
            "deinterlace_method", "yadif-nospatial");
        row("yadif spatial", "actionYadifSpatial", true, "player/deinterlacer", "onefield", "deinterlace_method",
            "yadif");
        row("nearest", "actionNearest", true, "player/interpolation", "nearest", "rescale", "nearest");
        row("bilinear", "actionBilinear", true, "player/interpolation", "bilinear", "rescale", "bilinear");
        row("bicubic", "actionBicubic", true, "player/interpolation", "bicubic", "rescale", "bicubic");
        row("lanczos", "actionHyper", true, "player/interpolation", "hyper", "rescale", "hyper");
        row("gamma Rec. 709", "actionGammaRec709", true, "player/gamma", "bt709", "color_trc", "bt709");
        row("gamma sRGB", "actionGammaSRGB", true, "player/gamma", "iec61966_2_1", "color_trc", "iec61966_2_1");
        row("preview 360p", "actionPreview360", true, "player/previewScale", 360, "height", "360");
        row("preview 540p", "actionPreview540", true, "player/previewScale", 540, "height", "540");
        row("preview 720p", "actionPreview720", true, "player/previewScale", 720, "height", "720");
        // A stored scale of 0 means no scaling, so the consumer is expected at the clip's own
        // height of 720, the same as in the 720p row.
        row("preview full size", "actionPreviewNone", true, "player/previewScale", 0, "height", "720");
        row("mono", "actionChannels1", true, "player/audioChannels", 1, "channels", "1");
        row("5.1", "actionChannels6", true, "player/audioChannels", 6, "channels", "6");
        row("stereo", "actionChannels2", true, "player/audioChannels", 2, "channels", "2");
        row("scrub audio on", "actionScrubAudio", true, "player/scrubAudio", true, "", "");
        row("scrub audio off", "actionScrubAudio", false, "player/scrubAudio", false, "", "");
        row("title bars", "actionShowTitleBars", true, "showTitleBars", true, "", "");
        row("proxies beside the project off", "actionProxyUseProjectFolder", false, "proxy/useProjectFolder", false,
            "", "");
    }

    // A menu choice is stored, and the consumer playing the clip runs with it.
    void options()
    {
        QFETCH(QString, entry);
        QFETCH(bool, checked);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, consumerProperty);
        QFETCH(QString, consumerValue);

        choose(entry, checked);
        QCOMPARE(action(entry)->isChecked(), checked);
        // The setting is compared on its own before the consumer, so a failure tells whether the
        // choice was not stored or was stored but did not reach playback.
        QCOMPARE(stored(key), value);
        // Guards against an option change that loses the open clip.
        QVERIFY(mlt().producer() && mlt().producer()->is_valid());
        // A row that names no consumer property checks the menu entry and the setting only.
        if (!consumerProperty.isEmpty())
            QCOMPARE(this->consumerValue(consumerProperty.constData()), consumerValue);
    }

    // The preview scale shrinks the consumer's picture in the clip's aspect ratio.
    void previewScaleKeepsAspect()
    {
        choose("actionPreview540", true);
        // 540 * 1280 / 720 = 960.
        QCOMPARE(consumerValue("width"), QStringLiteral("960"));
        QCOMPARE(consumerValue("height"), QStringLiteral("540"));
        QCOMPARE(mlt().previewProfile().height(), 540);
        choose("actionPreviewNone", true);
        QCOMPARE(consumerValue("width"), QStringLiteral("1280"));
    }

    // Choosing the entry already chosen keeps it.
    void choosingTheChosenPreviewKeepsIt()
    {
        choose("actionPreview360", true);
        // This second call unchecks the entry and triggers it again, so the entry must come back
        // checked with the scale still at 360.
        choose("actionPreview360", true);
        QVERIFY(action("actionPreview360")->isChecked());
        QCOMPARE(settings().playerPreviewScale(), 360);
        QCOMPARE(consumerValue("height"), QStringLiteral("360"));
        choose("actionPreviewNone", true);
    }

    // Progressive follows into the preview profile and keeps the chosen preview size.
    void progressiveKeepsPreviewScale()
    {
        // The scale is chosen first, so that the progressive switch has a size other than full to
        // keep.
        choose("actionPreview360", true);
        choose("actionProgressive", false);
        QVERIFY(!settings().playerProgressive());
        // The switch is followed through every holder of the flag: the setting, the preview
        // profile, the video widget's property and the consumer.
        QVERIFY(!mlt().previewProfile().progressive());
        QCOMPARE(mlt().videoWidget()->property("progressive").toBool(), false);
        QCOMPARE(mlt().previewProfile().height(), 360);
        QCOMPARE(consumerValue("progressive"), QStringLiteral("0"));
        choose("actionProgressive", true);
        QVERIFY(settings().playerProgressive());
        QVERIFY(mlt().previewProfile().progressive());
        QCOMPARE(mlt().previewProfile().height(), 360);
        choose("actionPreviewNone", true);
    }

    // Hardware proxy encoding stays off while no hardware encoder is known.
    void hardwareProxyNeedsEncoder()
    {
        settings().setEncodeHardware(QStringList());
        // choose() leaves the entry checked at the moment of the trigger, so finding it unchecked
        // afterwards means the application refused the choice.
        choose("actionProxyUseHardware", true);
        QVERIFY(!action("actionProxyUseHardware")->isChecked());
        QVERIFY(!settings().proxyUseHardware());

        // One name in the list is enough for the same choice to hold. The option is then still on
        // when the list is emptied again below.
        settings().setEncodeHardware({QStringLiteral("h264_vaapi")});
        choose("actionProxyUseHardware", true);
        QVERIFY(action("actionProxyUseHardware")->isChecked());
        QVERIFY(settings().proxyUseHardware());

        settings().setEncodeHardware(QStringList());
        // The encoder list of the export dock opens; closing it keeps the list empty.
        bool listed = false;
        // Set up before the trigger because the dialog has to be answered while trigger() is
        // running: `listed` is checked straight after it returns.
        TestSupport::answerNext<ListSelectionDialog>([](ListSelectionDialog* dialog) { dialog->reject(); }, &listed);
        action("actionProxyConfigureHardware")->trigger();
        QVERIFY(listed);
        // The option was on before the dialog, so this shows that leaving the list empty switches
        // it off.
        QVERIFY(!action("actionProxyUseHardware")->isChecked());
        QVERIFY(!settings().proxyUseHardware());
    }

    // Switching it on empties the recent list at once; switching it off keeps new entries.
    void clearRecentOnExit()
    {
        QAction* entry = action("actionClearRecentOnExit");
        // A known starting state, so that the first plain trigger() below switches the option on
        // and the second switches it off.
        entry->setChecked(false);
        QVERIFY(!settings().clearRecent());
        settings().setRecent({QStringLiteral("/a.mlt"), QStringLiteral("/b.mlt")});
        QCOMPARE(settings().recent().size(), 2);
        entry->trigger();
        QVERIFY(entry->isChecked());
        QVERIFY(settings().clearRecent());
        QVERIFY(settings().recent().isEmpty());
        entry->trigger();
        QVERIFY(!settings().clearRecent());
        settings().setRecent({QStringLiteral("/c.mlt")});
        QCOMPARE(settings().recent().size(), 1);
    }

    // The first three columns are written to the settings as they stand; the last lists entries
    // that must be checked afterwards. An entry missing from the list is not tested, as with gamma
    // in the temporal row.
    void readBack_data()
    {
        QTest::addColumn<QString>("deinterlacer");
        QTest::addColumn<QString>("interpolation");
        QTest::addColumn<QString>("gamma");
        QTest::addColumn<QStringList>("checkedEntries");

        QTest::newRow("one field, bilinear, sRGB")
            << "onefield" << "bilinear" << "iec61966_2_1"
            << QStringList{"actionOneField", "actionBilinear", "actionGammaSRGB"};
        QTest::newRow("linear blend, nearest, Rec. 709")
            << "linearblend" << "nearest" << "bt709"
            << QStringList{"actionLinearBlend", "actionNearest", "actionGammaRec709"};
        // Stored YADIF methods read back as one field.
        QTest::newRow("temporal, bicubic") << "yadif-nospatial" << "bicubic" << "bt709"
                                           << QStringList{"actionOneField", "actionBicubic"};
        QTest::newRow("yadif and hyper")
            << "yadif" << "hyper" << "" << QStringList{"actionOneField", "actionHyper", "actionGammaSRGB"};
        // None of these three is a value the menus offer. The unknown deinterlacer checks the
        // spatial YADIF entry, whereas the stored "yadif" of the row above checks one field.
        QTest::newRow("unknown values") << "bob" << "sinc" << "linear"
                                        << QStringList{"actionYadifSpatial", "actionHyper", "actionGammaSRGB"};
    }

    // Stored options check their menu entries at start; unknown values take the best ones.
    void readBack()
    {
        QFETCH(QString, deinterlacer);
        QFETCH(QString, interpolation);
        QFETCH(QString, gamma);
        QFETCH(QStringList, checkedEntries);
        settings().setPlayerDeinterlacer(deinterlacer);
        settings().setPlayerInterpolation(interpolation);
        settings().setPlayerGamma(gamma);
        // Real time off and scrubbing on, so that the two plain switches are read back once in
        // each state.
        settings().setPlayerRealtime(false);
        settings().setPlayerScrubAudio(true);
        // The setters above are followed by this call because it is what brings the menu entries
        // in line with the stored values.
        window().readPlayerSettings();
        for (const QString& name : checkedEntries)
            QVERIFY2(action(name)->isChecked(), qPrintable(name));
        QVERIFY(!action("actionRealtime")->isChecked());
        QVERIFY(action("actionScrubAudio")->isChecked());
        // Changes the stored values only; the menu is not read again here.
        settings().setPlayerRealtime(true);
        settings().setPlayerGamma(QStringLiteral("iec61966_2_1"));
    }

    // `previewScale` is the expected result and not the stored value, which is 540 in every row.
    // Here 0 stands for full size.
    void readBackExternal_data()
    {
        QTest::addColumn<QString>("external");
        QTest::addColumn<int>("previewScale");
        QTest::addColumn<bool>("scalingEnabled");

        QTest::newRow("none") << "" << 540 << true;
        QTest::newRow("a screen index is not external") << "1" << 540 << true;
        // The stored 540 has to be overruled: full-size preview, and the scaling entries disabled.
        QTest::newRow("SDI card") << "decklink:0" << 0 << false;
    }

    // An external monitor shows full-size frames; a screen number is no external monitor.
    void readBackExternal()
    {
        QFETCH(QString, external);
        QFETCH(int, previewScale);
        QFETCH(bool, scalingEnabled);
        settings().setPlayerPreviewScale(540);
        settings().setPlayerExternal(external);
        window().readPlayerSettings();
        // For 540 the preview profile must be 540 high; for 0 it must be as high as the project
        // profile.
        QCOMPARE(mlt().previewProfile().height(), previewScale ? previewScale : mlt().profile().height());
        // With the SDI row the full-size entry is the checked one, although the setting still says
        // 540.
        QCOMPARE(action(previewScale == 540 ? "actionPreview540" : "actionPreviewNone")->isChecked(), true);
        if (QActionGroup* group = action("actionPreviewNone")->actionGroup())
            QCOMPARE(group->isEnabled(), scalingEnabled);
        // The group only decides whether the check runs; what is compared is the enabled state of
        // the automatic entry itself.
        if (QActionGroup* group = action("actionProfileAutomatic")->actionGroup()) {
            QCOMPARE(action("actionProfileAutomatic")->isEnabled(), scalingEnabled);
            Q_UNUSED(group)
        }
        // Back to the preview as it was.
        settings().setPlayerExternal(QString());
        settings().setPlayerPreviewScale(0);
        action("actionProfileAutomatic")->setEnabled(true);
        // Comes last so that the menu and the preview profile take up the restored settings.
        window().readPlayerSettings();
    }
};

// Supplies main() with a QApplication and runs the private slots in the order they are declared,
// between initTestCase() and cleanupTestCase().
QTEST_MAIN(TestPlayerSettings)
#include "tst_playersettings.moc"
