/*
 * Renders a project made by melt before and after a trip through the program's window and compares
 * the pictures. Two short videos joined by a luma transition are opened, saved under a new name
 * through the file dialog, closed and rendered again. Both renders must give the same list of
 * frame hashes. An empty list stands for a failed render, so the first one is checked before it
 * serves as the measure.
 */
#include "mainwindow.h"
#include "mltcontroller.h"
#include "testsupport.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <Mlt.h>

using TestSupport::mlt;
using TestSupport::window;

// A document written by melt itself, with none of this program's marks, opened
// and saved through the window.
class TestForeignProject : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir{QDir::home().filePath("foreign-XXXXXX")};

    // The decoded video of a document as melt renders it, frame by frame.
    QByteArray frameDigests(const QString& document)
    {
        const QString out = m_dir.filePath(QFileInfo(document).completeBaseName() + ".framemd5");
        const auto result = TestSupport::runIn(m_dir.path(), "melt",
                                               {document, "-consumer", "avformat:" + out, "f=framemd5", "an=1"});
        if (result.exitCode != 0)
            return QByteArray();
        QByteArray digests;
        for (const QByteArray& line : TestSupport::readFile(out).split('\n')) {
            // Lines starting with "#" are the header. In the others the hash follows the last
            // comma, so "0, 5, 5, 1, 600, abc" leaves "abc", and times and sizes play no part in
            // the comparison.
            if (!line.startsWith('#'))
                digests += line.mid(line.lastIndexOf(',') + 1).trimmed() + '\n';
        }
        return digests;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void cleanupTestCase()
    {
        mlt().stop();
        mlt().close();
    }

    void meltDocumentSavedUnchangedRendersAsTheOriginal()
    {
        const QString red = TestSupport::makeVideo(m_dir.filePath("a.mp4"), 2.0);
        const QString blue = TestSupport::makeColorVideo(m_dir.filePath("b.mp4"), "blue", 2.0);
        const QString original = TestSupport::meltProject(
            m_dir.filePath("two tracks.mlt"),
            {"-track", red, "-track", blue, "-transition", "luma", "in=0", "out=24", "a_track=0", "b_track=1"});
        QVERIFY(!original.isEmpty());
        const QByteArray expected = frameDigests(original);
        QVERIFY(!expected.isEmpty());

        TestSupport::openInWindow(window(), original);
        QVERIFY(mlt().producer() && mlt().producer()->is_valid());
        const QString target = m_dir.filePath("saved");
        // Saving blocks in a modal dialog, so the answer must be in place before the action is
        // triggered.
        TestSupport::ModalAnswers answers({}, [&](QDialog* dialog) {
            auto files = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(files);
            files->findChild<QLineEdit*>("fileNameEdit")->setText(target);
            // done() is protected in QFileDialog but public in QDialog; the call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(files)->done(QDialog::Accepted);
        });
        QVERIFY(window().on_actionSave_triggered());
        // The name was typed without an ending, and the program is expected to add it.
        const QString saved = target + ".mlt";
        const QByteArray xml = TestSupport::readFile(saved);
        QVERIFY2(!xml.contains(QDir::tempPath().toUtf8()), xml.constData());
        QVERIFY2(!xml.contains("qovra-"), xml.constData());
        // Closing deletes the checker's copy; the saved file must not need it.
        TestSupport::closeWindowProject(window());
        QCOMPARE(frameDigests(saved), expected);
    }
};

QTEST_MAIN(TestForeignProject)
#include "tst_foreignproject.moc"
