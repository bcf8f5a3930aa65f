#include "videoqualityjob.h"

#include <QAction>
#include <QDomDocument>
#include <QFile>

#include "windowrequests.h"

VideoQualityJob::VideoQualityJob(const QString& name, const QString& xml, const QString& reportPath,
                                 int frameRateNum, int frameRateDen)
    : MeltJob(name, xml, frameRateNum, frameRateDen)
    , m_reportPath(reportPath)
{
    auto* open = new QAction(tr("Open"), this);
    open->setToolTip(tr("Open original and encoded side-by-side in the Qovra player"));
    connect(open, &QAction::triggered, this, &VideoQualityJob::onOpenTiggered);
    auto* viewReport = new QAction(tr("View Report"), this);
    connect(viewReport, &QAction::triggered, this, &VideoQualityJob::onViewReportTriggered);
    auto* showFolder = new QAction(tr("Show In Folder"), this);
    connect(showFolder, &QAction::triggered, this, &VideoQualityJob::onShowFolderTriggered);
    m_successActions << open << viewReport << showFolder;
    setLabel(tr("Measure %1").arg(objectName()));
    // Melt's standard output carries the measurements; its error output the progress.
    setStandardOutputFile(reportPath, QIODevice::Truncate);
}

void VideoQualityJob::onOpenTiggered()
{
    QDomDocument document = xmlDocument();
    QDomNodeList transitions = document.elementsByTagName("transition");
    for (int i = 0; i < transitions.size(); ++i) {
        for (QDomElement property = transitions.at(i).firstChildElement("property"); !property.isNull();
             property = property.nextSiblingElement("property")) {
            if (property.attribute("name") != QLatin1String("render"))
                continue;
            while (property.hasChildNodes())
                property.removeChild(property.firstChild());
            property.appendChild(document.createTextNode("1"));
            if (setXmlDocument(document))
                emit WindowRequests::singleton().openRequested(xmlPath());
            break;
        }
    }
}

void VideoQualityJob::onViewReportTriggered()
{
    QByteArray report;
    QFile file(m_reportPath);
    if (file.open(QIODevice::ReadOnly))
        report = file.readAll();
    const int nul = report.indexOf('\0');
    emit WindowRequests::singleton().textRequested(tr("Video Quality Measurement"),
                                                QString::fromUtf8(nul < 0 ? report : report.left(nul)));
}
