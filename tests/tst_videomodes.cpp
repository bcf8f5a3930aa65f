/*
 * Drives the Video Mode menu of the real main window and compares it with the engine's profile
 * list, the profile files on disk and the output of melt and ffprobe. All slots share one window,
 * one settings object and one profiles folder, and Qt Test runs them in the order they are
 * declared. State carries over: the square mode is written before the window exists, addCustomMode
 * leaves a second mode behind, and removeCustomModes expects exactly those two. A mode is found by
 * the data of its action, which is a stock profile name, the full path of a custom file, or empty
 * for Automatic. Dialog answers are prepared before the action that opens the dialog.
 */
#include <QtTest>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>

#include <Mlt.h>

#include "dialogs/customprofiledialog.h"
#include "dialogs/listselectiondialog.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::mlt;

namespace {

// A custom mode present before the window is built.
const char kSquareMode[] = "Square 500";
// The key=value form that the engine reads as a profile. The size, pixel shape, scan and rate
// equal those of writeMeltProfile for 500 by 500, so a project made with that profile should be
// recognised as this mode.
const char kSquareModeText[] = "width=500\nheight=500\nsample_aspect_num=1\nsample_aspect_den=1\n"
                               "display_aspect_num=1\ndisplay_aspect_den=1\nprogressive=1\ncolorspace=709\n"
                               "frame_rate_num=25\nframe_rate_den=1\ndescription=Square 500\n";

// Separators become a bar, so a single list comparison covers both the entries and the place of
// the separator.
QStringList textsOf(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* action : actions)
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// Looks only at the direct entries of the menu, not at deeper levels, and gives a null pointer if
// no sub-menu has that title.
QMenu* subMenu(QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->menu()->title() == title)
            return action->menu();
    }
    return nullptr;
}

} // namespace

// The Video Mode menu of the window: the engine's stock modes, the custom
// modes of the profiles folder, choosing one, recognising the mode of an
// opened project, adding and removing custom modes.
class TestVideoModes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_appData;
    // Clips, projects and melt profiles go here, so that they never show up among the custom
    // modes.
    QTemporaryDir m_media;

    // The first call builds the window, so the data folder for the session and the square mode
    // file must be in place before it.
    MainWindow& window() { return MainWindow::singleton(); }
    QString profilesDir() const { return m_appData.filePath("profiles"); }
    QMenu* videoModeMenu() { return window().findChild<QMenu*>("menuProfile"); }

    // Compares the action data and not the visible text. The result is null for an unknown mode,
    // and an empty string finds Automatic.
    QAction* modeWithData(const QString& data)
    {
        for (QAction* action : window().profileGroup()->actions()) {
            if (action->data().toString() == data)
                return action;
        }
        return nullptr;
    }

    // Automatic has empty data, so a group with nothing checked needs a distinct answer; otherwise
    // the two states would look the same in a comparison.
    QString checkedData() const
    {
        QAction* checked = MainWindow::singleton().profileGroup()->checkedAction();
        return checked ? checked->data().toString() : QStringLiteral("<none>");
    }

    // Stops playback and clears the modified flag, so that neither a running player nor changes
    // from an earlier test affect the opening.
    void openProject(const QString& path)
    {
        mlt().stop();
        window().setWindowModified(false);
        window().open(path);
    }

    // A profile file for melt alone, outside the window's profiles folder.
    QString writeMeltProfile(const QString& name, int width, int height)
    {
        const QString path = m_media.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        // Every %1 in the text is filled by the first arg call, so the width also becomes the
        // display aspect numerator. For 500 by 500 the ratio is written as 500/500, not reduced to
        // 1/1 as in the square mode file.
        file.write(QStringLiteral("width=%1\nheight=%2\nsample_aspect_num=1\nsample_aspect_den=1\n"
                                  "display_aspect_num=%1\ndisplay_aspect_den=%2\nprogressive=1\ncolorspace=709\n"
                                  "frame_rate_num=25\nframe_rate_den=1\ndescription=%3\n")
                       .arg(width)
                       .arg(height)
                       .arg(name)
                       .toUtf8());
        return path;
    }

private slots:
    // The order matters: the session folder is set, the mode file is written, and only then is the
    // window touched for the first time. A window built earlier would not have listed the square
    // mode.
    void initTestCase()
    {
        QVERIFY(m_appData.isValid() && m_media.isValid());
        KadrionSettings::setAppDataForSession(m_appData.path());
        QVERIFY(QDir().mkpath(profilesDir()));
        QFile square(QDir(profilesDir()).filePath(kSquareMode));
        QVERIFY(square.open(QIODevice::WriteOnly));
        square.write(kSquareModeText);
        // Closing flushes the text, so the file is complete when the menu is built from its
        // folder.
        square.close();
        Mlt::Controller::useHeadless();
        window().show();
    }

    // The engine's consumer thread must not outlive the plug-ins at exit.
    void cleanupTestCase()
    {
        mlt().stop();
        mlt().close();
    }

    // Fixes the order of the menu at selected positions and then checks every built-in mode
    // against the engine's own list. Inserting a stock mode shifts these positions and changes the
    // counts, so the numbers have to be updated together.
    void menuListsStockModes()
    {
        const QList<QAction*> top = videoModeMenu()->actions();
        QVERIFY(top.size() >= 26);
        QCOMPARE(top.first()->objectName(), QString("actionProfileAutomatic"));
        QCOMPARE(top.first()->data().toString(), QString());
        // Starts at index 1 because index 0 is Automatic.
        QCOMPARE(textsOf(top.mid(1, 4)),
                 QStringList({"HD 720p 50 fps", "HD 720p 59.94 fps", "HD 720p 60 fps", "HD 1080i 25 fps"}));
        QCOMPARE(top.at(8)->data().toString(), QString("atsc_1080p_25"));
        QCOMPARE(top.at(8)->text(), QString("HD 1080p 25 fps"));
        QCOMPARE(top.at(23)->data().toString(), QString("uhd_2160p_60"));
        QMenu* nonBroadcast = subMenu(videoModeMenu(), "Non-Broadcast");
        QVERIFY(nonBroadcast);
        QCOMPARE(nonBroadcast->actions().size(), 20);
        QCOMPARE(nonBroadcast->actions().first()->text(), QString("640x480 4:3 NTSC"));
        QCOMPARE(nonBroadcast->actions().last()->data().toString(), QString("vertical_hd_60"));
        // Compares pointers: the sub-menu found by title must be the very object that the window
        // hands out.
        QCOMPARE(subMenu(videoModeMenu(), "Custom"), window().customProfileMenu());

        // Every built-in mode is one of the engine's stock profiles and keeps
        // the engine's own parameters.
        mlt_properties stock = mlt_profile_list();
        // The caller owns the list that the engine returns, so it is closed after the loop. An
        // empty list would point to an engine without its profile data.
        QVERIFY(stock && mlt_properties_count(stock) > 0);
        int builtIn = 0;
        for (QAction* action : window().profileGroup()->actions()) {
            const QString data = action->data().toString();
            // Leaves out Automatic, whose data is empty, and the custom modes, whose data is a
            // path and therefore has a slash.
            if (data.isEmpty() || data.contains('/'))
                continue;
            ++builtIn;
            // The list holds each profile as a data pointer under its name. A null pointer means
            // that the engine doesn't know the name.
            const bool known = mlt_properties_get_data(stock, data.toUtf8().constData(), nullptr);
            QVERIFY2(known, qPrintable(data));
            QVERIFY(action->isCheckable());
        }
        mlt_properties_close(stock);
        QCOMPARE(builtIn, 43);
        QVERIFY(window().profileGroup()->isExclusive());
    }

    void menuListsCustomModes()
    {
        QMenu* custom = window().customProfileMenu();
        QVERIFY(custom);
        QCOMPARE(textsOf(custom->actions()), QStringList({"Add...", "Remove...", "|", kSquareMode}));
        // The entries must be the window's own actions and not copies with the same text, since
        // later tests trigger them through the window.
        QCOMPARE(custom->actions().at(0), window().actionAddCustomProfile());
        QCOMPARE(custom->actions().at(1), window().actionProfileRemove());
        QCOMPARE(custom->actions().at(3)->data().toString(), QDir(profilesDir()).filePath(kSquareMode));
        // Custom modes share the exclusive group with the stock modes, so choosing one unchecks
        // the other.
        QVERIFY(window().profileGroup()->actions().contains(custom->actions().at(3)));
    }

    // The builder on its own menu and group: the Custom sub-menu follows the folder.
    void customMenuFollowsFolder()
    {
        const QString parked = m_media.filePath("parked");
        // Moving the folder away gives the missing-folder case without losing the square mode
        // file. It has to be moved back before the test ends, because later slots need it.
        QVERIFY(QDir().rename(profilesDir(), parked));
        // Builds into local menus and a local group, which leaves the window's own menu alone. The
        // texts are copied out because the actions are gone when the lambda returns.
        auto build = [this](QStringList& texts) {
            QMenu menu;
            QActionGroup group(nullptr);
            QAction add("Add...", nullptr);
            QAction remove("Remove...", nullptr);
            QMenu* custom = nullptr;
            window().buildVideoModeMenu(&menu, &menu, custom, &group, &add, &remove);
            QVERIFY(custom);
            texts = textsOf(custom->actions());
            // The group should hold the 43 stock modes plus the custom ones, and entries that are
            // not modes are subtracted. With Add... alone that is 43 + 1 - 1 = 43; with Add...,
            // Remove..., the separator and one mode it is 43 + 4 - 3 = 44.
            QCOMPARE(group.actions().size(), 43 + texts.size() - (texts.size() > 1 ? 3 : 1));
        };
        QStringList texts;
        build(texts);
        QCOMPARE(texts, QStringList({"Add..."}));
        QVERIFY(QDir().mkpath(profilesDir()));
        build(texts);
        QCOMPARE(texts, QStringList({"Add..."}));
        // The empty folder made for the second case has to go first, since the rename does not
        // work onto an existing folder.
        QVERIFY(QDir().rmdir(profilesDir()));
        QVERIFY(QDir().rename(parked, profilesDir()));
        build(texts);
        QCOMPARE(texts, QStringList({"Add...", "Remove...", "|", kSquareMode}));
    }

    // With no source open, choosing a mode changes the profile and the saved setting, but there is
    // nothing to reload, so producerOpened must stay silent.
    void choosingAModeWithNothingOpen()
    {
        mlt().stop();
        mlt().close();
        QSignalSpy opened(&window(), &MainWindow::producerOpened);
        QSignalSpy profile(&window(), &MainWindow::profileChanged);
        QAction* hd720 = modeWithData("atsc_720p_50");
        QVERIFY(hd720);
        // trigger acts like a click by the user and emits the triggered signal. Calling setChecked
        // would only move the check mark.
        hd720->trigger();
        QVERIFY(hd720->isChecked());
        QCOMPARE(KadrionSettings::singleton().playerProfile(), QString("atsc_720p_50"));
        QCOMPARE(mlt().profile().width(), 1280);
        QCOMPARE(mlt().profile().frame_rate_num(), 50);
        QCOMPARE(profile.count(), 1);
        QCOMPARE(opened.count(), 0);
    }

    // The open source belongs to the old profile, so a new mode has to open it again. The test
    // checks that this happens once, that the same file is loaded, and that the new size is in
    // force.
    void choosingAModeReloadsTheOpenSource()
    {
        const QString clip = TestSupport::makeVideo(m_media.filePath("clip.mp4"), 2.0);
        QVERIFY(!clip.isEmpty());
        mlt().stop();
        window().open(clip);
        QVERIFY(mlt().producer() && mlt().producer()->is_valid());
        mlt().seek(10);
        // Created after the clip was opened, so that it counts only the reload.
        QSignalSpy opened(&window(), &MainWindow::producerOpened);
        QAction* square = modeWithData(QDir(profilesDir()).filePath(kSquareMode));
        QVERIFY(square);
        mlt().stop();
        square->trigger();
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.first().first().toBool(), false);
        QCOMPARE(mlt().profile().width(), 500);
        QCOMPARE(mlt().profile().height(), 500);
        QVERIFY(mlt().producer() && mlt().producer()->is_valid());
        QCOMPARE(QString::fromUtf8(mlt().producer()->get("resource")), clip);
        QCOMPARE(KadrionSettings::singleton().playerProfile(), square->data().toString());
    }

    // Opening a project checks the mode that matches its profile.
    void openedProjectChecksItsMode_data()
    {
        QTest::addColumn<QString>("profile"); // stock name, or "WxH" for a profile file
        QTest::addColumn<QString>("checked"); // expected data; "custom" is the square mode
        QTest::newRow("HD 1080p 25") << "atsc_1080p_25" << "atsc_1080p_25";
        QTest::newRow("SD PAL") << "dv_pal" << "dv_pal";
        QTest::newRow("NTSC rate") << "atsc_1080p_2997" << "atsc_1080p_2997";
        QTest::newRow("custom mode") << "500x500" << "custom";
        QTest::newRow("odd size is Automatic") << "1000x400" << "";
    }

    // melt writes the project with the given profile, so the window has to work out the mode from
    // the project's own values.
    void openedProjectChecksItsMode()
    {
        QFETCH(QString, profile);
        QFETCH(QString, checked);
        QString profileArg = profile;
        // A row with an x gives a size, and a profile file is written for it: 500x500 becomes a
        // file named melt-500x500. The stock names in the table contain no x and are passed on as
        // they are.
        if (profile.contains('x')) {
            const QStringList size = profile.split('x');
            profileArg = writeMeltProfile("melt-" + profile, size.at(0).toInt(), size.at(1).toInt());
        }
        const QString project = TestSupport::meltProject(m_media.filePath(profile + ".mlt"),
                                                         {"-profile", profileArg, "color:blue", "out=24"});
        QVERIFY(!project.isEmpty());
        // Start from another mode so that the check has to move.
        modeWithData("atsc_720p_60")->setChecked(true);
        openProject(project);
        QVERIFY(mlt().producer() && mlt().producer()->is_valid());
        if (checked == "custom")
            checked = QDir(profilesDir()).filePath(kSquareMode);
        QCOMPARE(checkedData(), checked);
    }

    // A known name in the settings moves the check. An unknown one changes nothing, so the check
    // stays on dv_ntsc from the step before.
    void checkFromSettings()
    {
        KadrionSettings::singleton().setPlayerProfile("dv_ntsc");
        window().checkProfileFromSettings();
        QCOMPARE(checkedData(), QString("dv_ntsc"));
        KadrionSettings::singleton().setPlayerProfile("no_such_profile");
        window().checkProfileFromSettings();
        QCOMPARE(checkedData(), QString("dv_ntsc"));
    }

    // Add... writes the ten keys and the description, lists the mode, checks
    // it, and melt accepts the file.
    void addCustomMode()
    {
        // Closes the source left by earlier tests; the expected count of zero for producerOpened
        // depends on it.
        mlt().stop();
        mlt().close();
        const QString name = "Wide 1000";
        // Has to be arranged before the trigger, which does not return until the dialog is closed.
        // The name is captured by value, so the lambda does not depend on the local variable when
        // it runs.
        TestSupport::answerNext<CustomProfileDialog>([name](CustomProfileDialog* dialog) {
            dialog->findChild<QLineEdit*>("nameEdit")->setText(name);
            dialog->findChild<QSpinBox*>("widthSpinner")->setValue(1000);
            dialog->findChild<QSpinBox*>("heightSpinner")->setValue(400);
            // 5:2 is the shape of 1000 by 400, which is why the file is expected to hold a sample
            // aspect of 1:1.
            dialog->findChild<QSpinBox*>("aspectNumSpinner")->setValue(5);
            dialog->findChild<QSpinBox*>("aspectDenSpinner")->setValue(2);
            dialog->findChild<QDoubleSpinBox*>("fpsSpinner")->setValue(30);
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        QSignalSpy profileChanged(&window(), &MainWindow::profileChanged);
        QSignalSpy opened(&window(), &MainWindow::producerOpened);
        window().actionAddCustomProfile()->trigger();
        QVERIFY(profileChanged.count() >= 1);
        QCOMPARE(opened.count(), 0); // nothing was open

        const QString path = QDir(profilesDir()).filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares the lines in their exact order; skipping empty parts drops the one after the
        // last line break.
        QCOMPARE(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts),
                 QStringList({"width=1000", "height=400", "sample_aspect_num=1", "sample_aspect_den=1",
                              "display_aspect_num=5", "display_aspect_den=2", "progressive=1", "colorspace=709",
                              "frame_rate_num=30", "frame_rate_den=1", "description=" + name}));

        QMenu* custom = window().customProfileMenu();
        QCOMPARE(textsOf(custom->actions()).mid(0, 3), QStringList({"Add...", "Remove...", "|"}));
        QVERIFY(textsOf(custom->actions()).contains(name));
        // The menu had Remove... already, so adding a mode must not put it in a second time.
        QCOMPARE(custom->actions().count(window().actionProfileRemove()), 1);
        QCOMPARE(checkedData(), path);
        QCOMPARE(KadrionSettings::singleton().playerProfile(), path);

        // The engine reads it back, and melt renders in it.
        Mlt::Profile loaded(path.toUtf8().constData());
        QCOMPARE(loaded.width(), 1000);
        QCOMPARE(loaded.height(), 400);
        // With real_time=-1 melt renders without dropping frames, and terminate_on_pause lets it
        // exit at the end instead of waiting. The null consumer is enough to show that the profile
        // loads.
        const TestSupport::ProcessResult plain = TestSupport::run(
            "melt", {"-profile", path, "color:red", "out=5", "-consumer", "null", "real_time=-1",
                     "terminate_on_pause=1"});
        QVERIFY(plain.finished);
        QCOMPARE(plain.exitCode, 0);
        const QString target = m_media.filePath("wide.nut");
        // Raw video keeps the frame size of the profile as it is, so ffprobe can confirm 1000 by
        // 400 on a real file.
        const TestSupport::ProcessResult rendered = TestSupport::run(
            "melt", {"-profile", path, "color:red", "out=2", "-consumer", "avformat:" + target, "vcodec=rawvideo",
                     "an=1", "real_time=-1", "terminate_on_pause=1"});
        QCOMPARE(rendered.exitCode, 0);
        const TestSupport::ProcessResult probe = TestSupport::run(
            "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                        "csv=p=0", target});
        QCOMPARE(QString::fromUtf8(probe.out).trimmed(), QString("1000,400"));

        // Saving under the same name again keeps one entry.
        TestSupport::answerNext<CustomProfileDialog>([name](CustomProfileDialog* dialog) {
            // Only the name is filled in this time. The point is the name that already exists: the
            // file is saved again, and its menu entry must not be doubled.
            dialog->findChild<QLineEdit*>("nameEdit")->setText(name);
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        window().actionAddCustomProfile()->trigger();
        QCOMPARE(textsOf(custom->actions()).count(name), 1);
    }

    // A mode without a name is applied but not saved. No action stands for it, so the group ends
    // with no check at all, which is different from Automatic being checked.
    void addWithoutNameUnchecksTheModes()
    {
        modeWithData("atsc_1080p_25")->setChecked(true);
        TestSupport::answerNext<CustomProfileDialog>([](CustomProfileDialog* dialog) {
            // 1002 is a width used nowhere else here, so finding it in the engine proves that the
            // dialog's values were applied.
            dialog->findChild<QSpinBox*>("widthSpinner")->setValue(1002);
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        const QStringList before = QDir(profilesDir()).entryList(QDir::Files);
        window().actionAddCustomProfile()->trigger();
        QCOMPARE(window().profileGroup()->checkedAction(), nullptr);
        QCOMPARE(mlt().profile().width(), 1002);
        QCOMPARE(QDir(profilesDir()).entryList(QDir::Files), before);
    }

    // Rejecting the dialog must leave the checked mode and the list of custom modes as they were
    // before.
    void cancelledAddChangesNothing()
    {
        QAction* pal = modeWithData("dv_pal");
        pal->setChecked(true);
        const QStringList menu = textsOf(window().customProfileMenu()->actions());
        TestSupport::answerNext<CustomProfileDialog>([](CustomProfileDialog* dialog) { dialog->reject(); });
        window().actionAddCustomProfile()->trigger();
        QCOMPARE(window().profileGroup()->checkedAction(), pal);
        QCOMPARE(textsOf(window().customProfileMenu()->actions()), menu);
    }

    // Remove... deletes the chosen files and entries; with the last one gone
    // the Custom sub-menu holds Add... alone.
    void removeCustomModes()
    {
        const QString outside = m_media.filePath("keep-me");
        QFile keep(outside);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        // The two files are the square mode from initTestCase and Wide 1000 from addCustomMode, so
        // this slot depends on both having run.
        const QStringList all = QDir(profilesDir()).entryList(QDir::Files);
        QCOMPARE(all.size(), 2);

        TestSupport::answerNext<ListSelectionDialog>([](ListSelectionDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QString("Remove Video Mode"));
            dialog->checkItems({kSquareMode});
            dialog->accept();
        });
        window().actionProfileRemove()->trigger();
        QVERIFY(!QFileInfo::exists(QDir(profilesDir()).filePath(kSquareMode)));
        QCOMPARE(textsOf(window().customProfileMenu()->actions()), QStringList({"Add...", "Remove...", "|", "Wide 1000"}));
        QCOMPARE(modeWithData(QDir(profilesDir()).filePath(kSquareMode)), nullptr);

        // A name that leads out of the folder removes nothing there.
        window().removeCustomProfiles({"../" + QFileInfo(m_media.path()).fileName() + "/keep-me"}, profilesDir(),
                                      window().customProfileMenu(), window().actionProfileRemove());
        QVERIFY(QFileInfo::exists(outside));

        // Removing the mode in use goes back to Automatic.
        const QString widePath = QDir(profilesDir()).filePath("Wide 1000");
        // Triggered and not just checked, so that the path is stored in the settings and the mode
        // counts as the one in use.
        modeWithData(widePath)->trigger();
        QCOMPARE(KadrionSettings::singleton().playerProfile(), widePath);
        window().removeCustomProfiles({"Wide 1000"}, profilesDir(), window().customProfileMenu(),
                                      window().actionProfileRemove());
        // An empty setting is how Automatic is stored, matching the empty data of its action.
        QCOMPARE(KadrionSettings::singleton().playerProfile(), QString());
        QCOMPARE(checkedData(), QString());
        QCOMPARE(QDir(profilesDir()).entryList(QDir::Files), QStringList());
        // Once the last mode is gone, Remove... and the separator leave the menu with it.
        QCOMPARE(textsOf(window().customProfileMenu()->actions()), QStringList({"Add..."}));

        // The first new mode brings Remove... and its separator back.
        TestSupport::answerNext<CustomProfileDialog>([](CustomProfileDialog* dialog) {
            dialog->findChild<QLineEdit*>("nameEdit")->setText("Again");
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        window().actionAddCustomProfile()->trigger();
        QCOMPARE(textsOf(window().customProfileMenu()->actions()), QStringList({"Add...", "Remove...", "|", "Again"}));
    }
};

QTEST_MAIN(TestVideoModes)
#include "tst_videomodes.moc"
