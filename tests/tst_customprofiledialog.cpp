/*
 * Drives the custom video mode dialog through its real widgets with simulated keys and clicks,
 * then checks the result in the engine's project profile and on disk. A test typically opens the
 * dialog, gathers its child widgets into a Form, types and picks values, presses a button and
 * compares numbers and file lists. The tests share one engine controller, one settings object and
 * one temporary folder, so init() resets the profile and empties the folder before each data row.
 * Saved modes are also read back by the engine and rendered by the melt command, so a file counts
 * as good only if other readers accept it.
 */
#include <QtTest>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <Mlt.h>

#include "dialogs/customprofiledialog.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

using Mlt::Controller;

namespace {

// The order matters: savesCustomMode() pairs key i with value i from the same position in
// ProfileValues, so this list, valuesOf() and the expected rows must change together.
const QStringList kProfileKeys{"width",          "height",        "sample_aspect_num", "sample_aspect_den",
                               "display_aspect_num", "display_aspect_den", "progressive", "colorspace",
                               "frame_rate_num", "frame_rate_den"};

// The ten profile numbers in file order.
using ProfileValues = QList<int>;

// Takes a const reference so that a temporary profile can be passed in, as the comparison with a
// stock profile does. Width and height must stay at positions 0 and 1, because savesCustomMode()
// reads them from there.
ProfileValues valuesOf(const Mlt::Profile& p)
{
    auto& profile = const_cast<Mlt::Profile&>(p);
    return {profile.width(),         profile.height(),      profile.sample_aspect_num(), profile.sample_aspect_den(),
            profile.display_aspect_num(), profile.display_aspect_den(), profile.progressive(), profile.colorspace(),
            profile.frame_rate_num(), profile.frame_rate_den()};
}

// Returns paths relative to root, so expectations do not depend on where the temporary folder
// lies. Empty folders leave no trace in the result, and a missing root gives an empty list.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    // Hidden and system entries are asked for explicitly; otherwise a file written as ".hidden"
    // would go unnoticed by the tests that expect no file.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, so sorting is what makes two lists comparable.
    files.sort();
    return files;
}

// melt renders a few frames in the mode to a tiny file; its frame size and
// melt's exit code tell that the engine's command line accepts the file.
void verifyMeltRendersIn(const QString& profilePath, int width, int height)
{
    // A failed check in this helper marks the test as failed but returns only from the helper; the
    // calling test goes on with its next statement.
    QVERIFY(QFileInfo::exists(profilePath));
    // The null consumer discards its output, so this run tests only whether the profile loads and
    // plays. The negative real_time keeps frames from being dropped, and terminate_on_pause lets
    // melt exit at the end of the clip.
    const TestSupport::ProcessResult plain = TestSupport::run(
        "melt", {"-profile", profilePath, "color:red", "out=5", "-consumer", "null", "real_time=-1",
                 "terminate_on_pause=1"});
    QVERIFY(plain.finished);
    QCOMPARE(plain.exitCode, 0);

    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString target = out.filePath("mode.nut");
    // The out point is inclusive, so out=2 gives three frames, 0 to 2. Raw video without audio
    // keeps the frame size exactly as the profile sets it.
    const TestSupport::ProcessResult rendered = TestSupport::run(
        "melt", {"-profile", profilePath, "color:red", "out=2", "-consumer", "avformat:" + target, "vcodec=rawvideo",
                 "an=1", "real_time=-1", "terminate_on_pause=1"});
    QVERIFY(rendered.finished);
    QCOMPARE(rendered.exitCode, 0);
    const TestSupport::ProcessResult probe = TestSupport::run(
        "ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                    "csv=p=0", target});
    // ffprobe prints one line such as "1920,1080"; trimming removes its line end before the
    // comparison.
    QCOMPARE(QString::fromUtf8(probe.out).trimmed(), QString("%1,%2").arg(width).arg(height));
}

} // namespace

// The dialog driven through its widgets: what Ok puts into the project
// profile and into the profiles folder, and what bad names and folders do.
class TestCustomProfileDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Two levels below the temporary root on purpose of reach: "../../evil" taken from the
    // profiles folder would land in "app/evil", still inside the tree that filesUnder() lists.
    QString m_appData;

    Controller& mlt() { return Controller::singleton(); }
    QString profilesDir() const { return m_appData + "/profiles"; }

    // Borrowed pointers to the dialog's own children, valid only while that dialog lives. A widget
    // whose object name is not found is null here.
    struct Form {
        QLineEdit* name;
        QSpinBox* width;
        QSpinBox* height;
        QComboBox* resolution;
        QSpinBox* aspectNum;
        QSpinBox* aspectDen;
        QComboBox* aspect;
        QDoubleSpinBox* fps;
        QComboBox* fpsPick;
        QComboBox* scan;
        QComboBox* colorspace;
        QDialogButtonBox* buttons;
        QPushButton* ok() const { return buttons->button(QDialogButtonBox::Ok); }
        QPushButton* cancel() const { return buttons->button(QDialogButtonBox::Cancel); }
    };

    static Form formOf(CustomProfileDialog& d)
    {
        // Filled by position, so the lookups must follow the order in which the fields of Form are
        // declared.
        Form f{d.findChild<QLineEdit*>("nameEdit"),          d.findChild<QSpinBox*>("widthSpinner"),
               d.findChild<QSpinBox*>("heightSpinner"),      d.findChild<QComboBox*>("resolutionComboBox"),
               d.findChild<QSpinBox*>("aspectNumSpinner"),   d.findChild<QSpinBox*>("aspectDenSpinner"),
               d.findChild<QComboBox*>("aspectRatioComboBox"), d.findChild<QDoubleSpinBox*>("fpsSpinner"),
               d.findChild<QComboBox*>("fpsComboBox"),       d.findChild<QComboBox*>("scanModeCombo"),
               d.findChild<QComboBox*>("colorspaceCombo"),   d.findChild<QDialogButtonBox*>("buttonBox")};
        return f;
    }

    // Keyboard focus works only in an active window, so this has to come before type() or
    // choose(). The wait allows up to 60 seconds for slow window systems.
    static void showAndActivate(QDialog& dialog)
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog, 60000));
    }

    // Replaces the field's text by typing, then leaves it with Tab.
    static void type(QWidget* field, const QString& text)
    {
        // The old content is selected first, so the first typed character replaces it instead of
        // being added to it.
        field->setFocus(Qt::TabFocusReason);
        if (auto spin = qobject_cast<QAbstractSpinBox*>(field))
            spin->selectAll();
        else if (auto edit = qobject_cast<QLineEdit*>(field))
            edit->selectAll();
        // Key events carrying the text, so non-ASCII names are typed too.
        for (const QChar c : text) {
            // The key code is 0 because the edit fields take the character from the event's text.
            // One press and release pair is sent for each UTF-16 unit.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QApplication::sendEvent(field, &release);
        }
        // Leaving the field ends the edit, which makes a spin box take over its typed text and
        // lets the dialog react to a finished entry.
        QTest::keyClick(field, Qt::Key_Tab);
    }

    // Steps a closed combo box with the arrow keys, as a user picks an entry.
    static void choose(QComboBox* combo, int index)
    {
        combo->setFocus(Qt::TabFocusReason);
        // An entry that is already current would cause no change signal, so the selection first
        // moves one step away and the loops below bring it back. For index 2 it goes to 1 and
        // returns; for index 0 it goes to 1 and returns.
        if (combo->currentIndex() == index)
            QTest::keyClick(combo, index > 0 ? Qt::Key_Up : Qt::Key_Down);
        // The index must be an existing entry, since the loops end only once it is current.
        // Entries passed on the way are selected too, so dialogs see each step.
        while (combo->currentIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index)
            QTest::keyClick(combo, Qt::Key_Up);
    }

    static void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // The warning left open after a failed save, closed; its text or empty.
    static QString takeSaveError()
    {
        QString text;
        const auto widgets = QApplication::topLevelWidgets();
        // Searches by object name because the box is a separate top-level window that the test
        // holds no pointer to. The text is copied before closing, as closing may lead to the box
        // being deleted.
        for (QWidget* w : widgets) {
            if (w->objectName() == "customProfileSaveError" && w->isVisible()) {
                text = static_cast<QMessageBox*>(w)->text();
                w->close();
            }
        }
        // Deferred deletions normally wait for the event loop; delivering them now keeps a box due
        // for deletion from lingering into the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return text;
    }

    // The explicit flag is cleared last, so that a later is_explicit() being true shows that the
    // dialog set it.
    void resetProfile()
    {
        mlt().setProfile("atsc_1080p_25");
        mlt().profile().set_explicit(0);
    }

private slots:
    void initTestCase()
    {
        // Typed rates such as "23.976" use a point as decimal separator, so the locale is fixed
        // before a dialog is built.
        QLocale::setDefault(QLocale::c());
        QVERIFY(m_root.isValid());
        // Not created yet: the dialog makes the data folder with its parents.
        m_appData = m_root.filePath("app/data");
        KadrionSettings::setAppDataForSession(m_appData);
        QCOMPARE(KadrionSettings::singleton().appDataLocation(), m_appData);
        Controller::useHeadless();
    }

    void init()
    {
        // This removes the root folder itself, not just its content, so the next line must create
        // it again under the same path.
        QDir(m_root.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_root.path()));
        resetProfile();
    }

    // Runs even when a test stopped early at a failed check, so a warning it left open cannot be
    // mistaken for one raised by the next row.
    void cleanup() { takeSaveError(); }

    void opensWithProjectProfile_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<ProfileValues>("shown"); // width, height, aspect, fps x 1000, scan, colorspace

        // Scan index 1 stands for progressive and 0 for interlaced; colorspace index 1 stands for
        // 709 and 0 for 601.
        QTest::newRow("1080p 25") << "atsc_1080p_25" << ProfileValues{1920, 1080, 16, 9, 25000, 1, 1};
        QTest::newRow("PAL interlaced") << "dv_pal" << ProfileValues{720, 576, 4, 3, 25000, 0, 0};
        QTest::newRow("NTSC rate") << "atsc_1080p_2997" << ProfileValues{1920, 1080, 16, 9, 29970, 1, 1};
    }

    void opensWithProjectProfile()
    {
        QFETCH(QString, profile);
        QFETCH(ProfileValues, shown);
        mlt().setProfile(profile);
        CustomProfileDialog dialog;
        const Form f = formOf(dialog);
        QCOMPARE(dialog.windowTitle(), QString("Add Custom Video Mode"));
        QVERIFY(dialog.isModal());
        // The rate is scaled and cut to an integer so it fits the list: a shown 29.970030 becomes
        // 29970.03 and then 29970.
        const ProfileValues actual{f.width->value(),           f.height->value(),
                                   f.aspectNum->value(),       f.aspectDen->value(),
                                   int(f.fps->value() * 1000), f.scan->currentIndex(),
                                   f.colorspace->currentIndex()};
        QCOMPARE(actual, shown);
        QVERIFY(dialog.profileName().isEmpty());
    }

    void savesCustomMode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("typed"); // width, height, aspect num, aspect den, fps
        QTest::addColumn<int>("scan");
        QTest::addColumn<int>("colorspace");
        QTest::addColumn<ProfileValues>("expected");
        QTest::addColumn<QString>("stock"); // an engine profile of the same mode, if any

        // The sample aspect is not typed but follows from the display aspect and frame size:
        // display ratio times height over width, in lowest terms. For 720x576 at 4:3 that is 4*576
        // / (3*720) = 2304/2160 = 16/15; for 1440x1080 at 16:9 it is 17280/12960 = 4/3.
        QTest::newRow("1920x1080 25p")
            << "Full HD 25" << QStringList{"1920", "1080", "16", "9", "25"} << 1 << 1
            << ProfileValues{1920, 1080, 1, 1, 16, 9, 1, 709, 25, 1} << "atsc_1080p_25";
        QTest::newRow("720x576 interlaced 4:3")
            << "PAL 4x3 SD" << QStringList{"720", "576", "4", "3", "25"} << 0 << 0
            << ProfileValues{720, 576, 16, 15, 4, 3, 0, 601, 25, 1} << "dv_pal";
        // 30000/1001 is 29.97002997, which rounds to 29.970030 at six decimals, so this typed
        // value has to be turned back into the exact fraction.
        QTest::newRow("29.97 as 30000/1001")
            << "NTSC-ish" << QStringList{"1280", "720", "16", "9", "29.970030"} << 1 << 1
            << ProfileValues{1280, 720, 1, 1, 16, 9, 1, 709, 30000, 1001} << "atsc_720p_2997";
        QTest::newRow("anamorphic 1440x1080 50i")
            << "HDV 50i" << QStringList{"1440", "1080", "16", "9", "25"} << 0 << 1
            << ProfileValues{1440, 1080, 4, 3, 16, 9, 0, 709, 25, 1} << "hdv_1080_50i";
        QTest::newRow("non-ASCII name") << QString::fromUtf8("Vidéo été ½") << QStringList{"640", "480", "4", "3", "30"}
                                        << 1 << 0 << ProfileValues{640, 480, 1, 1, 4, 3, 1, 601, 30, 1}
                                        << QString();
    }

    void savesCustomMode()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, typed);
        QFETCH(int, scan);
        QFETCH(int, colorspace);
        QFETCH(ProfileValues, expected);
        QFETCH(QString, stock);

        CustomProfileDialog dialog;
        showAndActivate(dialog);
        const Form f = formOf(dialog);
        // The name goes first and the sizes after it; each type() call ends with Tab, so every
        // value is committed before Ok is pressed.
        type(f.name, name);
        type(f.width, typed.at(0));
        type(f.height, typed.at(1));
        type(f.aspectNum, typed.at(2));
        type(f.aspectDen, typed.at(3));
        type(f.fps, typed.at(4));
        choose(f.scan, scan);
        choose(f.colorspace, colorspace);
        QVERIFY(f.ok()->isEnabled());
        click(f.ok());

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.profileName(), name);
        QCOMPARE(dialog.savedProfilePath(), profilesDir() + '/' + name);
        QVERIFY(mlt().profile().is_explicit());
        QCOMPARE(valuesOf(mlt().profile()), expected);
        // The preview keeps a profile of its own, so it is compared separately to show that it
        // follows the project's mode.
        QCOMPARE(valuesOf(mlt().previewProfile()), expected);

        // One key=value line per key, in order, nothing else, nowhere else.
        const QString path = profilesDir() + '/' + name;
        // Lists from the temporary root rather than from the profiles folder, so a stray file next
        // to it would also fail the test.
        QCOMPARE(filesUnder(m_root.path()), QStringList{"app/data/profiles/" + name});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList expectedLines;
        for (int i = 0; i < kProfileKeys.size(); ++i)
            expectedLines << kProfileKeys.at(i) + '=' + QString::number(expected.at(i));
        // melt needs a description; the mode's name serves.
        expectedLines << "description=" + name;
        // Skipping empty parts drops the piece that follows a final line break.
        QCOMPARE(QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts), expectedLines);
        QVERIFY(takeSaveError().isEmpty());
        verifyMeltRendersIn(path, expected.at(0), expected.at(1));

        // The engine reads the file back as the same mode and renders in it.
        Mlt::Profile loaded(path.toUtf8().constData());
        QVERIFY(loaded.is_valid());
        QCOMPARE(valuesOf(loaded), expected);
        // The producer works with the loaded profile, which is declared earlier and therefore
        // destroyed later.
        Mlt::Producer color(loaded, "color:red");
        QVERIFY(color.is_valid());
        // get_frame() hands over a frame that the caller must delete, hence the unique_ptr.
        std::unique_ptr<Mlt::Frame> frame(color.get_frame());
        QVERIFY(frame);
        mlt_image_format format = mlt_image_rgba;
        int width = 0;
        int height = 0;
        // Format and size are passed by reference and may be changed by the call, so the
        // comparisons below see the size actually delivered.
        QVERIFY(frame->get_image(format, width, height));
        QCOMPARE(width, expected.at(0));
        QCOMPARE(height, expected.at(1));

        // The same mode as the engine's own profile, so a project in it is recognised.
        if (!stock.isEmpty())
            QCOMPARE(valuesOf(Mlt::Profile(stock.toUtf8().constData())), expected);
    }

    void sameNameReplacesMode()
    {
        // The second pass saves under the name the first pass used. One file with width 1280 at
        // the end shows that the later mode replaced the earlier one and got no new name.
        for (const char* width : {"1920", "1280"}) {
            CustomProfileDialog dialog;
            showAndActivate(dialog);
            const Form f = formOf(dialog);
            type(f.name, "Mine");
            type(f.width, width);
            click(f.ok());
        }
        QCOMPARE(filesUnder(m_root.path()), QStringList{"app/data/profiles/Mine"});
        Mlt::Profile loaded(QString(profilesDir() + "/Mine").toUtf8().constData());
        QCOMPARE(loaded.width(), 1280);
    }

    void okWithoutNameOnlyApplies()
    {
        CustomProfileDialog dialog;
        showAndActivate(dialog);
        const Form f = formOf(dialog);
        type(f.width, "1024");
        type(f.height, "576");
        // The starting profile is progressive, so index 0 is a real change that must reach the
        // project.
        choose(f.scan, 0);
        click(f.ok());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(mlt().profile().width(), 1024);
        QCOMPARE(mlt().profile().height(), 576);
        QCOMPARE(mlt().profile().progressive(), 0);
        QVERIFY(mlt().profile().is_explicit());
        QVERIFY(filesUnder(m_root.path()).isEmpty());
        // Checked on its own because filesUnder() lists files only and would miss an empty folder.
        QVERIFY(!QDir(profilesDir()).exists());
        QVERIFY(dialog.savedProfilePath().isEmpty());
    }

    void cancelChangesNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel button") << false;
        QTest::newRow("escape key") << true;
    }

    void cancelChangesNothing()
    {
        QFETCH(bool, escape);
        // PAL is the start because it differs from everything entered below: 720x576, interlaced,
        // 601 against 3840x2160, progressive, 709. A value that leaked through would therefore
        // show.
        mlt().setProfile("dv_pal");
        mlt().profile().set_explicit(0);
        const ProfileValues before = valuesOf(mlt().profile());
        const ProfileValues previewBefore = valuesOf(mlt().previewProfile());

        CustomProfileDialog dialog;
        showAndActivate(dialog);
        const Form f = formOf(dialog);
        type(f.name, "Not saved");
        type(f.width, "3840");
        type(f.height, "2160");
        choose(f.scan, 1);
        choose(f.colorspace, 1);
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            click(f.cancel());

        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(valuesOf(mlt().profile()), before);
        QCOMPARE(valuesOf(mlt().previewProfile()), previewBefore);
        QVERIFY(!mlt().profile().is_explicit());
        QVERIFY(filesUnder(m_root.path()).isEmpty());
    }

    // Names that would leave the folder, hide the file or never make a file name.
    void badNamesWriteNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../evil";
        QTest::newRow("grandparent") << "../../evil";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("dot") << ".";
        // The absolute path points into the temporary root, so a file written there would still be
        // found.
        QTest::newRow("absolute") << m_root.filePath("evil");
        QTest::newRow("sub-folder") << "a/b";
        QTest::newRow("backslash") << "..\\evil";
        QTest::newRow("blank") << "   ";
        QTest::newRow("hidden") << ".hidden";
        QTest::newRow("trailing dot") << "mode.";
        QTest::newRow("device") << "NUL";
        QTest::newRow("device with extension") << "com1.txt";
        QTest::newRow("drive") << "C:evil";
        QTest::newRow("control character") << QString("a\nb");
        // Common file systems limit a name to 255 bytes, so 256 characters is just over.
        QTest::newRow("too long") << QString(256, 'x');
    }

    // Typed: the field drops what can never be in a name, and Ok stays off
    // while what is left is not a usable name.
    void badNamesWriteNothing()
    {
        QFETCH(QString, name);
        CustomProfileDialog dialog;
        showAndActivate(dialog);
        const Form f = formOf(dialog);
        type(f.name, name);
        // The text left in the field can differ from what was typed, so the checks up to the last
        // two use this remainder.
        const QString kept = f.name->text();
        QVERIFY(kept.isEmpty() || CustomProfileDialog::isValidProfileName(kept) || !f.ok()->isEnabled());
        if (f.ok()->isEnabled()) {
            click(f.ok());
            const QStringList files = filesUnder(m_root.path());
            // With an empty remainder Ok only applies the mode, so no file is right; otherwise the
            // single file must carry the remaining name.
            QVERIFY(files.isEmpty() || files == QStringList{"app/data/profiles/" + kept});
        } else {
            // A click on a disabled button has no effect, so the dialog has to stay open.
            click(f.ok());
            QVERIFY(dialog.isVisible());
            QVERIFY(filesUnder(m_root.path()).isEmpty());
        }
        // The untouched name goes straight to the static functions here, so they must refuse it
        // without help from the field's filtering.
        QVERIFY(!CustomProfileDialog::isValidProfileName(name));
        QVERIFY(CustomProfileDialog::profileFilePath(profilesDir(), name).isEmpty());
    }

    // Set without typing: Ok is off, and even an accept that gets through
    // applies the mode but writes no file anywhere and says so.
    void badNamesSetDirectlyWriteNothing_data() { badNamesWriteNothing_data(); }

    void badNamesSetDirectlyWriteNothing()
    {
        QFETCH(QString, name);
        CustomProfileDialog dialog;
        showAndActivate(dialog);
        const Form f = formOf(dialog);
        f.name->setText(name);
        QVERIFY(!f.ok()->isEnabled());
        type(f.width, "1000");
        // Emits the button box's signal directly, since the disabled Ok button cannot be clicked.
        // The width of 1000 then shows that the accept handler ran.
        QMetaObject::invokeMethod(f.buttons, "accepted");
        QCOMPARE(mlt().profile().width(), 1000);
        QVERIFY(filesUnder(m_root.path()).isEmpty());
        QVERIFY(dialog.savedProfilePath().isEmpty());
        QVERIFY(takeSaveError().contains("cannot be used as a file name"));
    }

    void goodNameEnablesOkAgain()
    {
        CustomProfileDialog dialog;
        showAndActivate(dialog);
        const Form f = formOf(dialog);
        type(f.name, "..");
        QVERIFY(!f.ok()->isEnabled());
        type(f.name, "4K 2.5");
        QCOMPARE(f.name->text(), QString("4K 2.5"));
        QVERIFY(f.ok()->isEnabled());
        // An empty name is allowed because it means apply without saving, unlike a name of blanks.
        f.name->clear();
        QVERIFY(f.ok()->isEnabled());
    }

    // A blocked profiles folder must not send the file into the data folder,
    // where a mode named like the settings file would replace it.
    void blockedProfilesFolderWritesNothing()
    {
        QVERIFY(QDir().mkpath(m_appData));
        KadrionSettings::singleton().setPlayerPreviewScale(0);
        // Written out now so that the bytes read next are on disk and serve as the reference.
        KadrionSettings::singleton().sync();
        const QString ini = KadrionSettings::iniFileOf(m_appData);
        QFile settingsFile(ini);
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray settingsBefore = settingsFile.readAll();
        settingsFile.close();
        // A plain file at the folder's path makes creating the folder impossible. It is part of
        // the list taken before the dialog opens, so that list must come back unchanged.
        QFile blocker(profilesDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
        blocker.close();
        const QStringList before = filesUnder(m_root.path());

        CustomProfileDialog dialog;
        showAndActivate(dialog);
        const Form f = formOf(dialog);
        type(f.name, "qovra.ini");
        type(f.width, "800");
        click(f.ok());

        // The mode still applies to the project although saving it fails.
        QCOMPARE(mlt().profile().width(), 800);
        QCOMPARE(filesUnder(m_root.path()), before);
        QVERIFY(dialog.savedProfilePath().isEmpty());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        QCOMPARE(settingsFile.readAll(), settingsBefore);
        QVERIFY(takeSaveError().contains("not saved"));
    }

    void sizesBecomeEven_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expected");
        // Odd sizes go up to the next even number: 1279 to 1280, 721 to 722 and 1 to 2; even ones
        // stay.
        QTest::newRow("odd width") << "widthSpinner" << "1279" << 1280;
        QTest::newRow("even width") << "widthSpinner" << "1278" << 1278;
        QTest::newRow("odd height") << "heightSpinner" << "721" << 722;
        QTest::newRow("smallest height") << "heightSpinner" << "1" << 2;
    }

    void sizesBecomeEven()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, expected);
        CustomProfileDialog dialog;
        showAndActivate(dialog);
        auto spin = dialog.findChild<QSpinBox*>(field);
        type(spin, typed);
        QCOMPARE(spin->value(), expected);
    }

    void pickLists_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("firstValue");
        QTest::addColumn<int>("secondValue");
        QTest::newRow("FHD") << "resolutionComboBox" << 1 << "widthSpinner" << "heightSpinner" << 1920 << 1080;
        QTest::newRow("HD") << "resolutionComboBox" << 0 << "widthSpinner" << "heightSpinner" << 1280 << 720;
        QTest::newRow("5K") << "resolutionComboBox" << 7 << "widthSpinner" << "heightSpinner" << 5120 << 2880;
        QTest::newRow("4:3") << "aspectRatioComboBox" << 1 << "aspectNumSpinner" << "aspectDenSpinner" << 4 << 3;
        QTest::newRow("9:16") << "aspectRatioComboBox" << 2 << "aspectNumSpinner" << "aspectDenSpinner" << 9 << 16;
        QTest::newRow("1.90:1") << "aspectRatioComboBox" << 4 << "aspectNumSpinner" << "aspectDenSpinner" << 19 << 10;
    }

    void pickLists()
    {
        QFETCH(QString, combo);
        QFETCH(int, index);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, firstValue);
        QFETCH(int, secondValue);
        CustomProfileDialog dialog;
        showAndActivate(dialog);
        // choose() may pass through other entries, each filling the spin boxes, so only the values
        // after the last step count.
        choose(dialog.findChild<QComboBox*>(combo), index);
        QCOMPARE(dialog.findChild<QSpinBox*>(first)->value(), firstValue);
        QCOMPARE(dialog.findChild<QSpinBox*>(second)->value(), secondValue);
    }

    void frameRateQuestion_data()
    {
        QTest::addColumn<QStringList>("typed"); // a leading "pick:" picks the list entry of that text
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<double>("expected");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");

        // Yes replaces the typed rate by the nearby fraction over 1001: 24000/1001 is 23.976024.
        // No keeps the typed decimal as a reduced fraction: 23.98 is 1199/50 and 29.97 is
        // 2997/100.
        QTest::newRow("23.976 yes") << QStringList{"23.976"} << int(QMessageBox::Yes) << 1 << 23.976024 << 24000 << 1001;
        QTest::newRow("23.98 no") << QStringList{"23.98"} << int(QMessageBox::No) << 1 << 23.98 << 1199 << 50;
        QTest::newRow("asked once") << QStringList{"29.97", "29.97"} << int(QMessageBox::No) << 1 << 29.97 << 2997
                                    << 100;
        QTest::newRow("59.94 yes") << QStringList{"59.94"} << int(QMessageBox::Yes) << 1 << 59.94006 << 60000 << 1001;
        QTest::newRow("47.95 yes") << QStringList{"47.95"} << int(QMessageBox::Yes) << 1 << 47.952048 << 48000 << 1001;
        QTest::newRow("30 not asked") << QStringList{"30"} << int(QMessageBox::Yes) << 0 << 30.0 << 30 << 1;
        QTest::newRow("pick list not asked")
            << QStringList{"pick:23.976024"} << int(QMessageBox::Yes) << 0 << 23.976024 << 24000 << 1001;
    }

    void frameRateQuestion()
    {
        QFETCH(QStringList, typed);
        QFETCH(int, answer);
        QFETCH(int, questions);
        QFETCH(double, expected);
        QFETCH(int, numerator);
        QFETCH(int, denominator);

        CustomProfileDialog dialog;
        showAndActivate(dialog);
        const Form f = formOf(dialog);
        // Must exist before the first rate is typed, because a modal question blocks type() until
        // it is answered. Two answers are supplied although no row expects more than one question.
        TestSupport::ModalAnswers answerer(QList<QMessageBox::StandardButton>()
                                           << QMessageBox::StandardButton(answer)
                                           << QMessageBox::StandardButton(answer));
        for (const QString& step : typed) {
            if (step.startsWith("pick:"))
                choose(f.fpsPick, f.fpsPick->findText(step.mid(5)));
            else
                type(f.fps, step);
        }
        QCOMPARE(answerer.texts.size(), questions);
        if (questions)
            QVERIFY(answerer.texts.first().contains("/1001"));
        // QCOMPARE tolerates only a tiny relative difference between doubles, so the expected
        // rates are given at the six decimals the field shows.
        QCOMPARE(f.fps->value(), expected);
        // No name was entered, so Ok only applies the mode, which is enough to read the exact
        // fraction from the project profile.
        click(f.ok());
        QCOMPARE(mlt().profile().frame_rate_num(), numerator);
        QCOMPARE(mlt().profile().frame_rate_den(), denominator);
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(TestCustomProfileDialog)
#include "tst_customprofiledialog.moc"
