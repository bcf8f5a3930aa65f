/*
 * Streams an MLT project through a reader and a writer into a temporary copy, repairing it and
 * refusing dangerous content on the way. check() drives it: openFiles() makes the copy, readRoot()
 * settles the root folder and number format, decideDecimalPoint() finds the decimal mark, then
 * readMlt() copies the rest. Properties are held back in m_properties until their element's next
 * child or end tag, because repairs need to see them together; processProperties() then fills
 * m_resource, repairs and writes them. A refusal is raised as an error on the reader, which ends
 * the loop. Flags such as m_loadFromCopy and m_wasRepaired collect what was changed.
 */
#include "mltxmlchecker.h"

#include "analysisfiles.h"
#include "backgroundcall.h"
#include "gpufilterbypass.h"
#include "logger.h"
#include "mltcontroller.h"
#include "picturesizelimit.h"
#include "proxymanager.h"
#include "settings.h"
#include "util.h"
#include "xmllimits.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <unistd.h>

namespace {

// Replaces the title attribute of the root element in the copy; readRoot() takes the version out
// of the old title first-hand from the reader, so nothing is lost by it.
const char* kTitle = "Qovra version " QOVRA_VERSION;
// Larger "HTML pages" are not pulled into a project copy.
const qint64 kMaxHtmlSize = 16 * 1024 * 1024;
// Projects inside projects: no real edit goes this deep.
const int kMaxIncludeDepth = 16;
// Deeper documents are copied without indentation, which would grow with the
// square of the depth.
const int kMaxIndentedDepth = 32;
// openFiles() builds the names of the copies from this and removeStaleCopies() recognises them by
// it, so the two must keep using the same prefix and the same shape of name.
const char* const kCopyPrefix = "qovra-";

// The properties whose value is treated as a path to media. The match is exact and case-sensitive,
// and serves both the document being checked and the scan of documents it includes.
bool isResourceName(const QString& name)
{
    static const QStringList names {"resource", "src", "filename", "luma", "luma.resource",
                                    "composite.luma", "producer.resource", "av.file", "warp_resource"};
    return names.contains(name);
}

// The elements that are pushed on m_elementClasses. readMlt() asks the same question at the start
// tag and at the end tag, which keeps the stack balanced around elements it does not know.
bool isMltElementName(const QStringRef& name)
{
    static const QStringList names {"profile", "producer", "filter", "playlist", "tractor", "track",
                                    "transition", "consumer", "chain", "link"};
    return names.contains(name.toString());
}

// The part of a resource in front of its path, colon included, or an empty string. "0.5:/a/b.mp4"
// gives "0.5:", as digits, commas and points may stand before the colon; "C:/a.mp4" gives nothing,
// because of the letter. Properties other than "resource" have no such prefix.
QString resourcePrefix(const QString& name, const QString& value)
{
    if (name != QLatin1String("resource"))
        return QString();
    if (value.startsWith(QLatin1String("plain:")))
        return QStringLiteral("plain:");
    int colon = value.indexOf(QLatin1Char(':'));
    // Covers both a value without a colon (-1) and one that begins with it (0).
    if (colon <= 0)
        return QString();
    for (int i = 0; i < colon; ++i) {
        const QChar c = value.at(i);
        if (!c.isDigit() && c != QLatin1Char(',') && c != QLatin1Char('.'))
            return QString();
    }
    return value.left(colon + 1);
}

bool hasUrlScheme(const QString& value)
{
    // A scheme is a letter followed by letters, digits, '+', '-' or '.' ("x11grab:",
    // "video4linux2:"); one letter alone is a drive.
    static const QRegularExpression re(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]+\\:.*"),
                                       QRegularExpression::DotMatchesEverythingOption);
    // "plain:" fits the pattern of a scheme but is a prefix of the engine in front of a local
    // path, so it has to be excluded by name. A speed such as "0.5:" fails the pattern already,
    // since it starts with a digit.
    return re.match(value).hasMatch() && QUrl(value, QUrl::TolerantMode).isValid()
           && !value.startsWith(QLatin1String("plain:"));
}

// Changes a property that is there and adds nothing when it is missing. Callers that need the
// property to exist afterwards must append it themselves.
void setProperty(MltXmlChecker::PropertyList& properties, const QString& name, const QString& value)
{
    int i = MltXmlChecker::indexOfProperty(properties, name);
    if (i >= 0)
        properties[i].second = value;
}

void removeProperty(MltXmlChecker::PropertyList& properties, const QString& name)
{
    int i = MltXmlChecker::indexOfProperty(properties, name);
    if (i >= 0)
        properties.removeAt(i);
}

// Changes the environment variable and the C library's locale in step. Both belong to the whole
// process, so other threads see the change as well.
void setEngineLocale(bool cLocale)
{
    if (cLocale) {
        qputenv("LC_ALL", "C");
        ::setlocale(LC_ALL, "C");
    } else {
        qunsetenv("LC_ALL");
        ::setlocale(LC_ALL, "");
    }
}

bool isXmlDocument(const QString& path)
{
    // The suffix alone is enough, even for a file that does not exist; other names are judged by
    // the beginning of their content.
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("mlt") || suffix == QLatin1String("xml"))
        return true;
    // Reading a pipe or device would block.
    if (!info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The marker may stand anywhere in the first 4096 bytes, so a document that opens with a
    // comment is still recognised.
    const QByteArray head = file.read(4096).trimmed();
    return head.startsWith("<?xml") || head.startsWith("<mlt") || head.contains("<mlt");
}

// Every file the engine may open for a property value: the value itself, without
// a "file:" URL scheme, without a query ("?..." or "\\?...") and without leading
// service or speed prefixes ("avformat:", "plain:", "0.5:"), against the folder.
QStringList openablePaths(QString value, const QDir& root)
{
    // The candidates are collected, not tested. For "avformat:/a/b.mp4?x=1" the first round adds
    // the whole value and the value cut at "?", both against the root; the second round, with
    // "avformat:" gone, adds "/a/b.mp4?x=1" and "/a/b.mp4". The list may hold paths that do not
    // exist.
    QStringList paths;
    // At least two characters must precede the colon, so a drive letter is not stripped, and a
    // colon followed by "//" belongs to a URL, which ends the search.
    static const QRegularExpression prefix(QStringLiteral("^[A-Za-z0-9_.,+-]{2,}:(?!//)"));
    // Each round strips one prefix, so up to three nested ones are followed. A value of 4096
    // characters or more is not looked at.
    for (int round = 0; round < 4 && !value.isEmpty() && value.size() < 4096; ++round) {
        QString path = value;
        if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
            paths << root.absoluteFilePath(path.mid(7));
            path = QUrl(path).toLocalFile();
        }
        if (!path.isEmpty()) {
            paths << root.absoluteFilePath(path);
            // Each kind of query is cut at its first occurrence. A mark at position 0 is passed
            // over, as nothing would be left of the path.
            for (const char* query : {"\\?", "?"}) {
                const int at = path.indexOf(QLatin1String(query));
                if (at > 0)
                    paths << root.absoluteFilePath(path.left(at));
            }
        }
        const QRegularExpressionMatch match = prefix.match(value);
        if (!match.hasMatch())
            break;
        value = value.mid(match.capturedLength());
    }
    return paths;
}

// The first of those that would block whoever opens it; empty when none does.
QString pipeNamedBy(const QString& value, const QDir& root)
{
    for (const QString& path : openablePaths(value, root)) {
        if (Util::isPipeOrDevice(path))
            return path;
    }
    return QString();
}

// The MLT documents that a document names as media (canonical paths), resolved
// against its root as the engine resolves them; false when it cannot be read
// safely, which counts as a loop, or when it names a pipe or device (then given).
bool includedDocuments(const QString& path, QStringList& documents, QString& pipe)
{
    QFile file(path);
    // The pipe test has to come before open(), which could block on a pipe.
    if (Util::isPipeOrDevice(path) || !file.open(QIODevice::ReadOnly))
        return false;
    // The limits are checked on the raw file before the reader below parses it. The check reads
    // the file, hence the return to its start.
    XmlLimits limits;
    if (!limits.check(file).isEmpty() || !file.seek(0))
        return false;
    QDir root(QFileInfo(path).absolutePath());
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The root attribute changes the folder for what follows, so relative paths in this
        // document resolve against its own root and not against that of the project that includes
        // it.
        if (xml.name() == QLatin1String("mlt")) {
            root.setPath(MltXmlChecker::documentRoot(xml.attributes().value(QLatin1String("root")).toString(),
                                                     root.path()));
            continue;
        }
        for (const QXmlStreamAttribute& attribute : xml.attributes()) {
            if (!(pipe = pipeNamedBy(attribute.value().toString(), root)).isEmpty())
                return false;
        }
        if (xml.name() != QLatin1String("property"))
            continue;
        const QString name = xml.attributes().value(QLatin1String("name")).toString();
        // This reads up to and including the end tag. A child element inside the property raises
        // an error, which ends the loop.
        QString value = xml.readElementText();
        if (!(pipe = pipeNamedBy(value, root)).isEmpty())
            return false;
        if (!isResourceName(name) || hasUrlScheme(value))
            continue;
        // The prefix goes first and then the query suffix, so "plain:sub.mlt\?x" leaves "sub.mlt"
        // to resolve against the root.
        value.remove(0, resourcePrefix(name, value).size());
        const int query = value.lastIndexOf(QLatin1String("\\?"));
        if (query > 0)
            value.truncate(query);
        // Canonical paths have their symbolic links resolved, so a document reached under two
        // names is recognised as the same one by includeLoops(). The path is empty for a missing
        // file, which cannot include anything.
        const QString canonical = QFileInfo(root.absoluteFilePath(value)).canonicalFilePath();
        if (!canonical.isEmpty() && isXmlDocument(canonical))
            documents << canonical;
    }
    return true;
}

// Signal 0 delivers nothing and only asks whether the process exists. Only ESRCH means it is gone:
// a process of another user fails with EPERM and is still running. Zero and negative numbers are
// ruled out first, since kill() takes them for process groups; a number too large for toLongLong()
// arrives here as 0.
bool processIsGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Marks a proxy as used now by setting its access and modification times. QFile can set times only
// on an open file, and reading is enough for that; a file that cannot be opened is left as it is.
void touch(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    file.setFileTime(now, QFileDevice::FileAccessTime);
    file.setFileTime(now, QFileDevice::FileModificationTime);
}

} // namespace

// The temporary file made here is not opened, so its name stays empty until check() runs. m_owner
// remembers the thread that created the checker, because check() may run on another one and the
// copies made there are handed back to it.
MltXmlChecker::MltXmlChecker()
    : m_tempFile(new QTemporaryFile)
    , m_owner(QThread::currentThread())
    , m_missingIcon(QStringLiteral(":/icons/oxygen/32x32/status/task-reject.png"))
{
    // Column 0 holds the path of a missing file, column 1 the replacement that applyReplacement()
    // looks for on a later check().
    m_missingFilesModel.setColumnCount(2);
}

MltXmlChecker::~MltXmlChecker()
{
    // The name is empty when check() was not run, and then there is no file to remove.
    if (!m_tempFile->fileName().isEmpty())
        QFile::remove(m_tempFile->fileName());
    delete m_tempFile;
}

// An absolute root attribute wins and is cleaned, so "/a/b/../c" becomes "/a/c". An empty or
// relative one is ignored and the folder of the file is returned unchanged.
QString MltXmlChecker::documentRoot(const QString& rootAttribute, const QString& fileFolder)
{
    if (!rootAttribute.isEmpty() && QDir::isAbsolutePath(rootAttribute))
        return QDir::cleanPath(rootAttribute);
    return fileFolder;
}

bool MltXmlChecker::isMediaHash(const QString& hash)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return re.match(hash).hasMatch();
}

QString MltXmlChecker::errorString() const
{
    return m_errorString;
}

// openFiles() and removeStaleCopies() both ask here, so leftovers are searched for in the folder
// where they were made. The temporary folder serves when the system has no runtime location.
QString MltXmlChecker::copiesFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

// Deletes copies whose process no longer runs and returns how many went. A name such as
// "qovra-4711-aB3xYz.mlt" yields process 4711; while that process exists the copy stays, so other
// running instances keep theirs. If the number has since been given to another process, the file
// waits for a later run.
int MltXmlChecker::removeStaleCopies()
{
    // Only names this program makes: the prefix, the process id, six characters.
    static const QRegularExpression name(QStringLiteral("^%1(\\d+)-\\w{6}\\.mlt$").arg(kCopyPrefix));
    const QDir folder(copiesFolder());
    int removed = 0;
    const QStringList entries = folder.entryList({QString::fromLatin1(kCopyPrefix) + QLatin1String("*.mlt")},
                                                 QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = name.match(entry);
        // The order of the tests matters: remove() is reached only when the name fits and the
        // process is gone, and only a deletion that worked is counted.
        if (match.hasMatch() && processIsGone(match.captured(1).toLongLong()) && QFile::remove(folder.filePath(entry)))
            ++removed;
    }
    if (removed)
        LOG_INFO() << "removed" << removed << "copies of projects left by an earlier run";
    return removed;
}

// Returns the text of the copy without the root attribute that readRoot() added, so it names no
// folder the project did not name itself. The copy is read by its name, since check() has closed
// it; the result is empty when it cannot be opened.
QByteArray MltXmlChecker::repairedDocument() const
{
    QFile file(m_tempFile->fileName());
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray data = file.readAll();
    if (m_addedRoot.isEmpty())
        return data;
    // The attribute exactly as the writer wrote it.
    QByteArray element;
    // Writing the same attribute with the same kind of writer gives the same escaping, so a folder
    // with "&" or quotes in its name is still found in the copy.
    QXmlStreamWriter writer(&element);
    writer.writeEmptyElement(QStringLiteral("mlt"));
    writer.writeAttribute(QStringLiteral("root"), m_addedRoot);
    writer.writeEndDocument();
    // Skips the four characters of "<mlt" and stops before "/>". From <mlt root="/p"/> this leaves
    // root="/p" with its leading space, so removing it leaves no double space behind.
    const QByteArray attribute = element.mid(4, element.lastIndexOf("/>") - 4);
    // The search starts at the root element; qMax() turns the -1 of a copy without one into a
    // search from the start.
    const int at = data.indexOf(attribute, qMax(0, data.indexOf("<mlt")));
    if (at >= 0)
        data.remove(at, attribute.size());
    return data;
}

// Runs the whole check and returns the kind of error, with its text in errorString(). Missing
// media are no error: they are listed in m_missingFilesModel. That table is not cleared here,
// because applyReplacement() takes the replacements for this run from it.
QXmlStreamReader::Error MltXmlChecker::check(const QString& fileName)
{
    m_error = QXmlStreamReader::NoError;
    m_errorString.clear();
    m_elementClasses.clear();
    m_properties.clear();
    m_needsNewerVersion = false;
    m_addedRoot.clear();
    m_root.clear();
    m_safeIncludes.clear();
    m_includedPipe.clear();

    QFile file(fileName);
    XmlLimits limits;
    // The order of these tests is deliberate: a working copy must exist, the project must not be a
    // pipe before it is opened, and it must pass the limits before it is parsed.
    if (!openFiles(fileName)) {
        m_error = QXmlStreamReader::PrematureEndOfDocumentError;
    } else if (Util::isPipeOrDevice(fileName)) {
        m_errorString = QObject::tr("%1 is a pipe, socket or device, not a project file.")
                            .arg(QDir::toNativeSeparators(fileName));
        LOG_ERROR() << m_errorString;
        m_error = QXmlStreamReader::CustomError;
    } else if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_errorString = QObject::tr("Cannot open the project file: %1").arg(file.errorString());
        LOG_ERROR() << m_errorString << fileName;
        m_error = QXmlStreamReader::PrematureEndOfDocumentError;
    } else if (!(m_errorString = limits.check(file)).isEmpty() || !file.seek(0)) {
        // m_errorString holds what limits.check() returned and is now wrapped into a full
        // sentence.
        m_errorString = QObject::tr("The project file is refused: %1").arg(m_errorString);
        LOG_ERROR() << m_errorString << fileName;
        m_error = QXmlStreamReader::CustomError;
    } else {
        m_tempFile->resize(0);
        // Must be set before readRoot(), which derives the project folder from it.
        m_fileInfo = QFileInfo(fileName);
        m_xml.setDevice(&file);
        m_newXml.setDevice(m_tempFile);
        m_newXml.setAutoFormatting(limits.depth() <= kMaxIndentedDepth);
        m_newXml.setAutoFormattingIndent(2);
        // readRoot() fails in two ways: with an error raised on the reader, which is passed on, or
        // by reaching the end without finding an element, which gets its own message below.
        if (!readRoot()) {
            m_error = m_xml.error();
            if (m_error == QXmlStreamReader::NoError) {
                // A file without any element is no project either.
                m_error = QXmlStreamReader::PrematureEndOfDocumentError;
                m_errorString = QObject::tr("The file holds no XML element.");
            }
        } else if (!checkMltVersion()) {
            m_error = QXmlStreamReader::CustomError;
        } else {
            decideDecimalPoint();
            readMlt();
            // After a reading that broke off, elements are still open in the copy; these two calls
            // close them.
            m_newXml.writeEndElement();
            m_newXml.writeEndDocument();
            if (m_numbersConverted)
                m_wasRepaired = true;
            m_error = m_xml.error();
        }
        // A message set above is more precise than the reader's, so it is kept.
        if (m_errorString.isEmpty())
            m_errorString = m_xml.errorString();
        // The reader must not outlive the file it reads.
        m_xml.setDevice(nullptr);
        m_newXml.setDevice(nullptr);
    }
    LOG_DEBUG() << m_tempFile->fileName();
    // Closing writes out what is still buffered, so the copy is complete for whoever opens it by
    // name afterwards.
    if (m_tempFile->isOpen())
        m_tempFile->close();
    if (!m_errorString.isEmpty())
        LOG_DEBUG() << m_errorString;
    return m_error;
}

// Gives each check() a fresh working copy and removes the one before it. Returns false with
// m_errorString set when the file cannot be created.
bool MltXmlChecker::openFiles(const QString& fileName)
{
    Q_UNUSED(fileName)
    // The process id in the name lets a later run remove what a crash left.
    const QString folder = copiesFolder();
    QDir().mkpath(folder);
    // For process 4711 the template is "qovra-4711-XXXXXX.mlt"; open() replaces the six X. The
    // pattern in removeStaleCopies() depends on this shape.
    const QString name = QStringLiteral("%1%2-XXXXXX.mlt").arg(kCopyPrefix).arg(QCoreApplication::applicationPid());
    auto* copy = new QTemporaryFile(QDir(folder).filePath(name));
    // Qt lets an object be moved only from the thread it lives in, so this happens here, on the
    // thread that just created it.
    copy->moveToThread(m_owner);
    if (!m_tempFile->fileName().isEmpty())
        QFile::remove(m_tempFile->fileName());
    delete m_tempFile;
    m_tempFile = copy;
    if (!m_tempFile->open()) {
        m_errorString = QObject::tr("Cannot create a working copy of the project in %1: %2")
                            .arg(QDir::toNativeSeparators(folder), m_tempFile->errorString());
        LOG_ERROR() << m_errorString;
        return false;
    }
    return true;
}

// Finds the root element, writes its counterpart to the copy and stops with the reader still on
// that start tag, so readMlt() goes on with its children. It also collects the engine version, the
// editor version and the number format, which the later steps of check() rely on.
bool MltXmlChecker::readRoot()
{
    while (!m_xml.atEnd() && !m_xml.isStartElement())
        m_xml.readNext();
    if (!m_xml.isStartElement())
        return false;
    if (m_xml.name() != QLatin1String("mlt")) {
        // The raised error gives check() both its error code and its message.
        m_xml.raiseError(QObject::tr("The file is not a MLT XML file."));
        return false;
    }
    m_newXml.writeStartDocument();
    m_newXml.writeCharacters(QStringLiteral("\n"));
    m_newXml.writeStartElement(QStringLiteral("mlt"));
    const auto attributes = m_xml.attributes();
    const QString given = attributes.value(QLatin1String("root")).toString();
    // An empty or relative root does not count; m_root then becomes the project's folder, against
    // which resourceFolder() resolves paths from here on.
    const bool hasRoot = !given.isEmpty() && QDir::isAbsolutePath(given);
    m_root = hasRoot ? documentRoot(given, QString()) : projectFolder();
    // The copy lives elsewhere: relative paths keep resolving where they did,
    // and a root that is not absolute gives way to the project's folder.
    if (!hasRoot)
        m_addedRoot = m_fileInfo.absolutePath();
    for (const QXmlStreamAttribute& a : attributes) {
        const QString name = a.name().toString();
        if (name == QLatin1String("root")) {
            // When a root of our own is added below, the given one is dropped, since an element
            // with two root attributes would not be well-formed XML.
            if (m_addedRoot.isEmpty())
                m_newXml.writeAttribute(a.qualifiedName().toString(), given);
        } else if (name.toUpper() == QLatin1String("LC_NUMERIC")) {
            // An empty value and "POSIX" are treated like "C": numbers are written with a point.
            const QString value = a.value().toString().toUpper();
            if (value.isEmpty() || value == QLatin1String("C") || value == QLatin1String("POSIX")) {
                m_usesLocaleNumbers = false;
                m_newXml.writeAttribute(name, QStringLiteral("C"));
            } else {
                // The project's own locale is not kept. If the user's locale writes a decimal
                // point, the copy says "C"; otherwise it names the user's locale. A "de_DE"
                // project therefore becomes "C" under "en_US" and "fr_FR" under "fr_FR", and
                // fixDecimalPoint() brings the numbers in line.
                m_usesLocaleNumbers = QLocale().decimalPoint() != QLatin1Char('.');
                m_newXml.writeAttribute(name, m_usesLocaleNumbers ? QLocale().name() : QStringLiteral("C"));
            }
        } else if (name.toLower() == QLatin1String("version")) {
            // The version is kept for checkMltVersion() and not written to the copy.
            m_mltVersion = QVersionNumber::fromString(a.value().trimmed());
        } else if (name.toLower() == QLatin1String("title")) {
            m_newXml.writeAttribute(a.qualifiedName().toString(), QString::fromLatin1(kTitle));
            // A title of the form "Name version 20.06" splits into three parts, of which the last
            // gives the version "20.06". A title built otherwise leaves m_projectEditorVersion
            // alone.
            const QStringList parts = a.value().toString().split(QLatin1Char(' '));
            LOG_DEBUG() << parts;
            if (parts.size() > 2 && parts.at(1) == QLatin1String("version"))
                m_projectEditorVersion = parts.at(2);
        } else {
            m_newXml.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        }
    }
    if (!m_addedRoot.isEmpty())
        m_newXml.writeAttribute(QStringLiteral("root"), m_addedRoot);
    return true;
}

// Refuses projects from major version 8 on: "7.30.0" passes, "8.0.0" does not. A project without a
// readable version has no segments and passes too. Must run after readRoot(), which reads the
// attribute.
bool MltXmlChecker::checkMltVersion()
{
    if (m_mltVersion.segmentCount() > 0 && m_mltVersion.majorVersion() >= 8) {
        m_needsNewerVersion = true;
        m_xml.raiseError(QObject::tr("The project needs a newer version of the media engine (%1).")
                             .arg(m_mltVersion.toString()));
        return false;
    }
    return true;
}

// Finds the decimal mark of the locale the copy is written for: it switches to that locale, asks
// the controller and switches back. It needs m_usesLocaleNumbers from readRoot() and has to finish
// before readMlt(), whose number repairs use m_decimalPoint.
void MltXmlChecker::decideDecimalPoint()
{
    // The locale is the whole process's: it changes only on the application's thread.
    BackgroundCall::onAppThread([this] {
        // Remembered before setLocale() changes LC_ALL, so the state found here can be restored
        // afterwards.
        const bool wasC = QString::fromLocal8Bit(qgetenv("LC_ALL")).toUpper() == QLatin1String("C");
        setLocale();
        m_decimalPoint = Mlt::Controller::singleton().decimalPoint();
        setEngineLocale(wasC);
    });
    LOG_INFO() << "decimal point" << m_decimalPoint;
}

void MltXmlChecker::setLocale()
{
    setEngineLocale(!m_usesLocaleNumbers);
}

// The innermost known element. It is empty directly below the root, since "mlt" itself is not
// pushed; readMlt() uses that to recognise properties that belong to no element.
QString MltXmlChecker::currentElementClass() const
{
    return m_elementClasses.isEmpty() ? QString() : m_elementClasses.last();
}

// Whether the current element is one whose files are checked and repaired. Playlists, tractors,
// tracks and the like are not: their properties are copied with at most their numbers adjusted.
bool MltXmlChecker::isServiceClass() const
{
    static const QStringList classes {"filter", "transition", "producer", "chain", "link"};
    return classes.contains(currentElementClass());
}

// Copies the document token by token. Properties are not copied as they come but gathered, and
// processProperties() is called before the next other start or end tag, while the element they
// belong to is still the current one.
void MltXmlChecker::readMlt()
{
    bool skipText = false;
    while (!m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::StartDocument:
            m_newXml.writeStartDocument(m_xml.documentVersion().toString(), m_xml.isStandaloneDocument());
            break;
        case QXmlStreamReader::EndDocument:
            m_newXml.writeEndDocument();
            break;
        case QXmlStreamReader::StartElement: {
            const QStringRef name = m_xml.name();
            if (name == QLatin1String("property")) {
                // Text after a property is dropped until another element starts; the writer lays
                // out the copy itself.
                skipText = true;
                if (currentElementClass().isEmpty()) {
                    // A property outside any known element does not reach the copy.
                    m_xml.skipCurrentElement();
                } else {
                    const QString propertyName = m_xml.attributes().value(QLatin1String("name")).toString();
                    // Reads through the end tag of the property. A nested element is an error here
                    // and ends the loop.
                    const QString value = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                    m_properties << Property(propertyName, value);
                }
            } else {
                // The pending properties belong to the parent. They must be written before the
                // child's start tag and before m_elementClasses grows, or they would land in the
                // child and be judged by its class.
                processProperties();
                m_newXml.writeStartElement(m_xml.namespaceUri().toString(), name.toString());
                if (isMltElementName(name))
                    m_elementClasses << name.toString();
                // Comes after the push, because the checks on attributes ask for the class of the
                // element that was just opened.
                copyAttributesFixingInOut();
                skipText = false;
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            if (m_xml.name() != QLatin1String("property")) {
                // Writes what is pending inside the element before it is closed, and before its
                // class is taken off the stack below.
                processProperties();
                m_newXml.writeEndElement();
                if (isMltElementName(m_xml.name()) && !m_elementClasses.isEmpty())
                    m_elementClasses.removeLast();
            }
            break;
        case QXmlStreamReader::Characters:
            if (skipText || m_xml.isWhitespace())
                break;
            if (m_xml.isCDATA())
                m_newXml.writeCDATA(m_xml.text().toString());
            else
                m_newXml.writeCharacters(m_xml.text().toString());
            break;
        case QXmlStreamReader::Comment:
            m_newXml.writeComment(m_xml.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            m_newXml.writeProcessingInstruction(m_xml.processingInstructionTarget().toString(),
                                                m_xml.processingInstructionData().toString());
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            // Internal entities are already expanded by the reader; what is
            // left would have the engine's parser fetch outside files.
            LOG_WARNING() << "dropped a document type or unresolved entity" << m_xml.name();
            break;
        default:
            break;
        }
    }
}

// Copies the attributes of the current element. When one names a pipe or device the rest is left
// out, which does no harm, as the raised error ends the reading.
void MltXmlChecker::copyAttributesFixingInOut()
{
    const auto attributes = m_xml.attributes();
    for (const QXmlStreamAttribute& a : attributes) {
        QString value = a.value().toString();
        // The engine takes the attributes of a service as its properties.
        if (isServiceClass() && refusePipeOrDevice(pipeNamedBy(value, QDir(resourceFolder()))))
            return;
        // These may be clock values such as "00:00:01.500", whose decimal mark has to match the
        // locale of the copy.
        if (a.name() == QLatin1String("in") || a.name() == QLatin1String("out"))
            fixDecimalPoint(value);
        m_newXml.writeAttribute(a.qualifiedName().toString(), value);
    }
}

// Works in two passes. The first goes through the pending properties in document order, adjusts
// single values and records the media file in m_resource. The second, for services only, makes the
// repairs that need the whole list, such as changing the service or inserting a proxy. An early
// return follows a raised error, so nothing of the element is written.
void MltXmlChecker::processProperties()
{
    // Hash, path and replacement belong to one element; what is left from the one before would be
    // applied to the wrong clip.
    m_resource = ServiceResource();
    m_resourceFiles.clear();
    QString serviceName;
    // The service is looked up ahead of the loop because the name of its output property is needed
    // for properties that may come before mlt_service.
    const int service = indexOfProperty(m_properties, QStringLiteral("mlt_service"));
    const QString output = AnalysisFiles::outputProperty(service < 0 ? QString() : m_properties.at(service).second);
    PropertyList properties;
    for (const Property& p : qAsConst(m_properties)) {
        const QString& name = p.first;
        QString value = p.second;
        if (name == QLatin1String("mlt_service")) {
            serviceName = value;
        } else if (isServiceClass() && name == output) {
            // A file the filter writes, not media it reads: never missing.
        } else if (name == QLatin1String("kadrion:hash")) {
            m_resource.hash = value;
        } else if (name == QLatin1String("length") || name == QLatin1String("geometry")
                   || name == QLatin1String("rect") || name == QLatin1String("warp_speed")) {
            fixDecimalPoint(value);
        } else if (!(name == QLatin1String("resource") && serviceName == QLatin1String("webvfx")
                     && fixSharePath(value))) {
            // A webvfx resource that fixSharePath() rewrote does not get here, so it is not taken
            // for media; one it left alone is handled like any other path.
            if (parseResourceProperty(Property(name, value))) {
                // Comes before the steps below, because applyReplacement() and
                // refuseOversizedPicture() may open the file.
                if (refusePipeOrDevice(m_resource.info.filePath()))
                    return;
                fixLeadingSlashDrivePath(value);
                fixSpeedPrefix(name, value);
                // A replacement is a new path, so it has to pass the same test again.
                if (applyReplacement(value) && refusePipeOrDevice(m_resource.info.filePath()))
                    return;
                if (refuseOversizedPicture(m_resource.info))
                    return;
            }
        }
        // Any property may name a file for the service, or for one nested in it
        // ("filter.resource" of a mask).
        if (isServiceClass() && refusePipeOrDevice(pipeNamedBy(value, QDir(resourceFolder()))))
            return;
        properties << Property(name, value);
    }
    m_properties.clear();

    if (isServiceClass()) {
        checkGpuEffects(serviceName);
        if (currentElementClass() == QLatin1String("filter") && GpuFilterBypass::standIn(properties))
            m_loadFromCopy = true;
        // Runs after the loop, when the hash is known whatever the order of the properties, and
        // before the conversions below change the service name.
        checkUnlinkedFile(serviceName);
        checkIncludesSelf(properties);
        // checkIncludesSelf() may have refused the project because of a pipe named in an included
        // document.
        if (m_xml.hasError())
            return;
        assignAnalysisOutput(output, properties);
        addLumaAlphaOver(serviceName, properties);
        // Both conversions take serviceName by reference. After the first has made it "qtcrop",
        // the second returns at once, and the proxy step sees the new name.
        convertWebVfxCropFilter(serviceName, properties);
        convertWebVfxChoppyAndText(serviceName, properties);
        if (KadrionSettings::singleton().proxyEnabled())
            substituteProxy(serviceName, properties);

        // Puts in the details of a replaced file and drops properties with an empty value. That is
        // how kadrion:detail disappears, and also the mlt_service that checkIncludesSelf()
        // cleared.
        PropertyList kept;
        for (Property p : qAsConst(properties)) {
            if (p.first == QLatin1String("kadrion:hash")) {
                if (!m_resource.newHash.isEmpty())
                    p.second = m_resource.newHash;
            } else if (p.first == QLatin1String("kadrion:caption")) {
                if (!m_resource.newDetail.isEmpty())
                    p.second = Util::baseName(m_resource.newDetail);
            } else if (p.first == QLatin1String("kadrion:detail")) {
                p.second.clear();
            } else if (p.first == QLatin1String("audio_index") || p.first == QLatin1String("video_index")) {
                updateStreamIndex(p);
            }
            if (!p.second.isEmpty())
                kept << p;
        }
        properties = kept;
    }
    writeProperties(properties);
}

void MltXmlChecker::writeProperties(const PropertyList& properties)
{
    for (const Property& p : properties) {
        m_newXml.writeStartElement(QStringLiteral("property"));
        m_newXml.writeAttribute(QStringLiteral("name"), p.first);
        m_newXml.writeCharacters(p.second);
        m_newXml.writeEndElement();
    }
}

// The folder with symbolic links resolved. It stands in for the root when the document names no
// absolute one.
QString MltXmlChecker::projectFolder() const
{
    return m_fileInfo.canonicalPath();
}

QString MltXmlChecker::resourceFolder() const
{
    // The engine resolves against the document's root, not the file's folder.
    return m_root.isEmpty() ? projectFolder() : m_root;
}

// Turns both commas and points into the decimal mark of the copy and tells whether it did. With a
// comma as the mark, "00:00:01.500" becomes "00:00:01,500". A value that already contains the mark
// is taken as right and left alone, and "25" has nothing to convert.
bool MltXmlChecker::fixDecimalPoint(QString& value)
{
    if (value.contains(m_decimalPoint))
        return false;
    if (!value.contains(QLatin1Char('.')) && !value.contains(QLatin1Char(',')))
        return false;
    value.replace(QLatin1Char(','), m_decimalPoint);
    value.replace(QLatin1Char('.'), m_decimalPoint);
    m_numbersConverted = true;
    return true;
}

// Splits a path property into prefix, path and suffix, so applyReplacement() can exchange the path
// and keep the rest. With the root "/p", "0.5:clip.mp4" gives the prefix "0.5:" and the file
// "/p/clip.mp4". m_resource describes the last such property of the element, while m_resourceFiles
// keeps them all. Returns false for anything that is no media path.
bool MltXmlChecker::parseResourceProperty(const Property& property)
{
    if (!isServiceClass() || !isResourceName(property.first))
        return false;
    const QString& value = property.second;
    m_resource.prefix = resourcePrefix(property.first, value);
    m_resource.suffix.clear();
    if (property.first == QLatin1String("resource")) {
        int i = value.lastIndexOf(QLatin1String("\\?"));
        if (i > 0)
            m_resource.suffix = value.mid(i);
    }
    QString path = value.mid(m_resource.prefix.size());
    path.chop(m_resource.suffix.size());
    m_resource.info.setFile(path);
    // URLs and paths with a drive letter may look relative to QFileInfo, but must not be joined to
    // the folder.
    if (!hasUrlScheme(value) && QFileInfo(path).isRelative() && !Util::hasDriveLetter(value))
        m_resource.info.setFile(QDir::cleanPath(QDir(resourceFolder()).filePath(path)));
    m_resourceFiles << m_resource.info;
    return true;
}

// Turns "/C:/clip.mp4" into "C:/clip.mp4". The length test comes first, since the third character
// is examined.
bool MltXmlChecker::fixLeadingSlashDrivePath(QString& value)
{
    if (value.size() > 2 && value.at(0) == QLatin1Char('/') && value.at(2) == QLatin1Char(':')) {
        value.remove(0, 1);
        m_wasRepaired = true;
        return true;
    }
    return false;
}

// Adjusts the decimal mark of a speed and nothing behind it, so points in the file name survive:
// "0.5:clip.mp4" becomes "0,5:clip.mp4" where the mark is a comma. "2:clip.mp4" needs no change.
bool MltXmlChecker::fixSpeedPrefix(const QString& name, QString& value)
{
    QString prefix = resourcePrefix(name, value);
    if (prefix.isEmpty() || prefix == QLatin1String("plain:") || !fixDecimalPoint(prefix))
        return false;
    value = prefix + value.mid(value.indexOf(QLatin1Char(':')) + 1);
    // applyReplacement() builds its value from this prefix, so it must carry the converted mark as
    // well.
    m_resource.prefix = prefix;
    return true;
}

// Points a page shipped with another installation to this one: everything before "/share/kadrion/"
// is replaced by the program's folder, so "/opt/x/share/kadrion/a.html" keeps its end. Relative
// paths and paths already below the program's folder are left alone.
bool MltXmlChecker::fixSharePath(QString& value)
{
    if (QFileInfo(value).isRelative() && !Util::hasDriveLetter(value))
        return false;
    const QString appFolder = QDir(QCoreApplication::applicationDirPath()).path();
    if (value.startsWith(appFolder))
        return false;
    int i = value.indexOf(QLatin1String("/share/kadrion/"));
    if (i < 0)
        return false;
    value.replace(0, i, appFolder);
    m_loadFromCopy = true;
    return true;
}

// Looks for the current file in column 0 of the table and, when column 1 names a replacement, puts
// it in the value. Rows without a replacement are passed over and the first match counts.
bool MltXmlChecker::applyReplacement(QString& value)
{
    // checkUnlinkedFile() stores paths with native separators, so the comparison has to use the
    // same form.
    const QString missing = QDir::toNativeSeparators(m_resource.info.filePath());
    QStandardItem* replacement = nullptr;
    for (int row = 0; row < m_missingFilesModel.rowCount(); ++row) {
        QStandardItem* item = m_missingFilesModel.item(row, 1);
        if (!item || item->text().isEmpty())
            continue;
        QStandardItem* original = m_missingFilesModel.item(row, 0);
        if (original && original->text() == missing) {
            replacement = item;
            break;
        }
    }
    if (!replacement)
        return false;

    const QString fileName = replacement->text();
    // From here on the element refers to the new file, so the later tests for pipes, large
    // pictures and missing files judge the replacement.
    m_resource.info.setFile(fileName);
    m_resource.newDetail = fileName;
    const QString hash = replacement->data(MediaHashRole).toString();
    // The hash names proxies and thumbnails later: keep only a real one.
    m_resource.newHash = isMediaHash(hash) ? hash : QString();

    // A file below the root is written relative to it: with "/p" as root, "/p/a/b.mp4" becomes
    // "a/b.mp4". The slash at the end of folder keeps "/p2/b.mp4" from matching.
    QString path = QDir::fromNativeSeparators(fileName);
    const QString folder = resourceFolder() + QLatin1Char('/');
    if (path.startsWith(folder))
        path = path.mid(folder.size());
    value = m_resource.prefix + path + m_resource.suffix;
    m_wasRepaired = true;

    // Only media files have stream indexes; a project given as replacement is not
    // opened here, since one that includes itself would recurse in the engine.
    if (isXmlDocument(fileName) || Util::isPipeOrDevice(fileName))
        return true;
    Mlt::Producer producer(Mlt::Controller::singleton().profile(), fileName.toUtf8().constData());
    // qstrcmp() accepts a null pointer, which get() gives for a property that is not set.
    if (producer.is_valid() && !qstrcmp(producer.get("mlt_service"), "avformat")) {
        m_resource.audioIndex = producer.get_int("audio_index");
        m_resource.videoIndex = producer.get_int("video_index");
    }
    return true;
}

// Takes over the stream indexes of the replacement only when both hashes are known and differ.
// With equal hashes the media is the same, and the streams chosen in the project stay valid.
void MltXmlChecker::updateStreamIndex(Property& property)
{
    if (m_resource.hash.isEmpty() || m_resource.newHash.isEmpty() || m_resource.hash == m_resource.newHash)
        return;
    if (property.first == QLatin1String("audio_index"))
        property.second = QString::number(m_resource.audioIndex);
    else if (property.first == QLatin1String("video_index"))
        property.second = QString::number(m_resource.videoIndex);
}

// Adds a row to the table of missing files unless the resource is no file on disk or exists. The
// early returns sort out colours, URLs and names with a meaning of their own to the engine; the
// check itself goes on in either case.
void MltXmlChecker::checkUnlinkedFile(const QString& serviceName)
{
    const QString fileName = m_resource.info.fileName();
    const QString filePath = m_resource.info.filePath();
    if (serviceName.isEmpty() || serviceName == QLatin1String("color") || serviceName == QLatin1String("colour"))
        return;
    if ((serviceName == QLatin1String("luma") || serviceName == QLatin1String("movit.luma_mix"))
        && fileName.startsWith(QLatin1Char('%')))
        return;
    if (fileName == QLatin1String("<producer>") || fileName == QLatin1String("<tractor>"))
        return;
    if (serviceName == QLatin1String("blank") && fileName == QLatin1String("blank"))
        return;
    if (filePath.isEmpty() || hasUrlScheme(filePath))
        return;
    // A pattern such as "img%04d.png" stands for numbered pictures, and no file has that very
    // name.
    if ((serviceName == QLatin1String("pixbuf") || serviceName == QLatin1String("qimage"))
        && fileName.contains(QLatin1Char('%')))
        return;
    if (m_resource.info.exists())
        return;
    const QString nativePath = QDir::toNativeSeparators(filePath);
    // A file used by several clips gets a single row, so one replacement serves them all.
    for (int row = 0; row < m_missingFilesModel.rowCount(); ++row) {
        QStandardItem* item = m_missingFilesModel.item(row, 0);
        if (item && item->text() == nativePath)
            return;
    }
    auto* item = new QStandardItem(m_missingIcon, nativePath);
    item->setToolTip(nativePath);
    // Stored on the column 0 item, this is the hash of the lost media; applyReplacement() reads
    // the same role from the column 1 item, where it belongs to the replacement.
    item->setData(m_resource.hash, MediaHashRole);
    m_missingFilesModel.appendRow(item);
    LOG_ERROR() << "file not found: " << filePath;
}

// Says why a file may not be added, or returns an empty string when it may. A project is put
// through a complete check() by a checker of its own, whose working copy goes away with it; other
// files are judged by their picture size.
QString MltXmlChecker::refusalOfAddedFile(const QString& path)
{
    if (!path.endsWith(QLatin1String(".mlt")) && !path.endsWith(QLatin1String(".xml")))
        return PictureSizeLimit::refusalOf(path);
    MltXmlChecker checker;
    if (checker.check(path) == QXmlStreamReader::NoError)
        return QString();
    QString why = checker.errorString();
    // Without the full stop the reason can be placed inside a longer sentence.
    if (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    return why.isEmpty() ? QObject::tr("the project cannot be read") : why;
}

// Returns true when the project is refused, and the caller must then return at once:
// processProperties() calls this while looping over m_properties, which is emptied here. The
// raised error ends the loop in readMlt().
bool MltXmlChecker::refusePipeOrDevice(const QString& path)
{
    if (!Util::isPipeOrDevice(path))
        return false;
    // Opening it would block the engine, and the window with it, for good.
    const QString message = QObject::tr("The project names %1, which is a pipe, socket or device, not a media file.")
                                .arg(QDir::toNativeSeparators(path));
    LOG_ERROR() << message;
    m_xml.raiseError(message);
    m_properties.clear();
    return true;
}

bool MltXmlChecker::refuseOversizedPicture(const QFileInfo& info)
{
    // Missing files, folders and URLs are no pictures to measure; a missing file is dealt with by
    // checkUnlinkedFile().
    if (!info.isFile())
        return false;
    const QString picture = PictureSizeLimit::refusalOf(info.filePath());
    if (picture.isEmpty())
        return false;
    // The engine decodes every picture of a project as it loads it.
    const QString message = QObject::tr("The project names %1, which is not opened: %2.")
                                .arg(QDir::toNativeSeparators(info.filePath()), picture);
    LOG_ERROR() << message;
    m_xml.raiseError(message);
    m_properties.clear();
    return true;
}

// Whether following the inclusions of the document comes back to one on the
// chain (the engine would recurse until the stack runs out) or goes too deep.
bool MltXmlChecker::includeLoops(const QString& path, QStringList chain)
{
    // The chain starts with the project itself, so a document nested 16 levels deep meets a chain
    // of 16 and passes, while one at level 17 meets 17 and counts as too deep.
    if (chain.contains(path) || chain.size() > kMaxIncludeDepth)
        return true;
    // A document already followed to its end is not read again, which saves work when many clips
    // name the same one.
    if (m_safeIncludes.contains(path))
        return false;
    // The chain is passed by value, so a document sees only those above it; the same file included
    // twice side by side is no loop.
    chain << path;
    QStringList documents;
    if (!includedDocuments(path, documents, m_includedPipe))
        return true;
    for (const QString& document : qAsConst(documents)) {
        if (includeLoops(document, chain))
            return true;
    }
    // Recorded only after all its inclusions came back without a loop.
    m_safeIncludes << path;
    return false;
}

void MltXmlChecker::checkIncludesSelf(PropertyList& properties)
{
    // Every file the element names counts, not only the last one parsed.
    const QString self = m_fileInfo.canonicalFilePath();
    bool includesSelf = false;
    bool includesLoop = false;
    for (const QFileInfo& info : qAsConst(m_resourceFiles)) {
        const QString canonical = info.canonicalFilePath();
        if (self.isEmpty() || canonical.isEmpty())
            continue;
        if (canonical == self)
            includesSelf = true;
        else if (isXmlDocument(canonical) && includeLoops(canonical, {self}))
            includesLoop = true;
    }
    // Must come before the test for loops, because includeLoops() also answers true when it met a
    // pipe, and a pipe refuses the project.
    if (!m_includedPipe.isEmpty() && refusePipeOrDevice(m_includedPipe))
        return;
    if (!includesSelf && !includesLoop)
        return;
    if (includesSelf)
        LOG_WARNING() << "This project tries to include itself; breaking that!";
    else
        LOG_WARNING() << "This project includes a file whose inclusions loop or go too deep; breaking that!";
    // The emptied mlt_service is dropped by processProperties(). The engine then chooses the
    // service by the resource, and shows a name of the form "+TEXT.txt" as text.
    for (Property& p : properties) {
        if (p.first == QLatin1String("mlt_service"))
            p.second.clear();
        else if (p.first == QLatin1String("resource"))
            p.second = QStringLiteral("+INVALID.txt");
    }
    properties << Property(QStringLiteral("kadrion:caption"), QStringLiteral("INVALID"));
    m_wasRepaired = true;
    // The project file itself must never reach the engine: it would recurse.
    m_loadFromCopy = true;
}

// Gives the first match, or -1. When a name occurs twice, setProperty() and removeProperty()
// therefore leave the second one alone.
int MltXmlChecker::indexOfProperty(const PropertyList& properties, const QString& name)
{
    for (int i = 0; i < properties.size(); ++i)
        if (properties.at(i).first == name)
            return i;
    return -1;
}

// Only raises flags, which describe the document as a whole and are not lowered by later elements.
void MltXmlChecker::checkGpuEffects(const QString& serviceName)
{
    if (GpuFilterBypass::isGpuService(serviceName))
        m_usesGpuEffects = true;
    if (serviceName.startsWith(QLatin1String("dynamictext")) || serviceName.startsWith(QLatin1String("vidstab")))
        m_usesCpuOnlyEffects = true;
}

void MltXmlChecker::assignAnalysisOutput(const QString& output, PropertyList& properties)
{
    // Services without an output file have nothing to assign, and a filter that already has
    // results keeps them.
    if (output.isEmpty() || indexOfProperty(properties, QStringLiteral("results")) >= 0)
        return;
    const int i = indexOfProperty(properties, output);
    // A filter without the output property is asked about with an empty name. A path that lands
    // elsewhere was chosen on purpose and stays.
    if (!AnalysisFiles::landsInWorkingFolder(i < 0 ? QString() : properties.at(i).second))
        return;
    // The engine would write the analysis into the working folder of whatever
    // plays the project.
    const QString path = AnalysisFiles::newPath(QStringLiteral(".trf"));
    if (path.isEmpty())
        return;
    if (i < 0)
        properties << Property(output, path);
    else
        properties[i].second = path;
    m_loadFromCopy = true;
}

// Adds the property only where it is absent, so a value the project sets itself is respected.
void MltXmlChecker::addLumaAlphaOver(const QString& serviceName, PropertyList& properties)
{
    if (serviceName != QLatin1String("luma") || indexOfProperty(properties, QStringLiteral("alpha_over")) >= 0)
        return;
    properties << Property(QStringLiteral("alpha_over"), QStringLiteral("1"));
    m_loadFromCopy = true;
}

// Turns two web effects into the engine's own crop filter: webvfxCircularFrame becomes cropCircle
// with circle=1, webvfxClip becomes cropRectangle. Other effects are not touched.
void MltXmlChecker::convertWebVfxCropFilter(QString& serviceName, PropertyList& properties)
{
    if (serviceName != QLatin1String("webvfx"))
        return;
    for (Property& p : properties) {
        if (p.first != QLatin1String("kadrion:filter"))
            continue;
        if (p.second == QLatin1String("webvfxCircularFrame")) {
            // Assigned before the append below, which may move the list and leave p dangling. For
            // the same reason the method returns after a conversion instead of continuing the
            // loop.
            p.second = QStringLiteral("cropCircle");
            properties << Property(QStringLiteral("circle"), QStringLiteral("1"));
        } else if (p.second == QLatin1String("webvfxClip")) {
            p.second = QStringLiteral("cropRectangle");
        } else {
            continue;
        }
        m_loadFromCopy = true;
        serviceName = QStringLiteral("qtcrop");
        removeProperty(properties, QStringLiteral("resource"));
        setProperty(properties, QStringLiteral("mlt_service"), serviceName);
        return;
    }
}

// Handles two cases: webvfxChoppy becomes the choppy filter, and a web effect without any
// kadrion:filter name becomes a rich text filter that carries its page as html. An effect with
// another name remains a web effect.
void MltXmlChecker::convertWebVfxChoppyAndText(QString& serviceName, PropertyList& properties)
{
    if (serviceName != QLatin1String("webvfx"))
        return;
    QString filterName;
    for (int i = 0; i < properties.size(); ++i) {
        if (properties.at(i).first != QLatin1String("kadrion:filter"))
            continue;
        filterName = properties.at(i).second;
        if (filterName == QLatin1String("webvfxChoppy")) {
            properties.removeAt(i);
            m_loadFromCopy = true;
            serviceName = QStringLiteral("choppy");
            removeProperty(properties, QStringLiteral("resource"));
            setProperty(properties, QStringLiteral("mlt_service"), serviceName);
            return;
        }
    }
    if (!filterName.isEmpty())
        return;

    serviceName = QStringLiteral("qtext");
    m_loadFromCopy = true;
    int i = indexOfProperty(properties, QStringLiteral("resource"));
    if (i >= 0) {
        QString path = properties.at(i).second;
        if (path.startsWith(QLatin1String("plain:")))
            path.remove(0, 6);
        if (QFileInfo(path).isRelative())
            path = QDir(resourceFolder()).filePath(path);
        const QString html = readHtmlFile(path);
        // A null text means that the page was refused or could not be read; the resource property
        // then stays as it was.
        if (!html.isNull())
            properties[i] = Property(QStringLiteral("html"), html);
    }
    setProperty(properties, QStringLiteral("mlt_service"), serviceName);
    properties << Property(QStringLiteral("kadrion:filter"), QStringLiteral("richText"));
}

QString MltXmlChecker::readHtmlFile(const QString& path) const
{
    // A project may name any file here; only pull in what is plainly a web page.
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (suffix != QLatin1String("html") && suffix != QLatin1String("htm")) {
        LOG_WARNING() << "not reading a web effect page that is no HTML file" << path;
        return QString();
    }
    // The size is tested before anything is read, and the read below has the same bound in case
    // the file grows in between.
    if (!info.isFile() || info.size() > kMaxHtmlSize)
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.read(kMaxHtmlSize);
    int nul = bytes.indexOf('\0');
    // The text ends at the first null byte.
    if (nul >= 0)
        bytes.truncate(nul);
    QString html = QString::fromUtf8(bytes);
    return html.isNull() ? QString(QLatin1String("")) : html;
}

void MltXmlChecker::substituteProxy(const QString& serviceName, PropertyList& properties)
{
    const bool isTimewarp = serviceName == QLatin1String("timewarp");
    const bool isVideo = isTimewarp || serviceName.startsWith(QLatin1String("avformat"));
    const bool isImage = serviceName == QLatin1String("qimage") || serviceName == QLatin1String("pixbuf");
    if (!isVideo && !isImage)
        return;
    if (isImage && properties.contains(Property(QStringLiteral("kadrion_sequence"), QStringLiteral("1"))))
        return;

    QString mediaPath;
    QString hash;
    QString speed = QStringLiteral("1");
    for (const Property& p : qAsConst(properties)) {
        const QString& name = p.first;
        // The resource of a timewarp carries its speed in front, as in "0.5:/p/a.mp4", so its
        // plain path is taken from warp_resource.
        if ((name == QLatin1String("resource") && !isTimewarp)
            || (name == QLatin1String("warp_resource") && isVideo)) {
            mediaPath = p.second;
            if (QFileInfo(mediaPath).isRelative() && !Util::hasDriveLetter(mediaPath))
                mediaPath = QDir(resourceFolder()).filePath(mediaPath);
        } else if (name == QLatin1String("kadrion:hash")) {
            hash = p.second;
        } else if (name == QLatin1String("warp_speed") && isVideo) {
            speed = p.second;
        } else if (name == QLatin1String("kadrion:disableProxy") && p.second == QLatin1String("1")) {
            return;
        }
    }
    if (mediaPath.isEmpty())
        return;
    bool isNumber = false;
    // Called only for its flag: the speed goes into the new resource as text, so a timewarp whose
    // speed is no number is left alone.
    speed.toDouble(&isNumber);
    if (isTimewarp && !isNumber)
        return;

    QString proxyPath;
    const QString goProPath = isVideo ? ProxyManager::GoProProxyFilePath(mediaPath) : QString();
    if (!goProPath.isEmpty() && QFileInfo(goProPath).isFile()) {
        proxyPath = goProPath;
    } else {
        // The hash comes from the project and becomes a file name: accept only a digest.
        if (!isMediaHash(hash))
            return;
        const QString name = hash + QLatin1String(isVideo ? ProxyManager::videoProxyExtension()
                                                          : ProxyManager::imageProxyExtension());
        // Proxies are looked for in the "proxies" folder next to the project or, when there is
        // none, beside the project file itself.
        QDir projectProxies(m_fileInfo.absolutePath());
        if (!projectProxies.cd(QStringLiteral("proxies")))
            projectProxies = QDir(m_fileInfo.absolutePath());
        const QString projectProxy = projectProxies.filePath(name);
        const QString folder = KadrionSettings::singleton().proxyFolder();
        const QString settingsProxy = folder.isEmpty() ? QString() : QDir(folder).filePath(name);
        const bool inProject = QFileInfo(projectProxy).isFile();
        const bool inSettings = !settingsProxy.isEmpty() && QFileInfo(settingsProxy).isFile();
        if (!inProject && !inSettings)
            return;
        if (inProject)
            touch(projectProxy);
        if (inSettings)
            touch(settingsProxy);
        // The project's own proxy wins when both exist, though both have been marked as used.
        proxyPath = inProject ? projectProxy : settingsProxy;
    }
    // A timewarp needs its speed in front again: speed "0.5" gives "0.5:" followed by the path of
    // the proxy.
    setProperty(properties, QStringLiteral("resource"),
                isTimewarp ? speed + QLatin1Char(':') + proxyPath : proxyPath);
    properties << Property(QStringLiteral("kadrion:proxy"), QStringLiteral("1"));
    // Keeps the path of the real media, which the changed resource no longer tells.
    properties << Property(QStringLiteral("kadrion:resource"), mediaPath);
    m_loadFromCopy = true;
}
