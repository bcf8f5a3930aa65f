#include <QtTest>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <memory>

#include <Mlt.h>

#include "controllers/filtercontroller.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "models/attachedfiltersmodel.h"
#include "qmltypes/qmlmetadata.h"
#include "testsupport.h"

using Mlt::Controller;

// The window hands what it opens to the filter controller and passes on its keys
// and clip actions.
class TestMainWindowFilters : public QObject
{
    Q_OBJECT

    QTemporaryDir m_media;

    MainWindow& window() { return MainWindow::singleton(); }
    FilterController* filters() { return window().filterController(); }

    QStringList services()
    {
        QStringList list;
        Mlt::Producer* producer = filters()->attachedModel()->producer();
        for (int i = 0; producer && i < producer->filter_count(); ++i) {
            std::unique_ptr<Mlt::Filter> filter(producer->filter(i));
            if (!filter->get_int("_loader"))
                list << QString::fromUtf8(filter->get("mlt_service"));
        }
        return list;
    }

private slots:
    void initTestCase()
    {
        Controller::useHeadless();
        QVERIFY(m_media.isValid());
        QVERIFY(filters());
        // The descriptions load on the first pass of the event loop.
        QCoreApplication::processEvents();
        QVERIFY(filters()->metadataModel()->rowCount() >= 30);
    }

    void cleanupTestCase()
    {
        Controller::singleton().closeConsumer();
    }

    // The opened clip is what the filters are edited on; the clip actions and
    // Shift+F reach the controller.
    void openedClipTakesTheFilterActions()
    {
        const QString video = TestSupport::makeVideo(m_media.filePath("clip.mp4"), 1.0);
        QVERIFY(!video.isEmpty());
        Controller::singleton().stop();
        window().open(video);
        QTRY_VERIFY(filters()->attachedModel()->producer());
        QCOMPARE(filters()->attachedModel()->producer()->get_producer(),
                 Controller::singleton().producer()->get_producer());
        QCOMPARE(services(), QStringList());

        window().mirrorClip();
        QCOMPARE(services(), QStringList{"avfilter.hflip"});
        window().cropSelection();
        QCOMPARE(services(), (QStringList{"avfilter.hflip", "qtcrop"}));
        window().mirrorClip();
        QCOMPARE(services(), QStringList{"qtcrop"});

        // The engine-side removal rebuilt the list with nothing current; Shift+F
        // removes the filter made current.
        QCOMPARE(filters()->currentIndex(), -1);
        filters()->setCurrentFilter(0);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F, Qt::ShiftModifier);
        press.ignore(); // as the player hands keys on
        QCoreApplication::sendEvent(&window(), &press);
        QVERIFY(press.isAccepted());
        QCOMPARE(services(), QStringList());
    }
};

QTEST_MAIN(TestMainWindowFilters)
#include "tst_mainwindowfilters.moc"
