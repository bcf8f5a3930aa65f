#include "quickcontrolspalette.h"

#include <QDir>
#include <QMetaEnum>
#include <QPalette>
#include <QQuickStyle>
#include <QSettings>
#include <QTemporaryFile>

#include <memory>

#include "logger.h"

namespace {

// The style reads its palette from its settings file, named by this variable.
const char kConfVariable[] = "QT_QUICK_CONTROLS_CONF";

// Kept for the life of the process: an engine made later reads it again.
std::unique_ptr<QTemporaryFile>& confFile()
{
    static std::unique_ptr<QTemporaryFile> file;
    return file;
}

// The style takes the file's name when the style is first set, before any theme is
// chosen, so the file is named as the program loads and filled in by the theme.
void nameConfFile()
{
    auto file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("qovra-controls-XXXXXX.conf")));
    if (!file->open())
        return;
    file->close();
    qputenv(kConfVariable, QFile::encodeName(file->fileName()));
    confFile() = std::move(file);
}
Q_CONSTRUCTOR_FUNCTION(nameConfFile)

bool writePalette(const QString& fileName, const QPalette& palette)
{
    QSettings conf(fileName, QSettings::IniFormat);
    conf.clear();
    conf.beginGroup(QQuickStyle::name().isEmpty() ? QStringLiteral("Fusion") : QQuickStyle::name());
    conf.beginGroup(QStringLiteral("Palette"));
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        if (role == QPalette::NoRole)
            continue;
        const QString name = QString::fromLatin1(roles.valueToKey(role));
        const auto colour = [&](QPalette::ColorGroup group) {
            return palette.color(group, QPalette::ColorRole(role)).name(QColor::HexArgb);
        };
        conf.setValue(name, colour(QPalette::Active));
        conf.setValue(QStringLiteral("Disabled/") + name, colour(QPalette::Disabled));
    }
    conf.endGroup();
    conf.endGroup();
    conf.sync();
    return conf.status() == QSettings::NoError;
}

} // namespace

void QuickControlsPalette::follow(const QPalette& palette)
{
    const QString fileName = confFile() ? confFile()->fileName() : QString();
    if (fileName.isEmpty() || qgetenv(kConfVariable) != QFile::encodeName(fileName)
        || !writePalette(fileName, palette))
        LOG_WARNING() << "cannot give the Quick controls the window's colours; they keep the style's own";
}
