/*
 * Runs MltXmlChecker on project documents, some made by melt and others written by hand, and
 * compares its error code, flags, list of missing files and the temporary copy it writes with what
 * each case expects. The helpers at the top read a document back as a flat list of service
 * elements, so tests compare properties instead of raw text. Tests with many cases come in pairs:
 * a slot ending in _data fills a table, and the slot of the same name runs once for each row.
 * Replacement tests depend on order: a first check lists the missing files, the test puts a
 * replacement beside one, and a second check on the same checker applies it.
 */
#include <QtTest>

#include <QLocalServer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QXmlStreamReader>

#include "analysisfiles.h"
#include "mltcontroller.h"
#include "mltxmlchecker.h"
#include "settings.h"
#include "testsupport.h"
#include "util.h"

namespace {

// One service element of a project: its tag, id and properties in order.
struct Element
{
    QString tag;
    QString id;
    // A list and not a map, because the order counts when a copy is compared with its source and a
    // repeated name stays visible.
    QList<QPair<QString, QString>> properties;

    // Returns the first property of that name. An absent property gives a null string, which
    // compares equal to an empty one, so use has() to tell the two apart.
    QString value(const QString& name) const
    {
        for (const auto& p : properties)
            if (p.first == name)
                return p.second;
        return QString();
    }
    // Tells an absent property from one that is present but empty, which value() can't do.
    bool has(const QString& name) const
    {
        for (const auto& p : properties)
            if (p.first == name)
                return true;
        return false;
    }
};

// Lists the service elements in document order, nested ones included, and gives each property to
// the innermost service open at that point. A file that can't be opened gives an empty list, and
// an XML error ends the list with what was read before it.
QList<Element> readElements(const QString& path)
{
    static const QStringList tags {"producer", "filter", "transition", "playlist", "tractor", "chain", "link"};
    QList<Element> elements;
    // A stack of positions in elements, innermost last. Positions stay valid as the list grows,
    // where pointers or references into it might not.
    QList<int> open;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return elements;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && tags.contains(xml.name().toString())) {
            elements << Element {xml.name().toString(), xml.attributes().value("id").toString(), {}};
            open << elements.size() - 1;
        } else if (xml.isEndElement() && tags.contains(xml.name().toString())) {
            // The reader reports an end tag only after its matching start tag, so the stack holds
            // an entry here.
            open.removeLast();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("property") && !open.isEmpty()) {
            const QString name = xml.attributes().value("name").toString();
            // Reading the text also consumes the property's end tag. An element inside the
            // property makes the reader raise an error, which ends the loop above.
            elements[open.last()].properties << qMakePair(name, xml.readElementText());
        }
    }
    return elements;
}

// Ids are expected to be unique, and the first match wins. With no match the result is an empty
// Element, whose value() is empty and whose has() is false for any name.
Element findElement(const QList<Element>& elements, const QString& id)
{
    for (const Element& e : elements)
        if (e.id == id)
            return e;
    return Element();
}

// Rewrites a project as text: each pair replaces its first occurrence.
void edit(const QString& path, const QList<QPair<QByteArray, QByteArray>>& changes)
{
    // Changes are applied in turn to the same text, so a later pair also sees what an earlier pair
    // inserted. The file is written once, after the last pair has been found.
    QByteArray data = TestSupport::readFile(path);
    for (const auto& c : changes) {
        int i = data.indexOf(c.first);
        // A text that is not found marks the test as failed and leaves this helper before the file
        // is written. It returns from the helper only: the calling test runs on with the unedited
        // project.
        QVERIFY2(i >= 0, c.first.constData());
        data.replace(i, c.first.size(), c.second);
    }
    TestSupport::writeFile(path, data);
}

// Keeps a copy of the checked file before the checker goes away.
QString keepCopy(MltXmlChecker& checker, const QString& dest)
{
    // QFile::copy does not overwrite an existing file, so an older copy has to go first.
    QFile::remove(dest);
    QFile::copy(checker.temporaryCopy().fileName(), dest);
    return dest;
}

} // namespace

// The tests share one temporary folder and reuse file names in it, so a test writes its own input
// before checking it. Tests that rename or delete media, or need folders of their own, make a
// subfolder for each run.
class TestMltXmlChecker : public QObject
{
    Q_OBJECT

private:
    // Removed with all its contents when the test object is destroyed. The shared clip and image
    // lie directly in it, so other tests must not rename or delete them.
    QTemporaryDir m_dir;
    QString m_video;
    QString m_image;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // A producer with the id "m", without an enclosing document. The caller adds the root element
    // and can refer to the producer by that id.
    static QString media(const QString& resource)
    {
        return QString("<producer id=\"m\"><property name=\"resource\">%1</property>"
                       "<property name=\"mlt_service\">avformat</property></producer>").arg(resource);
    }
    // Has melt write the project, so the input has the form the engine itself saves. Callers take
    // an empty result as failure.
    QString project(const QString& name, const QStringList& args)
    {
        return TestSupport::meltProject(path(name), args);
    }

private slots:
    // Qt Test runs this before the first test and skips the tests if it fails, so they can rely on
    // the folder, the clip and the image being there.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        Mlt::Controller::useHeadless();
        m_video = TestSupport::makeVideo(path("clip.mp4"), 1.0, "160x120");
        m_image = TestSupport::makeImage(path("still.png"), "160x120");
        QVERIFY(!m_video.isEmpty());
        QVERIFY(!m_image.isEmpty());
        // A known starting value: localeNumbers() compares the variable with it after a check and
        // sets it back to it at its end.
        qputenv("LC_ALL", "C");
    }

    // The base case: a project as melt writes it needs no repair, so the flags stay false and the
    // copy holds the same services with the same properties. It also fixes where the copy lies,
    // how it is named and when it disappears.
    void meltProjectPassesUnchanged()
    {
        const QString file = project("plain.mlt", {m_video, "color:red", "out=10", "-attach", "brightness"});
        QVERIFY(!file.isEmpty());
        // Listed before the check, so that a file the check leaves beside the project shows up as
        // a difference.
        const QStringList projectFolder = QDir(m_dir.path()).entryList(QDir::Files);
        // Declared outside the block because the name is needed after the checker is destroyed.
        QString copyName;
        {
            MltXmlChecker checker;
            QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
            copyName = checker.temporaryCopy().fileName();
            QVERIFY(QFileInfo::exists(copyName));
            // The copy stays out of the user's folder.
            QCOMPARE(QFileInfo(copyName).absolutePath(), QFileInfo(MltXmlChecker::copiesFolder()).absoluteFilePath());
            QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), projectFolder);
            // For process 4242 a matching name is qovra-4242-aB3xYz.mlt. The process number lets
            // removeStaleCopies() tell the copies of running programs from those of ended ones.
            const QString name = QString("^qovra-%1-\\w{6}\\.mlt$").arg(QCoreApplication::applicationPid());
            QVERIFY(QRegularExpression(name).match(QFileInfo(copyName).fileName()).hasMatch());
            QVERIFY(!checker.wasRepaired());
            QVERIFY(!checker.loadFromCopy());
            QVERIFY(!checker.usesGpuEffects());
            QCOMPARE(checker.missingFilesModel().rowCount(), 0);

            // Same services with the same properties, in the same order.
            const QList<Element> before = readElements(file);
            const QList<Element> after = readElements(copyName);
            // The sizes must be compared first, because the loop indexes both lists by the length
            // of the first.
            QCOMPARE(after.size(), before.size());
            for (int i = 0; i < before.size(); ++i) {
                QCOMPARE(after.at(i).tag, before.at(i).tag);
                QCOMPARE(after.at(i).id, before.at(i).id);
                QCOMPARE(after.at(i).properties, before.at(i).properties);
            }
            const QByteArray copy = TestSupport::readFile(copyName);
            QVERIFY(copy.contains("title=\"Qovra version 0.2.1\""));
            // The engine version is dropped from the root element while the title stays. The title
            // also holds the word version, but a space follows it there and not an equals sign and
            // a quote, so it can't match.
            QVERIFY(!copy.contains("version=\"7."));
            QVERIFY(TestSupport::meltPlays(copyName));
        }
        // Leaving the block destroyed the checker, and its copy must go with it.
        QVERIFY(!QFileInfo::exists(copyName));
    }

    // The column holds attribute text with its leading space, ready to be put straight after the
    // name of the root element.
    void relativePathsResolveFromTheCopy_data()
    {
        QTest::addColumn<QByteArray>("root");
        // Written by hand, without a document root, as a user might.
        QTest::newRow("no root") << QByteArray();
        // A root that is no absolute folder gives way to the document's own folder.
        QTest::newRow("relative root") << QByteArray(" root=\"elsewhere\"");
    }

    // The copy lies in another folder than the project, so a relative path in it resolves only if
    // the copy names the project's folder as its root. The document meant for saving must not
    // carry that root, since it goes back beside the project.
    void relativePathsResolveFromTheCopy()
    {
        QFETCH(QByteArray, root);
        QDir(m_dir.path()).mkpath("media");
        // On the second row the file is already there and the copy does nothing, which is why the
        // result is not checked.
        QFile::copy(m_video, path("media/rel.mp4"));
        const QString file = path("relative.mlt");
        TestSupport::writeFile(file, "<mlt" + root + "><producer id=\"p\"><property name=\"resource\">media/rel.mp4</property>"
                       "<property name=\"mlt_service\">avformat</property></producer></mlt>");
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QCOMPARE(checker.missingFilesModel().rowCount(), 0);
        QString errors;
        // Playing alone does not prove that the media was found, so the messages melt prints are
        // searched as well.
        QVERIFY2(TestSupport::meltPlays(checker.temporaryCopy().fileName(), &errors), qPrintable(errors));
        QVERIFY(!errors.contains("failed to load"));
        // Saved beside the project, the document keeps no root of the copy's.
        const QByteArray repaired = checker.repairedDocument();
        QVERIFY(!repaired.contains("root="));
        QVERIFY(repaired.contains("media/rel.mp4"));
        // The same check produces both forms: the copy with a root and the repaired document
        // without one.
        QVERIFY(TestSupport::readFile(checker.temporaryCopy().fileName()).contains("root="));
    }

    // melt writes its working folder as the document's root and paths relative
    // to it; the engine resolves against that root, and so does the check.
    void meltRootFromAnyFolder_data()
    {
        // "from" is the folder melt runs in, relative to the base folder, and the other two paths
        // are relative to "from". For the sibling row melt runs in other, reads
        // other/../media/root.mp4 and writes other/../proj/edit.mlt, so the recorded root is the
        // folder other and not the project's folder.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("target");
        QTest::newRow("parent folder") << "." << "media/root.mp4" << "proj/edit.mlt";
        QTest::newRow("sibling folder") << "other" << "../media/root.mp4" << "../proj/edit.mlt";
        QTest::newRow("own folder") << "proj" << "../media/root.mp4" << "edit.mlt";
    }

    // Goes through a whole repair: check the project, move its media away, check again to list the
    // loss, supply the new place, check a third time, then save the repaired document and check
    // that with a new checker.
    void meltRootFromAnyFolder()
    {
        QFETCH(QString, from);
        QFETCH(QString, media);
        QFETCH(QString, target);
        // A new folder for each row, because the test renames the media file and would spoil the
        // next row otherwise.
        QTemporaryDir base(path("root-XXXXXX"));
        QDir(base.path()).mkpath("media");
        QDir(base.path()).mkpath("other");
        QVERIFY(QFile::copy(m_video, base.filePath("media/root.mp4")));
        const QString folder = QDir(base.path()).absoluteFilePath(from);
        const QString file = TestSupport::meltProjectIn(folder, target, {media});
        QVERIFY(!file.isEmpty());
        // The canonical form is needed because for the row with "." the folder path ends in a dot,
        // and because the temporary folder may be reached through a symbolic link. It is empty for
        // a folder that does not exist, so it is taken after melt has run there.
        QVERIFY(TestSupport::readFile(file).contains(QString("root=\"%1\"").arg(QFileInfo(folder).canonicalFilePath()).toUtf8()));

        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QCOMPARE(checker.missingFilesModel().rowCount(), 0);
        QVERIFY(!checker.wasRepaired());
        QString errors;
        QVERIFY2(TestSupport::meltPlays(checker.temporaryCopy().fileName(), &errors), qPrintable(errors));
        QVERIFY2(!errors.contains("failed to load"), qPrintable(errors));

        // A file that went missing is found against the root, and its
        // replacement is written so that the root finds it.
        QVERIFY(QFile::rename(base.filePath("media/root.mp4"), base.filePath("media/moved.mp4")));
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QCOMPARE(checker.missingFilesModel().rowCount(), 1);
        // The list shows the absolute path, though the project names the file relative to its
        // root.
        QCOMPARE(checker.missingFilesModel().item(0, 0)->text(),
                 QDir::toNativeSeparators(base.filePath("media/root.mp4")));
        // Column 0 holds the missing file and column 1 its replacement, with the hash under
        // MediaHashRole. The model takes ownership of the item, so it must be created with new and
        // not deleted here.
        auto* replacement = new QStandardItem(QDir::toNativeSeparators(base.filePath("media/moved.mp4")));
        replacement->setData(Util::getFileHash(base.filePath("media/moved.mp4")), MediaHashRole);
        checker.missingFilesModel().setItem(0, 1, replacement);
        // The replacement is applied by a check on the same checker, because the row set above
        // lives in that checker's model.
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QVERIFY(checker.wasRepaired());
        // Saved in the project's own folder, since the paths in the repaired document are meant to
        // be read from there.
        const QString repaired = QFileInfo(file).dir().filePath("repaired.mlt");
        TestSupport::writeFile(repaired, checker.repairedDocument());
        for (const QString& document : {checker.temporaryCopy().fileName(), repaired}) {
            QVERIFY2(TestSupport::meltPlays(document, &errors), qPrintable(errors));
            QVERIFY2(!errors.contains("failed to load"), qPrintable(document + ": " + errors));
        }
        // A new checker has no replacement rows, so an empty list here shows that the saved
        // document finds its media without help from the earlier repair.
        MltXmlChecker again;
        QCOMPARE(again.check(repaired), QXmlStreamReader::NoError);
        QCOMPARE(again.missingFilesModel().rowCount(), 0);
    }

    // A stabilise filter without results writes its analysis as frames pass:
    // the file it names is not written yet, is no missing media, and is one of
    // the program's own, whatever folder plays the project.
    void stabiliseOutputIsNoMedia_data()
    {
        // "filename" is passed to melt as a property of the attached filter, and an empty one
        // leaves the property out. "kept" says whether the path must come through as written: an
        // absolute path does, while a relative or absent one is moved to the program's analysis
        // folder.
        QTest::addColumn<QString>("filename");
        QTest::addColumn<bool>("kept");
        QTest::newRow("engine default") << "" << false;
        QTest::newRow("relative") << "filename=stab.trf" << false;
        QTest::newRow("absolute, not written yet") << "filename=" + path("later/stab.trf") << true;
    }

    // Looks at the file name the copy gives the filter and, where that was changed, plays the copy
    // to see where the filter really writes.
    void stabiliseOutputIsNoMedia()
    {
        QFETCH(QString, filename);
        QFETCH(bool, kept);
        QStringList args {m_video, "-attach", "vidstab"};
        if (!filename.isEmpty())
            args << filename;
        const QString file = project("stabilise.mlt", args);
        QVERIFY(!file.isEmpty());
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QCOMPARE(checker.missingFilesModel().rowCount(), 0);
        QVERIFY(!checker.wasRepaired());
        QString output;
        // The id melt gives the filter is not known here, so it is found by its service. The
        // project attaches just one such filter.
        for (const Element& e : readElements(checker.temporaryCopy().fileName()))
            if (e.value("mlt_service") == QLatin1String("vidstab"))
                output = e.value("filename");
        // An absolute path was chosen by the project, so it is only compared and the copy is not
        // played.
        if (kept) {
            QCOMPARE(output, path("later/stab.trf"));
            return;
        }
        // Only the copy names the analysis folder. The project on disk still has the old value, so
        // playing it directly would write somewhere else.
        QVERIFY(checker.loadFromCopy());
        QCOMPARE(QFileInfo(output).absolutePath(), AnalysisFiles::folder());
        // melt runs in a new, empty folder, so any file found there afterwards was written by the
        // run.
        QTemporaryDir working;
        // "out=4" stops after five frames, 0 to 4. The negative real_time keeps the consumer from
        // dropping frames, and terminate_on_pause makes melt exit at the end.
        const auto r = TestSupport::runIn(working.path(), "melt",
                                          {checker.temporaryCopy().fileName(), "out=4", "-consumer", "null",
                                           "real_time=-1", "terminate_on_pause=1"});
        QCOMPARE(r.exitCode, 0);
        // Hidden files are listed too, so one whose name starts with a dot would not go unnoticed.
        QCOMPARE(QDir(working.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(QFileInfo::exists(output));
        // The analysis folder lies outside the temporary folders of this test, so nothing else
        // here removes the file.
        QFile::remove(output);
    }

    // Writes four names into the copies folder, of which one carries the number of an ended
    // process. Only that one may go: the first belongs to this running process, the third has no
    // process number and the fourth lacks the prefix.
    void staleCopiesOfEndedRunsAreRemoved()
    {
        QProcess ended;
        // A short command run to its end yields a process number that did exist and no longer
        // belongs to a running program.
        ended.start("true", QStringList());
        QVERIFY(ended.waitForStarted());
        // Must be read before waitForFinished(), since QProcess reports 0 once the process has
        // ended.
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished());
        const QDir folder(MltXmlChecker::copiesFolder());
        const QString own = QString("qovra-%1-abcdef.mlt").arg(QCoreApplication::applicationPid());
        const QString stale = QString("qovra-%1-abcdef.mlt").arg(endedPid);
        const QStringList names {own, stale, "qovra-notes.mlt", "other.mlt"};
        for (const QString& name : names)
            TestSupport::writeFile(folder.filePath(name), "<mlt/>");
        // The return value is the number of files removed.
        QCOMPARE(MltXmlChecker::removeStaleCopies(), 1);
        QVERIFY(!QFileInfo::exists(folder.filePath(stale)));
        for (const QString& name : {own, QString("qovra-notes.mlt"), QString("other.mlt")}) {
            QVERIFY(QFileInfo::exists(folder.filePath(name)));
            QFile::remove(folder.filePath(name));
        }
    }

    // A checker owns one copy at a time: checking again writes a new file under another name and
    // removes the first.
    void secondCheckReplacesCopy()
    {
        const QString file = project("twice.mlt", {m_video});
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        // Kept as text, because after the second check temporaryCopy() stands for the new file.
        const QString first = checker.temporaryCopy().fileName();
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(QFileInfo::exists(checker.temporaryCopy().fileName()));
    }

    // "result" uses the values of QXmlStreamReader::Error: 0 is success, 2 is CustomError, which
    // the checker uses for its own refusals, and 1, 3 and 4 are the reader's errors for an
    // unexpected element, malformed text and an early end.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("result");

        // Closes the root element without opening it, so each row can put its own start tag in
        // front.
        const QByteArray body = "<profile width=\"160\" height=\"120\" frame_rate_num=\"25\" frame_rate_den=\"1\"/>"
                                "<producer id=\"p\"><property name=\"resource\">red</property>"
                                "<property name=\"mlt_service\">color</property></producer></mlt>";
        QTest::newRow("version 8") << QByteArray("<mlt version=\"8.0.0\">") + body << 2;
        // Two digits show that versions are compared as numbers: as text, "12" would sort before
        // "8" and pass.
        QTest::newRow("version 12") << QByteArray("<mlt version=\"12\">") + body << 2;
        // Only the major number decides, so a high minor number of version 7 is accepted.
        QTest::newRow("version 7.99") << QByteArray("<mlt version=\"7.99\">") + body << 0;
        QTest::newRow("no version") << QByteArray("<mlt>") + body << 0;
        // A version that can't be read as a number counts like a missing one and does not stop the
        // check.
        QTest::newRow("garbage version") << QByteArray("<mlt version=\"x.y\">") + body << 0;
        QTest::newRow("other root") << QByteArray("<project><mlt/></project>") << 2;
        // The profile element takes 74 bytes and the producer's start tag 17, so 90 bytes end just
        // before the bracket that closes that tag.
        QTest::newRow("truncated") << QByteArray("<mlt version=\"7.12.0\">") + body.left(90) << 4;
        QTest::newRow("malformed") << QByteArray("<mlt><producer id=\"p\"><property name=\"a\">1</producer></mlt>") << 3;
        QTest::newRow("element in property")
            << QByteArray("<mlt><producer id=\"p\"><property name=\"a\"><b/></property></producer></mlt>") << 1;
        QTest::newRow("empty file") << QByteArray() << 4;
        QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>\n") << 4;
        // The length is given because the first byte is zero: without it the text would count as
        // empty and repeat the "empty file" row.
        QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff\xfe", 5) << 3;
    }

    // Separates three outcomes: accepted, refused by the checker's own rules, and rejected as bad
    // XML. For bad XML the exact error is left open, so 1, 3 and 4 in the table only mean neither
    // 0 nor 2.
    void refusals()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, result);
        const QString file = path("refused.mlt");
        TestSupport::writeFile(file, document);
        MltXmlChecker checker;
        const int error = checker.check(file);
        if (result == 0) {
            QCOMPARE(error, 0);
            const QString copy = QString::fromUtf8(TestSupport::readFile(checker.temporaryCopy().fileName()));
            // Looks for a version attribute inside the root's start tag only, since the bracket
            // that ends the tag stops the match.
            QVERIFY(!copy.contains(QRegularExpression("<mlt[^>]* version=")));
        } else {
            // Failures are never success; bad XML never passes as refusal or vice versa.
            QVERIFY2(error != 0, qPrintable(checker.errorString()));
            if (result == 2)
                QCOMPARE(error, 2);
            else
                QVERIFY(error != 2);
            QVERIFY(!checker.errorString().isEmpty());
        }
        if (QTest::currentDataTag() == QLatin1String("other root"))
            QCOMPARE(checker.errorString(), QString("The file is not a MLT XML file."));
        // Expects true for the rows "version 8" and "version 12" alone. The test goes by the row's
        // name, so a new row whose name starts with "version 1" must hold a document that is too
        // new.
        QCOMPARE(checker.needsNewerVersion(), QByteArray(QTest::currentDataTag()).startsWith("version 1")
                                                  || QByteArray(QTest::currentDataTag()) == "version 8");
    }

    void cannotOpen_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("missing project") << path("no-such-project.mlt");
        QTest::newRow("folder as project") << m_dir.path();
        // Nobody, root included, can create the copy there.
        QTest::newRow("copy not writable") << QString("/proc/self/status");
    }

    // A check that can't start must still report an error with a message, and must not leave a
    // flag that would send the caller to a copy.
    void cannotOpen()
    {
        QFETCH(QString, fileName);
        MltXmlChecker checker;
        QVERIFY(checker.check(fileName) != QXmlStreamReader::NoError);
        QVERIFY(!checker.errorString().isEmpty());
        QVERIFY(!checker.wasRepaired());
        QVERIFY(!checker.loadFromCopy());
    }

    // The editor's version is taken from a title of three words with "version" in the middle.
    // Other titles give an empty string, even when a number stands at the end.
    void titleAndEditorVersion_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("editorVersion");
        QTest::newRow("three words") << "Qovra version 0.1.9" << "0.1.9";
        QTest::newRow("two words") << "Qovra 0.1.9" << "";
        QTest::newRow("no version word") << "Qovra build 0.1.9" << "";
    }

    // The document claims version 9.0 so that it is refused. The title must be read all the same,
    // so that the caller can tell the user which editor version wrote the file.
    void titleAndEditorVersion()
    {
        QFETCH(QString, title);
        QFETCH(QString, editorVersion);
        const QString file = path("title.mlt");
        TestSupport::writeFile(file, QString("<mlt title=\"%1\" version=\"9.0\"><producer/></mlt>").arg(title).toUtf8());
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::CustomError);
        QCOMPARE(checker.projectEditorVersion(), editorVersion);
    }

    // The document says de_DE in both rows. On a system that writes a decimal comma this stays,
    // and on one that writes a point the copy says C instead.
    void localeNumbers_data()
    {
        QTest::addColumn<QString>("systemLocale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("comma system") << "de_DE" << "de_DE";
        QTest::newRow("point system") << "en_US" << "C";
    }

    // Both the check and setLocale() touch settings of the whole process, so the test restores
    // them itself before it goes on to compare.
    void localeNumbers()
    {
        QFETCH(QString, systemLocale);
        QFETCH(QString, expected);
        const QString file = path("locale.mlt");
        TestSupport::writeFile(file, "<mlt LC_NUMERIC=\"de_DE\"><producer id=\"p\"><property name=\"mlt_service\">color</property>"
                       "</producer></mlt>");
        // The default locale stands in for the user's system and is set back right after the
        // check. A comparison that fails leaves the test at once, so none may come in between, or
        // later tests would run with this locale.
        QLocale::setDefault(QLocale(systemLocale));
        MltXmlChecker checker;
        const int result = checker.check(file);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(result, 0);
        QVERIFY(TestSupport::readFile(checker.temporaryCopy().fileName()).contains(QString("LC_NUMERIC=\"%1\"").arg(expected).toUtf8()));
        // The check puts the process locale back as it found it.
        QCOMPARE(qgetenv("LC_ALL"), QByteArray("C"));
        checker.setLocale();
        // Stored and compared only after the lines that restore the locale, so that a failure here
        // does not leave the process changed.
        const bool lcAllSet = qEnvironmentVariableIsSet("LC_ALL");
        qputenv("LC_ALL", "C");
        // The environment variable and the C library's current locale are separate, so both have
        // to be set back.
        setlocale(LC_ALL, "C");
        // Locale numbers leave the engine the user's locale.
        QCOMPARE(lcAllSet, expected == "C");
    }

    // Takes a project written with decimal points and puts commas into its speed prefix, its speed
    // property and a time, as a comma locale would. The copy must have points again, the changes
    // must count as a repair, and melt must play the result.
    void decimalComma()
    {
        const QString file = project("comma.mlt", {"timewarp:0.5:" + m_video, "out=30"});
        QVERIFY(!file.isEmpty());
        // The time 00:00:01,200 is 1.2 seconds, which at 25 frames a second is frame 30, the value
        // it replaces. The added rect has spaces and no commas and must come through as it is.
        edit(file, {{"<property name=\"resource\">0.5:", "<property name=\"resource\">0,5:"},
                    {"<property name=\"warp_speed\">0.5<", "<property name=\"warp_speed\">0,5<"},
                    {"out=\"30\"", "out=\"00:00:01,200\""},
                    {"<property name=\"length\">", "<property name=\"rect\">0 0 160 120 1</property><property name=\"length\">"}});
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QVERIFY(checker.wasRepaired());
        const QString copy = checker.temporaryCopy().fileName();
        const QByteArray text = TestSupport::readFile(copy);
        QVERIFY(text.contains("out=\"00:00:01.200\""));
        // melt numbers producers from 0, so this is the first one on its command line.
        const Element producer = findElement(readElements(copy), "producer0");
        QCOMPARE(producer.value("resource"), "0.5:" + m_video);
        QCOMPARE(producer.value("warp_speed"), QString("0.5"));
        QCOMPARE(producer.value("rect"), QString("0 0 160 120 1"));
        QVERIFY(TestSupport::meltPlays(copy));
    }

    // A slash before a drive letter is removed and counts as a repair. The path then names no file
    // on this system, so it is also listed as missing.
    void driveLetterPath()
    {
        const QString file = project("drive.mlt", {m_video});
        edit(file, {{"<property name=\"resource\">" + m_video.toUtf8(), "<property name=\"resource\">/C:/Videos/clip.mp4"}});
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QVERIFY(checker.wasRepaired());
        const Element producer = findElement(readElements(checker.temporaryCopy().fileName()), "producer0");
        QCOMPARE(producer.value("resource"), QString("C:/Videos/clip.mp4"));
        QCOMPARE(checker.missingFilesModel().rowCount(), 1);
    }

    // The extra property goes in directly after the resource that names the project itself.
    void selfInclusion_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::newRow("resource names self") << QByteArray();
        // A later file-like property must not hide the loop.
        QTest::newRow("self then another file")
            << QByteArray("<property name=\"producer.resource\">clip.mp4</property>");
    }

    // melt first writes an ordinary project that includes another one, and the edit then points
    // that inclusion back at the file it stands in. The checker must put a harmless text
    // placeholder in its place.
    void selfInclusion()
    {
        QFETCH(QByteArray, extra);
        const QString inner = project("inner.mlt", {m_video});
        const QString file = project("self.mlt", {inner});
        QVERIFY(!file.isEmpty());
        // A relative name, so the checker has to resolve it against the project's folder before it
        // can see that it is the file being checked.
        edit(file, {{"<property name=\"resource\">" + inner.toUtf8() + "</property>",
                     "<property name=\"resource\">self.mlt</property>" + extra}});
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QVERIFY(checker.wasRepaired());
        const QString copy = checker.temporaryCopy().fileName();
        // Guards against a loop that finds no placeholder and so compares nothing.
        bool found = false;
        for (const Element& e : readElements(copy)) {
            if (e.value("kadrion:caption") == QLatin1String("INVALID")) {
                found = true;
                QCOMPARE(e.value("resource"), QString("+INVALID.txt"));
                // Without a service name the engine chooses a producer from the resource. The old
                // service would open the placeholder as a project.
                QVERIFY(!e.has("mlt_service"));
            }
        }
        QVERIFY(found);
        // Opening the project itself would recurse in the engine.
        QVERIFY(checker.loadFromCopy());
        QVERIFY(TestSupport::meltPlays(copy));
    }

    void includeLoopsAreBroken_data()
    {
        // Each project is named by a letter and lists the letters it includes;
        // "a" is checked. A letter never listed is a media clip.
        QTest::addColumn<QStringList>("projects");
        QTest::addColumn<bool>("broken");
        // In "a:b" the part before the colon is the file and the rest lists what it includes, so
        // a.mlt includes b.mlt and b.mlt includes a.mlt.
        QTest::newRow("a includes b includes a") << QStringList {"a:b", "b:a"} << true;
        QTest::newRow("b includes itself") << QStringList {"a:b", "b:b"} << true;
        QTest::newRow("loop three files away") << QStringList {"a:b", "b:c", "c:d", "d:b"} << true;
        // Builds "a:b" to "t:u", twenty files each including the next, and the line after the loop
        // ends the chain with u holding the clip. There is no loop in it, yet the row expects a
        // break: nesting this deep is cut off as well.
        QStringList chain;
        for (char c = 'a'; c < 'a' + 20; ++c)
            chain << QString("%1:%2").arg(QChar(c)).arg(QChar(c + 1));
        chain << "u:clip";
        QTest::newRow("twenty deep") << chain << true;
        QTest::newRow("plain inclusion") << QStringList {"a:b", "b:clip"} << false;
        // Here d is reached twice, through b and through c. Meeting a file twice is no loop as
        // long as it does not contain itself.
        QTest::newRow("shared inclusion") << QStringList {"a:b,c", "b:d", "c:d", "d:clip"} << false;
    }

    // Writes the listed projects into a new folder and checks a.mlt. The expected break is at
    // producer b of that file even when the loop lies further down, because the copy stands for
    // a.mlt alone and the included files are not rewritten.
    void includeLoopsAreBroken()
    {
        QFETCH(QStringList, projects);
        QFETCH(bool, broken);
        QTemporaryDir folder(path("loops-XXXXXX"));
        for (const QString& entry : projects) {
            const QString name = entry.section(':', 0, 0);
            QByteArray xml = "<mlt>";
            // For "a:b,c" this gives b and then c. Each becomes a producer whose id is the letter
            // itself, which lets the test find b in the copy.
            for (const QString& included : entry.section(':', 1).split(',')) {
                const bool isClip = included == QLatin1String("clip");
                xml += QString("<producer id=\"%1\"><property name=\"resource\">%2</property>"
                               "<property name=\"mlt_service\">%3</property></producer>")
                           .arg(included, isClip ? m_video : included + ".mlt", isClip ? "avformat" : "xml")
                           .toUtf8();
            }
            TestSupport::writeFile(folder.filePath(name + ".mlt"), xml + "</mlt>");
        }
        MltXmlChecker checker;
        QCOMPARE(checker.check(folder.filePath("a.mlt")), QXmlStreamReader::NoError);
        QCOMPARE(checker.wasRepaired(), broken);
        // The project on disk still contains the loop, so whenever one was broken the copy must be
        // loaded in its place.
        QCOMPARE(checker.loadFromCopy(), broken);
        const Element b = findElement(readElements(checker.temporaryCopy().fileName()), "b");
        QCOMPARE(b.value("kadrion:caption") == QLatin1String("INVALID"), broken);
        QCOMPARE(b.value("resource") == QLatin1String("+INVALID.txt"), broken);
    }

    // Each special file is either named as media in a project or, in the last row, given as the
    // project itself.
    void pipesAndDevicesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("asProject");
        QTest::newRow("pipe as media") << "pipe" << false;
        QTest::newRow("socket as media") << "socket" << false;
        QTest::newRow("device as media") << "device" << false;
        QTest::newRow("pipe as project") << "pipe" << true;
    }

    // Opening a pipe that nobody writes to can block, and a device such as /dev/zero never ends,
    // so the check has to refuse them before reading. The message must name the path and say what
    // kind of file it is.
    void pipesAndDevicesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(bool, asProject);
        // Declared here and not in the branch below, so that the socket still exists when the
        // check runs.
        QLocalServer server;
        // The value for the "device" rows. The branches below replace it for the other two kinds.
        QString special = "/dev/zero";
        if (kind == "pipe") {
            special = TestSupport::makePipe(path("pipe.mp4"));
        } else if (kind == "socket") {
            // Listening fails when a file of that name already exists.
            QFile::remove(path("socket.mp4"));
            QVERIFY(server.listen(path("socket.mp4")));
            special = server.fullServerName();
        }
        QVERIFY(!special.isEmpty());
        QString file = special;
        if (!asProject) {
            file = path("special.mlt");
            TestSupport::writeFile(file, QString("<mlt><producer id=\"p\"><property name=\"resource\">%1</property>"
                                   "<property name=\"mlt_service\">avformat</property></producer></mlt>")
                               .arg(special).toUtf8());
        }
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::CustomError);
        // Documents from a newer version are refused with the same CustomError, so the flag is
        // what tells the two apart.
        QVERIFY(!checker.needsNewerVersion());
        QVERIFY2(checker.errorString().contains(special) && checker.errorString().contains("pipe, socket or device"),
                 qPrintable(checker.errorString()));
    }

    // In "producer" the mark %1 stands for the path of the pipe. "included" is empty, a producer
    // to be written into inner.mlt, or a whole document for outer.mlt.
    void pipesNamedAnyWayAreRefused_data()
    {
        QTest::addColumn<QString>("producer");
        QTest::addColumn<QString>("included");
        const QString avformat = "<property name=\"mlt_service\">avformat</property>";
        const QString media = "<producer id=\"m\"><property name=\"resource\">%1</property>" + avformat + "</producer>";
        // The text is filled in two steps: arg() here swaps the mark for avformat:%1, and the test
        // later puts the path in place of the new mark.
        QTest::newRow("avformat prefix") << media.arg("avformat:%1") << QString();
        QTest::newRow("file URL") << media.arg("file://%1") << QString();
        QTest::newRow("query") << media.arg("%1?probesize=32") << QString();
        // Names the pipe by its relative name with an escaped question mark after it, so there is
        // no mark left for the test to fill.
        QTest::newRow("escaped query, relative") << media.arg("pipe.mp4\\?x") << QString();
        QTest::newRow("attribute") << "<producer id=\"m\" resource=\"%1\" mlt_service=\"avformat\"/>" << QString();
        QTest::newRow("mask filter")
            << "<producer id=\"m\"><property name=\"resource\">red</property><property name=\"mlt_service\">color"
               "</property><filter><property name=\"mlt_service\">mask_start</property><property name=\"filter\">"
               "shape</property><property name=\"filter.resource\">%1</property></filter></producer>"
            << QString();
        const QString include = "<producer id=\"x\"><property name=\"resource\">%1</property>"
                                "<property name=\"mlt_service\">xml</property></producer>";
        QTest::newRow("included document") << include.arg("inner.mlt") << media.arg("%1");
        // The checked project includes outer.mlt, which includes inner.mlt. The test fills
        // inner.mlt with a producer for the pipe, so the pipe is found two files down.
        QTest::newRow("included document, two deep")
            << include.arg("outer.mlt") << "<mlt>" + include.arg("inner.mlt") + "</mlt>";
    }

    // The same pipe is named in many forms, and each must lead to the same refusal with the pipe's
    // real path in the message.
    void pipesNamedAnyWayAreRefused()
    {
        QFETCH(QString, producer);
        QFETCH(QString, included);
        const QString pipe = TestSupport::makePipe(path("pipe.mp4"));
        QVERIFY(!pipe.isEmpty());
        // Written for every row, so the two-deep case has its innermost file. The row with one
        // included document writes over it below.
        TestSupport::writeFile(path("inner.mlt"), ("<mlt>" + media(pipe) + "</mlt>").toUtf8());
        if (included.startsWith("<mlt>"))
            TestSupport::writeFile(path("outer.mlt"), included.toUtf8());
        else if (!included.isEmpty())
            TestSupport::writeFile(path("inner.mlt"), ("<mlt>" + included.arg(pipe) + "</mlt>").toUtf8());
        const QString file = path("names a pipe.mlt");
        // A playlist entry refers to the producer, so it is in use and not merely declared. The id
        // is x when the producer includes a document and m otherwise.
        TestSupport::writeFile(file, ("<mlt>" + producer.arg(pipe) + "<playlist id=\"pl\"><entry producer=\""
                                      + (producer.contains("id=\"x\"") ? "x" : "m") + "\"/></playlist></mlt>")
                                         .toUtf8());
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::CustomError);
        QVERIFY2(checker.errorString().contains(pipe) && checker.errorString().contains("pipe, socket or device"),
                 qPrintable(checker.errorString()));
    }

    // Each row goes beyond one bound and is well formed otherwise, so that the expected words in
    // the message can come only from that bound. The sizes must stay above the checker's limits.
    void oversizedDocumentsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("reason");
        const int depth = 140000;
        QTest::newRow("deep nesting") << QByteArray("<mlt>") + QByteArray("<a>").repeated(depth)
                                             + QByteArray("</a>").repeated(depth) + "</mlt>"
                                      << "levels deep";
        QByteArray attributes = "<mlt><producer id=\"p\"";
        // The names run from a0 to a99999 and all differ, since a repeated attribute would be
        // malformed XML and give another error.
        for (int i = 0; i < 100000; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"1\"";
        QTest::newRow("many attributes") << attributes + "/></mlt>" << "attributes";
        // 65 MiB of text, here as a property's value and in the next row as an attribute, because
        // the reader delivers the two in different ways.
        QTest::newRow("huge value") << "<mlt><producer id=\"p\"><property name=\"html\">"
                                           + QByteArray(65 * 1024 * 1024, 'x') + "</property></producer></mlt>"
                                    << "larger than";
        QTest::newRow("huge attribute") << "<mlt title=\"" + QByteArray(65 * 1024 * 1024, 'x') + "\"/>"
                                        << "larger than";
    }

    void oversizedDocumentsAreRefused()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, reason);
        const QString file = path("oversized.mlt");
        TestSupport::writeFile(file, document);
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::CustomError);
        QVERIFY(!checker.needsNewerVersion());
        QVERIFY2(checker.errorString().contains(reason), qPrintable(checker.errorString()));
        // The copy stays under 1 KiB, so the oversized content was not written to it before the
        // refusal.
        QVERIFY(QFileInfo(checker.temporaryCopy().fileName()).size() < 1024);
    }

    // With 200 levels the document has 3884 bytes, so the copy may have up to 8792. Indenting by a
    // single space a level would add about 40200 bytes, since each level indents both its start
    // and end tag, and would break the bound.
    void deepDocumentCopyGrowsWithItsSize()
    {
        // Within the bounds: the copy is not indented by the depth.
        const int depth = 200;
        const QByteArray document = "<mlt>" + QByteArray("<tractor>").repeated(depth) + "<producer id=\"p\">"
                                    "<property name=\"mlt_service\">color</property></producer>"
                                    + QByteArray("</tractor>").repeated(depth) + "</mlt>";
        const QString file = path("deep.mlt");
        TestSupport::writeFile(file, document);
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QVERIFY(QFileInfo(checker.temporaryCopy().fileName()).size() < 2 * document.size() + 1024);
    }

    // Effects for the GPU are known by the start of their service name, with case taken into
    // account: movit.blur counts and Movit.blur does not. Services that work only on the CPU are
    // marked separately, and a plain effect gets neither mark.
    void gpuMarking_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("gpu");
        QTest::addColumn<bool>("cpuOnly");
        QTest::newRow("movit") << "movit.blur" << true << false;
        QTest::newRow("glsl") << "glsl.manager" << true << false;
        QTest::newRow("dynamictext") << "dynamictext" << false << true;
        QTest::newRow("vidstab") << "vidstab" << false << true;
        QTest::newRow("plain") << "brightness" << false << false;
        QTest::newRow("case") << "Movit.blur" << false << false;
    }

    // The filter is nested in a producer, so its service must be seen below the top level and must
    // not be mixed up with the producer's own service.
    void gpuMarking()
    {
        QFETCH(QString, service);
        QFETCH(bool, gpu);
        QFETCH(bool, cpuOnly);
        const QString file = path("gpu.mlt");
        TestSupport::writeFile(file, QString("<mlt><producer id=\"p\"><property name=\"mlt_service\">color</property>"
                               "<filter id=\"f\"><property name=\"mlt_service\">%1</property></filter>"
                               "</producer></mlt>").arg(service).toUtf8());
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QCOMPARE(checker.usesGpuEffects(), gpu);
        QCOMPARE(checker.usesCpuOnlyEffects(), cpuOnly);
    }

    // An empty property is kept on a playlist but dropped from a producer. The detail property is
    // dropped although it has a value, and XML comments are copied.
    void emptyValuesAndDetail()
    {
        const QString file = path("empty.mlt");
        TestSupport::writeFile(file, "<mlt><playlist id=\"pl\"><property name=\"keep\"></property></playlist>"
                       "<producer id=\"p\"><property name=\"drop\"></property>"
                       "<property name=\"kadrion:detail\">x</property>"
                       "<property name=\"mlt_service\">color</property></producer>"
                       "<!-- kept --></mlt>");
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        const QString copy = checker.temporaryCopy().fileName();
        const QList<Element> elements = readElements(copy);
        QVERIFY(findElement(elements, "pl").has("keep"));
        QVERIFY(!findElement(elements, "p").has("drop"));
        QVERIFY(!findElement(elements, "p").has("kadrion:detail"));
        QVERIFY(TestSupport::readFile(copy).contains("<!-- kept -->"));
    }

    // An entity defined inside the document is replaced by its text, so its resource becomes
    // "red". One that points to another file is left out, and the copy carries neither the
    // reference nor the declarations.
    void outsideEntitiesDropped()
    {
        const QString secret = path("secret.txt");
        TestSupport::writeFile(secret, "top secret");
        const QString file = path("entities.mlt");
        TestSupport::writeFile(file, QString("<?xml version=\"1.0\"?>\n<!DOCTYPE mlt [\n"
                               "<!ENTITY inner \"red\">\n<!ENTITY outer SYSTEM \"file://%1\">\n]>\n"
                               "<mlt><producer id=\"p\"><property name=\"resource\">&inner;</property>"
                               "<property name=\"mlt_service\">color</property></producer>&outer;</mlt>")
                           .arg(secret).toUtf8());
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        const QByteArray copy = TestSupport::readFile(checker.temporaryCopy().fileName());
        QVERIFY(!copy.contains("DOCTYPE"));
        QVERIFY(!copy.contains("outer"));
        QCOMPARE(findElement(readElements(checker.temporaryCopy().fileName()), "p").value("resource"), QString("red"));
    }

    // "converted" says whether the copy must be loaded in place of the project, and "service" is
    // the service expected afterwards. In the list "circle=1" asks for that value and "!resource"
    // asks that the property be gone.
    void conversions_data()
    {
        QTest::addColumn<QByteArray>("filter");
        QTest::addColumn<bool>("converted");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QStringList>("expected");  // name=value, or !name for absent

        // A web effect on page.html with room for one more property, whose value decides which
        // native effect replaces it.
        auto webvfx = [](const QByteArray& more) {
            return "<filter id=\"fx\"><property name=\"resource\">page.html</property>" + more
                   + "<property name=\"mlt_service\">webvfx</property></filter>";
        };
        QTest::newRow("luma gets alpha")
            << QByteArray("<transition id=\"fx\"><property name=\"a_track\">0</property><property name=\"b_track\">1</property>"
                          "<property name=\"mlt_service\">luma</property></transition>")
            << true << "luma" << QStringList {"alpha_over=1"};
        // A value already present is left alone, even 0, and then nothing is converted.
        QTest::newRow("luma keeps alpha")
            << QByteArray("<transition id=\"fx\"><property name=\"alpha_over\">0</property>"
                          "<property name=\"mlt_service\">luma</property></transition>")
            << false << "luma" << QStringList {"alpha_over=0"};
        QTest::newRow("clip") << webvfx("<property name=\"kadrion:filter\">webvfxClip</property>") << true
                              << "qtcrop" << QStringList {"kadrion:filter=cropRectangle", "!resource", "!circle"};
        QTest::newRow("circle") << webvfx("<property name=\"kadrion:filter\">webvfxCircularFrame</property>") << true
                                << "qtcrop" << QStringList {"kadrion:filter=cropCircle", "circle=1", "!resource"};
        QTest::newRow("choppy") << webvfx("<property name=\"kadrion:filter\">webvfxChoppy</property>") << true
                                << "choppy" << QStringList {"!kadrion:filter", "!resource"};
        // A web effect without a known replacement stays as it is, with its page.
        QTest::newRow("other web effect") << webvfx("<property name=\"kadrion:filter\">webvfxOther</property>")
                                          << false << "webvfx" << QStringList {"resource=page.html"};
        QTest::newRow("html page") << webvfx("") << true << "qtext"
                                   << QStringList {"kadrion:filter=richText", "html=<p>Hello</p>", "!resource"};
        // The file exists but is not an HTML page, so its text must not be taken into the project:
        // the resource stays and no html property appears.
        QTest::newRow("not a page")
            << QByteArray("<filter id=\"fx\"><property name=\"resource\">secret.txt</property>"
                          "<property name=\"mlt_service\">webvfx</property></filter>")
            << true << "qtext" << QStringList {"kadrion:filter=richText", "resource=secret.txt", "!html"};
    }

    // Puts one old effect into a project made by melt and looks up its element by the id fx. The
    // effect changes service without counting as a repair, so wasRepaired() stays false while
    // loadFromCopy() is true.
    void conversions()
    {
        QFETCH(QByteArray, filter);
        QFETCH(bool, converted);
        QFETCH(QString, service);
        QFETCH(QStringList, expected);
        // The length is given because of the zero byte: 12 bytes of markup, the zero and 4 bytes
        // of tail. The expected html ends before the zero.
        TestSupport::writeFile(path("page.html"), QByteArray("<p>Hello</p>\0tail", 17));
        TestSupport::writeFile(path("secret.txt"), "top secret");
        // The second track is there so that transitions have two tracks to work on.
        const QString file = project("convert.mlt", {m_video, "-track", "color:red", "out=24"});
        QVERIFY(!file.isEmpty());
        if (filter.startsWith("<transition"))
            edit(file, {{"</tractor>", filter + "</tractor>"}});
        else
            edit(file, {{"</producer>", filter + "</producer>"}});
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QCOMPARE(checker.loadFromCopy(), converted);
        QVERIFY(!checker.wasRepaired());
        const QString copy = checker.temporaryCopy().fileName();
        const Element fx = findElement(readElements(copy), "fx");
        QCOMPARE(fx.value("mlt_service"), service);
        for (const QString& e : expected) {
            if (e.startsWith('!')) {
                // Checked with has(), because value() would also be empty for a property that is
                // present without text.
                QVERIFY2(!fx.has(e.mid(1)), qPrintable(e));
            } else {
                const int eq = e.indexOf('=');
                // Split at the first equals sign only, so a value may contain others.
                QCOMPARE(fx.value(e.left(eq)), e.mid(eq + 1));
            }
        }
        if (service != QLatin1String("webvfx"))
            QVERIFY(TestSupport::meltPlays(copy));
    }

    // "inProject" puts a proxy into the folder proxies beside the project, and "inSettings" puts
    // one into the folder named by the settings. The project's own proxy wins when both exist.
    void proxySubstitution_data()
    {
        QTest::addColumn<QString>("meltArg");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<bool>("inProject");
        QTest::addColumn<bool>("inSettings");
        QTest::addColumn<QString>("expected");  // resource written, relative to the project folder

        // 32 hexadecimal digits, the form a recorded hash must have before it is used to name a
        // file.
        const QString h = "0123456789abcdef0123456789abcdef";
        QTest::newRow("project proxy") << "clip.mp4" << QByteArray() << h << true << false << "proxies/" + h + ".mp4";
        QTest::newRow("project proxy wins") << "clip.mp4" << QByteArray() << h << true << true << "proxies/" + h + ".mp4";
        QTest::newRow("settings proxy") << "clip.mp4" << QByteArray() << h << false << true << "proxyfolder/" + h + ".mp4";
        QTest::newRow("no proxy") << "clip.mp4" << QByteArray() << h << false << false << "clip.mp4";
        // Both proxies exist in this row, so only the property can be the reason for keeping the
        // original.
        QTest::newRow("disabled") << "clip.mp4" << QByteArray("<property name=\"kadrion:disableProxy\">1</property>")
                                  << h << true << true << "clip.mp4";
        QTest::newRow("image") << "still.png" << QByteArray() << h << true << false << "proxies/" + h + ".jpg";
        QTest::newRow("image sequence") << "still.png" << QByteArray("<property name=\"kadrion_sequence\">1</property>")
                                        << h << true << false << "still.png";
        // The speed in front of the path must stay in front of the proxy's path.
        QTest::newRow("time warp") << "timewarp:0.5:clip.mp4" << QByteArray() << h << true << false
                                   << "0.5:proxies/" + h + ".mp4";
        // A hash from the file names a path only when it is a digest.
        QTest::newRow("hash climbs out") << "clip.mp4" << QByteArray() << "../outside" << true << false << "clip.mp4";
        QTest::newRow("empty hash") << "clip.mp4" << QByteArray() << "" << true << false << "clip.mp4";
    }

    // Builds a folder with the original media and the wanted proxies, records the hash in the
    // project and checks it with proxies switched on. A substitution must keep the original path
    // in a property of its own and make the copy the one to load.
    void proxySubstitution()
    {
        QFETCH(QString, meltArg);
        QFETCH(QByteArray, extra);
        QFETCH(QString, hash);
        QFETCH(bool, inProject);
        QFETCH(bool, inSettings);
        QFETCH(QString, expected);

        QTemporaryDir folder(path("proxy-XXXXXX"));
        const QString video = folder.filePath("clip.mp4");
        QFile::copy(m_video, video);
        QFile::copy(m_image, folder.filePath("still.png"));
        QDir(folder.path()).mkpath("proxies");
        QDir(folder.path()).mkpath("proxyfolder");
        const bool image = meltArg.endsWith(".png");
        // An image has a .jpg proxy even when the original is a .png.
        const QString proxyName = hash + (image ? ".jpg" : ".mp4");
        const QString source = image ? m_image : m_video;
        if (inProject) {
            QFile::copy(source, folder.filePath("proxies/" + proxyName));
            QFile::copy(source, folder.filePath("proxies/outside.mp4"));
        }
        if (inSettings)
            QFile::copy(source, folder.filePath("proxyfolder/" + proxyName));
        // With the hash "../outside" a path built from the proxies folder would lead to this file.
        // It exists, so the row can only pass if the hash itself is turned down.
        QFile::copy(source, folder.filePath("outside.mp4"));

        const QString arg = meltArg.startsWith("timewarp:") ? "timewarp:0.5:" + video : folder.filePath(meltArg);
        const QString file = TestSupport::meltProject(folder.filePath("proxy.mlt"), {arg});
        QVERIFY(!file.isEmpty());
        // Goes into the first producer of the project, which is the one read back below.
        edit(file, {{"</producer>", "<property name=\"kadrion:hash\">" + hash.toUtf8() + "</property>" + extra
                                        + "</producer>"}});

        // The settings are shared by the whole process. Proxies are switched off again right after
        // the check and before the first comparison, because a failed comparison would leave them
        // on for later tests.
        auto& settings = KadrionSettings::singleton();
        settings.setProxyEnabled(true);
        settings.setProxyFolder(folder.filePath("proxyfolder"));
        MltXmlChecker checker;
        const int result = checker.check(file);
        settings.setProxyEnabled(false);
        QCOMPARE(result, 0);
        const QString copy = keepCopy(checker, folder.filePath("copy.mlt"));
        const Element producer = findElement(readElements(copy), "producer0");
        QString resource = producer.value("resource");
        // Takes the folder out of the path wherever it stands, so a time warp resource keeps its
        // "0.5:" in front of the shortened path. A path that is already relative is not changed.
        resource.replace(folder.path() + '/', "");
        QCOMPARE(resource, expected);
        // Derived from the expected path. The second condition is for the empty hash: its proxy
        // name is just ".mp4", which "clip.mp4" contains although nothing was replaced.
        const bool substituted = expected.contains(proxyName) && !proxyName.startsWith('.');
        QCOMPARE(checker.loadFromCopy(), substituted);
        QCOMPARE(producer.value("kadrion:proxy"), substituted ? QString("1") : QString());
        if (substituted) {
            QCOMPARE(producer.value("kadrion:resource"), image ? folder.filePath("still.png") : video);
            QVERIFY(TestSupport::meltPlays(copy));
        }
    }

    // Uses one missing file twice and another once, so it shows that the list has no duplicates
    // and that one replacement reaches each producer that names the file.
    void missingFilesAndReplacement()
    {
        QTemporaryDir folder(path("missing-XXXXXX"));
        const QString gone = folder.filePath("gone.mp4");
        const QString other = folder.filePath("other.png");
        QFile::copy(m_video, gone);
        QFile::copy(m_image, other);
        // Taken while the file still exists, since it is deleted before the check.
        const QString goneHash = Util::getFileHash(gone);
        const QString file = TestSupport::meltProject(folder.filePath("missing.mlt"), {gone, other, gone, "in=5"});
        QVERIFY(!file.isEmpty());
        // Only the first producer gets a hash and a caption, so the row of the other file has no
        // hash to show.
        edit(file, {{"</producer>", "<property name=\"kadrion:hash\">" + goneHash.toUtf8()
                                        + "</property><property name=\"kadrion:caption\">gone.mp4</property></producer>"}});
        QFile::remove(gone);
        QFile::remove(other);

        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        auto& model = checker.missingFilesModel();
        QCOMPARE(model.columnCount(), 2);
        // Each missing file once, in the order found.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.item(0, 0)->text(), QDir::toNativeSeparators(gone));
        QCOMPARE(model.item(0, 0)->data(MediaHashRole).toString(), goneHash);
        QCOMPARE(model.item(1, 0)->text(), QDir::toNativeSeparators(other));
        QVERIFY(model.item(1, 0)->data(MediaHashRole).toString().isEmpty());
        // Listing a missing file changes nothing in the document, so it is no repair yet.
        QVERIFY(!checker.wasRepaired());

        // What the dialog would write: a new file of other content for the first row.
        QDir(folder.path()).mkpath("moved");
        const QString moved = folder.filePath("moved/found.mp4");
        TestSupport::makeVideo(moved, 1.0, "160x120", "25", false);
        const QString movedHash = Util::getFileHash(moved);
        auto* replacement = new QStandardItem(QDir::toNativeSeparators(moved));
        replacement->setData(movedHash, MediaHashRole);
        model.setItem(0, 1, replacement);

        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QVERIFY(checker.wasRepaired());
        // The replaced file keeps its row, so the list still has both files after the second
        // check.
        QCOMPARE(model.rowCount(), 2);
        const QString copy = keepCopy(checker, folder.filePath("copy.mlt"));
        int replaced = 0;
        for (const Element& e : readElements(copy)) {
            if (e.value("resource") == QLatin1String("moved/found.mp4"))
                ++replaced;
            QVERIFY(e.value("resource") != QLatin1String("gone.mp4"));
        }
        // The lost clip stood in two producers, and both must now name the new file relative to
        // the project's folder.
        QCOMPARE(replaced, 2);
        const Element first = findElement(readElements(copy), "producer0");
        // The hash and the caption follow the new file. The old caption was the old file's name,
        // which would be wrong now.
        QCOMPARE(first.value("kadrion:hash"), movedHash);
        QCOMPARE(first.value("kadrion:caption"), QString("found.mp4"));
        // The new file has no audio: its stream indexes are taken from it.
        QCOMPARE(first.value("audio_index"), QString("-1"));
        QCOMPARE(first.value("video_index"), QString("0"));
    }

    // In each row only the file name changes: what stands before it, such as "plain:", and the
    // query after it stay. In the speed row the decimal comma also becomes a point.
    void replacementKeepsPrefixAndQuery_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "plain:lost.mp4" << "plain:clip.mp4";
        QTest::newRow("query") << "lost.mp4\\?force_fps=25" << "clip.mp4\\?force_fps=25";
        QTest::newRow("speed") << "0,5:lost.mp4" << "0.5:clip.mp4";
    }

    // The list must show the bare path, without prefix and query, while the rewritten resource
    // must have both again.
    void replacementKeepsPrefixAndQuery()
    {
        QFETCH(QString, resource);
        QFETCH(QString, expected);
        const QString file = path("prefix.mlt");
        TestSupport::writeFile(file, QString("<mlt><producer id=\"p\"><property name=\"resource\">%1</property>"
                               "<property name=\"kadrion:hash\">0123456789abcdef0123456789abcdef</property>"
                               "<property name=\"mlt_service\">avformat</property></producer></mlt>")
                           .arg(resource).toUtf8());
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QCOMPARE(checker.missingFilesModel().rowCount(), 1);
        QCOMPARE(checker.missingFilesModel().item(0, 0)->text(), QDir::toNativeSeparators(path("lost.mp4")));
        auto* replacement = new QStandardItem(QDir::toNativeSeparators(m_video));
        // Deliberately no digest, to show that the new path is accepted while this value is not
        // recorded.
        replacement->setData(QStringLiteral("not a hash/../x"), MediaHashRole);
        checker.missingFilesModel().setItem(0, 1, replacement);
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        const Element p = findElement(readElements(checker.temporaryCopy().fileName()), "p");
        QCOMPARE(p.value("resource"), expected);
        // A replacement hash that is no digest never replaces the recorded one.
        QCOMPARE(p.value("kadrion:hash"), QString("0123456789abcdef0123456789abcdef"));
    }

    // The old audio index 1 belonged to the lost file. It must not survive the change, and -1 is
    // written without reading streams from the chosen project.
    void replacementProjectIsNotOpened()
    {
        // A project chosen as replacement that includes itself must not take the check down.
        const QString loop = path("loop.mlt");
        TestSupport::writeFile(loop, "<mlt><producer id=\"l\"><property name=\"resource\">loop.mlt</property>"
                       "<property name=\"mlt_service\">xml</property></producer></mlt>");
        const QString file = path("relink.mlt");
        TestSupport::writeFile(file, "<mlt><producer id=\"p\"><property name=\"resource\">lost.mlt</property>"
                       "<property name=\"audio_index\">1</property>"
                       "<property name=\"kadrion:hash\">0123456789abcdef0123456789abcdef</property>"
                       "<property name=\"mlt_service\">xml</property></producer></mlt>");
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QCOMPARE(checker.missingFilesModel().rowCount(), 1);
        auto* replacement = new QStandardItem(QDir::toNativeSeparators(loop));
        replacement->setData(Util::getFileHash(loop), MediaHashRole);
        checker.missingFilesModel().setItem(0, 1, replacement);
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        const Element p = findElement(readElements(checker.temporaryCopy().fileName()), "p");
        QCOMPARE(p.value("resource"), QString("loop.mlt"));
        QCOMPARE(p.value("audio_index"), QString("-1"));
    }

    // "listed" says whether the absent file must appear among the missing ones. Names that are no
    // plain file are left out: colors, web addresses, capture devices, numbered image sequences,
    // placeholders and lumas whose name starts with a percent sign. A producer without a service
    // is left out too.
    void skippedMissingFiles_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<bool>("listed");
        QTest::newRow("color") << "color" << "red" << false;
        QTest::newRow("luma with %") << "luma" << "%luma01.pgm" << false;
        QTest::newRow("luma file") << "luma" << "wipe.pgm" << true;
        QTest::newRow("url") << "avformat" << "http://example.invalid/a.mp4" << false;
        QTest::newRow("image sequence") << "qimage" << "img%04d.png" << false;
        QTest::newRow("placeholder") << "xml" << "<producer>" << false;
        QTest::newRow("blank") << "blank" << "blank" << false;
        // The same file name as in the "media" row, so the missing service alone makes the
        // difference.
        QTest::newRow("no service") << "" << "a.mp4" << false;
        QTest::newRow("media") << "avformat" << "a.mp4" << true;
        QTest::newRow("screen capture") << "avformat" << "x11grab::0.0+0,0?width=320&height=240" << false;
        QTest::newRow("camera") << "avformat" << "video4linux2:/dev/video0?width=320&height=240" << false;
    }

    void skippedMissingFiles()
    {
        QFETCH(QString, service);
        QFETCH(QString, resource);
        QFETCH(bool, listed);
        const QString file = path("skipped.mlt");
        // Escaped because some resources hold angle brackets or an ampersand. The service is put
        // into a string of its own below, so a percent sign in a resource is never taken for a
        // place mark by a second arg().
        QString xml = QString("<mlt><producer id=\"p\"><property name=\"resource\">%1</property>").arg(resource.toHtmlEscaped());
        if (!service.isEmpty())
            xml += QString("<property name=\"mlt_service\">%1</property>").arg(service);
        TestSupport::writeFile(file, (xml + "</producer></mlt>").toUtf8());
        MltXmlChecker checker;
        QCOMPARE(checker.check(file), QXmlStreamReader::NoError);
        QCOMPARE(checker.missingFilesModel().rowCount(), listed ? 1 : 0);
    }
};

// Supplies main(), which runs the private slots in the order they are declared. The generated file
// is included after it because a class with Q_OBJECT defined in a .cpp file needs its moc code in
// the same file.
QTEST_MAIN(TestMltXmlChecker)
#include "tst_mltxmlchecker.moc"
