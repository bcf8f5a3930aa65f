/*
 * Fills one media page with three generated clips and takes it through the details, tiles and
 * icons views in turn. In each view a screenshot is cut down to one item's picture area, and more
 * than 20 colours there count as a drawn thumbnail. Thumbnail work must be finished before each of
 * these shots, so the test waits for the global thread pool and then processes events.
 */
#include <QtTest>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUndoStack>

#include <Mlt.h>

#include "lefttop/playlisticonview.h"
#include "lefttop/playlistlistview.h"
#include "lefttop/playlisttable.h"
#include "lefttop/playlistwd.h"
#include "mltcontroller.h"
#include "models/playlistmodel.h"
#include "settings.h"
#include "testsupport.h"

// The media page on a real display, in each view, with thumbnails decoded from
// real media drawn in its rows.
class TestMediaPageDisplay : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static QImage region(const QImage& shot, QWidget* page, QWidget* viewport, const QRect& rect)
    {
        // Item rectangles are in viewport coordinates but the shot is of the whole page, so the
        // corner is mapped first: a cell at 0,90 in a viewport placed at 10,40 is cut out at
        // 10,130.
        return shot.copy(QRect(viewport->mapTo(page, rect.topLeft()), rect.size()));
    }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        QVERIFY(m_dir.isValid());
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
    }

    void cleanupTestCase()
    {
        // Pool tasks must end before the controller is stopped and closed under them.
        QThreadPool::globalInstance()->waitForDone();
        Mlt::Controller::singleton().stop();
        Mlt::Controller::singleton().close();
    }

    void viewsDrawTheThumbnails()
    {
        KadrionSettings::singleton().setPlaylistThumbnails("small");
        KadrionSettings::singleton().setViewMode("detailed");
        // The model and the undo stack are declared before the page that refers to them, so they
        // are destroyed after it.
        PlaylistModel model;
        QUndoStack stack;
        PlaylistWd page(model, stack);
        page.resize(640, 480);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QList<QUrl> files;
        for (int i = 0; i < 3; ++i)
            files << QUrl::fromLocalFile(TestSupport::makeVideo(m_dir.filePath(QString("clip%1.mp4").arg(i)), 1 + i));
        QMimeData data;
        data.setUrls(files);
        page.onDropped(&data, -1);
        // No events are processed in between, so the rows must exist as soon as onDropped returns.
        QCOMPARE(model.rowCount(), 3);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(page.stackedWidget()->currentIndex(), 1);

        const QImage table = TestSupport::screenshot(&page, "media-page-details");
        const QRect cell = page.tableView()->visualRect(model.index(0, PlaylistModel::COLUMN_THUMBNAIL));
        QVERIFY(TestSupport::colourCount(region(table, &page, page.tableView()->viewport(), cell)) > 20);

        page.on_tilesButton_clicked();
        // The first pass lets the new view lay out and paint, the wait covers work this puts in
        // the pool, and the second pass handles what the finished tasks posted.
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        const QImage tiles = TestSupport::screenshot(&page, "media-page-tiles");
        QRect tile = page.listView()->visualRect(model.index(1, 0));
        QCOMPARE(tile.height(), 90);
        // Only the left 105 pixels of the row are counted, so that anything drawn further right
        // cannot pass for a thumbnail.
        tile.setWidth(105);
        QVERIFY(TestSupport::colourCount(region(tiles, &page, page.listView()->viewport(), tile)) > 20);

        // Changed while the page is open: the same row must grow from 90 to 170 with nothing but
        // event processing in between.
        KadrionSettings::singleton().setPlaylistThumbnails("large");
        QCoreApplication::processEvents();
        QCOMPARE(page.listView()->visualRect(model.index(1, 0)).height(), 170);
        TestSupport::screenshot(&page, "media-page-tiles-large");

        page.on_iconsButton_clicked();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(page.currentView(), page.iconView());
        const QImage icons = TestSupport::screenshot(&page, "media-page-icons");
        // Takes 5 pixels off the top and the bottom, leaving the cell 10 pixels shorter and its
        // full width.
        const QRect image = page.iconView()->cellRect(2).adjusted(0, 5, 0, -5);
        QVERIFY(TestSupport::colourCount(region(icons, &page, page.iconView()->viewport(), image)) > 20);
    }
};

QTEST_MAIN(TestMediaPageDisplay)
#include "tst_mediapage_display.moc"
