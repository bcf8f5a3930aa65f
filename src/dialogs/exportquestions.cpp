/*
 * Asks the user two things before an export: whether to go on with little disk space, and whether
 * to run outstanding filter analysis first. The space question can be turned off through a
 * setting; the analysis question appears only when the parser finds filters that need it.
 */
#include "exportquestions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QStorageInfo>

#include <Mlt.h>

#include "findanalysisfilterparser.h"
#include "logger.h"
#include "qmltypes/qmlapplication.h"
#include "qmltypes/qmlfilter.h"
#include "qmltypes/qmlmetadata.h"
#include "settings.h"

namespace {

// ExportQuestions is not a QObject and has no tr of its own, so this looks the texts up under the
// class name.
QString tr(const char* text, const char* comment = nullptr)
{
    return QCoreApplication::translate("ExportQuestions", text, comment);
}

} // namespace

bool ExportQuestions::freeSpaceAccepted(QWidget* parent, const QString& folder, const QString& caption)
{
    KadrionSettings& settings = KadrionSettings::singleton();
    if (!settings.encodeFreeSpaceCheck())
        return true;
    const QStorageInfo volume(folder);
    LOG_DEBUG() << volume.bytesAvailable() << "bytes available on" << volume.displayName();
    // A volume that cannot be queried counts as accepted. The limit is 25 GiB, so the largest
    // figure the box can show is 25599 MiB.
    if (!volume.isValid() || volume.bytesAvailable() >= kFreeSpaceWarning)
        return true;
    QMessageBox box(QMessageBox::Question, caption,
                    tr("The drive you chose only has %1 MiB of free space.\nDo you still want to continue?")
                        .arg(volume.bytesAvailable() / 1048576),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(QmlApplication::dialogModality());
    auto* dontShow = new QCheckBox(tr("Do not show this anymore.", "Export free disk space warning dialog"), &box);
    box.setCheckBox(dontShow);
    const bool accepted = box.exec() == QMessageBox::Yes;
    // Applies whichever button closed the box: ticking it and answering No stops this export and
    // also silences the question for later ones.
    if (dontShow->isChecked())
        settings.setEncodeFreeSpaceCheck(false);
    return accepted;
}

void ExportQuestions::offerAnalysis(Mlt::Producer* service, QWidget* parent, const QString& title)
{
    if (!service || !service->is_valid())
        return;
    FindAnalysisFilterParser parser;
    parser.start(*service);
    if (parser.filters().isEmpty())
        return;
    QMessageBox box(QMessageBox::Question, title,
                    tr("Qovra found filters that require analysis jobs that have not run.\n"
                       "Do you want to run the analysis jobs now?"),
                    QMessageBox::No | QMessageBox::Yes, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    box.setWindowModality(QmlApplication::dialogModality());
    if (box.exec() != QMessageBox::Yes)
        return;
    for (Mlt::Filter& filter : parser.filters()) {
        // Declared before the QmlFilter that points to it, so that it is destroyed after it.
        QmlMetadata metadata;
        QmlFilter analysis(filter, &metadata);
        analysis.analyze(QString::fromUtf8(filter.get("mlt_service")) == QLatin1String("loudness"));
    }
}
