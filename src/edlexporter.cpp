/*
 * Evaluates a script file in a fresh QJSEngine, calls the function it yields and saves the
 * returned text. Each stage reports its own failure, and the target is touched only by the last
 * one.
 */
#include "edlexporter.h"

#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QTextStream>

#include "logger.h"
#include "qmltypes/qmlutilities.h"
#include "util.h"

QString EdlExporter::scriptPath()
{
    return QmlUtilities::qmlDir().filePath(QStringLiteral("export-edl/export-edl.js"));
}

// QJSEngine hands back a thrown exception as an error value, so the results of both evaluate() and
// call() must pass through here before use.
static bool failed(const QJSValue& result)
{
    if (!result.isError())
        return false;
    LOG_ERROR() << "Uncaught exception at line" << result.property("lineNumber").toInt() << ":"
                << result.toString();
    return true;
}

EdlExporter::Result EdlExporter::exportTo(const QString& scriptPath, const QString& xml, const QString& target)
{
    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly))
        return ScriptUnreadable;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream.setAutoDetectUnicode(true);
    const QString script = stream.readAll();
    file.close();

    QJSEngine engine;
    // The path and first line number let the logged line match the script file.
    QJSValue result = engine.evaluate(script, QFileInfo(scriptPath).absoluteFilePath(), 1);
    if (failed(result))
        return ScriptFailed;
    // A script can run without error and still end in some other value, which cannot be called.
    if (!result.isCallable()) {
        LOG_ERROR() << "export-edl.js does not evaluate to a function";
        return ScriptFailed;
    }
    QJSValue options = engine.newObject();
    options.setProperty("useBaseNameForReelName", true);
    options.setProperty("useBaseNameForClipComment", true);
    options.setProperty("channelsAV", "AA/V");
    result = result.call({xml, options});
    if (failed(result))
        return ScriptFailed;

    // Either the whole list lands in the file or the file stays as it was.
    return Util::writeFileAtomically(target, result.toString().toLatin1()) ? Written : TargetUnwritable;
}
