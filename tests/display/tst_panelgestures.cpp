#include <QDomDocument>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <Mlt.h>

#include "controllers/filtercontroller.h"
#include "docks/keyframesdock.h"
#include "docks/timelinedock.h"
#include "lefttop/filterswd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/attachedfiltersmodel.h"
#include "models/metadatamodel.h"
#include "models/multitrackmodel.h"
#include "player.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "settings.h"
#include "testsupport.h"
#include "xinput.h"

using TestSupport::mlt;
using TestSupport::window;

// The filter page and the keyframes panel used with a real pointer and keyboard:
// typed values land in the filter, the keys go back to the window after a field,
// the list, the panel and Remove agree, and the keys view opens fitted to the clip.
namespace {

const QRectF kTyped(20, 10, 64, 36);

// The items below item, in the order of the tree, that pass the test.
QList<QQuickItem*> itemsBelow(QQuickItem* item, const std::function<bool(QQuickItem*)>& test)
{
    QList<QQuickItem*> found;
    for (QQuickItem* child : item ? item->childItems() : QList<QQuickItem*>()) {
        if (test(child))
            found << child;
        found << itemsBelow(child, test);
    }
    return found;
}

QQuickItem* shownItem(QQuickItem* root, const QString& nameOrText)
{
    const QList<QQuickItem*> found = itemsBelow(root, [&nameOrText](QQuickItem* item) {
        return item->isVisible()
               && (item->objectName() == nameOrText || item->property("text").toString() == nameOrText);
    });
    return found.value(0);
}

QList<QQuickItem*> itemsOfClass(QQuickItem* root, const char* className)
{
    return itemsBelow(root, [className](QQuickItem* item) { return item->inherits(className); });
}

// Where the item's middle is on the screen.
QPoint onScreen(QQuickWidget* view, QQuickItem* item)
{
    return view->mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// What a number box shows, without the locale's digit groups.
QString shown(QQuickItem* box)
{
    QQuickItem* field = itemsOfClass(box, "QQuickTextInput").value(0);
    return field ? field->property("text").toString().remove(QLocale().groupSeparator()) : QString();
}

} // namespace

class TestPanelGestures : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("panelgestures-XXXXXX")};

    TimelineDock& timeline() { return *window().timelineDock(); }
    FiltersWd& page() { return *window().filtersWd(); }
    FilterController& filters() { return *window().filterController(); }
    AttachedFiltersModel& attached() { return *filters().attachedModel(); }
    QQuickWidget* view() { return page().quickWidget(); }
    QmlFilter* current() { return filters().currentFilter(); }
    QQuickItem* pageRoot() { return view()->rootObject(); }

    QQuickItem* panel()
    {
        QObject* loader = pageRoot() ? pageRoot()->findChild<QObject*>("panelLoader") : nullptr;
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }

    // The parameter row of the shown panel that edits the engine property.
    QQuickItem* panelRow(const QString& property)
    {
        return itemsBelow(panel(), [&property](QQuickItem* item) {
                   return item->property("name").toString() == property
                          && item->metaObject()->indexOfMethod("store(QVariant)") >= 0;
               }).value(0);
    }

    // The window active with the keys, the clip selected with no filter, the page shown
    // at its size. The clip stays selected: selected afresh without filters, it would
    // get the default ones a moment later.
    void selectBareClip()
    {
        window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        window().player()->setFocus();
        QCOMPARE(timeline().selection(), QList<QPoint>{QPoint(0, 0)});
        while (attached().rowCount() > 0)
            attached().remove(0);
        window().onFiltersDockTriggered();
        QTRY_VERIFY(page().width() > 300 && pageRoot() && view()->quickWindow()->isSceneGraphInitialized());
    }

    // Until what the window has queued so far has run: the page asks for its current
    // filter through the queue, and a panel it shows may be made again then.
    bool queueRan()
    {
        for (int round = 0; round < 2; ++round) {
            bool ran = false;
            QMetaObject::invokeMethod(this, [&ran] { ran = true; }, Qt::QueuedConnection);
            if (!QTest::qWaitFor([&ran] { return ran; }, 30000))
                return false;
        }
        return true;
    }

    // A filter of the catalogue added to the selected clip, its panel shown.
    QmlFilter* addFilter(const QString& objectName)
    {
        QmlMetadata* meta = filters().metadataModel()->findByObjectName(objectName);
        if (!meta || !queueRan())
            return nullptr;
        attached().add(meta);
        const auto shown = [this] { return filters().currentFilter() && panel() && panel()->isVisible(); };
        if (!QTest::qWaitFor(shown, 30000) || !queueRan() || !QTest::qWaitFor(shown, 30000))
            return nullptr;
        return filters().currentFilter();
    }

    // The player paused at the frame, its picture there.
    void seekPlayer(int frame)
    {
        window().player()->pause();
        window().player()->seek(frame);
        QTRY_COMPARE(window().player()->position(), frame);
    }

    // The view scrolled to show the item, as the wheel would, and drawn since.
    void bringIntoView(QQuickItem* item)
    {
        QQuickItem* flick = item->parentItem();
        while (flick && !flick->inherits("QQuickFlickable"))
            flick = flick->parentItem();
        if (flick) {
            const QPointF top = item->mapToItem(flick, QPointF(0, 0));
            const double contentY = flick->property("contentY").toDouble();
            // Within the content: beyond it the view would spring back while the pointer goes there.
            const double last = qMax(0.0, flick->property("contentHeight").toDouble() - flick->height());
            if (top.y() < 0 || top.y() + item->height() > flick->height())
                flick->setProperty("contentY", qBound(0.0, contentY + top.y() - flick->height() / 2, last));
        }
        settled(item);
    }

    // Drawn until the item stays where it is from one picture to the next.
    void settled(QQuickItem* item)
    {
        QPoint before;
        QPoint now = onScreen(view(), item);
        for (int pictures = 0; pictures < 2 || now != before; ++pictures) {
            QVERIFY2(pictures < 100, "the view never came to rest");
            drawn();
            if (QTest::currentTestFailed())
                return;
            before = now;
            now = onScreen(view(), item);
        }
    }

    // The page drawn anew: what it laid out is where it shows.
    void drawn()
    {
        QSignalSpy rendered(view()->quickWindow(), &QQuickWindow::afterRendering);
        view()->quickWindow()->update();
        QVERIFY(rendered.wait(30000));
    }

    // Clicks into the text of an item, selects what it holds and types over it.
    void typeInto(QQuickItem* item, const QString& text)
    {
        QVERIFY(item);
        QQuickItem* field = item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")
                                ? item
                                : itemsOfClass(item, "QQuickTextInput").value(0);
        QVERIFY(field);
        bringIntoView(field);
        QVERIFY(XInput::click(onScreen(view(), field)));
        QTRY_VERIFY(field->hasActiveFocus());
        QVERIFY(XInput::key("a", Qt::ControlModifier));
        QVERIFY(XInput::type(text));
    }

    // The engine text of the property of the filter in a project the window saves now.
    QString savedProperty(const QString& objectName, const QString& property)
    {
        const QString path = m_dir.filePath("saved.mlt");
        if (!window().saveProjectXml(path, true))
            return QString();
        QDomDocument document;
        document.setContent(TestSupport::readFile(path));
        QFile::remove(path);
        const QDomNodeList nodes = document.elementsByTagName("filter");
        for (int i = 0; i < nodes.count(); ++i) {
            const QDomElement element = nodes.at(i).toElement();
            if (TestSupport::xmlProperty(element, "kadrion:filter") == objectName)
                return TestSupport::xmlProperty(element, property);
        }
        return QString();
    }

    static QRectF engineRect(const QString& text)
    {
        Mlt::Properties properties;
        properties.set("rect", text.toUtf8().constData());
        const mlt_rect rect = properties.get_rect("rect");
        return QRectF(rect.x, rect.y, rect.w, rect.h);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(XInput::available());
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        KadrionSettings::singleton().setAskOutputFilter(false);
        const QString grey = TestSupport::makeColorVideo(m_dir.filePath("media/grey.mp4"), "0x606060", 10.0, "176x144");
        QVERIFY(!grey.isEmpty());
        window().showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QTRY_VERIFY(filters().metadataModel()->rowCount() > 0);
        MultitrackModel& model = *timeline().model();
        model.addVideoTrack();
        Mlt::Producer clip(mlt().profile(), grey.toUtf8().constData());
        QVERIFY(clip.is_valid());
        clip.set_in_and_out(0, 249);
        model.appendClip(0, clip, false);
        window().openCut(new Mlt::Producer(*model.tractor()), false);
        QTRY_VERIFY(mlt().isMultitrack());
        // The clip's default filters come once, now.
        timeline().setSelection({QPoint(0, 0)});
        QTRY_VERIFY(attached().producer() && attached().rowCount() > 0);
        window().onFiltersDockTriggered();
        QTRY_VERIFY(page().width() > 300 && pageRoot() && view()->quickWindow()->isSceneGraphInitialized());
    }

    void cleanupTestCase()
    {
        mlt().stop();
        timeline().unloadView();
        page().unloadView();
        window().keyframesDock()->unloadView();
        TestSupport::endWindowTest();
    }

    void aTypedRectangleIsWhatTheFilterHolds_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("key");
        QTest::newRow("size and position, Return") << "affineSizePosition" << "transition.rect" << "Return";
        QTest::newRow("size and position, Tab") << "affineSizePosition" << "transition.rect" << "Tab";
        QTest::newRow("crop rectangle, Return") << "cropRectangle" << "rect" << "Return";
        QTest::newRow("text area, Tab") << "dynamictext" << "geometry" << "Tab";
    }

    // A new filter shows and holds the whole frame; each value typed into a box, ended
    // with Return or Tab, is in the filter and the saved project as the boxes show it.
    void aTypedRectangleIsWhatTheFilterHolds()
    {
        QFETCH(QString, filter);
        QFETCH(QString, property);
        QFETCH(QString, key);
        selectBareClip();
        QVERIFY(addFilter(filter));
        // Found afresh each time: the panel may be made again while the test runs.
        const auto boxes = [this, &property] { return itemsOfClass(panelRow(property), "QQuickSpinBox"); };
        QTRY_COMPARE(boxes().size(), 4);

        const QRectF frame(0, 0, mlt().profile().width(), mlt().profile().height());
        QCOMPARE(current()->getRect(property), frame);
        const QList<double> frameValues {frame.x(), frame.y(), frame.width(), frame.height()};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(shown(boxes()[i]), QString::number(frameValues[i]));

        const QList<double> typed {kTyped.x(), kTyped.y(), kTyped.width(), kTyped.height()};
        for (int i = 0; i < 4; ++i) {
            typeInto(boxes().value(i), QString::number(typed[i]));
            if (QTest::currentTestFailed())
                return;
            QVERIFY(XInput::key(key));
            QVERIFY(XInput::sync());
        }
        QTRY_COMPARE(current()->getRect(property), kTyped);
        for (int i = 0; i < 4; ++i)
            QTRY_COMPARE(shown(boxes().value(i)), QString::number(typed[i]));
        QCOMPARE(engineRect(savedProperty(filter, property)), kTyped);
    }

    void aFieldGivesTheKeysBack_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("holds");
        QTest::newRow("rectangle box, Return") << "affineSizePosition" << "transition.rect" << "30" << "Return"
                                               << "transition.rect" << "30 ";
        QTest::newRow("rectangle box, Escape") << "affineSizePosition" << "transition.rect" << "30" << "Escape"
                                               << "" << "";
        QTest::newRow("slider box, Return") << "brightness" << "level" << "150" << "Return" << "level" << "1.5";
        QTest::newRow("text, Return") << "dynamictext" << "argument" << "Words" << "Return" << "argument" << "Words";
        QTest::newRow("text, Escape") << "dynamictext" << "argument" << "Words" << "Escape" << "" << "";
        QTest::newRow("rich text size, Return") << "richText" << "sizeBox" << "20" << "Return" << "html"
                                                << "font-size:20pt";
        QTest::newRow("rich text, Escape") << "richText" << "richTextArea" << "Words" << "Escape" << "html"
                                           << "Words";
    }

    // After Return or Escape in a field of a panel the next key is the window's again:
    // Right steps the player one frame. Return applies what was typed.
    void aFieldGivesTheKeysBack()
    {
        QFETCH(QString, filter);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(QString, property);
        QFETCH(QString, holds);
        selectBareClip();
        QVERIFY(addFilter(filter));
        QTRY_VERIFY(panelRow(field) || shownItem(panel(), field));
        QQuickItem* target = panelRow(field) ? panelRow(field) : shownItem(panel(), field);
        if (filter == QLatin1String("richText") && field == QLatin1String("sizeBox")) {
            // The size applies to the selected text.
            QQuickItem* editor = shownItem(panel(), "richTextArea");
            QVERIFY(editor);
            QVERIFY(XInput::click(onScreen(view(), editor)));
            QTRY_VERIFY(editor->hasActiveFocus());
            QVERIFY(XInput::key("a", Qt::ControlModifier));
        }
        seekPlayer(40);
        typeInto(target, typed);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(XInput::key(key));
        QVERIFY(XInput::key("Right"));
        QTRY_COMPARE(window().player()->position(), 41);
        if (!property.isEmpty())
            QTRY_VERIFY2(current()->get(property).contains(holds), qPrintable(current()->get(property)));
    }

    // With an audio fade-in on the clip, F and a picked filter: the highlighted row, the
    // panel shown and what Remove takes away are the picked filter.
    void theHighlightedFilterIsTheOneShownAndRemoved()
    {
        selectBareClip();
        QVERIFY(addFilter("fadeInVolume"));
        QVERIFY(XInput::key("f"));
        QQuickItem* scene = view()->quickWindow()->contentItem();
        QTRY_VERIFY(shownItem(scene, "filterSearch") && shownItem(scene, "filterSearch")->hasActiveFocus());
        QVERIFY(XInput::type("Contrast"));
        const auto entry = [scene] {
            return itemsBelow(shownItem(scene, "catalogueList"), [](QQuickItem* item) {
                       return item->isVisible() && item->inherits("QQuickItemDelegate")
                              && item->property("text").toString() == QLatin1String("Contrast");
                   }).value(0);
        };
        QTRY_VERIFY(entry());
        settled(entry());
        QVERIFY(XInput::click(onScreen(view(), entry())));
        const auto currentName = [this] {
            return filters().currentFilter() && filters().currentFilter()->metadata()
                       ? filters().currentFilter()->metadata()->name()
                       : QString();
        };
        QTRY_COMPARE(currentName(), QString("Contrast"));
        QTRY_VERIFY(panelRow("0"));

        QQuickItem* list = shownItem(pageRoot(), "attachedList");
        QVERIFY(list);
        const auto highlighted = [list] {
            QStringList names;
            for (QQuickItem* row : itemsBelow(list, [](QQuickItem* item) { return item->inherits("QQuickItemDelegate"); })) {
                if (row->property("highlighted").toBool()) {
                    for (QQuickItem* label : itemsOfClass(row, "QQuickLabel"))
                        names << label->property("text").toString();
                }
            }
            return names;
        };
        QTRY_VERIFY2(highlighted().contains("Contrast") && !highlighted().contains("Fade In Audio"),
                     qPrintable(highlighted().join(", ")));

        QQuickItem* remove = shownItem(pageRoot(), "removeFilterButton");
        QVERIFY(remove);
        settled(remove);
        QVERIFY(XInput::click(onScreen(view(), remove)));
        QTRY_COMPARE(attached().rowCount(), 1);
        QCOMPARE(attached().getMetadata(0)->objectName(), QString("fadeInVolume"));
    }

    // The keys view, opened from the page for a filter of a ten-second clip, spans the clip,
    // and goes on spanning it as its width changes: it may first be laid out only a few
    // pixels wide.
    void theKeysViewOpensFittedToTheClip()
    {
        selectBareClip();
        QVERIFY(addFilter("brightness"));
        KeyframesDock& dock = *window().keyframesDock();
        QVERIFY(!dock.isVisible());
        QQuickItem* button = shownItem(pageRoot(), "keyframesButton");
        QVERIFY(button);
        settled(button);
        QVERIFY(XInput::click(onScreen(view(), button)));
        QTRY_VERIFY(dock.isVisible() && dock.quickWidget()->rootObject());
        QQuickItem* root = dock.quickWidget()->rootObject();
        QQuickItem* flick = root->findChild<QQuickItem*>("tracksFlick");
        QVERIFY(flick);
        QCOMPARE(root->property("clipDuration").toInt(), 250);
        const auto fitted = [root, flick] {
            const double clipSpan = root->property("timeScale").toDouble() * root->property("clipDuration").toInt();
            return qAbs(clipSpan - (flick->width() - 26)) < 2;
        };
        QTRY_VERIFY(flick->width() > 300 && fitted());

        const double wide = flick->width();
        auto restore = qScopeGuard([] { window().showMaximized(); });
        window().showNormal();
        window().setGeometry(QRect(window().geometry().topLeft(), QSize(1200, 900)));
        QTRY_VERIFY(flick->width() < wide - 100);
        QTRY_VERIFY2(fitted(), qPrintable(QString("a clip of %1 px in a view of %2 px")
                                              .arg(root->property("timeScale").toDouble() * 250)
                                              .arg(flick->width())));
    }
};

QTEST_MAIN(TestPanelGestures)
#include "tst_panelgestures.moc"
