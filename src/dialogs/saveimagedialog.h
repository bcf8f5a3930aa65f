#ifndef SAVEIMAGEDIALOG_H
#define SAVEIMAGEDIALOG_H

#include <QFileDialog>
#include <QImage>

// The save dialog of Export Frame: proposes a name from the playback time, keeps
// the suffix in step with the chosen format, and writes the picture at the
// project's display aspect ratio.
class SaveImageDialog : public QFileDialog
{
    Q_OBJECT
public:
    SaveImageDialog(QWidget* parent, const QString& caption, QImage& image);

    // The accepted name, with a suffix; set even when the picture could not be written.
    QString saveFile() const { return m_saveFile; }
    // True once the picture is in the file.
    bool written() const { return m_written; }

private slots:
    void onFilterSelected(const QString& filter);
    void onFileSelected(const QString& file);

private:
    QImage& m_image;
    QString m_saveFile;
    bool m_written = false;
};

#endif
