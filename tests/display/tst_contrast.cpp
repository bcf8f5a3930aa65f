/*
 * Measures how well text and icons stand out from what is behind them, across the window's
 * widgets, its Qt Quick views and one panel for each filter. A test row brings its view up, and a
 * reader then walks that view's items or widgets. The reader takes the ink from the declared
 * colour or palette and the ground from a grabbed picture. A Reading gathers the ratios that fall
 * short, so one run reports them together. The rows share one window and one timeline clip made at
 * setup, and they run in the order listed.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <Mlt.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <utility>

#include "controllers/filtercontroller.h"
#include "docks/keyframesdock.h"
#include "docks/scopedock.h"
#include "docks/timelinedock.h"
#include "lefttop/filterswd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/attachedfiltersmodel.h"
#include "models/metadatamodel.h"
#include "models/multitrackmodel.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "settings.h"
#include "widgets/avformatproducerwidget.h"
#include "testsupport.h"

using TestSupport::mlt;
using TestSupport::window;

namespace {

// The relative luminance of a colour, as readability guidelines weigh it.
double luminance(const QColor& colour)
{
    // Turns a stored channel value from 0 to 1 into linear light. The grey 0x60 is 0.376 as stored
    // and about 0.117 as light, so ratios of raw values would mislead.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. The result runs
// from 1 for equal colours to 21 for black and white. Grey 0x606060 on black gives (0.117 + 0.05)
// / 0.05, about 3.3: enough for an icon, too little for small text.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Blends to an opaque colour. The alpha held in the top colour itself is ignored, so callers have
// to multiply it into the alpha they pass.
QColor over(const QColor& top, double alpha, const QColor& below)
{
    return QColor::fromRgbF(top.redF() * alpha + below.redF() * (1 - alpha),
                            top.greenF() * alpha + below.greenF() * (1 - alpha),
                            top.blueF() * alpha + below.blueF() * (1 - alpha));
}

// Adds up the differences of the three channels and ignores alpha. Seven off in each channel is 21
// and still near; eight off is 24 and no longer near.
bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) < 24;
}

// The colour most pixels of the area have, leaving out those of the ink itself: what the
// text or icon stands on. An area of nothing but ink stands on the ink.
QColor backgroundOf(const QImage& picture, const QRect& area, const QColor& ink)
{
    QHash<QRgb, int> counts;
    // Cut to the picture, so that no pixel outside it is asked for. An area wholly outside leaves
    // nothing to count, and the ink is returned.
    const QRect inside = area & picture.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // Alpha is forced to opaque, so pixels that differ only in alpha count as one colour.
            const QRgb pixel = picture.pixel(x, y) | 0xff000000;
            // Leaves out the solid strokes. The blended pixels at glyph edges are still counted,
            // but they are spread over many shades and seldom outnumber a plain ground.
            if (!near(pixel, ink.rgb()))
                ++counts[pixel];
        }
    }
    QRgb best = ink.rgb();
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // On a tie the colour met first stays, and the order of a hash is not fixed.
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor(best);
}

// Text of at least 18 points, or 14 points bold, may stand out less.
double neededForText(const QFont& font)
{
    // A font sized in pixels reports no point size, so it is converted at 96 pixels to the inch:
    // 24 pixels make 18 points and need 3, while 16 pixels make 12 points and need 4.5.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
    return points >= 18 || (points >= 14 && font.bold()) ? 3.0 : 4.5;
}

QString colourText(const QColor& colour)
{
    return QStringLiteral("(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// What one view shows that reads too faintly, one line each.
class Reading
{
public:
    explicit Reading(const QString& view) : m_view(view) { }

    void check(const QString& what, const QColor& ink, const QColor& ground, double needed)
    {
        // Counts passes and faults alike, so a test can tell a view with nothing wrong from one
        // where nothing was read.
        ++m_checked;
        const double ratio = contrast(ink, ground);
        // A ratio equal to the limit passes.
        if (ratio < needed)
            m_faults << QStringLiteral("%1: %2 %3 on %4 is %5:1, under %6:1")
                            .arg(m_view, what, colourText(ink), colourText(ground))
                            .arg(ratio, 0, 'f', 2).arg(needed);
    }
    int checked() const { return m_checked; }
    QStringList faults() const { return m_faults; }

private:
    QString m_view;
    QStringList m_faults;
    int m_checked = 0;
};

double shownOpacity(QQuickItem* item)
{
    // Opacity multiplies down the tree: an item at 0.5 inside a parent at 0.5 shows at 0.25.
    double opacity = 1.0;
    for (QQuickItem* it = item; it; it = it->parentItem())
        opacity *= it->opacity();
    return opacity;
}

// The part of the item the scene shows, inside the clipping items around it.
QRect shownArea(QQuickItem* item)
{
    // Worked out in scene coordinates, which the callers use directly as pixel positions in the
    // grabbed picture.
    QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem* it = item->parentItem(); it; it = it->parentItem()) {
        // Each clipping ancestor can only shrink the area; an item scrolled fully out of view ends
        // up with an empty one.
        if (it->clip())
            area &= it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
    }
    // Rounds outwards to whole pixels, so thin items keep their edge pixels.
    return area.toAlignedRect();
}

bool isTextItem(QQuickItem* item)
{
    // Matched by class name because Qt has no public headers for these types. Derived types match
    // too, such as the labels and text fields of Quick Controls.
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// Every enabled text and tinted icon that shows in the scene, against the pixels behind it.
void readScene(QQuickItem* item, const QImage& picture, Reading& reading)
{
    // Returns before the children are visited, so a hidden, disabled or fully transparent item
    // takes its whole subtree out of the reading.
    if (!item->isVisible() || !item->isEnabled() || item->opacity() <= 0)
        return;
    const QRect area = shownArea(item) & picture.rect();
    // Slivers under four pixels either way give too few pixels to judge. Their children are still
    // visited below, since a child may reach outside its parent.
    const bool seen = area.width() >= 4 && area.height() >= 4;
    if (seen && isTextItem(item) && !item->property("text").toString().trimmed().isEmpty()) {
        const QColor declared = item->property("color").value<QColor>();
        // The ground is found first, from the declared colour, because the ink as it appears can
        // only be worked out once the ground is known.
        const QColor ground = backgroundOf(picture, area, declared);
        // The ink as the eye gets it: white text at opacity 0.5 on black is a mid grey with a
        // ratio near 5.3, not 21.
        const QColor ink = over(declared, declared.alphaF() * shownOpacity(item), ground);
        const QString what = QStringLiteral("text \"%1\"").arg(item->property("text").toString().left(30));
        // Status 1 is a loaded image; an icon still loading or failed has no pixels to judge.
        reading.check(what, ink, ground, neededForText(item->property("font").value<QFont>()));
    } else if (seen && item->inherits("QQuickIconImage") && item->property("status").toInt() == 1) {
        const QColor tint = item->property("color").value<QColor>();
        // Without a tint the icon keeps the colours of its own image, so there is no single ink to
        // compare.
        if (tint.isValid() && tint.alpha() > 0) {
            const QColor ground = backgroundOf(picture, area, tint);
            reading.check(QStringLiteral("icon %1").arg(item->property("source").toString().section('/', -1)),
                          over(tint, tint.alphaF() * shownOpacity(item), ground), ground, 3.0);
        }
    }
    for (QQuickItem* child : item->childItems())
        readScene(child, picture, reading);
}

void readQuickWidget(QQuickWidget* view, Reading& reading)
{
    // The grab renders a new frame, so the picture matches the items as they stand now.
    readScene(view->quickWindow()->contentItem(), view->grabFramebuffer(), reading);
}

// Gives the text a widget draws, or an empty string for one that draws none or is of a kind not
// handled here; readWidgets skips those. The tool button test has to come before the general
// button test, since a tool button is also an abstract button and would return its unseen text.
QString widgetText(QWidget* widget)
{
    if (auto label = qobject_cast<QLabel*>(widget))
        return label->pixmap(Qt::ReturnByValue).isNull() ? label->text() : QString();
    // A tool button that shows only its icon draws no text.
    if (auto tool = qobject_cast<QToolButton*>(widget); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly
                                                         && !tool->icon().isNull())
        return QString();
    if (auto button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    // An empty field shows its placeholder, so that is what gets read.
    if (auto line = qobject_cast<QLineEdit*>(widget))
        return line->text().isEmpty() ? line->placeholderText() : line->text();
    if (auto combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    return QString();
}

// Every enabled widget text that shows in the window: its palette's text colour against the
// pixels of the window's picture behind it.
void readWidgets(QWidget* top, Reading& reading)
{
    // One picture serves the whole walk, so every widget is judged at the same moment.
    const QImage picture = top->grab().toImage();
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        // The visible region is empty for a widget that its parents clip away completely, even
        // when it is not hidden itself.
        if (!widget->isVisibleTo(top) || !widget->isEnabled() || !widget->visibleRegion().boundingRect().isValid())
            continue;
        // The Quick views are read through their scenes.
        bool inQuick = false;
        // The walk starts at the widget itself, so the Quick view is left out along with anything
        // inside it.
        for (QWidget* it = widget; it && it != top; it = it->parentWidget())
            inQuick = inQuick || qobject_cast<QQuickWidget*>(it);
        const QString text = widgetText(widget).trimmed();
        if (inQuick || text.isEmpty())
            continue;
        // Moved into the window's coordinates, which are those of the picture.
        const QRect area = QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()) & picture.rect();
        if (area.width() < 4 || area.height() < 4)
            continue;
        // Line edits draw with the Text role, whatever their foreground role says.
        const QPalette::ColorRole role = qobject_cast<QLineEdit*>(widget) ? QPalette::Text : widget->foregroundRole();
        // The active group is named outright, so the ink does not depend on whether the window has
        // the focus.
        const QColor ink = widget->palette().color(QPalette::Active, role);
        reading.check(QStringLiteral("%1 \"%2\"").arg(widget->metaObject()->className(), text.left(30)), ink,
                      backgroundOf(picture, area, ink), neededForText(widget->font()));
    }
}

// The roles the widgets and the Quick controls draw one on the other, tool tips among them,
// which no picture of the window shows.
void readPalettePairs(const QPalette& palette, Reading& reading)
{
    const struct {
        QPalette::ColorRole ink;
        QPalette::ColorRole ground;
        const char* what;
    } pairs[] = {
        {QPalette::WindowText, QPalette::Window, "window text"},
        {QPalette::Text, QPalette::Base, "field text"},
        {QPalette::ButtonText, QPalette::Button, "button text"},
        {QPalette::HighlightedText, QPalette::Highlight, "highlighted text"},
        {QPalette::ToolTipText, QPalette::ToolTipBase, "tool tip text"},
        {QPalette::Link, QPalette::Window, "link"},
    };
    // No font belongs to a palette pair, so each is held to the stricter limit for small text.
    for (const auto& pair : pairs)
        reading.check(QString::fromLatin1(pair.what), palette.color(QPalette::Active, pair.ink),
                      palette.color(QPalette::Active, pair.ground), 4.5);
}

} // namespace

// Every view, panel and widget of the window in the theme the program starts with (the
// test runs once per theme): its text and icons stand out from what is behind them.
class TestContrast : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("contrast-XXXXXX")};
    // Path of the generated grey clip; initTestCase fills it, and the "clip widgets" view opens it
    // later.
    QString m_clip;

    TimelineDock& timeline() { return *window().timelineDock(); }
    FiltersWd& page() { return *window().filtersWd(); }
    FilterController& filters() { return *window().filterController(); }
    AttachedFiltersModel& attached() { return *filters().attachedModel(); }

    // Searches the whole item tree by object name. It gives null while the view has no root
    // object, so it can be polled during loading.
    QQuickItem* find(QQuickWidget* view, const QString& name)
    {
        return view->rootObject() ? view->rootObject()->findChild<QQuickItem*>(name) : nullptr;
    }

    // The filter page of the first clip, at its full size, with the filter of that name as its
    // panel; none when empty.
    bool showFilterPanel(const QString& filterName)
    {
        // Track 0, clip 0: the clip that initTestCase appended.
        timeline().setSelection({QPoint(0, 0)});
        window().onFiltersDockTriggered();
        // The page follows the selection through the event loop, so wait until it reports one and
        // has been laid out wide enough.
        if (!QTest::qWaitFor([this] {
                QQuickItem* root = page().quickWidget()->rootObject();
                return page().width() > 300 && root && root->property("hasSelection").toBool();
            }, 30000))
            return false;
        // Filters left by an earlier row are removed first. The loop is bounded by the starting
        // count, so a removal that does nothing cannot hang the test; the check after it catches
        // any filter that remains.
        for (int left = attached().rowCount(); left > 0; --left)
            attached().remove(0);
        if (attached().rowCount() > 0)
            return false;
        if (filterName.isEmpty())
            return true;
        QmlMetadata* meta = nullptr;
        // Ends at the first filter with exactly this name; an unknown name makes the function
        // return false.
        for (int row = 0; row < filters().metadataModel()->rowCount() && !meta; ++row) {
            if (filters().metadataModel()->get(row)->name() == filterName)
                meta = filters().metadataModel()->get(row);
        }
        if (!meta)
            return false;
        attached().add(meta);
        // The panel loads after the filter is added. Loader status 1 means ready, and the item
        // must exist too, or the reading would miss the panel.
        return QTest::qWaitFor([this] {
            QQuickItem* loader = find(page().quickWidget(), "panelLoader");
            return filters().currentFilter() && loader && loader->property("status").toInt() == 1
                   && loader->property("item").value<QQuickItem*>();
        }, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // As the program starts, in the theme this run is for.
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        // Style and theme are set before the first use of window() below. With the variable unset
        // the run checks the dark theme.
        MainWindow::changeTheme(qEnvironmentVariable("QOVRA_TEST_THEME", QStringLiteral("dark")));
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        KadrionSettings::singleton().setAskOutputFilter(false);
        m_clip = TestSupport::makeColorVideo(m_dir.filePath("media/grey.mp4"), "0x606060", 4.0, "176x144");
        QVERIFY(!m_clip.isEmpty());
        window().showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        // The filter list has to be filled by now, because everyTextStandsOut_data makes one row
        // for each of its entries.
        QTRY_VERIFY(filters().metadataModel()->rowCount() > 0);
        timeline().model()->addVideoTrack();
        Mlt::Producer clip(mlt().profile(), m_clip.toUtf8().constData());
        QVERIFY(clip.is_valid());
        // Both ends count, so the clip is 50 frames long.
        clip.set_in_and_out(0, 49);
        timeline().model()->appendClip(0, clip, false);
        // Appending is expected to select the new clip, and the selection may follow a little
        // later.
        QTRY_COMPARE(timeline().selection(), QList<QPoint>({QPoint(0, 0)}));
    }

    void cleanupTestCase()
    {
        // Playback is stopped before the views are taken down.
        mlt().stop();
        // The event loop never ends here, so nothing else drops the views before static clean-up.
        timeline().unloadView();
        page().unloadView();
        window().keyframesDock()->unloadView();
    }

    void everyTextStandsOut_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("filter");
        QTest::newRow("palette pairs") << "palette" << QString();
        QTest::newRow("window widgets") << "widgets" << QString();
        QTest::newRow("timeline") << "timeline" << QString();
        QTest::newRow("keyframes") << "keyframes" << QString();
        QTest::newRow("loudness scope") << "loudness" << QString();
        // The same view as the panel rows, but with an empty filter name: showFilterPanel clears
        // the filters and stops there, so the bare page is read.
        QTest::newRow("filter page") << "filters" << QString();
        MetadataModel* catalogue = filters().metadataModel();
        // Rows come from the catalogue, so a newly added filter is checked without a change here.
        for (int row = 0; row < catalogue->rowCount(); ++row) {
            const QString name = catalogue->get(row)->name();
            QTest::newRow(qPrintable("panel " + name)) << "filters" << name;
        }
        // Last: the start page gives way to the clip's panels.
        QTest::newRow("window widgets with a clip open") << "clip widgets" << QString();
    }

    // Text reads at 4.5:1 against what is behind it (3:1 when large), a tinted icon at 3:1.
    void everyTextStandsOut()
    {
        QFETCH(QString, view);
        QFETCH(QString, filter);
        // Named after the data row, so each fault line says which view it came from.
        Reading reading(QTest::currentDataTag());
        if (view == "palette") {
            readPalettePairs(QGuiApplication::palette(), reading);
        } else if (view == "widgets") {
            window().onTimelineDockTriggered();
            readWidgets(&window(), reading);
        } else if (view == "clip widgets") {
            TestSupport::openInWindow(window(), m_clip);
            // Opening takes time; reading sooner would judge the widgets of the previous state.
            QTRY_VERIFY(mlt().producer() && mlt().resource() == m_clip);
            window().onTimelineDockTriggered();
            QTRY_VERIFY(window().findChild<AvformatProducerWidget*>()
                        && window().findChild<AvformatProducerWidget*>()->isVisible());
            readWidgets(&window(), reading);
        } else if (view == "timeline") {
            window().onTimelineDockTriggered();
            QQuickWidget* quick = timeline().quickView();
            // A named button serves as the sign that the QML has loaded. The next wait is for the
            // layout, as a view without height would give no readable areas.
            QTRY_VERIFY(quick->rootObject() && find(quick, "snapButton"));
            QTRY_VERIFY(quick->isVisible() && quick->height() > 100);
            readQuickWidget(quick, reading);
        } else if (view == "keyframes") {
            window().onKeyframesDockTriggered();
            QQuickWidget* quick = window().keyframesDock()->quickWidget();
            QTRY_VERIFY(quick->isVisible() && quick->rootObject() && find(quick, "addKeyButton"));
            readQuickWidget(quick, reading);
        } else if (view == "loudness") {
            auto dock = window().findChild<ScopeDock*>("AudioLoudnessMeterDock");
            QVERIFY(dock);
            dock->show();
            // Runs on every way out, including a failed check that returns early, so the dock does
            // not stay open for the rows that follow.
            const auto hideAgain = qScopeGuard([dock] { dock->hide(); });
            auto quick = dock->findChild<QQuickWidget*>();
            QVERIFY(quick);
            QTRY_VERIFY(quick->isVisible() && quick->rootObject() && quick->height() > 50);
            readQuickWidget(quick, reading);
        } else {
            // Every other view name ends up here; the message names the filter whose panel did not
            // appear.
            QVERIFY2(showFilterPanel(filter), qPrintable(filter));
            readQuickWidget(page().quickWidget(), reading);
        }
        // Taken before the checks, because a failed check returns at once and would leave no
        // picture to look at.
        TestSupport::screenshot(&window(), QStringLiteral("contrast-%1").arg(QTest::currentDataTag()));
        // A view in which nothing was found to read must fail, not pass for want of faults.
        QVERIFY(reading.checked() > 0);
        QVERIFY2(reading.faults().isEmpty(), qPrintable(reading.faults().join('\n')));
    }

    void aCheckedToggleLooksOn_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("button");
        QTest::newRow("timeline snap") << "timeline" << QString() << "snapButton";
        QTest::newRow("timeline ripple") << "timeline" << QString() << "rippleButton";
        // The filter names must match the catalogue exactly, or showFilterPanel returns false and
        // the row fails.
        QTest::newRow("rich text bold") << "filters" << "Text: Rich" << "boldButton";
        QTest::newRow("panel keyframes") << "filters" << "Brightness" << "keyframeButton";
    }

    // A toggle that is on stands apart from one that is off (3:1 between what is behind
    // them) and its label still reads.
    void aCheckedToggleLooksOn()
    {
        QFETCH(QString, view);
        QFETCH(QString, filter);
        QFETCH(QString, button);
        QQuickWidget* quick = page().quickWidget();
        if (view == "timeline") {
            window().onTimelineDockTriggered();
            quick = timeline().quickView();
        } else {
            QVERIFY2(showFilterPanel(filter), qPrintable(filter));
        }
        QQuickItem* toggle = nullptr;
        // The lookup is repeated on each try, so a button created or enabled late is still found.
        QTRY_VERIFY((toggle = find(quick, button)) && toggle->isVisible() && toggle->isEnabled());
        // Kept so that the toggle can be put back for later rows.
        const bool was = toggle->property("checked").toBool();
        // Sets the state, grabs the view and returns the picture with the commonest colour inside
        // the button.
        const auto lookWhen = [&](bool on) {
            // Written, not clicked: only the look is checked here; this ends the button's binding.
            toggle->setProperty("checked", on);
            const QImage picture = quick->grabFramebuffer();
            // An invalid colour reads as black, so near-black pixels are left out of the count, as
            // if they were ink.
            return std::make_pair(picture, backgroundOf(picture, shownArea(toggle), QColor()));
        };
        QImage onPicture;
        QColor on;
        QColor off;
        // The comma runs the steps in order on each try: off first, then on. The toggle is
        // therefore left on, and onPicture shows it on. Trying again gives a colour that is still
        // changing time to settle.
        QTRY_VERIFY2_WITH_TIMEOUT((off = lookWhen(false).second, std::tie(onPicture, on) = lookWhen(true),
                                   contrast(on, off) >= 3.0),
                                  qPrintable(QStringLiteral("on %1, off %2: %3:1").arg(colourText(on), colourText(off))
                                                 .arg(contrast(on, off), 0, 'f', 2)),
                                  20000);
        Reading reading(QTest::currentDataTag());
        // Only the button and its children are read, against the picture taken while it was on.
        readScene(toggle, onPicture, reading);
        // Put back before the checks below, since a failing check leaves the function at once.
        toggle->setProperty("checked", was);
        QVERIFY(reading.checked() > 0);
        QVERIFY2(reading.faults().isEmpty(), qPrintable(reading.faults().join('\n')));
    }
};

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
