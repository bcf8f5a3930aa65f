/*
 * Drives the Export Frame dialog without showing it: each case builds one around a blank or plain
 * image, then reads what the constructor proposed or emits the dialog's own signals by hand, as if
 * the user had chosen. The set-up that runs once fixes the profile, the position and the save
 * folder, and the cases rely on these for names, sizes and paths. The settings singleton is shared
 * too, so a suffix stored by one case or row is still there for the next.
 */
#include <QtTest>
#include <QImageReader>
#include <QTemporaryDir>

#include <Mlt.h>

#include "dialogs/saveimagedialog.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::mlt;

namespace {

QString proposedName(SaveImageDialog& dialog)
{
    // With nothing selected, value(0) yields an empty string, so the comparison fails with a
    // readable mismatch instead of an out-of-range access.
    return QFileInfo(dialog.selectedFiles().value(0)).fileName();
}

} // namespace

// The Export Frame save dialog: the name it proposes, the suffix that follows the
// chosen format, and the picture it writes at the project's display aspect ratio.
class TestSaveImageDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        mlt().setProfile("atsc_1080p_25");
        // The producer is built on the controller's profile, so the profile has to be set first.
        auto* colour = new Mlt::Producer(mlt().profile(), "color:red");
        colour->set("length", 5000);
        // The out point is inclusive: 5000 frames are numbered 0 to 4999.
        colour->set("out", 4999);
        QCOMPARE(mlt().setProducer(colour), 0);
        // The proposed name carries this position as a time: 1559 frames at 25 per second are
        // 62.36 seconds, hence 00_01_02_360.
        mlt().producer()->seek(1559);
        KadrionSettings::singleton().setSavePath(m_dir.path());
    }

    void storedSuffixChoosesTheFormatAndTheName_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("filter");
        QTest::newRow("default") << ".png" << "PNG (*.png)";
        QTest::newRow("webp") << ".webp" << "WebP (*.webp)";
        QTest::newRow("jpeg") << ".jpg" << "JPEG (*.jpg *.jpeg)";
    }

    void storedSuffixChoosesTheFormatAndTheName()
    {
        QFETCH(QString, stored);
        QFETCH(QString, filter);
        // The suffix must be stored before the dialog is constructed, because the checks read the
        // state the constructor left.
        KadrionSettings::singleton().setExportFrameSuffix(stored);
        QImage image(16, 9, QImage::Format_RGB32);
        SaveImageDialog dialog(nullptr, "Export Frame", image);
        QCOMPARE(dialog.selectedNameFilter(), filter);
        QCOMPARE(proposedName(dialog), "Qovra_00_01_02_360" + stored);
        QCOMPARE(dialog.directory().absolutePath(), m_dir.path());
    }

    void formatChoiceRewritesTheSuffix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("png to bmp") << "still.png" << "BMP (*.bmp)" << "still.bmp";
        QTest::newRow("no suffix") << "still" << "BMP (*.bmp)" << "still.bmp";
        QTest::newRow("all files keeps it") << "still.png" << "All Files (*)" << "still.png";
    }

    void formatChoiceRewritesTheSuffix()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QImage image(16, 9, QImage::Format_RGB32);
        SaveImageDialog dialog(nullptr, "Export Frame", image);
        dialog.selectFile(typed);
        // Qt emits this signal only for a user's choice, so the test sends it itself.
        emit dialog.filterSelected(filter);
        QCOMPARE(proposedName(dialog), expected);
    }

    void writtenPictureTakesTheSuffixAndTheDisplayAspect_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("written");
        // At 1080 lines a 16:9 display needs 1080 * 16 / 9 = 1920 columns, so 1440 are stretched
        // to 1920.
        QTest::newRow("narrow pixels widened") << "PNG (*.png)" << "a.png" << QSize(1440, 1080) << "a.png"
                                               << QSize(1920, 1080);
        QTest::newRow("square pixels unchanged") << "PNG (*.png)" << "b.png" << QSize(1920, 1080) << "b.png"
                                                 << QSize(1920, 1080);
        QTest::newRow("jpeg suffix added") << "JPEG (*.jpg *.jpeg)" << "c" << QSize(320, 180) << "c.jpg"
                                           << QSize(320, 180);
        // The JPEG row before this one leaves .jpg in the settings, yet a name without a suffix
        // still becomes .png here.
        QTest::newRow("all files gives png") << "All Files (*)" << "d" << QSize(320, 180) << "d.png"
                                             << QSize(320, 180);
    }

    void writtenPictureTakesTheSuffixAndTheDisplayAspect()
    {
        QFETCH(QString, filter);
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QString, file);
        QFETCH(QSize, written);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        SaveImageDialog dialog(nullptr, "Export Frame", image);
        dialog.selectNameFilter(filter);
        emit dialog.fileSelected(m_dir.filePath(name));
        QCOMPARE(dialog.saveFile(), m_dir.filePath(file));
        QVERIFY(dialog.written());
        QCOMPARE(QImageReader(m_dir.filePath(file)).size(), written);
        QCOMPARE(KadrionSettings::singleton().exportFrameSuffix(), "." + QFileInfo(file).suffix());
        QCOMPARE(KadrionSettings::singleton().savePath(), m_dir.path());
    }

    void unwritablePictureIsNotTakenForWritten()
    {
        QImage image(320, 180, QImage::Format_RGB32);
        SaveImageDialog dialog(nullptr, "Export Frame", image);
        // The answer is queued before the signal, since the error box blocks inside the emit.
        TestSupport::ModalAnswers answers({QMessageBox::Ok});
        // The proc file system lets nobody create files, not even root, so the write fails under
        // any account.
        emit dialog.fileSelected("/proc/1/frame.png");
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY(answers.texts.first().startsWith("Unable to write file"));
        // The path is kept even after a failure, so only written() tells the two outcomes apart.
        QCOMPARE(dialog.saveFile(), QString("/proc/1/frame.png"));
        QVERIFY(!dialog.written());
    }
};

QTEST_MAIN(TestSaveImageDialog)
#include "tst_saveimagedialog.moc"
