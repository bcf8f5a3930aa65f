/*
 * Runs a melt job that compares an export with its source and filters what melt prints into a
 * report file. start() resets the state and opens the report; output then arrives in arbitrary
 * pieces, which onStandardOutput() joins into lines and writeLine() writes or drops. onFinished()
 * handles the rest and closes the file before the base class learns the result. The three actions
 * let the user open the comparison, read the report or find it in its folder.
 */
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
    connect(this, &QProcess::readyReadStandardOutput, this, &VideoQualityJob::onStandardOutput);
}

void VideoQualityJob::start()
{
    // Clears what an earlier run left behind; with an old m_lastFrame the new run's first frames
    // would be dropped as repeats.
    m_pending.clear();
    m_lastFrame = -1;
    m_headerWritten = false;
    m_report.close();
    m_report.setFileName(m_reportPath);
    // A report that cannot be opened is only logged: the job still runs, and writeLine() skips the
    // writing.
    if (!m_report.open(QIODevice::WriteOnly | QIODevice::Truncate))
        appendToLog(QString("Cannot write the report %1: %2\n").arg(m_reportPath, m_report.errorString()));
    MeltJob::start();
}

void VideoQualityJob::onStandardOutput()
{
    m_pending += readAllStandardOutput();
    int start = 0;
    // Only complete lines are passed on. From "0 a\n1 b" the first line is written, and "1 b"
    // waits in m_pending for its line end.
    for (int end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n', start)) {
        writeLine(m_pending.mid(start, end + 1 - start));
        start = end + 1;
    }
    m_pending.remove(0, start);
}

void VideoQualityJob::writeLine(const QByteArray& line)
{
    // The consumer renders a few frames past the end, each a copy of the last;
    // only a frame after the ones written counts.
    bool isFrame = false;
    // The text before the first space is the frame number. After 248 and 249, a second 249 is not
    // above m_lastFrame and is dropped.
    const int frame = line.left(line.indexOf(' ')).toInt(&isFrame);
    if (isFrame) {
        if (frame <= m_lastFrame)
            return;
        m_lastFrame = frame;
    } else if (line.startsWith("frame ")) {
        // The column header is written once per run. Lines that are neither header nor frame go
        // through unchanged.
        if (m_headerWritten)
            return;
        m_headerWritten = true;
    }
    if (m_report.isOpen())
        m_report.write(line);
}

void VideoQualityJob::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // Reads what was still in the pipe when the process ended; after that, a last line without a
    // line end is completed and written.
    onStandardOutput();
    if (!m_pending.isEmpty())
        writeLine(m_pending + '\n');
    m_pending.clear();
    // Writes are buffered, so a full disk may show only at this flush. A run that was otherwise
    // successful then ends with exit code 1, while an existing error code is kept.
    if (m_report.isOpen() && (!m_report.flush() || m_report.error() != QFileDevice::NoError)) {
        appendToLog(QString("Cannot write the report %1: %2\n").arg(m_reportPath, m_report.errorString()));
        if (exitCode == 0)
            exitCode = 1;
    }
    m_report.close();
    MeltJob::onFinished(exitCode, exitStatus);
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
            // The old text has to go first: "1" appended to "0" would read "01".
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
    // Shows the report up to its first zero byte, or whole if it has none; a file that cannot be
    // opened gives an empty text.
    const int nul = report.indexOf('\0');
    emit WindowRequests::singleton().textRequested(tr("Video Quality Measurement"),
                                                QString::fromUtf8(nul < 0 ? report : report.left(nul)));
}
