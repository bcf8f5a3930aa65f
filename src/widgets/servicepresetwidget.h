#ifndef SERVICEPRESETWIDGET_H
#define SERVICEPRESETWIDGET_H

#include <QWidget>

namespace Mlt {
class Properties;
}
namespace Ui {
class ServicePresetWidget;
}
class QDir;

// The preset bar of a source panel: a list of preset files kept in a folder
// named after the panel inside the "presets" folder of the app data folder.
class ServicePresetWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ServicePresetWidget(QWidget* parent = nullptr);
    ~ServicePresetWidget() override;

    void loadPresets();
    // Asks for a name, saves, refreshes the list and selects the new preset.
    void savePreset(const Mlt::Properties& properties);
    // Saves without asking; false when the name is refused or the write fails.
    bool savePreset(const Mlt::Properties& properties, const QString& name);
    void saveDefaultPreset(const Mlt::Properties& properties);

    QString widgetName() const { return m_widgetName; }
    // The panel's preset folder, whether or not it exists yet.
    QString presetFolder() const;
    // A name is a plain file name inside the folder: no separators, no "." or "..".
    static bool isValidPresetName(const QString& name);

signals:
    void selected(void* properties);
    void saveClicked();

private slots:
    void on_presetCombo_activated(int index);
    void on_savePresetButton_clicked();
    void on_deletePresetButton_clicked();

private:
    bool enterPresetFolder(QDir& dir) const;

    Ui::ServicePresetWidget* ui;
    QString m_widgetName;
    int m_sharedCount;
};

// Writes the properties as a YAML preset file, replacing what was there.
bool saveProperties(const Mlt::Properties& properties, const QString& path);

#endif
