/*
 * Checks how QmlFile turns URL or path text into a local location, when it announces a change, and
 * how it copies another file over the one it points to. The location tests work on text alone,
 * with paths that need not exist, while the copy test uses files in the temporary directory.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "qmltypes/qmlfile.h"
#include "testsupport.h"

// The file object of filter panels, on real files.
class TestQmlFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void urlTextsBecomePaths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("local file URL") << "file:///home/me/clip.txt" << "/home/me/clip.txt" << "clip.txt"
                                        << "/home/me" << "txt";
        QTest::newRow("plain path") << "/home/me/clip.txt" << "/home/me/clip.txt" << "clip.txt" << "/home/me"
                                    << "txt";
        QTest::newRow("query dropped") << "file:///home/me/clip.txt?x=1" << "/home/me/clip.txt" << "clip.txt"
                                       << "/home/me" << "txt";
        QTest::newRow("backslashes") << "\\home\\me\\clip.txt" << "/home/me/clip.txt" << "clip.txt" << "/home/me"
                                     << "txt";
        // The host of the URL is kept as a leading //server, so the share stays part of the path.
        QTest::newRow("server") << "file://server/share/clip.txt" << "//server/share/clip.txt" << "clip.txt"
                                << "//server/share" << "txt";
        // Percent codes are decoded, so the result is a name the file system knows.
        QTest::newRow("encoded space") << "file:///home/me/my%20clip.txt" << "/home/me/my clip.txt"
                                       << "my clip.txt" << "/home/me" << "txt";
        QTest::newRow("empty") << "" << "" << "" << "" << "";
    }

    void urlTextsBecomePaths()
    {
        QFETCH(QString, text);
        QmlFile file;
        file.setUrl(text);
        // QTEST compares with the named column of the current data row.
        QTEST(file.url(), "url");
        QTEST(file.fileName(), "fileName");
        QTEST(file.path(), "path");
        QTEST(file.suffix(), "suffix");
    }

    void sameLocationTwiceAnnouncesOnce()
    {
        QmlFile file;
        QSignalSpy changed(&file, &QmlFile::urlChanged);
        file.setUrl("file:///home/me/clip.txt");
        // Another spelling of the same place: the comparison has to use the converted path, or a
        // second signal would be sent.
        file.setUrl("/home/me/clip.txt");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toUrl(), QUrl("/home/me/clip.txt"));
    }

    void copyReplacesTheFileAndAMissingSourceLeavesIt()
    {
        const QString target = m_dir.filePath("target.txt");
        const QString source = m_dir.filePath("source.txt");
        // The old content is longer than the new, so a copy that only overwrote the first three
        // bytes would leave a visible tail.
        TestSupport::writeFile(target, "a much longer old content");
        TestSupport::writeFile(source, "new");
        QmlFile file;
        file.setUrl(QUrl::fromLocalFile(target).toString());
        QVERIFY(file.exists());
        QVERIFY(file.copyFromFile(source));
        QCOMPARE(TestSupport::readFile(target), QByteArray("new"));

        // A failed copy must not cost the old file, so the target may not be removed or emptied
        // before the source is known to be usable.
        QVERIFY(!file.copyFromFile(m_dir.filePath("missing.txt")));
        QCOMPARE(TestSupport::readFile(target), QByteArray("new"));
    }
};

QTEST_GUILESS_MAIN(TestQmlFile)
#include "tst_qmlfile.moc"
