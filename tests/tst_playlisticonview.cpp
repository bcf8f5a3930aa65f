/*
 * Shows the grid at fixed sizes over a plain item model and checks its arithmetic and its mouse
 * handling. Cell 0 is the leading tile, so model row r sits in cell r + 1, and most expected
 * numbers follow from that shift together with a cell pitch of 115 by 100 pixels and a margin of
 * 10. The show helper has to run before geometry is read or clicks are sent, as it gives the view
 * its size and model and waits for the window.
 */
#include <QtTest>
#include <QScrollBar>
#include <QStandardItemModel>

#include "lefttop/playlisticonview.h"

// The media page's icon grid: the leading tile, the cell geometry at each
// width, scrolling, and selection with the modifier keys held.
class TestPlaylistIconView : public QObject
{
    Q_OBJECT

    static void fill(QStandardItemModel& model, int rows)
    {
        // Empties the model first, so a test can also refill or shrink one that a view is already
        // showing.
        model.clear();
        for (int row = 0; row < rows; ++row)
            model.appendRow(new QStandardItem(QString("clip %1").arg(row)));
    }

    // The grid over the model, shown at the given size without a frame.
    static bool show(PlaylistIconView& view, QAbstractItemModel& model, int width, int height)
    {
        // With no frame and no scroll bar the viewport is as wide as the view, which the expected
        // column counts rely on.
        view.setFrameShape(QFrame::NoFrame);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(width, height);
        view.setModel(&model);
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }

private slots:
    // The count is (width - 10) / 115 rounded down: 229 / 115 gives 1, 230 / 115 gives 2 and 460 /
    // 115 gives 4. The first two rows sit on either side of a boundary.
    void itemsPerRowFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("perRow");
        QTest::newRow("239") << 239 << 1;
        QTest::newRow("240") << 240 << 2;
        QTest::newRow("470") << 470 << 4;
    }

    void itemsPerRowFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, perRow);
        QStandardItemModel model;
        fill(model, 3);
        PlaylistIconView view;
        QVERIFY(show(view, model, width, 300));
        QCOMPARE(view.viewport()->width(), width);
        QCOMPARE(view.itemsPerRow(), perRow);
    }

    void cellsFollowTheTileInReadingOrder()
    {
        QStandardItemModel model;
        fill(model, 6);
        PlaylistIconView view;
        QVERIFY(show(view, model, 355, 400)); // (355 - 10) / 115 = 3 a row
        QCOMPARE(view.itemsPerRow(), 3);
        QCOMPARE(view.cellRect(0), QRect(10, 10, 105, 70));
        // Row 1 is cell 2, so its left edge is 10 + 2 * 115 = 240.
        QCOMPARE(view.visualRect(model.index(1, 0)), QRect(240, 10, 105, 70));
        // Row 2 is cell 3, the first of the second grid row, at 10 + 100 = 110 from the top.
        QCOMPARE(view.visualRect(model.index(2, 0)), QRect(10, 110, 105, 70));
        // -1 stands for the tile, and the margin around its picture counts as part of it.
        QCOMPARE(view.rowAt(QPoint(5, 5)), -1);
        QCOMPARE(view.rowAt(QPoint(130, 50)), 0);
        QCOMPARE(view.rowAt(QPoint(20, 115)), 2);
        // The picture of row 1 ends before x = 345, but the gap to its right still belongs to it.
        QCOMPARE(view.rowAt(QPoint(350, 20)), 1);
        // -2 stands for a point right of the last column, distinct from the tile's -1.
        QCOMPARE(view.rowAt(QPoint(366, 20)), -2);
        QVERIFY(!view.indexAt(QPoint(20, 20)).isValid());
        QVERIFY(!view.indexAt(QPoint(240, 215)).isValid()); // cell 7: past the last row
        // Second column of the second grid row: cell 4, hence row 3.
        QCOMPARE(view.indexAt(QPoint(130, 115)).row(), 3);
    }

    void oneItemPerRowPutsTheTileAlone()
    {
        QStandardItemModel model;
        fill(model, 2);
        PlaylistIconView view;
        QVERIFY(show(view, model, 200, 400));
        QCOMPARE(view.itemsPerRow(), 1);
        // (200 - 10) / 115 leaves one column, so the tile fills the first grid row and row 0
        // starts at 10 + 100.
        QCOMPARE(view.visualRect(model.index(0, 0)).top(), 110);
    }

    void scrollRangeCoversTheGrid()
    {
        QStandardItemModel model;
        fill(model, 5);
        PlaylistIconView view;
        QVERIFY(show(view, model, 240, 200)); // two a row: three grid rows, 300 pixels
        QCOMPARE(view.itemsPerRow(), 2);
        // The content is 300 pixels plus the margin of 10, and 200 of them are visible.
        QCOMPARE(view.verticalScrollBar()->maximum(), 110);
        // The tile alone fits the height, so the range must shrink to nothing while the view is on
        // screen.
        fill(model, 0);
        QCOMPARE(view.verticalScrollBar()->maximum(), 0);
    }

    void theTileAsksForFiles()
    {
        QStandardItemModel model;
        fill(model, 2);
        PlaylistIconView view;
        QVERIFY(show(view, model, 400, 300));
        QSignalSpy tile(&view, &PlaylistIconView::firstNullClicked);
        // x = 5 lies left of the tile's picture, which begins at 10, and still counts as a click
        // on it.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 40));
        QCOMPARE(tile.count(), 1);
        // Cell 1 is model row 0: it selects the row and must not raise the tile's signal again.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.cellRect(1).center());
        QCOMPARE(tile.count(), 1);
        QCOMPARE(view.selectionModel()->selectedIndexes(), QModelIndexList{model.index(0, 0)});
    }

    void modifiersToggleAndExtendTheSelection()
    {
        QStandardItemModel model;
        fill(model, 5);
        PlaylistIconView view;
        view.setSelectionMode(QAbstractItemView::SingleSelection); // as the media page sets it
        QVERIFY(show(view, model, 600, 300));
        // Takes a model row and adds one to step over the tile.
        auto click = [&](int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.cellRect(row + 1).center());
        };
        auto selectedRows = [&] {
            QList<int> rows;
            for (const QModelIndex& index : view.selectionModel()->selectedIndexes())
                rows << index.row();
            // The selection model promises no order, so the rows are sorted before comparing.
            std::sort(rows.begin(), rows.end());
            return rows;
        };
        click(1);
        QCOMPARE(selectedRows(), QList<int>{1});
        // The key event goes to the view as well as the modifier to the mouse event, as with a
        // real keyboard.
        QTest::keyPress(&view, Qt::Key_Control);
        click(3, Qt::ControlModifier);
        // The first Control click makes the selection 1 and 3, and this one takes 1 out again.
        click(1, Qt::ControlModifier);
        QCOMPARE(selectedRows(), QList<int>{3});
        QTest::keyRelease(&view, Qt::Key_Control);
        QTest::keyPress(&view, Qt::Key_Shift);
        // Row 1 was clicked last but is no longer selected; the range runs from row 0 to row 3,
        // the row that still is.
        click(0, Qt::ShiftModifier);
        QCOMPARE(selectedRows(), (QList<int>{0, 1, 2, 3}));
        QTest::keyRelease(&view, Qt::Key_Shift);
        // A click without modifiers replaces the whole range.
        click(4);
        QCOMPARE(selectedRows(), QList<int>{4});
    }
};

QTEST_MAIN(TestPlaylistIconView)
#include "tst_playlisticonview.moc"
