/*
 * Makes the C++ types known to QML, locates the QML folder, and supplies the shared engine and the
 * objects each view's context receives. Types must be registered before a document that imports
 * their module is loaded, since names are resolved at that point. The import path and the base
 * file's URL both come from qmlDir(), so they stay in the same tree.
 */
#include "qmlutilities.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>

#include "models/keyframesmodel.h"
#include "models/metadatamodel.h"
#include "qmltypes/colorpickeritem.h"
#include "qmltypes/colorwheelitem.h"
#include "qmltypes/qmlapplication.h"
#include "qmltypes/qmlfile.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "qmltypes/qmlprofile.h"
#include "qmltypes/qmlrichtext.h"
#include "qmltypes/timelineitems.h"
#include "settings.h"

namespace {
const char* const kModule = "org.kadrion.qml";
const char* const kControls = "Kadrion.Controls";
}

QmlUtilities::QmlUtilities(QObject* parent)
    : QObject(parent)
{
}

void QmlUtilities::registerCommonTypes()
{
    static bool registered = false;
    // Later calls return at once, so every caller may ask without registering the types twice.
    if (registered)
        return;
    registered = true;
    qmlRegisterType<QmlFilter>(kModule, 1, 0, "Filter");
    qmlRegisterType<QmlMetadata>(kModule, 1, 0, "Metadata");
    // Has no QML name: QML can use such objects when a property returns them, but cannot create
    // them.
    qmlRegisterAnonymousType<QmlKeyframesMetadata>(kModule, 1);
    qmlRegisterType<QmlKeyframesParameter>(kModule, 1, 0, "Parameter");
    qmlRegisterType<QmlUtilities>(kModule, 1, 0, "Utilities");
    qmlRegisterType<QmlFile>(kModule, 1, 0, "File");
    qmlRegisterType<QmlRichText>(kModule, 1, 0, "RichText");
    // The name is usable in QML, for instance for enums, but creating one fails with this message.
    qmlRegisterUncreatableType<MetadataModel>(kModule, 1, 0, "MetadataModel",
                                              tr("You cannot create a MetadataModel from QML."));
    qmlRegisterType<KeyframesModel>(kModule, 1, 0, "KeyframesModel");
    qmlRegisterType<ColorPickerItem>(kControls, 1, 0, "ColorPickerItem");
    qmlRegisterType<ColorWheelItem>(kControls, 1, 0, "ColorWheelItem");
    registerTimelineItems();
}

QDir QmlUtilities::qmlDir()
{
    // A missing step leaves the folder where it was.
    QDir dir = QmlApplication::dataDir();
    dir.cd("kadrion");
    dir.cd("qml");
    return dir;
}

QQmlEngine* QmlUtilities::sharedEngine()
{
    // Created on first use and kept until exit: every Quick view and every filter
    // description shares its types, import paths and component cache.
    static QQmlEngine* engine = [] {
        auto created = new QQmlEngine;
        // Set before the engine is handed out, so the first import already finds the modules.
        created->addImportPath(qmlDir().absoluteFilePath("modules"));
        return created;
    }();
    return engine;
}

void QmlUtilities::setCommonProperties(QQmlContext* context)
{
    if (!context)
        return;
    // The context does not take ownership of these singletons.
    context->setContextProperty("settings", &KadrionSettings::singleton());
    context->setContextProperty("application", &QmlApplication::singleton());
    context->setContextProperty("profile", &QmlProfile::singleton());
}

QUrl QmlUtilities::vuiBaseUrl()
{
    return QUrl::fromLocalFile(qmlDir().filePath("modules/Kadrion/Controls/VuiBase.qml"));
}
