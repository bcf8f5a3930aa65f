#ifndef MULTIFILEEXPORTDIALOG_H
#define MULTIFILEEXPORTDIALOG_H

#include <QDialog>
#include <QStringList>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
namespace Mlt {
class Playlist;
}

// Names one output file per playlist item from a folder, a prefix, up to three
// fields and an extension; OK stays off while a name exists or repeats.
class MultiFileExportDialog : public QDialog
{
    Q_OBJECT
public:
    MultiFileExportDialog(const QString& title, Mlt::Playlist* playlist, const QString& directory,
                          const QString& prefix, const QString& extension, QWidget* parent = nullptr);

    QStringList getExportFiles() const { return m_paths; }

public slots:
    void rebuildList();
    void browse();

private:
    QComboBox* fieldCombo(int kind);
    QString fieldValue(int kind, int index) const;
    QString appendField(const QString& name, QComboBox* field, int index) const;
    QString validate();

    Mlt::Playlist* m_playlist;
    QLineEdit* m_directory;
    QLineEdit* m_prefix;
    QComboBox* m_field1;
    QComboBox* m_field2;
    QComboBox* m_field3;
    QLineEdit* m_extension;
    QLabel* m_errorIcon;
    QLabel* m_errorText;
    QListWidget* m_list;
    QDialogButtonBox* m_buttons;
    QStringList m_paths;
};

#endif
