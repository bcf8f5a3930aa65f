#ifndef CUSTOMPROFILEDIALOG_H
#define CUSTOMPROFILEDIALOG_H

#include <QDialog>
#include <QString>

namespace Ui {
class CustomProfileDialog;
}

// "Add Custom Video Mode": edits size, aspect, frame rate, scan mode and
// colour space. Ok applies them to the project profile and, when a name was
// given, stores them as a profile file named after it in "profiles" under the
// application data folder.
class CustomProfileDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CustomProfileDialog(QWidget* parent = nullptr);
    ~CustomProfileDialog() override;

    QString profileName() const;
    // The file written on Ok; empty when nothing was saved (no name, or the
    // write failed), so callers add no menu entry for a missing file.
    QString savedProfilePath() const { return m_savedPath; }

    // A typed name is used as a file name as it stands, so it must stay one
    // plain, listable entry of the profiles folder on every platform: not
    // blank, no separators, control or reserved characters, no leading dot
    // (".", ".." and hidden files), no trailing dot or space, no device name,
    // at most 255 bytes.
    static bool isValidProfileName(const QString& name);
    // The file for the name inside folder; empty for a name that is not valid.
    static QString profileFilePath(const QString& folder, const QString& name);
    // Writes the profile keys of the project profile to the file; false on failure.
    static bool saveProjectProfile(const QString& fileName);

private slots:
    void on_widthSpinner_editingFinished();
    void on_heightSpinner_editingFinished();
    void on_fpsSpinner_editingFinished();
    void on_fpsComboBox_textActivated(const QString& text);
    void on_resolutionComboBox_textActivated(const QString& text);
    void on_aspectRatioComboBox_textActivated(const QString& text);
    void on_nameEdit_textChanged(const QString& text);
    // Runs after the dialog was accepted, before exec() returns.
    void on_buttonBox_accepted();

private:
    void applyToProjectProfile();
    void saveCustomProfile(const QString& name);

    Ui::CustomProfileDialog* ui;
    double m_fps;
    QString m_savedPath;
};

#endif
