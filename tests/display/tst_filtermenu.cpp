#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <Mlt.h>

#include "controllers/filtercontroller.h"
#include "docks/timelinedock.h"
#include "lefttop/filterswd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/attachedfiltersmodel.h"
#include "models/metadatamodel.h"
#include "models/multitrackmodel.h"
#include "player.h"
#include "qmltypes/qmlapplication.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "settings.h"
#include "testsupport.h"

using TestSupport::mlt;
using TestSupport::window;

namespace {

QStringList g_qmlWarnings;

// The first item at or below item with that object name that shows.
QQuickItem* findShown(QQuickItem* item, const QString& name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findShown(child, name))
            return found;
    }
    return nullptr;
}

// The catalogue entry that shows that name.
QQuickItem* findEntry(QQuickItem* item, const QString& name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->inherits("QQuickItemDelegate") && item->property("text").toString() == name && item->height() > 0)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findEntry(child, name))
            return found;
    }
    return nullptr;
}

// How far the brightest pixel of the item's area stands above its darkest: text or a
// picture on its background.
int contrastOf(const QImage& picture, QQuickItem* item)
{
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toRect() & picture.rect();
    int brightest = 0;
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            brightest = qMax(brightest, qGray(picture.pixel(x, y)));
            darkest = qMin(darkest, qGray(picture.pixel(x, y)));
        }
    }
    return brightest - darkest;
}

} // namespace

// The filter page's catalogue menu and panels as the program shows them (the Fusion
// controls on the dark theme), on clips of the timeline.
class TestFilterMenu : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir {QDir::home().filePath("filtermenu-XXXXXX")};
    QString m_grey;

    TimelineDock& timeline() { return *window().timelineDock(); }
    FiltersWd& page() { return *window().filtersWd(); }
    FilterController& filters() { return *window().filterController(); }
    AttachedFiltersModel& attached() { return *filters().attachedModel(); }
    QQuickItem* scene() { return page().quickWidget()->quickWindow()->contentItem(); }
    QObject* menu() { return page().quickWidget()->rootObject()->findChild<QObject*>("filterMenu"); }

    int clipCount() { return timeline().clipCount(0); }

    // The page at its full size with the first clip selected and its view loaded.
    bool selectFirstClipOnThePage()
    {
        timeline().setSelection({QPoint(0, 0)});
        window().onFiltersDockTriggered();
        return QTest::qWaitFor([this] {
            QQuickItem* root = page().quickWidget()->rootObject();
            return page().width() > 300 && root && root->property("hasSelection").toBool();
        }, 20000);
    }

    void closeMenu()
    {
        if (menu() && menu()->property("opened").toBool()) {
            QTest::keyClick(page().quickWidget(), Qt::Key_Escape);
            QTRY_VERIFY(!menu()->property("opened").toBool());
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // As the program starts.
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        MainWindow::changeTheme(QStringLiteral("dark"));
        KadrionSettings::setAppDataForSession(m_dir.filePath("appdata"));
        KadrionSettings::singleton().setAskOutputFilter(false);
        m_grey = TestSupport::makeColorVideo(m_dir.filePath("media/grey.mp4"), "0x606060", 4.0, "176x144");
        QVERIFY(!m_grey.isEmpty());
        TestSupport::collectQmlWarnings(&g_qmlWarnings);
        window().showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
        QTRY_VERIFY(filters().metadataModel()->rowCount() > 0);
        timeline().model()->addVideoTrack();
        for (int i = 0; i < 2; ++i) {
            Mlt::Producer clip(mlt().profile(), m_grey.toUtf8().constData());
            QVERIFY(clip.is_valid());
            clip.set_in_and_out(0, 49);
            timeline().model()->appendClip(0, clip, false);
        }
        QCOMPARE(clipCount(), 2);
        // The timeline selects an appended clip on its next turn; that is done before a test picks its own.
        QTRY_COMPARE(timeline().selection(), QList<QPoint>({QPoint(1, 0)}));
    }

    void cleanup()
    {
        closeMenu();
        QVERIFY2(g_qmlWarnings.isEmpty(), qPrintable(g_qmlWarnings.join('\n')));
    }

    void cleanupTestCase()
    {
        mlt().stop();
        // The event loop never ends here, so nothing else drops the views before static clean-up.
        timeline().unloadView();
        page().unloadView();
    }

    // F typed on the timeline opens the menu; what is typed next is its search, and no key
    // typed into it edits the timeline or moves the player.
    void typingAfterFGoesToTheMenuSearch()
    {
        QVERIFY(selectFirstClipOnThePage());
        timeline().quickView()->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(timeline().quickView()));
        const int steps = window().undoStack()->count();
        QSignalSpy seeked(window().player(), &Player::seeked);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F);
        QTRY_VERIFY(menu()->property("opened").toBool());
        QTest::keyClicks(QApplication::focusWidget(), "schroma");
        // Keys the search field has no use for stop at the menu too.
        QSignalSpy renamed(&window(), &MainWindow::renameRequested);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_I);

        QCOMPARE(clipCount(), 2);
        QCOMPARE(window().undoStack()->count(), steps);
        QCOMPARE(seeked.count(), 0);
        QCOMPARE(renamed.count(), 0);
        QCOMPARE(timeline().selection(), QList<QPoint>({QPoint(0, 0)}));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page().quickWidget()));
        QQuickItem* search = findShown(scene(), "filterSearch");
        QVERIFY(search);
        QCOMPARE(search->property("text").toString(), QString("schromai"));
        QVERIFY(menu()->property("opened").toBool());
    }

    void closingTheMenuGivesTheKeysBack_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::newRow("escape") << false;
        QTest::newRow("filter picked") << true;
    }

    // F typed on the timeline, then the menu closed: the timeline has the keys again, so
    // the user's next keys edit it as before.
    void closingTheMenuGivesTheKeysBack()
    {
        QFETCH(bool, pick);
        QVERIFY(selectFirstClipOnThePage());
        QWidget* timelineView = timeline().quickView();
        timelineView->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), timelineView);
        const int filterCount = attached().rowCount();

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F);
        QTRY_VERIFY(menu()->property("opened").toBool());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page().quickWidget()));
        if (pick) {
            QTest::keyClicks(QApplication::focusWidget(), "sepia");
            QQuickItem* entry = nullptr;
            QTRY_VERIFY((entry = findShown(scene(), "catalogueList")) && findEntry(entry, "Sepia Tone"));
            entry = findEntry(entry, "Sepia Tone");
            QTest::mouseClick(page().quickWidget(), Qt::LeftButton, Qt::NoModifier,
                              entry->mapToScene(QPointF(entry->width() / 4, entry->height() / 2)).toPoint());
            QTRY_COMPARE(attached().rowCount(), filterCount + 1);
        } else {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        }
        QTRY_VERIFY(!menu()->property("opened").toBool());
        QTRY_COMPARE(QApplication::focusWidget(), timelineView);
        if (pick)
            attached().remove(filterCount);
    }

    // The menu's category box and favourite stars read as clearly as the page's own text.
    void categoryAndStarsStandOutOnTheDarkPage()
    {
        QVERIFY(selectFirstClipOnThePage());
        filters().metadataModel()->setFilter(MetadataModel::FavoritesFilter);
        // The page's own text, before the open menu dims the page behind it.
        QQuickItem* title = findShown(scene(), "producerTitle");
        QVERIFY(title);
        const int text = contrastOf(page().quickWidget()->grabFramebuffer(), title);
        page().openFilterMenu();
        QTRY_VERIFY(menu()->property("opened").toBool());
        QQuickItem* category = findShown(scene(), "filterCategory");
        QQuickItem* star = findShown(scene(), "favoriteButton");
        QVERIFY(category && star);
        // Shown once the menu's opening has run its course.
        QTRY_COMPARE(menu()->property("opacity").toDouble(), 1.0);
        const QImage picture = page().quickWidget()->grabFramebuffer();
        TestSupport::screenshot(&page(), "filtermenu-dark");
        const QString report = QString("page text %1, category %2, star %3")
                                   .arg(text).arg(contrastOf(picture, category)).arg(contrastOf(picture, star));
        QVERIFY2(text > 120, qPrintable(report));
        QVERIFY2(contrastOf(picture, category) > 120, qPrintable(report));
        QVERIFY2(contrastOf(picture, star) > 120, qPrintable(report));
    }

    // The colour row's pick button shows a picture of the program's own, not a glyph the
    // font lacks.
    void pickButtonShowsItsPicture()
    {
        QVERIFY(selectFirstClipOnThePage());
        QmlMetadata* meta = filters().metadataModel()->findByService("chroma");
        QVERIFY(meta);
        attached().add(meta);
        QTRY_VERIFY(filters().currentFilter());
        QQuickItem* pick = nullptr;
        QTRY_VERIFY((pick = findShown(scene(), "pickColorButton")));
        const QString glyphs = pick->property("text").toString();
        const QFontMetrics metrics(pick->property("font").value<QFont>());
        for (const QChar c : glyphs)
            QVERIFY2(metrics.inFont(c), qPrintable(QString("U+%1 is not in the font").arg(c.unicode(), 4, 16)));
        const QUrl source = QQmlProperty::read(pick, "icon.source").toUrl();
        QVERIFY2(source.isLocalFile(), qPrintable(source.toString()));
        QVERIFY(!QImage(source.toLocalFile()).isNull());
        // A view that comes up afresh shows no filter: the row is picked again, as a user clicks it.
        const auto pickContrast = [this] {
            QQuickItem* button = findShown(scene(), "pickColorButton");
            if (!button)
                filters().setCurrentFilter(attached().rowCount() - 1);
            return button ? contrastOf(page().quickWidget()->grabFramebuffer(), button) : -1;
        };
        TestSupport::screenshot(&page(), "filterpanel-pickbutton");
        QTRY_VERIFY2(pickContrast() > 100, qPrintable(QString::number(pickContrast())));
        attached().remove(attached().rowCount() - 1);
    }

    // Filters copied by another running copy of the program reach Paste through the system
    // clipboard; text without filters leaves Paste off.
    void pasteFollowsTheSystemClipboard()
    {
        QVERIFY(selectFirstClipOnThePage());
        mlt().initFiltersClipboard();
        QGuiApplication::clipboard()->setText(QStringLiteral("nothing to paste"));
        QQuickItem* paste = findShown(scene(), "pasteFiltersButton");
        QVERIFY(paste);
        QTRY_VERIFY(!paste->isEnabled());

        // What the other copy puts there: its filters clipboard as MLT XML.
        Mlt::Producer other(mlt().profile(), "color", "black");
        other.set("kadrion:filtersClipboard", 1);
        Mlt::Filter sepia(mlt().profile(), "sepia");
        other.attach(sepia);
        QGuiApplication::clipboard()->setText(mlt().XML(&other));
        QTRY_VERIFY(paste->isEnabled());
        // The clip's own default filters may still be on their way: only the sepia rows count.
        auto sepiaRows = [this] {
            QList<int> rows;
            for (int row = 0; row < attached().rowCount(); ++row) {
                std::unique_ptr<Mlt::Service> service(attached().getService(row));
                if (service && QString(service->get("mlt_service")) == "sepia")
                    rows << row;
            }
            return rows;
        };
        QVERIFY(sepiaRows().isEmpty());
        QTest::mouseClick(page().quickWidget(), Qt::LeftButton, Qt::NoModifier,
                          paste->mapToScene(QPointF(paste->width() / 2, paste->height() / 2)).toPoint());
        QTRY_COMPARE(sepiaRows().size(), 1);
        attached().remove(sepiaRows().first());

        QGuiApplication::clipboard()->setText(QStringLiteral("plain words"));
        QTRY_VERIFY(!paste->isEnabled());
    }
};

QTEST_MAIN(TestFilterMenu)
#include "tst_filtermenu.moc"
