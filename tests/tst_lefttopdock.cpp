/*
 * Handles LeftTopDockWd as a user would, by clicking its buttons, and then compares which pages
 * are shown, which buttons are checked and which carry the highlight. The Dock helper hands in
 * three labels as pages, shows the dock and answers these questions as lists of object names, so a
 * page or button too many fails a test just as a missing one does. Widgets are found by object
 * name, which makes the spelling of those names, odd as some are, part of what is tested.
 */
#include "docks/lefttopdock.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// startState pairs these by index with the captions, so the order counts.
const QStringList kButtons = {"leftTopMediaBtn", "leftTopFiltersBtn", "leftTopTextBtn",
                              "leftTopEffectsBtn", "leftTopTransitionsBtn"};
// Media at 1 and the LUT page at 2 match their places in the page area's layout. lefetTopFiltersWd
// is left out because that page sits in the button bar.
const QStringList kPages = {"lefetTopTransitionsWd", "lefetTopMediaWd",
                            "lefetTopQuirvantafilterWd", "lefetTopEffectWd", "lefetTopTextWd"};

// A dock with its three pages handed in, shown as the window shows it.
struct Dock {
    LeftTopDockWd dock;
    // The dock owns the labels once they are handed in; QPointer goes null when a label is
    // deleted, which pagesAreTheGivenWidgets relies on.
    QPointer<QWidget> media = new QLabel("media page");
    QPointer<QWidget> lut = new QLabel("LUT page");
    QPointer<QWidget> filters = new QLabel("filter page");

    Dock()
    {
        dock.setMediaPage(media);
        dock.setLutPage(lut);
        dock.setFilterPage(filters);
        dock.resize(481, 406);
        // isVisible() is true only under a shown window, so the dock has to be on show for the
        // tests that ask it.
        dock.show();
    }
    QPushButton* button(const QString& name) const
    {
        return dock.findChild<QPushButton*>(name);
    }
    // The page area's pages that are shown.
    QStringList visiblePages() const
    {
        QStringList shown;
        for (const QString& name : kPages) {
            auto page = dock.findChild<QWidget*>(name);
            // isVisibleTo asks whether the page would show if the dock did, so the answer does not
            // depend on the window system.
            if (page && page->isVisibleTo(&dock))
                shown << name;
        }
        return shown;
    }
    QStringList checkedButtons() const
    {
        QStringList checked;
        for (const QString& name : kButtons)
            if (button(name)->isChecked())
                checked << name;
        return checked;
    }
    // The highlight is text in the style sheet and separate from the checked state: after a click
    // on Text, that button is checked while Media keeps the highlight.
    QStringList highlightedButtons() const
    {
        QStringList marked;
        for (const QString& name : kButtons)
            if (button(name)->styleSheet().contains(LeftTopDockWd::highlightRule()))
                marked << name;
        return marked;
    }
    void click(const QString& name) { QTest::mouseClick(button(name), Qt::LeftButton); }
};
}

class TestLeftTopDock : public QObject
{
    Q_OBJECT
private slots:
    void startState();
    void pagesAreTheGivenWidgets();
    void placeholdersBeforePagesArrive();
    void buttonsSwitchPages_data();
    void buttonsSwitchPages();
    void pagelessButtonsAskForTheNotice();
    void highlightKeepsOneCopy();
    void highlightLeavesFilterPageAlone();
    void contentsFillTheDock();
};

void TestLeftTopDock::startState()
{
    Dock d;
    QCOMPARE(d.visiblePages(), QStringList{"lefetTopMediaWd"});
    QCOMPARE(d.checkedButtons(), QStringList{"leftTopMediaBtn"});
    QCOMPARE(d.highlightedButtons(), QStringList{"leftTopMediaBtn"});
    // The rule goes in front of the button's own style text.
    QVERIFY(d.button("leftTopMediaBtn")->styleSheet().startsWith("background: #423FCC;"));

    const QStringList texts = {"Media", "Filters", "Text", "Effects", "Transitions"};
    for (int i = 0; i < kButtons.size(); ++i) {
        QPushButton* b = d.button(kButtons[i]);
        QCOMPARE(b->text(), texts[i]);
        QVERIFY(b->isCheckable());
        QVERIFY(b->minimumWidth() >= 55 && b->minimumHeight() >= 48);
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
    }
    QCOMPARE(d.dock.objectName(), QString("LeftTopDockWd"));
    QCOMPARE(d.dock.features(), QDockWidget::NoDockWidgetFeatures);
    // The title bar is an empty widget, so no dock title shows.
    QVERIFY(d.dock.titleBarWidget());
    QVERIFY(d.dock.titleBarWidget()->children().isEmpty());
    // Switching pages hides it altogether.
    d.click("leftTopMediaBtn");
    QVERIFY(d.dock.titleBarWidget()->isHidden());
}

void TestLeftTopDock::pagesAreTheGivenWidgets()
{
    Dock d;
    QVERIFY(d.media && d.lut && d.filters);
    QCOMPARE(d.dock.mediaPage(), d.media.data());
    QCOMPARE(d.dock.lutPage(), d.lut.data());
    QCOMPARE(d.dock.filterPage(), d.filters.data());
    QCOMPARE(d.media->objectName(), QString("lefetTopMediaWd"));
    QCOMPARE(d.lut->objectName(), QString("lefetTopQuirvantafilterWd"));
    QCOMPARE(d.filters->objectName(), QString("lefetTopFiltersWd"));

    // The media and LUT pages stand in the page area in its order...
    auto area = d.dock.findChild<QWidget*>("bottomContainWd");
    QCOMPARE(d.media->parentWidget(), area);
    QCOMPARE(d.lut->parentWidget(), area);
    // The indexes follow kPages, and the count of 5 shows that a given page takes its
    // placeholder's slot instead of being added beside it.
    QCOMPARE(area->layout()->indexOf(d.media), 1);
    QCOMPARE(area->layout()->indexOf(d.lut), 2);
    QCOMPARE(area->layout()->count(), 5);
    // ...and the filter page sits in the button bar at 3 x 3 pixels.
    auto bar = d.dock.findChild<QWidget*>("topContainWd");
    QCOMPARE(d.filters->parentWidget(), bar);
    QVERIFY(bar->layout()->indexOf(d.filters) >= 0);
    QCOMPARE(d.filters->minimumSize(), QSize(3, 3));
    QCOMPARE(d.filters->maximumSize(), QSize(3, 3));
    QVERIFY(d.filters->isVisibleTo(&d.dock));

    // Only the page of Media shows, as before the pages arrived.
    QCOMPARE(d.visiblePages(), QStringList{"lefetTopMediaWd"});
    QVERIFY(d.media->isVisible());
    QVERIFY(!d.lut->isVisible());

    // The dock owns the pages.
    delete d.dock.findChild<QWidget*>("dockWidgetContents");
    // Deleting the contents widget takes the page area and the button bar with it, and the three
    // pages inside them.
    QVERIFY(!d.media && !d.lut && !d.filters);
}

void TestLeftTopDock::placeholdersBeforePagesArrive()
{
    LeftTopDockWd dock;
    QWidget* placeholder = dock.mediaPage();
    QVERIFY(placeholder);
    QPointer<QWidget> watch = placeholder;
    // Null is ignored and the current page stays.
    dock.setMediaPage(nullptr);
    QCOMPARE(dock.mediaPage(), placeholder);
    auto page = new QLabel("media");
    dock.setMediaPage(page);
    // The placeholder is gone as soon as the new page is set; no event loop runs here, so a
    // deferred delete would show up as a failure.
    QVERIFY(!watch);
    QCOMPARE(dock.mediaPage(), page);
    QVERIFY(dock.filterPage());
    QCOMPARE(dock.filterPage()->maximumSize(), QSize(3, 3));
}

void TestLeftTopDock::buttonsSwitchPages_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("highlighted");

    // Filters shows the LUT page; the filter page itself stays in the bar.
    QTest::newRow("filters") << QStringList{"leftTopFiltersBtn"} << "lefetTopQuirvantafilterWd"
                             << "leftTopFiltersBtn";
    QTest::newRow("filters then media") << QStringList{"leftTopFiltersBtn", "leftTopMediaBtn"}
                                        << "lefetTopMediaWd" << "leftTopMediaBtn";
    QTest::newRow("media again") << QStringList{"leftTopMediaBtn", "leftTopMediaBtn"}
                                 << "lefetTopMediaWd" << "leftTopMediaBtn";
    // Transitions has no page of its own, so both page and highlight stay with Filters, the last
    // button that had one.
    QTest::newRow("transitions keeps the page")
        << QStringList{"leftTopFiltersBtn", "leftTopTransitionsBtn"}
        << "lefetTopQuirvantafilterWd" << "leftTopFiltersBtn";
    QTest::newRow("text and effects keep the page")
        << QStringList{"leftTopTextBtn", "leftTopEffectsBtn"} << "lefetTopMediaWd"
        << "leftTopMediaBtn";
}

void TestLeftTopDock::buttonsSwitchPages()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, page);
    QFETCH(QString, highlighted);

    Dock d;
    for (const QString& name : clicks)
        d.click(name);
    QCOMPARE(d.visiblePages(), QStringList{page});
    QCOMPARE(d.highlightedButtons(), QStringList{highlighted});
}

void TestLeftTopDock::pagelessButtonsAskForTheNotice()
{
    Dock d;
    QSignalSpy requested(&d.dock, &LeftTopDockWd::newFeaturesNoticeRequested);
    QSignalSpy dismissed(&d.dock, &LeftTopDockWd::newFeaturesNoticeDismissed);

    // Clicked twice, Transitions ends unchecked again, yet each click asks for the notice: 2 + 1
    // requests.
    d.click("leftTopTransitionsBtn");
    d.click("leftTopTransitionsBtn");
    d.click("leftTopTextBtn");
    QCOMPARE(requested.count(), 3);
    QCOMPARE(dismissed.count(), 0);
    // The pageless button only toggled its own checked state.
    QCOMPARE(d.checkedButtons(), (QStringList{"leftTopMediaBtn", "leftTopTextBtn"}));

    // A button with a page dismisses the notice once and clears the check left on Text.
    d.click("leftTopFiltersBtn");
    QCOMPARE(dismissed.count(), 1);
    QCOMPARE(requested.count(), 3);
    QCOMPARE(d.checkedButtons(), QStringList{"leftTopFiltersBtn"});
}

void TestLeftTopDock::highlightKeepsOneCopy()
{
    Dock d;
    QPushButton* filters = d.button("leftTopFiltersBtn");
    // Plants the rule beforehand, so the click has to replace it; two copies would appear if it
    // were just put in front.
    filters->setStyleSheet(LeftTopDockWd::highlightRule() + filters->styleSheet());
    d.click("leftTopFiltersBtn");
    d.click("leftTopFiltersBtn");
    QCOMPARE(filters->styleSheet().count(LeftTopDockWd::highlightRule()), 1);
    // "background-image:" does not contain "background:", so this counts the highlight alone.
    QCOMPARE(filters->styleSheet().count("background:"), 1);
    QVERIFY(filters->styleSheet().contains("background-image: url(:/icons/dark/32x32/filters.png)"));

    d.click("leftTopMediaBtn");
    QCOMPARE(filters->styleSheet().count("background:"), 0);
    QVERIFY(filters->styleSheet().contains("background-image: url(:/icons/dark/32x32/filters.png)"));
    QCOMPARE(d.button("leftTopMediaBtn")->styleSheet().count(LeftTopDockWd::highlightRule()), 1);
}

void TestLeftTopDock::highlightLeavesFilterPageAlone()
{
    LeftTopDockWd dock;
    auto filterPage = new QWidget;
    auto own = new QPushButton("Add", filterPage);
    // Starts like the highlight rule. The page lives in the button bar, so clearing old highlights
    // from all push buttons under the bar would strip this one too.
    own->setStyleSheet("background: red;");
    dock.setFilterPage(filterPage);
    dock.highlightButton(dock.findChild<QPushButton*>("leftTopFiltersBtn"));
    QCOMPARE(own->styleSheet(), QString("background: red;"));
}

void TestLeftTopDock::contentsFillTheDock()
{
    Dock d;
    QVERIFY(QTest::qWaitForWindowExposed(&d.dock));
    d.dock.resize(500, 700);
    auto contents = d.dock.findChild<QWidget*>("dockWidgetContents");
    // The layout follows the resize through later events, so the comparison is retried.
    QTRY_COMPARE(contents->geometry(), QRect(0, 0, 500, 700));
    QCOMPARE(d.dock.findChild<QWidget*>("topContainWd")->height(), 62);
    QVERIFY(!QIcon(":/icons/dark/32x32/media.png").isNull());
}

QTEST_MAIN(TestLeftTopDock)
#include "tst_lefttopdock.moc"
