/*
 * Checks that mediaTypeOfFile() sorts a path into video, audio, image or other, using real files
 * made in a temporary directory. kinds_data() creates them while it fills the table, so they are
 * on disk before kinds() runs on the rows.
 */
#include <QtTest>
#include <QTemporaryDir>

#include "models/playlistmodel.h"
#include "testsupport.h"

// The media kind comes from the MIME database, by name and by content.
class TestMediaType : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void kinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::newRow("video") << TestSupport::makeVideo(m_dir.filePath("a.mp4"), 0.5) << int(VideoMedia);
        QTest::newRow("audio") << TestSupport::makeAudio(m_dir.filePath("a.wav"), 0.5) << int(AudioMedia);
        QTest::newRow("image") << TestSupport::makeImage(m_dir.filePath("a.png")) << int(ImageMedia);
        const QString text = m_dir.filePath("notes.txt");
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("plain words\n");
        f.close();
        QTest::newRow("text") << text << int(OtherMedia);
        // No step creates this path: a file that does not exist has to count as OtherMedia.
        QTest::newRow("missing") << m_dir.filePath("nothing-here") << int(OtherMedia);
    }
    void kinds()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QCOMPARE(int(mediaTypeOfFile(path)), kind);
    }
};

QTEST_GUILESS_MAIN(TestMediaType)
#include "tst_mediatype.moc"
