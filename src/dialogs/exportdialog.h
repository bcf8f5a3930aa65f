#ifndef EXPORTDIALOG_H
#define EXPORTDIALOG_H

#include <QPointer>

#include "basedialog.h"
#include "jobs/meltjob.h"

#include <memory>

class AbstractJob;
class QStandardItem;
namespace Mlt {
class Producer;
class Properties;
}
namespace Ui {
class ExportDialog;
}

// The simple export window: one format, encoder, size, rate and audio choice for the
// whole timeline, one render job on the queue, and its progress until the file is there.
class ExportDialog : public BaseDialog
{
    Q_OBJECT
public:
    // The service is what gets exported (the timeline); the dialog does not own it.
    explicit ExportDialog(Mlt::Producer* service, QWidget* parent = nullptr);
    ~ExportDialog() override;

    // True when the export must not go ahead: nothing to export, or media are missing
    // and the user did not choose to ignore that.
    static bool checkForMissingFiles(Mlt::Producer* service, const QString& projectFile);

    // Where an export goes: the chosen folder where it exists, else the movies folder.
    static QString outputFolder(const QString& chosen);
    // The same folder made where it is missing, or the home folder where it cannot be.
    static QString writableOutputFolder(const QString& chosen);

    // The consumer properties the choices stand for; the caller deletes them.
    Mlt::Properties* collectProperties();
    // The render job of the service into the target, or null when the target is refused.
    MeltJob* createMeltJob(Mlt::Producer* service, const QString& target);
    QString targetPath() const { return m_targetPath; }
    MeltJob* exportJob() const { return m_exportJob; }

signals:
    void statusMessage(const QString& message, int timeout);

public slots:
    bool detectHardwareEncoders();

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onOutputSuffixChanged(const QString& text);
    void onOutputSuffixIndexChanged(int row);
    void onExportButtonClicked();
    void onCancelButtonClicked();
    void onCloseButtonClicked();
    void onOpenFolderButtonClicked();
    void onSelectOutputFolderButtonClicked();
    void onGpuAccelRadioButtonClicked(bool checked);
    void onJobAdded();
    void onProgressUpdated(QStandardItem* item, int percent);
    void onFinished(AbstractJob* job, bool success);
    void onExpandAudioButtonClicked();

private:
    void addFolderButton();
    void hideUnreadRows();
    void fillChoices();
    void fillAudioCodecs(const QString& format);
    void offerSampleRates();
    void connectChoices();
    void placeOverWindow();
    void setInputsEnabled(bool enabled);
    void showIdle();
    bool confirmTarget(const QString& target);
    void enqueueMelt(const QStringList& targets);
    void cancelExport();

    Mlt::Producer* m_service;
    QString m_exportFolder;
    QString m_targetPath;
    QPointer<MeltJob> m_exportJob;
    bool m_exported = false;

    std::unique_ptr<Ui::ExportDialog> ui;
};

#endif
