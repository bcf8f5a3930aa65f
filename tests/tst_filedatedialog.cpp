/*
 * Checks which dates the file date dialog offers for a clip and what it stores on the producer.
 * One short movie with two known embedded dates is made up front, and the cases wrap it in fresh
 * producers, so a date stored by one case does not reach the next. Rows are addressed by position:
 * a producer with a stored creation time gets an extra "Current Value" row at the top, which moves
 * the others down by one.
 */
#include <QtTest>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <Mlt.h>

#include "dialogs/filedatedialog.h"
#include "mltcontroller.h"
#include "settings.h"
#include "testsupport.h"

namespace {

// Reduces the combo's items to their labels, because the dates in the item text vary from run to
// run.
QStringList labelsOf(QComboBox* combo)
{
    QStringList labels;
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        // The last " [" is taken, so a bracket earlier in the text does no harm. For "x [Now]"
        // open is 1 and the size 7, so mid(3, 3) gives "Now". Text without a closing bracket is
        // kept whole.
        const int open = text.lastIndexOf(" [");
        labels << (open >= 0 && text.endsWith(']') ? text.mid(open + 2, text.size() - open - 3) : text);
    }
    return labels;
}

} // namespace

class TestFileDateDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_tagged;

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Points the application data into the temporary folder before the controller is set up,
        // so the run leaves the user's own data alone.
        KadrionSettings::setAppDataForSession(m_root.filePath("app"));
        Mlt::Controller::useHeadless();
        // A clip whose container carries both kinds of creation date.
        m_tagged = m_root.filePath("tagged.mov");
        // Without use_metadata_tags the muxer would drop the QuickTime key, and the last candidate
        // would be missing. The two dates differ so that a mix-up between them shows.
        const auto r = TestSupport::run(
            "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=0.4",
                       "-metadata", "creation_time=2021-03-04T05:06:07.000000Z", "-metadata",
                       "com.apple.quicktime.creationdate=2020-01-02T03:04:05.000Z", "-movflags",
                       "use_metadata_tags", m_tagged});
        QCOMPARE(r.exitCode, 0);
    }

    void candidatesInOrder()
    {
        Mlt::Producer producer(Mlt::Controller::singleton().profile(), "avformat",
                               m_tagged.toUtf8().constData());
        QVERIFY(producer.is_valid());
        // Zero stands for no stored date, so the list has no "Current Value" row and starts with
        // "Now".
        producer.set_creation_time(0);
        FileDateDialog dialog("clip", &producer);
        auto* combo = dialog.findChild<QComboBox*>();
        QVERIFY(combo);
        QCOMPARE(labelsOf(combo), QStringList({"Now", "System - Modified", "System - Created",
                                               "Metadata - Creation Time", "Metadata - QuickTime date"}));
        // Nothing is preselected when the producer has no date of its own.
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(dialog.windowTitle(), QString("clip File Date"));
        QVERIFY(dialog.isModal());
        const QDateTime metadata = combo->itemData(3).toDateTime();
        // Compared in UTC, so the result does not depend on the time zone of the machine.
        QCOMPARE(metadata.toUTC(), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC));
        QCOMPARE(combo->itemData(4).toDateTime().toUTC(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
    }

    void chosenDateStored_data()
    {
        // The index counts from "Now" as 0 and leaves out the "Current Value" row.
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("accept");
        QTest::newRow("metadata, OK") << 3 << true;
        QTest::newRow("now, OK") << 0 << true;
        QTest::newRow("metadata, Cancel") << 3 << false;
    }

    void chosenDateStored()
    {
        QFETCH(int, index);
        QFETCH(bool, accept);
        Mlt::Producer producer(Mlt::Controller::singleton().profile(), "avformat",
                               m_tagged.toUtf8().constData());
        QVERIFY(producer.is_valid());
        // Any nonzero value brings up "Current Value". This one is a whole second, and Cancel must
        // leave it exactly as it is.
        const qint64 before = 1234567000;
        producer.set_creation_time(before);
        FileDateDialog dialog("clip", &producer);
        auto* combo = dialog.findChild<QComboBox*>();
        auto* edit = dialog.findChild<QDateTimeEdit*>();
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(combo && edit && buttons);
        QCOMPARE(labelsOf(combo).value(0), QString("Current Value"));
        // Index 3, the metadata creation time, is therefore row 4 here.
        const int row = index + 1; // after "Current Value"
        const QDateTime chosen = combo->itemData(row).toDateTime();
        QTest::qWait(1100); // "Now" is the time the dialog was built, not of the click
        combo->setCurrentIndex(row);
        QCOMPARE(edit->dateTime(), chosen);
        QTest::mouseClick(buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                          Qt::LeftButton);
        QCOMPARE(dialog.result(), int(accept ? QDialog::Accepted : QDialog::Rejected));
        // The editor shows whole seconds.
        const qint64 expected = chosen.toMSecsSinceEpoch() / 1000 * 1000;
        QCOMPARE(producer.get_creation_time(), accept ? expected : before);

        if (accept) {
            // A second dialog on the same producer must offer the stored date as its current
            // value, which shows that writing and reading agree.
            FileDateDialog again("clip", &producer);
            auto* next = again.findChild<QComboBox*>();
            QCOMPARE(labelsOf(next).value(0), QString("Current Value"));
            QCOMPARE(next->itemData(0).toDateTime().toMSecsSinceEpoch(), expected);
        }
    }

    void missingFileAndNoProducer()
    {
        // A colour producer is valid without a file. Its resource is then pointed at a path that
        // does not exist, so there are no file or metadata dates to offer.
        Mlt::Producer producer(Mlt::Controller::singleton().profile(), "color:red");
        QVERIFY(producer.is_valid());
        producer.set("resource", m_root.filePath("gone.mov").toUtf8().constData());
        producer.set_creation_time(0);
        // One second of slack, because the date may lose its milliseconds: a dialog built at 5.7
        // seconds could show 5.0.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
        FileDateDialog dialog("gone", &producer);
        auto* combo = dialog.findChild<QComboBox*>();
        QCOMPARE(labelsOf(combo), QStringList {"Now"});
        QVERIFY(dialog.findChild<QDateTimeEdit*>()->dateTime() >= start);

        // With no producer there are no candidates, and accepting must still work although there
        // is nowhere to store a date.
        FileDateDialog empty("none", nullptr);
        QCOMPARE(empty.findChild<QComboBox*>()->count(), 0);
        empty.accept();
    }

    void proxyUsesFullSizeFile()
    {
        const QString proxy = TestSupport::makeVideo(m_root.filePath("proxy.mp4"), 0.4, "64x48", "25", false);
        Mlt::Producer producer(Mlt::Controller::singleton().profile(), "avformat", proxy.toUtf8().constData());
        QVERIFY(producer.is_valid());
        // These two properties mark the clip as a proxy and name its full-size file, while the
        // producer itself plays the small one.
        producer.set("kadrion:proxy", 1);
        producer.set("kadrion:resource", m_tagged.toUtf8().constData());
        producer.set_creation_time(0);
        FileDateDialog dialog("clip", &producer);
        const QStringList labels = labelsOf(dialog.findChild<QComboBox*>());
        QVERIFY2(labels.contains("Metadata - QuickTime date"), qPrintable(labels.join(',')));
        const QDateTime modified = QFileInfo(m_tagged).lastModified();
        // Row 1 is "System - Modified", as there is no current value. Whole seconds are compared,
        // which ignores finer file system times.
        QCOMPARE(dialog.findChild<QComboBox*>()->itemData(1).toDateTime().toSecsSinceEpoch(),
                 modified.toSecsSinceEpoch());
    }
};

QTEST_MAIN(TestFileDateDialog)
#include "tst_filedatedialog.moc"
