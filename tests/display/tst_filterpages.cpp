#include <QAction>
#include <QClipboard>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QDomDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <Mlt.h>

#include "controllers/filtercontroller.h"
#include "docks/keyframesdock.h"
#include "docks/lefttopdock.h"
#include "docks/timelinedock.h"
#include "glwidget.h"
#include "lefttop/filteritemwd.h"
#include "lefttop/filterswd.h"
#include "lefttop/quirvantafilterswd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/attachedfiltersmodel.h"
#include "models/keyframesmodel.h"
#include "models/metadatamodel.h"
#include "models/multitrackmodel.h"
#include "player.h"
#include "qmltypes/qmlapplication.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "qmltypes/qmlproducer.h"
#include "qmltypes/qmlutilities.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::mlt;
using TestSupport::window;

// The filter page, the keyframes dock and the LUT page in the real window, on
// real clips of the timeline, saved and rendered by melt.
namespace {

QStringList g_qmlWarnings;

// The first item below (or at) item whose object name, else whose "text", is name and that shows.
QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->isVisible() && (item->objectName() == name || item->property("text").toString() == name))
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

QList<QQuickItem*> findAll(QQuickItem* item, const QString& name)
{
    QList<QQuickItem*> found;
    if (!item)
        return found;
    if (item->objectName() == name)
        found << item;
    for (QQuickItem* child : item->childItems())
        found << findAll(child, name);
    return found;
}

// The first item below item of the class or a class derived from it.
QQuickItem* findOfClass(QQuickItem* item, const char* className)
{
    for (QQuickItem* child : item->childItems()) {
        if (child->inherits(className))
            return child;
        if (QQuickItem* found = findOfClass(child, className))
            return found;
    }
    return nullptr;
}

QPoint centreOf(QQuickItem* item, double xShare = 0.5)
{
    return item->mapToScene(QPointF(item->width() * xShare, item->height() / 2)).toPoint();
}

void click(QQuickWidget* view, QQuickItem* item, double xShare = 0.5)
{
    QVERIFY(item);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centreOf(item, xShare));
    QTest::qWait(50);
}

// Answers the next dialog of that kind the program shows, whatever its modality.
// The dialog is expected: a loaded machine may take long to show it, and a modal
// dialog left unanswered would hold the test for good.
template <class T, class F> void answerDialog(F action)
{
    auto* timer = new QTimer;
    auto* deadline = new QElapsedTimer;
    deadline->start();
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, action] {
        T* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<T*>(widget) && widget->isVisible())
                dialog = qobject_cast<T*>(widget);
        }
        if (!dialog && deadline->elapsed() < 300000)
            return;
        timer->stop();
        timer->deleteLater();
        delete deadline;
        if (dialog)
            action(dialog);
    });
    timer->start(10);
}

void answerFileDialog(const QString& path)
{
    answerDialog<QFileDialog>([path](QFileDialog* dialog) {
        // The name field itself: the folder view may still be loading.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

// Pixels of the rendered text over the mid-grey clip: light ones, and how many of those
// lie in the right half; pure red ones.
struct TextPixels {
    int light = 0;
    int lightOnTheRight = 0;
    int red = 0;
};

TextPixels textPixels(const QImage& image)
{
    TextPixels pixels;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (qGray(colour.rgb()) > 200) {
                ++pixels.light;
                pixels.lightOnTheRight += x >= image.width() / 2;
            }
            pixels.red += colour.red() > 180 && colour.green() < 80 && colour.blue() < 80;
        }
    }
    return pixels;
}

int keyCount(Mlt::Service& service, const char* property)
{
    Mlt::Animation animation(service.get_animation(property));
    return animation.is_valid() ? animation.key_count() : 0;
}

} // namespace

class TestFilterPages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("filterpages-XXXXXX")};
    QString m_grey;

    TimelineDock& timeline() { return *window().timelineDock(); }
    MultitrackModel& model() { return *timeline().model(); }
    FiltersWd& page() { return *window().filtersWd(); }
    KeyframesDock& keyframes() { return *window().keyframesDock(); }
    FilterController& filters() { return *window().filterController(); }
    AttachedFiltersModel& attached() { return *filters().attachedModel(); }
    QQuickItem* pageRoot() { return page().quickWidget()->rootObject(); }
    QQuickItem* keysRoot() { return keyframes().quickWidget()->rootObject(); }

    // One video track of two 100-frame grey clips, the second at 100; made once, as the
    // timeline view defers work to items that closing the timeline would take away.
    void timelineWithClipAt100()
    {
        if (!model().tractor()) {
            model().addVideoTrack();
            appendGreyClips();
        }
        for (int clip = 0; clip < 2; ++clip) {
            timeline().setSelection({QPoint(clip, 0)});
            QCoreApplication::processEvents();
            while (attached().rowCount() > 0)
                attached().remove(0);
        }
        // The player switches to the timeline from whatever it shows.
        if (!mlt().producer())
            mlt().setProducer(new Mlt::Producer(mlt().profile(), m_grey.toUtf8().constData()));
        window().seekTimeline(0);
        QTRY_VERIFY(mlt().isMultitrack());
    }

    void appendGreyClips()
    {
        for (int i = 0; i < 2; ++i) {
            Mlt::Producer clip(mlt().profile(), m_grey.toUtf8().constData());
            QVERIFY(clip.is_valid());
            clip.set_in_and_out(0, 99);
            model().appendClip(0, clip, false);
        }
        QCoreApplication::processEvents();
    }

    // The names of the properties of every element that have a value, each with the element's service.
    static QSet<QString> propertyNames(const QDomDocument& dom)
    {
        QSet<QString> names;
        const QDomNodeList properties = dom.elementsByTagName("property");
        for (int i = 0; i < properties.size(); ++i) {
            const QDomElement property = properties.at(i).toElement();
            QString service;
            const QDomNodeList siblings = property.parentNode().childNodes();
            for (int j = 0; j < siblings.size(); ++j) {
                if (siblings.at(j).toElement().attribute("name") == "mlt_service")
                    service = siblings.at(j).toElement().text();
            }
            if (!property.text().isEmpty())
                names << service + '/' + property.attribute("name");
        }
        return names;
    }

    // Selects a timeline clip and gives it a filter of the catalogue, made current.
    QmlFilter* attachToClip(int clip, const QString& service)
    {
        timeline().setSelection({QPoint(clip, 0)});
        QCoreApplication::processEvents();
        QmlMetadata* meta = filters().metadataModel()->findByService(service);
        if (!meta || !attached().producer())
            return nullptr;
        attached().add(meta);
        QTest::qWait(50);
        return filters().currentFilter();
    }

    // The parameter row of the open filter panel that edits the property.
    QObject* panelRow(const QString& property)
    {
        auto loader = pageRoot() ? pageRoot()->findChild<QObject*>("panelLoader") : nullptr;
        auto panel = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        if (!panel)
            return nullptr;
        for (QQuickItem* item : panel->findChildren<QQuickItem*>()) {
            if (item->property("name").toString() == property && item->metaObject()->indexOfMethod("store(QVariant)") >= 0)
                return item;
        }
        return nullptr;
    }

    // Seeks the timeline and waits until the clip position has settled there: frames of an
    // earlier seek may still be on their way to the display, when the player shows.
    void seekClip(int timelineFrame, int clipPosition)
    {
        auto video = qobject_cast<Mlt::GLWidget*>(mlt().videoWidget());
        QList<int> shown;
        const QMetaObject::Connection watch = connect(video, &Mlt::GLWidget::frameDisplayed, this,
                                                      [&shown](const SharedFrame& frame) { shown << frame.get_position(); });
        auto unwatch = qScopeGuard([&watch] { disconnect(watch); });
        window().seekTimeline(timelineFrame);
        QTRY_COMPARE(mlt().producer()->position(), timelineFrame);
        QTRY_COMPARE(page().qmlProducer()->position(), clipPosition);
        // A hidden player draws nothing, so no frame of an earlier seek can follow.
        if (video && video->isVisible()) {
            // The frame of this seek on the display: those of an earlier one came before it.
            QTRY_VERIFY_WITH_TIMEOUT(shown.contains(timelineFrame), 20000);
            QTRY_COMPARE(page().qmlProducer()->position(), clipPosition);
        }
    }

    // The page has its full size and its view has come up afresh there: moving the page
    // drops the view's scene, whose new start reloads the view.
    bool pageSettled()
    {
        return page().width() > 300 && page().quickWidget()->quickWindow()->isSceneGraphInitialized() && pageRoot();
    }

    // The page at its full size, its view loaded afresh there; null when it does not come up.
    QQuickWidget* showPage()
    {
        window().onFiltersDockTriggered();
        if (!QTest::qWaitFor([this] { return pageSettled(); }, 20000))
            return nullptr;
        return page().quickWidget();
    }

    // The page's catalogue of filters, opened by its add button for the second clip; null when it does not open.
    // The rich text filter picked from the catalogue for the clip at 100.
    void addRichTextFilter(QQuickWidget*& view, QmlFilter*& filter)
    {
        view = openCatalogue();
        QVERIFY(view);
        QQuickItem* scene = view->quickWindow()->contentItem();
        QTest::keyClicks(view, "Rich");
        QTRY_VERIFY(findItem(scene, "Text: Rich"));
        click(view, findItem(scene, "Text: Rich"));
        QTRY_VERIFY(filters().currentFilter());
        filter = filters().currentFilter();
    }

    QQuickWidget* openCatalogue()
    {
        // After a dialog of the row before, the window has the keys again once it is active.
        window().activateWindow();
        if (!QTest::qWaitForWindowActive(&window(), 60000))
            return nullptr;
        timelineWithClipAt100();
        timeline().setSelection({QPoint(1, 0)});
        QQuickWidget* view = showPage();
        if (!view)
            return nullptr;
        QQuickItem* scene = view->quickWindow()->contentItem();
        auto addButton = [this] { return findItem(pageRoot(), "addFilterButton"); };
        if (!QTest::qWaitFor([&] { return addButton() && addButton()->isEnabled(); }))
            return nullptr;
        click(view, addButton());
        // Typing goes to the search once the opened menu has given it the keys.
        return QTest::qWaitFor([&] {
            QQuickItem* search = findItem(scene, "filterSearch");
            return search && search->hasActiveFocus();
        }, 20000) ? view : nullptr;
    }

    // The left-top Filters page of colour looks, shown by its button.
    QuirvantaFiltersWd* showLooks()
    {
        LeftTopDockWd* left = window().leftTopDock();
        QTest::mouseClick(left->findChild<QWidget*>("leftTopFiltersBtn"), Qt::LeftButton);
        auto gallery = qobject_cast<QuirvantaFiltersWd*>(left->lutPage());
        return gallery && gallery->isVisible() ? gallery : nullptr;
    }

    static FilterItemWd* look(QuirvantaFiltersWd* gallery, const QString& name)
    {
        for (const auto& group : gallery->groups()) {
            for (FilterItemWd* tile : group->tiles) {
                if (tile->name() == name)
                    return tile;
            }
        }
        return nullptr;
    }

    // The HTML of the project's rich text filter.
    static QString savedRichText(const QString& project)
    {
        QDomDocument document;
        if (!document.setContent(TestSupport::readFile(project)))
            return QString();
        const QDomNodeList filterNodes = document.elementsByTagName("filter");
        for (int i = 0; i < filterNodes.count(); ++i) {
            const QDomElement element = filterNodes.at(i).toElement();
            if (TestSupport::xmlProperty(element, "mlt_service") == "qtext")
                return TestSupport::xmlProperty(element, "html");
        }
        return QString();
    }

    // Frame 10 of the filter's clip as melt renders the project; the file goes at once.
    QImage renderFrame(const QString& project, QmlFilter* filter)
    {
        const QString frame = m_dir.filePath("frame.png");
        const QString at = QString::number(filter->producer().get_int("_kadrion:playlistStart") + 10);
        const auto rendered = TestSupport::run("melt", {project, "in=" + at, "out=" + at, "-consumer", "avformat:" + frame,
                                                        "vcodec=png"});
        if (!rendered.finished || rendered.exitCode != 0) {
            qWarning() << rendered.err;
            return QImage();
        }
        const QImage image(frame);
        QFile::remove(frame);
        return image;
    }

    QString saveProject(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        return window().saveProjectXml(path, true) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        KadrionSettings::singleton().setAskOutputFilter(false);
        m_grey = TestSupport::makeColorVideo(m_dir.filePath("media/grey.mp4"), "0x606060", 8.0, "176x144");
        QVERIFY(!m_grey.isEmpty());
        TestSupport::collectQmlWarnings(&g_qmlWarnings);
        // Tall enough for the filter panel under the attached list.
        window().showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QTRY_VERIFY(filters().metadataModel()->rowCount() > 0);
    }

    void cleanupTestCase()
    {
        mlt().stop();
        // The event loop never ends here, so nothing else drops the views before static clean-up.
        timeline().unloadView();
        page().unloadView();
        keyframes().unloadView();
    }

    void pagesSitWhereTheWindowPutsThem()
    {
        LeftTopDockWd* left = window().leftTopDock();
        QCOMPARE(left->filterPage(), static_cast<QWidget*>(&page()));
        QVERIFY(qobject_cast<QuirvantaFiltersWd*>(left->lutPage()));
        QCOMPARE(page().maximumSize(), QSize(3, 3));
        QCOMPARE(keyframes().objectName(), QString("KeyframesDock"));
        QCOMPARE(window().dockWidgetArea(&keyframes()), Qt::BottomDockWidgetArea);
        QVERIFY(window().tabifiedDockWidgets(&timeline()).contains(&keyframes()));
        QVERIFY(!keyframes().isVisible());
        QVERIFY(!keyframes().toggleViewAction()->isVisible());
        QVERIFY(!window().isKeyframesDockVisible());

        // Asked for, the filter page takes the page area; a page button gives the corner back.
        window().onFiltersDockTriggered();
        QVERIFY(left->isFilterPageShown());
        QTRY_VERIFY(page().width() > 300);
        QTRY_VERIFY(pageRoot());
        QTest::mouseClick(left->findChild<QWidget*>("leftTopMediaBtn"), Qt::LeftButton);
        QVERIFY(!left->isFilterPageShown());
        QCOMPARE(page().size(), QSize(3, 3));
        QVERIFY(left->mediaPage()->isVisible());
    }

    void viewsLoadWithoutWarningsAndOfferTheirRoots()
    {
        window().onFiltersDockTriggered();
        window().onKeyframesDockTriggered();
        QVERIFY(window().isKeyframesDockVisible());
        QTRY_VERIFY(pageRoot());
        QTRY_VERIFY(keysRoot());
        const QMetaObject* root = pageRoot()->metaObject();
        QVERIFY(root->indexOfSignal("currentFilterRequested(int)") >= 0);
        QVERIFY(root->indexOfMethod("setCurrentFilter(QVariant)") >= 0);
        QVERIFY(root->indexOfMethod("openFilterMenu()") >= 0);
        QCOMPARE(keysRoot()->property("currentTrack").toInt(), 0);
        QCOMPARE(keyframes().currentParameter(), 0);
        QCOMPARE(keyframes().model().rowCount(), 0);

        timelineWithClipAt100();
        QVERIFY(attachToClip(1, "brightness"));
        QTRY_VERIFY_WITH_TIMEOUT(pageRoot()->findChild<QObject*>("panelLoader")->property("item").value<QObject*>(), 20000);
        emit keyframes().zoomIn();
        emit keyframes().zoomToFit();
        page().openFilterMenu();
        QTRY_VERIFY_WITH_TIMEOUT(pageRoot()->findChild<QObject*>("filterMenu")->property("opened").toBool(), 20000);
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
        QVERIFY(page().quickWidget()->errors().isEmpty());
        QVERIFY(keyframes().quickWidget()->errors().isEmpty());
        QTest::keyClick(page().quickWidget(), Qt::Key_Escape);
    }

    void positionsCountFromTheClipStart()
    {
        timelineWithClipAt100();
        QVERIFY(attachToClip(1, "brightness"));
        QmlProducer* producer = page().qmlProducer();
        QCOMPARE(producer->duration(), 100);
        page().onSeeked(130);
        QCOMPARE(producer->position(), 30);
        page().onSeeked(50);
        QCOMPARE(producer->position(), 0);
        page().onSeeked(400);
        QCOMPARE(producer->position(), 100);
        // Through the player, as the user seeks.
        window().seekTimeline(145);
        QTRY_COMPARE(producer->position(), 45);
        QSignalSpy seeked(&page(), &FiltersWd::seeked);
        producer->setPosition(10);
        QCOMPARE(seeked.count(), 1);
        QCOMPARE(seeked.first().first().toInt(), 110);

        // A clip in the source player counts from its in point.
        Mlt::Producer source(mlt().profile(), m_grey.toUtf8().constData());
        source.set_in_and_out(20, 79);
        mlt().setProducer(new Mlt::Producer(source));
        QTRY_VERIFY(!mlt().isMultitrack());
        producer->setProducer(source);
        page().onSeeked(30);
        QCOMPARE(producer->position(), 10);
        // A shown frame before the clip leaves the position alone.
        Mlt::Frame* frame = source.get_frame();
        QVERIFY(frame);
        frame->set("_position", 5);
        page().onShowFrame(SharedFrame(*frame));
        delete frame;
        QCOMPARE(producer->position(), 10);
        window().seekTimeline(0);
        QTRY_VERIFY(mlt().isMultitrack());
    }

    void trimmingTheFilterInMovesItsKeys()
    {
        timelineWithClipAt100();
        QmlFilter* filter = attachToClip(1, "brightness");
        QVERIFY(filter);
        filter->set("level", 0.2, 0);
        filter->set("level", 1.0, 50);
        KeyframesModel& model = keyframes().model();
        QCOMPARE(model.rowCount(), 1);
        model.trimFilterIn(-5);
        QCOMPARE(filter->in(), 0);
        model.trimFilterIn(5);
        QCOMPARE(filter->in(), 5);
        Mlt::Animation animation(filter->service().get_animation("level"));
        QCOMPARE(animation.key_get_frame(0), 0);
        QCOMPARE(animation.key_get_frame(animation.key_count() - 1), 45);
        QCOMPARE(filter->getDouble("level", 45), 1.0);
        QTRY_COMPARE(model.rowCount(model.index(0)), animation.key_count());
    }

    void aLutTileLooksUpTheClipsLutFilterByItsService()
    {
        timelineWithClipAt100();
        QuirvantaFiltersWd* gallery = showLooks();
        QVERIFY(gallery);
        FilterItemWd* noir = look(gallery, "Noir");
        QVERIFY(noir);

        // A clip keeps its default filters: the LUT is the second of them.
        timeline().setSelection({QPoint(0, 0)});
        QTRY_COMPARE_WITH_TIMEOUT(attached().rowCount(), 2, 5000);
        QTest::mouseClick(noir, Qt::LeftButton);
        QTRY_VERIFY(filters().currentFilter());
        QCOMPARE(QString(filters().currentFilter()->service().get("mlt_service")), QString("avfilter.lut3d"));
        QCOMPARE(QString::fromUtf8(filters().currentFilter()->service().get("av.file")), noir->cubePath());

        // A clip whose only filter is a LUT has it in the first row.
        timeline().setSelection({QPoint(1, 0)});
        QTRY_COMPARE_WITH_TIMEOUT(attached().rowCount(), 2, 5000);
        while (attached().rowCount() > 0)
            attached().remove(0);
        attached().add(filters().metadataModel()->findByService("avfilter.lut3d"));
        QCOMPARE(attached().rowCount(), 1);
        filters().setCurrentFilter(QmlFilter::DeselectCurrentFilter);
        QTest::mouseClick(noir, Qt::LeftButton);
        QTRY_VERIFY(filters().currentFilter());
        QCOMPARE(filters().currentIndex(), 0);
        QCOMPARE(QString::fromUtf8(filters().currentFilter()->service().get("av.file")), noir->cubePath());
        TestSupport::screenshot(gallery, "lutpage");

        const QString project = saveProject("looks.mlt");
        const QList<double> greys = TestSupport::meltMeanGreys(project, {50, 150});
        QCOMPARE(greys.count(), 2);
        const double untouched = TestSupport::meltMeanGreys(m_grey, {50}).value(0);
        QVERIFY2(greys.at(0) < untouched - 8 && greys.at(1) < untouched - 8,
                 qPrintable(QString("%1 %2 %3").arg(greys.at(0)).arg(greys.at(1)).arg(untouched)));
    }
    // A clip opened in the Source player takes a look as a timeline clip does: the
    // look's filter is made for it when it has none yet.
    void aLutTileLooksUpTheSourceClip()
    {
        QuirvantaFiltersWd* gallery = showLooks();
        QVERIFY(gallery);
        FilterItemWd* noir = look(gallery, "Noir");
        QVERIFY(noir);
        const QString source = TestSupport::makeColorVideo(m_dir.filePath("media/source.mp4"), "0x606060", 2.0, "176x144");
        window().open(source, nullptr, false);
        QTRY_VERIFY(mlt().producer() && mlt().isClip());
        QTRY_VERIFY(attached().producer() && attached().producer()->is_valid());
        // Clicked before the default filters come, and after.
        QTest::mouseClick(noir, Qt::LeftButton);
        QTRY_VERIFY(filters().currentFilter());
        QCOMPARE(QString(filters().currentFilter()->service().get("mlt_service")), QString("avfilter.lut3d"));
        QCOMPARE(QString::fromUtf8(filters().currentFilter()->service().get("av.file")), noir->cubePath());
        // Past the time the default filters come: they must not bring a second look.
        QTest::qWait(1500);
        int luts = 0;
        for (int row = 0; row < attached().rowCount(); ++row) {
            std::unique_ptr<Mlt::Service> service(attached().getService(row));
            luts += QString(service->get("mlt_service")) == "avfilter.lut3d" ? 1 : 0;
        }
        QCOMPARE(luts, 1);
        QTest::mouseClick(noir, Qt::LeftButton);
        QCOMPARE(QString::fromUtf8(filters().currentFilter()->service().get("av.file")), noir->cubePath());
        // The player's clip carries the look.
        Mlt::Producer* shown = mlt().producer();
        bool carried = false;
        for (int i = 0; i < shown->filter_count(); ++i) {
            std::unique_ptr<Mlt::Filter> filter(shown->filter(i));
            carried = carried || QString::fromUtf8(filter->get("av.file")) == noir->cubePath();
        }
        QVERIFY(carried);
        window().seekTimeline(0);
    }

    void aFilterAttachedAndKeyedByHandRendersItsChange()
    {
        timelineWithClipAt100();
        // The clip gets its default filters first; they stay out of this edit.
        timeline().setSelection({QPoint(0, 0)});
        timeline().setSelection({QPoint(1, 0)});
        QTRY_COMPARE_WITH_TIMEOUT(attached().rowCount(), 2, 5000);
        while (attached().rowCount() > 0)
            attached().remove(0);
        window().onFiltersDockTriggered();
        QTRY_VERIFY(page().width() > 300);
        // Moved into the page area, the view comes up afresh once.
        QTRY_VERIFY_WITH_TIMEOUT(pageSettled(), 20000);
        QQuickWidget* view = page().quickWidget();
        QQuickItem* scene = view->quickWindow()->contentItem();

        // Add, search, pick Brightness from the catalogue.
        QTRY_VERIFY(findItem(pageRoot(), "addFilterButton") && findItem(pageRoot(), "addFilterButton")->isEnabled());
        click(view, findItem(pageRoot(), "addFilterButton"));
        QTRY_VERIFY(findItem(scene, "filterSearch"));
        QTest::keyClicks(view, "Bright");
        QTRY_VERIFY(findItem(scene, "Brightness"));
        // The list laid out again for the search and drawn so.
        QSignalSpy listDrawn(view->quickWindow(), &QQuickWindow::afterRendering);
        view->quickWindow()->update();
        QVERIFY(listDrawn.wait(20000));
        click(view, findItem(scene, "Brightness"));
        QTRY_VERIFY(filters().currentFilter());
        QmlFilter* filter = filters().currentFilter();
        QCOMPARE(QString(filter->service().get("mlt_service")), QString("brightness"));

        // A click a quarter along the slider lowers the level; the key button keys it at the playhead.
        QTRY_VERIFY(panelRow("level"));
        auto row = qobject_cast<QQuickItem*>(panelRow("level"));
        QQuickItem* slider = findOfClass(row, "QQuickSlider");
        QVERIFY(slider);
        click(view, slider, 0.25);
        const double lowered = filter->getDouble("level");
        QVERIFY2(lowered > 0.1 && lowered < 0.7, qPrintable(filter->get("level")));
        seekClip(100, 0);
        click(view, findItem(row, QString::fromUtf8("\u25C6")));
        QCOMPARE(keyCount(filter->service(), "level"), 1);

        // The keyframes panel: keys added at 2 s and 3 s of the clip, the value raised at 2 s.
        click(view, findItem(pageRoot(), "keyframesButton"));
        QVERIFY(window().isKeyframesDockVisible());
        QTRY_VERIFY(keysRoot());
        QQuickWidget* keysView = keyframes().quickWidget();
        QTRY_COMPARE(keyframes().model().rowCount(), 1);
        seekClip(150, 50);
        QTRY_VERIFY(findItem(keysRoot(), "addKeyButton") && findItem(keysRoot(), "addKeyButton")->isEnabled());
        click(keysView, findItem(keysRoot(), "addKeyButton"));
        QTRY_COMPARE(keyCount(filter->service(), "level"), 2);
        click(view, slider, 0.95);
        QVERIFY2(filter->getDouble("level", 50) > 1.5, qPrintable(filter->get("level")));
        seekClip(175, 75);
        click(keysView, findItem(keysRoot(), "addKeyButton"));
        QTRY_COMPARE(keyCount(filter->service(), "level"), 3);
        QTRY_COMPARE(findAll(keysRoot(), "key").count(), 3);
        QSignalSpy keysDrawn(keysView->quickWindow(), &QQuickWindow::afterRendering);
        keysView->quickWindow()->update();
        QVERIFY(keysDrawn.wait(20000));
        TestSupport::screenshot(&page(), "filterpage");
        TestSupport::screenshot(&keyframes(), "keyframesdock");
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));

        const QString project = saveProject("by-hand.mlt");
        QVERIFY(!project.isEmpty());
        QVERIFY(TestSupport::meltPlays(project));
        const QList<double> greys = TestSupport::meltMeanGreys(project, {105, 125, 150, 180});
        QCOMPARE(greys.count(), 4);
        QVERIFY2(greys.at(0) < greys.at(1) - 10 && greys.at(1) < greys.at(2) - 10,
                 qPrintable(QString("%1 %2 %3").arg(greys.at(0)).arg(greys.at(1)).arg(greys.at(2))));
        QVERIFY(qAbs(greys.at(2) - greys.at(3)) < 3);
    }

    // A new user's first look at the catalogue: it opens on the favourites, says so, and
    // lets a row be marked and unmarked.
    void catalogueOpensOnItsFavouritesAndMarksMore()
    {
        QQuickWidget* view = openCatalogue();
        QVERIFY(view);
        QQuickItem* scene = view->quickWindow()->contentItem();
        QQuickItem* category = findItem(scene, "filterCategory");
        QVERIFY(category);
        QCOMPARE(category->property("currentText").toString(), QString("Favorites"));
        QCOMPARE(category->property("count").toInt(), 5);
        QTRY_VERIFY(findItem(scene, "Brightness"));
        QVERIFY(findItem(scene, "Gain / Volume"));
        QVERIFY(!findItem(scene, "Sepia Tone"));
        TestSupport::screenshot(&page(), "filtercatalogue");

        // Found by a search, Sepia is marked; the favourites list then holds it.
        QTest::keyClicks(view, "Sepia");
        QTRY_VERIFY(findItem(scene, "Sepia Tone"));
        // The list laid out again for the search and drawn so.
        QSignalSpy listDrawn(view->quickWindow(), &QQuickWindow::afterRendering);
        view->quickWindow()->update();
        QVERIFY(listDrawn.wait(20000));
        QmlMetadata* sepia = filters().metadataModel()->findByService("sepia");
        QVERIFY(sepia && !sepia->isFavorite());
        click(view, findItem(findItem(scene, "Sepia Tone"), "favoriteButton"));
        QVERIFY(sepia->isFavorite());
        QCOMPARE(KadrionSettings::singleton().filterFavorite(sepia->uniqueId()), QString("yes"));
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(view, Qt::Key_Backspace);
        QTRY_VERIFY(findItem(scene, "Brightness"));
        QVERIFY(findItem(scene, "Sepia Tone"));
        // Unmarked, it leaves the list.
        click(view, findItem(findItem(scene, "Sepia Tone"), "favoriteButton"));
        QVERIFY(!sepia->isFavorite());
        QTRY_VERIFY(!findItem(scene, "Sepia Tone"));

        // The combo picks the catalogue's mode by its rows.
        QVERIFY(QMetaObject::invokeMethod(category, "activated", Q_ARG(int, 0)));
        QCOMPARE(filters().metadataModel()->filter(), MetadataModel::NoFilter);
        QVERIFY(QMetaObject::invokeMethod(category, "activated", Q_ARG(int, 4)));
        QCOMPARE(filters().metadataModel()->filter(), MetadataModel::LinkFilter);
        QTest::keyClick(view, Qt::Key_Escape);
        filters().metadataModel()->setFilter(MetadataModel::FavoritesFilter);
        page().openFilterMenu();
        QTRY_COMPARE(category->property("currentText").toString(), QString("Favorites"));
        QTest::keyClick(view, Qt::Key_Escape);
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    // An enabled button reads brighter than a disabled one on the dark page.
    void enabledToolButtonsStandOut()
    {
        timelineWithClipAt100();
        timeline().setSelection({QPoint(1, 0)});
        QVERIFY(showPage());
        // As a new user sees it.
        window().changeTheme("dark");
        // The new colours reload the view.
        QTRY_VERIFY_WITH_TIMEOUT(page().quickWidget()->quickWindow()->color() == page().palette().window().color() && pageRoot(), 20000);
        filters().setCurrentFilter(QmlFilter::DeselectCurrentFilter);
        QQuickItem* add = findItem(pageRoot(), "addFilterButton");
        QQuickItem* remove = findItem(pageRoot(), "removeFilterButton");
        QTRY_VERIFY(add && add->isEnabled() && remove && !remove->isEnabled());
        QImage picture;
        auto brightest = [&picture](QQuickItem* item) {
            const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect();
            int best = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x)
                    best = qMax(best, qGray(picture.pixel(x, y)));
            }
            return best;
        };
        // The page draws the buttons' looks once its new colours have settled.
        (void)QTest::qWaitFor([&] {
            picture = page().quickWidget()->grabFramebuffer();
            const int background = qGray(picture.pixel(1, 1));
            return qAbs(brightest(add) - background) > qAbs(brightest(remove) - background) + 30;
        }, 20000);
        const int enabled = brightest(add);
        const int disabled = brightest(remove);
        const int background = qGray(picture.pixel(1, 1));
        TestSupport::screenshot(&page(), "filterpage-buttons");
        QVERIFY2(qAbs(enabled - background) > qAbs(disabled - background) + 30,
                 qPrintable(QString("enabled %1 disabled %2 background %3").arg(enabled).arg(disabled).arg(background)));
    }

    // F and the View menu's Filters entry both give the page its full size; F then shows
    // the menu on it.
    void fOpensTheMenuOnAFullSizePage()
    {
        timelineWithClipAt100();
        timeline().setSelection({QPoint(1, 0)});
        LeftTopDockWd* left = window().leftTopDock();
        QTest::mouseClick(left->findChild<QWidget*>("leftTopMediaBtn"), Qt::LeftButton);
        QCOMPARE(page().size(), QSize(3, 3));
        QTest::keyClick(window().player(), Qt::Key_F);
        QVERIFY(left->isFilterPageShown());
        QTRY_VERIFY_WITH_TIMEOUT(pageSettled(), 20000);
        QObject* menu = pageRoot()->findChild<QObject*>("filterMenu");
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(menu->property("width").toDouble() > 300);
        QTest::keyClick(page().quickWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!menu->property("opened").toBool());

        QTest::mouseClick(left->findChild<QWidget*>("leftTopMediaBtn"), Qt::LeftButton);
        QAction* filtersEntry = nullptr;
        for (QMenu* menuOfBar : window().menuBar()->findChildren<QMenu*>()) {
            if (menuOfBar->objectName() == "menuView") {
                for (QAction* action : menuOfBar->actions())
                    filtersEntry = action->objectName() == "actionFilters" ? action : filtersEntry;
            }
        }
        QVERIFY(filtersEntry && filtersEntry->isVisible() && filtersEntry->isEnabled());
        filtersEntry->trigger();
        QVERIFY(left->isFilterPageShown());
        QTRY_VERIFY(page().width() > 300);
    }

    // Copy on one clip's page and Paste on another's carry the filters across.
    void copyAndPasteCarryFiltersToAnotherClip()
    {
        timelineWithClipAt100();
        QQuickWidget* view = showPage();
        QVERIFY(view);
        QmlFilter* filter = attachToClip(0, "brightness");
        QVERIFY(filter);
        filter->set("level", 0.4);
        QQuickItem* copy = findItem(pageRoot(), "copyFiltersButton");
        QTRY_VERIFY(copy && copy->isEnabled());
        click(view, copy);
        QTRY_VERIFY(QmlApplication::singleton().hasFiltersOnClipboard());
        QVERIFY(QGuiApplication::clipboard()->text().contains("brightness"));

        timeline().setSelection({QPoint(1, 0)});
        // The clip's own default filters come first; past their time, a paste is all that is added.
        QTest::qWait(1500);
        const int before = attached().rowCount();
        QQuickItem* paste = findItem(pageRoot(), "pasteFiltersButton");
        QTRY_VERIFY(paste && paste->isEnabled());
        click(view, paste);
        QTRY_VERIFY(attached().rowCount() > before);
        bool pasted = false;
        for (int row = 0; row < attached().rowCount(); ++row) {
            std::unique_ptr<Mlt::Service> service(attached().getService(row));
            pasted = pasted || (QString(service->get("mlt_service")) == "brightness" && service->get_double("level") == 0.4);
        }
        QVERIFY(pasted);
        const QString project = saveProject("pasted.mlt");
        QVERIFY(!project.isEmpty());
        QCOMPARE(QString::fromUtf8(TestSupport::readFile(project)).count("<property name=\"mlt_service\">brightness<"), 2);
    }

    // Every filter of the catalogue, added to a clip and set up by its panel, comes
    // through the check of clip XML from outside whole: the program's own copies and
    // drags keep every filter and every parameter.
    void everyCatalogueFilterComesThroughTheOutsideCheck()
    {
        timelineWithClipAt100();
        QVERIFY(showPage());
        MetadataModel& catalogue = *filters().metadataModel();
        catalogue.setFilter(MetadataModel::NoFilter);
        QObject* loader = pageRoot()->findChild<QObject*>("panelLoader");
        QVERIFY(loader);
        QStringList added;
        for (int row = 0; row < catalogue.rowCount(); ++row) {
            QmlMetadata* meta = catalogue.get(row);
            if (!meta || meta->needsGPU() || meta->isHidden())
                continue;
            const int before = attached().rowCount();
            attached().add(meta);
            if (attached().rowCount() == before)
                continue;
            added << meta->mlt_service();
            QTRY_VERIFY_WITH_TIMEOUT(loader->property("source").toUrl() == meta->qmlFilePath()
                                         && loader->property("item").value<QObject*>(),
                                     20000);
        }
        QVERIFY(added.size() > 20);
        std::unique_ptr<Mlt::Producer> clip(attached().producer() ? new Mlt::Producer(*attached().producer()) : nullptr);
        QVERIFY(clip && clip->is_valid());
        const QString xml = mlt().XML(clip.get());
        QDomDocument before;
        QDomDocument after;
        const QString why = TestSupport::checkAsForeign(xml, before, after);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(after.elementsByTagName("filter").size() + after.elementsByTagName("link").size(),
                 before.elementsByTagName("filter").size() + before.elementsByTagName("link").size());
        QSet<QString> kept = propertyNames(after);
        // The stabiliser's analysis file is the one thing a copy loses: it gets one of its own.
        kept << "vidstab/filename";
        for (const QString& name : propertyNames(before))
            QVERIFY2(kept.contains(name), qPrintable(name + " was dropped"));
        while (attached().rowCount() > 0)
            attached().remove(0);
    }

    // A number typed into a panel's box is applied by Return, as by Tab.
    void returnAppliesANumberTypedIntoAPanel()
    {
        timelineWithClipAt100();
        QQuickWidget* view = showPage();
        QVERIFY(view);
        QmlFilter* filter = attachToClip(1, "brightness");
        QVERIFY(filter);
        QTRY_VERIFY(panelRow("level"));
        auto row = qobject_cast<QQuickItem*>(panelRow("level"));
        QQuickItem* box = findOfClass(row, "QQuickSpinBox");
        QVERIFY(box);
        QQuickItem* input = findOfClass(box, "QQuickTextInput");
        QVERIFY(input);
        const double before = filter->getDouble("level");
        QVERIFY(qAbs(before - 0.5) > 0.01);
        click(view, input);
        QTRY_VERIFY(input->hasActiveFocus());
        // Through the window, as the keyboard's keys come.
        QWindow* keyboard = window().windowHandle();
        QTest::keyClick(keyboard, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(keyboard, Qt::Key_5);
        QTest::keyClick(keyboard, Qt::Key_0);
        QTest::keyClick(keyboard, Qt::Key_Return);
        QTRY_COMPARE(filter->getDouble("level"), 0.5);
        const QString project = saveProject("typed.mlt");
        QVERIFY(QString::fromUtf8(TestSupport::readFile(project)).contains("<property name=\"level\">0.5</property>"));
    }

    void brightnessKeysFromThePanelRampTheRender()
    {
        timelineWithClipAt100();
        QmlFilter* filter = attachToClip(0, "brightness");
        QVERIFY(filter);
        QTRY_VERIFY(panelRow("level"));
        QObject* row = panelRow("level");
        seekClip(0, 0);
        QMetaObject::invokeMethod(row, "store", Q_ARG(QVariant, 20));
        QMetaObject::invokeMethod(row, "setKeyed", Q_ARG(QVariant, true));
        seekClip(50, 50);
        QMetaObject::invokeMethod(row, "store", Q_ARG(QVariant, 100));
        QCOMPARE(keyCount(filter->service(), "level"), 2);
        QCOMPARE(keyframes().model().rowCount(keyframes().model().index(0)), 2);

        const QString project = saveProject("ramp.mlt");
        QVERIFY(!project.isEmpty());
        const QString xml = QString::fromUtf8(TestSupport::readFile(project));
        QVERIFY2(xml.contains(QRegularExpression(">00:00:00\\.000=0\\.2;00:00:02\\.000=1<")), qPrintable(xml));
        const QList<int> frames = {0, 25, 49, 60, 80};
        const QList<double> ramp = TestSupport::meltMeanGreys(project, frames);
        QCOMPARE(ramp.count(), frames.count());
        QVERIFY2(ramp.at(0) < ramp.at(1) - 10 && ramp.at(1) < ramp.at(2) - 10, qPrintable(QString::number(ramp.at(1))));
        QVERIFY(qAbs(ramp.at(3) - ramp.at(4)) < 2);

        // A trimmed in point moves the keys with it: the ramp stays on the same frames.
        model().trimClipIn(0, 0, 10, false, false);
        const QString trimmed = saveProject("ramp-trimmed.mlt");
        const QList<double> after = TestSupport::meltMeanGreys(trimmed, frames);
        QCOMPARE(after.count(), frames.count());
        for (int i = 1; i < frames.count(); ++i)
            QVERIFY2(qAbs(after.at(i) - ramp.at(i)) < 3, qPrintable(QString("frame %1: %2 then %3")
                                                                       .arg(frames.at(i)).arg(ramp.at(i)).arg(after.at(i))));
        QVERIFY(after.at(0) < 3);
    }

    // The rich text panel edits the filter's HTML with its toolbar; melt draws that text.
    void richTextTypedAndFormattedInThePanelIsSavedAndRendered()
    {
        QQuickWidget* view = nullptr;
        QmlFilter* filter = nullptr;
        addRichTextFilter(view, filter);
        if (!filter)
            return;
        QCOMPARE(QString(filter->service().get("mlt_service")), QString("qtext"));

        // Typed over the starting text, then made bold and underlined, then a table after it.
        QTRY_VERIFY(findItem(pageRoot(), "richTextArea"));
        QQuickItem* editor = findItem(pageRoot(), "richTextArea");
        click(view, editor);
        QTRY_VERIFY(editor->hasActiveFocus());
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(view, "Hello rich");
        QTRY_VERIFY(filter->get("html").contains("Hello rich"));
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        click(view, findItem(pageRoot(), "boldButton"));
        QTRY_VERIFY2(filter->get("html").contains("font-weight:600"), qPrintable(filter->get("html")));
        click(view, findItem(pageRoot(), "underlineButton"));
        QTRY_VERIFY2(filter->get("html").contains("underline"), qPrintable(filter->get("html")));
        QVERIFY(findItem(pageRoot(), "boldButton")->property("checked").toBool());
        click(view, editor);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        click(view, findItem(pageRoot(), "tableButton"));
        QTRY_VERIFY2(filter->get("html").contains("<table"), qPrintable(filter->get("html")));
        TestSupport::screenshot(&page(), "richtextpanel");
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));

        // The project carries the formatted text.
        const QString project = saveProject("richtext.mlt");
        QVERIFY(!project.isEmpty());
        const QString saved = savedRichText(project);
        QVERIFY2(saved.contains("Hello rich") && saved.contains("font-weight:600") && saved.contains("<table"),
                 qPrintable(saved));

        // melt draws light text over the mid-grey clip, which has no such pixels of its own.
        const QImage image = renderFrame(project, filter);
        QVERIFY(!image.isNull());
        QVERIFY2(textPixels(image).light > 100, qPrintable(QString::number(textPixels(image).light)));
    }

    void richTextControlsFormatTheSavedAndRenderedText_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("italic") << "italicButton" << "font-style:italic";
        QTest::newRow("font") << "fontCombo" << "font-family:'DejaVu Serif'";
        QTest::newRow("size") << "sizeBox" << "font-size:20pt";
        QTest::newRow("colour") << "colourButton" << "color:#ff0000";
        QTest::newRow("align right") << "alignRightButton" << "align=\"right\"";
        QTest::newRow("align centre") << "alignCentreButton" << "align=\"center\"";
        // Left is the document's default, which its HTML leaves unsaid: right goes first.
        QTest::newRow("align left") << "alignLeftButton" << "";
        QTest::newRow("open") << "loadButton" << "Loaded words";
        QTest::newRow("save") << "saveButton" << "font-size:48pt";
    }

    // Each control of the rich text panel used as the user does: the filter's text takes
    // on its format, the project keeps it and melt draws it so.
    void richTextControlsFormatTheSavedAndRenderedText()
    {
        QFETCH(QString, control);
        QFETCH(QString, formatted);
        g_qmlWarnings.clear();
        QQuickWidget* view = nullptr;
        QmlFilter* filter = nullptr;
        addRichTextFilter(view, filter);
        if (!filter)
            return;
        QTRY_VERIFY(findItem(pageRoot(), "richTextArea"));
        QQuickItem* editor = findItem(pageRoot(), "richTextArea");
        click(view, editor);
        QTRY_VERIFY(editor->hasActiveFocus());
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(view, "Hi");
        QTRY_VERIFY(filter->get("html").contains(">Hi<"));
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QQuickItem* item = findItem(pageRoot(), control);
        QVERIFY(item);
        QVERIFY(item->isEnabled());

        const QString written = m_dir.filePath("written");
        if (control == "fontCombo") {
            int target = -1;
            QMetaObject::invokeMethod(item, "find", Q_RETURN_ARG(int, target), Q_ARG(QString, "DejaVu Serif"));
            QVERIFY(target >= 0);
            click(view, item);
            QTRY_VERIFY(item->property("popup").value<QObject*>()->property("opened").toBool());
            const int from = item->property("highlightedIndex").toInt();
            for (int i = from; i != target; i += target > from ? 1 : -1)
                QTest::keyClick(view, target > from ? Qt::Key_Down : Qt::Key_Up);
            QTest::keyClick(view, Qt::Key_Return);
        } else if (control == "sizeBox") {
            QQuickItem* field = findOfClass(item, "QQuickTextInput");
            QVERIFY(field);
            click(view, field);
            QTRY_VERIFY(field->hasActiveFocus());
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(view, "20");
            QTest::keyClick(view, Qt::Key_Return);
        } else if (control == "colourButton") {
            answerDialog<QColorDialog>([](QColorDialog* dialog) {
                dialog->setCurrentColor(Qt::red);
                dialog->accept();
            });
            click(view, item);
        } else if (control == "loadButton") {
            const QString file = m_dir.filePath("loaded.html");
            TestSupport::writeFile(file, "<html><body><p align=\"center\"><span style=\"font-size:48pt; "
                                                 "color:#ffffff;\">Loaded words</span></p></body></html>");
            answerFileDialog(file);
            click(view, item);
        } else if (control == "saveButton") {
            answerFileDialog(written);
            click(view, item);
        } else {
            if (control == "alignLeftButton") {
                click(view, findItem(pageRoot(), "alignRightButton"));
                QTRY_VERIFY(filter->get("html").contains("align=\"right\""));
            }
            click(view, item);
            QTRY_VERIFY(!filter->get("html").contains("align=\"right\"") || control == "alignRightButton");
        }
        QTRY_VERIFY2(filter->get("html").contains(formatted),
                     qPrintable(filter->get("html").section("<body", 1)));
        if (control == "saveButton") {
            QTRY_VERIFY(QFileInfo::exists(written + ".html"));
            const QString file = QString::fromUtf8(TestSupport::readFile(written + ".html"));
            QVERIFY2(file.contains(">Hi<") && file.contains("font-size:48pt"), qPrintable(file));
            QVERIFY(QFile::remove(written + ".html"));
        }
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));

        const QString project = saveProject("richtext-" + control + ".mlt");
        QVERIFY(!project.isEmpty());
        const QString saved = savedRichText(project);
        QVERIFY2(saved.contains(formatted) && (control == "alignRightButton" || !saved.contains("align=\"right\"")),
                 qPrintable(saved));
        const QImage image = renderFrame(project, filter);
        QVERIFY(!image.isNull());
        const TextPixels pixels = textPixels(image);
        const QString counts = QString("light %1, on the right %2, red %3")
                                   .arg(pixels.light).arg(pixels.lightOnTheRight).arg(pixels.red);
        if (control == "colourButton") {
            QVERIFY2(pixels.red > 50 && pixels.light < 10, qPrintable(counts));
        } else {
            QVERIFY2(pixels.light > 50 && pixels.red == 0, qPrintable(counts));
            if (control == "alignRightButton")
                QVERIFY2(pixels.lightOnTheRight == pixels.light, qPrintable(counts));
            else if (control == "alignLeftButton")
                QVERIFY2(pixels.lightOnTheRight == 0, qPrintable(counts));
            else
                QVERIFY2(pixels.lightOnTheRight > 0 && pixels.lightOnTheRight < pixels.light, qPrintable(counts));
        }
    }
};

QTEST_MAIN(TestFilterPages)
#include "tst_filterpages.moc"
