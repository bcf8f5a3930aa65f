/*
 * Tests the setup shared by QML views: a single engine, the registered types and the context
 * properties. Types must be registered before any component that imports them is created, which is
 * why registration sits in initTestCase. The create helper then compiles a snippet inside a
 * context filled with the common properties. The remaining tests read the profile and view
 * wrappers directly from C++.
 */
#include <QtTest>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QWidget>

#include <memory>

#include "mltcontroller.h"
#include "qmltypes/qmlprofile.h"
#include "qmltypes/qmlutilities.h"
#include "qmltypes/qmlview.h"

using Mlt::Controller;

// The one QML engine, its registered types and the objects every view is given.
class TestQmlUtilities : public QObject
{
    Q_OBJECT

    std::unique_ptr<QObject> create(const QByteArray& text, QQmlComponent& component)
    {
        // The caller owns the component so that it can read errorString after a failed creation.
        // The context is local and ends with this call, so values such as rate are worked out
        // during creation and not updated later.
        component.setData(text, QUrl());
        QQmlContext context(QmlUtilities::sharedEngine()->rootContext());
        QmlUtilities::setCommonProperties(&context);
        return std::unique_ptr<QObject>(component.create(&context));
    }

private slots:
    void initTestCase()
    {
        // Headless mode is chosen before anything asks for the controller's singleton.
        Controller::useHeadless();
        QmlUtilities::registerCommonTypes();
    }

    void oneEngineForEveryView()
    {
        QCOMPARE(QmlUtilities::sharedEngine(), QmlUtilities::sharedEngine());
        QVERIFY(QmlUtilities::qmlDir().absolutePath().endsWith("share/kadrion/qml"));
        QVERIFY(QFileInfo::exists(QmlUtilities::vuiBaseUrl().toLocalFile()));
    }

    void registeredTypes()
    {
        QQmlComponent component(QmlUtilities::sharedEngine());
        // One item instantiates many types at once, so a missing registration fails the whole
        // creation and the error text names the culprit. The rate and wide properties also prove
        // that profile is reachable from the context.
        auto object = create("import QtQuick 2.12\nimport org.kadrion.qml 1.0\nimport Kadrion.Controls 1.0\n"
                             "Item { property var f: Filter {}; property var u: Utilities {}\n"
                             "  property var m: Metadata { keyframes.allowTrim: false }\n"
                             "  property real rate: profile.fps; property int wide: profile.width\n"
                             "  property var file: File {}; property var rich: RichText {}\n"
                             "  property var picker: ColorPickerItem {}\n"
                             "  VuiBase {} ColorWheelItem {} }",
                             component);
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("rate").toDouble(), Controller::singleton().profile().fps());

        QQmlComponent refused(QmlUtilities::sharedEngine());
        // The import succeeds and the type name is known, but instantiating it is refused with the
        // registered reason, leaving a null object.
        auto none = create("import QtQuick 2.12\nimport org.kadrion.qml 1.0\nMetadataModel {}", refused);
        QVERIFY(!none);
        QVERIFY(refused.errorString().contains("You cannot create a MetadataModel from QML."));
    }

    void profileIsReadAtEveryAccess()
    {
        // Switching the profile twice shows that the same wrapper object follows the controller
        // instead of keeping the first values.
        Controller::singleton().setProfile("atsc_720p_50");
        QCOMPARE(QmlProfile::singleton().fps(), 50.0);
        QCOMPARE(QmlProfile::singleton().width(), 1280);
        Controller::singleton().setProfile("atsc_1080p_25");
        QCOMPARE(QmlProfile::singleton().fps(), 25.0);
        QCOMPARE(QmlProfile::singleton().height(), 1080);
    }

    void viewPositionFollowsTheWidget()
    {
        QWidget window;
        auto view = new QWidget(&window);
        view->move(30, 40);
        window.move(100, 200);
        window.show();
        QmlView qmlView(view);
        const QPoint before = qmlView.pos();
        // The expected point is computed, not written as 130, 240, because a window manager may
        // add a frame or place the window elsewhere.
        QCOMPARE(before, view->mapToGlobal(QPoint()));
        window.move(300, 200);
        // Only the parent moves here; the view's offset inside it is unchanged, so a position
        // cached at construction would now be stale.
        QCOMPARE(qmlView.pos(), view->mapToGlobal(QPoint()));
    }
};

QTEST_MAIN(TestQmlUtilities)
#include "tst_qmlutilities.moc"
