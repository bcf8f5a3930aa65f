/*
 * Checks how a gallery page turns folders of files into titled groups of tiles and places them for
 * a given width. initTestCase writes one folder tree that the layout tests share; each builds its
 * own page on it, shows it at a width and reads the tile rectangles back. The expected numbers
 * follow a fixed grid: tiles of 80 by 99, 104 from column to column and 123 from row to row.
 */
#include <QtTest>
#include <QLabel>
#include <QTemporaryDir>

#include "lefttop/filteritemwd.h"
#include "lefttop/quirvantafilterswd.h"
#include "testsupport.h"

// The LUT page's gallery: groups from folders of ".cube" files, laid out by the page's width.
class TestLutPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Ends in a slash because the paths below are joined by plain concatenation.
    QString root() { return m_dir.path() + "/"; }

    void addLooks(const QString& group, const QStringList& names)
    {
        // Only the size line is written, without a table: the tests on this tree look at names and
        // places, not colours.
        for (const QString& name : names)
            TestSupport::writeFile(root() + "files/" + group + "/" + name + ".cube", "LUT_3D_SIZE 2\n");
    }

    // Shown, so the page lays itself out at that width.
    void showAt(QuirvantaFiltersWd& page, int width)
    {
        // The size is set before showing, so the first layout already uses it.
        page.resize(width, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }

    QList<QRect> tileGeometries(const QuirvantaFiltersWd& page, int group)
    {
        QList<QRect> geometries;
        for (FilterItemWd* tile : page.groups().at(group)->tiles)
            geometries << tile->geometry();
        return geometries;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        addLooks("Cinematic", {"Alpha", "Beta", "Teal"});
        addLooks("Vintage", {"V1", "V2", "V3", "V4", "V5"});
        // A folder without looks must give no group: the layout test counts 2 groups although
        // "files/" holds 3 folders.
        QDir().mkpath(root() + "files/Empty");
        QDir().mkpath(root() + "pics");
    }

    void groupsAreLaidOutInColumnsOfTheWidth()
    {
        QuirvantaFiltersWd page(root());
        QCOMPARE(page.groups().count(), 2);
        showAt(page, 400);
        QCOMPARE(page.leftMargin(), 24);
        QCOMPARE(page.groups().at(0)->title->geometry(), QRect(24, 10, 200, 19));
        QCOMPARE(page.groups().at(1)->title->geometry(), QRect(24, 152, 200, 19));
        // Columns start at 24, 128 and 232. A fourth at 336 would end at 416, beyond the width of
        // 400, so the fourth look wraps to y 176 + 123 = 299.
        QCOMPARE(tileGeometries(page, 0), QList<QRect>({QRect(24, 34, 80, 99), QRect(128, 34, 80, 99),
                                                        QRect(232, 34, 80, 99)}));
        const QList<QRect> vintage = tileGeometries(page, 1);
        QCOMPARE(vintage.at(2), QRect(232, 176, 80, 99));
        QCOMPARE(vintage.at(3), QRect(24, 299, 80, 99));
        QCOMPARE(vintage.at(4), QRect(128, 299, 80, 99));
        QCOMPARE(page.content()->minimumSize(), QSize(398, 497));
    }

    void widthChoosesColumnsAndMargin_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("columns");
        QTest::newRow("431") << 431 << 2 << 4;
        QTest::newRow("240") << 240 << 24 << 2;
        // Even one tile ends at 24 + 80 = 104, past the width of 100, yet one column is kept.
        QTest::newRow("100, too narrow for the rule") << 100 << 24 << 1;
    }

    void widthChoosesColumnsAndMargin()
    {
        QFETCH(int, width);
        QFETCH(int, margin);
        QFETCH(int, columns);
        QuirvantaFiltersWd page(root());
        showAt(page, width);
        QCOMPARE(page.leftMargin(), margin);
        // This group has five tiles, one more than the largest column count in the rows, so index
        // "columns" exists; a row with 5 columns would need more files.
        const QList<QRect> vintage = tileGeometries(page, 1);
        // The first tile of the second row shows how many fit in one.
        QCOMPARE(vintage.at(columns).topLeft(), QPoint(margin, vintage.at(0).y() + 123));
        QCOMPARE(vintage.at(columns - 1).y(), vintage.at(0).y());
    }

    void namesTitlesAndPreviewsComeFromTheFiles()
    {
        QTemporaryDir dir;
        const QString other = dir.path() + "/";
        // The dot in the folder name matters: the title keeps just the part before it, while the
        // cube path keeps the full name.
        TestSupport::writeFile(other + "files/Film.Looks/Teal.cube", "LUT_3D_SIZE 2\n");
        TestSupport::writeFile(other + "files/Loose.cube", "LUT_3D_SIZE 2\n");
        QuirvantaFiltersWd page(other);
        QCOMPARE(page.groups().count(), 2);
        // Files straight in "files/" come first, under an empty title.
        QCOMPARE(page.groups().at(0)->title->text(), QString());
        QCOMPARE(page.groups().at(0)->tiles.first()->name(), QString("Loose"));
        QCOMPARE(page.groups().at(1)->title->text(), QString("Film"));
        FilterItemWd* teal = page.groups().at(1)->tiles.first();
        QCOMPARE(teal->name(), QString("Teal"));
        QCOMPARE(teal->picturePath(), other + "pics/Teal.jpg");
        QCOMPARE(teal->cubePath(), QDir(other + "files/Film.Looks").absolutePath() + "/Teal.cube");
        QCOMPARE(teal->objectName(), QString("FilterItemWd"));
        // A missing preview still paints the name.
        teal->resize(80, 99);
        // More than two colours on the black image prove that painting went beyond a flat fill.
        QImage picture(teal->size(), QImage::Format_ARGB32);
        picture.fill(Qt::black);
        teal->render(&picture);
        QVERIFY(TestSupport::colourCount(picture) > 2);
    }

    void installedLooksComeWithPreviews()
    {
        // Without a path the page shows the looks that come with the program, and their preview
        // pictures must load.
        QuirvantaFiltersWd page;
        QVERIFY(page.groups().count() >= 2);
        for (const auto& group : page.groups()) {
            QVERIFY(group->tiles.count() >= 2);
            for (FilterItemWd* tile : group->tiles)
                QVERIFY2(!QImage(tile->picturePath()).isNull(), qPrintable(tile->picturePath()));
        }
        // A folder that does not exist leaves the page empty instead of failing.
        QuirvantaFiltersWd missing(QDir::temp().filePath("no-such-folder/"));
        QVERIFY(missing.groups().isEmpty());
    }
};

QTEST_MAIN(TestLutPage)
#include "tst_lutpage.moc"
