#ifndef MLTXMLCHECKER_H
#define MLTXMLCHECKER_H

#include <QChar>
#include <QFileInfo>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QStandardItemModel>
#include <QString>
#include <QStringList>
#include <QVersionNumber>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

class QTemporaryFile;
class QThread;

// Item data role of the missing-files model that holds a media hash.
enum { MediaHashRole = Qt::UserRole + 1 };

// Streams a project file into a temporary copy, repairing and converting what
// it can on the way, and reports what it found. A project file is outside
// input: nothing read from it reaches a file path unchecked, and a document
// that would hang or exhaust the engine (loops of inclusions, pipes and
// devices as media, absurd sizes) is broken or refused here.
// check() may run on a worker thread; its results belong to the thread that
// made the checker.
class MltXmlChecker
{
public:
    using Property = QPair<QString, QString>;
    using PropertyList = QList<Property>;

    MltXmlChecker();
    ~MltXmlChecker();

    // The index of the property of that name, or -1.
    static int indexOfProperty(const PropertyList& properties, const QString& name);

    QXmlStreamReader::Error check(const QString& fileName);
    void setLocale();
    QString errorString() const;
    bool usesGpuEffects() const { return m_usesGpuEffects; }
    bool usesCpuOnlyEffects() const { return m_usesCpuOnlyEffects; }
    bool wasRepaired() const { return m_wasRepaired; }
    bool loadFromCopy() const { return m_loadFromCopy; }
    QTemporaryFile& temporaryCopy() { return *m_tempFile; }
    QStandardItemModel& missingFilesModel() { return m_missingFilesModel; }
    QString projectEditorVersion() const { return m_projectEditorVersion; }
    // The refusal came from the version gate, not from the file's content.
    bool needsNewerVersion() const { return m_needsNewerVersion; }
    // The copy as a project of its own for the project's folder: without the
    // document root that only the temporary copy needs.
    QByteArray repairedDocument() const;

    // Where the copies are written: a folder of the user's own that the system
    // clears, so none is left among the user's files.
    static QString copiesFolder();
    // Removes the copies of runs that have ended (crashed during an open);
    // returns how many.
    static int removeStaleCopies();

    // The folder the engine resolves a document's relative paths against: its
    // root attribute when that is absolute, else the document's own folder.
    static QString documentRoot(const QString& rootAttribute, const QString& fileFolder);

    // Why a file added as a clip is not opened: a picture too large to decode,
    // or a project the checks refuse (one naming such a picture among them),
    // without a closing full stop; empty when it may be opened.
    static QString refusalOfAddedFile(const QString& path);

    // A media hash is the lower- or upper-case hex text of an MD5 digest.
    static bool isMediaHash(const QString& hash);

private:
    struct ServiceResource
    {
        QFileInfo info;
        QString hash;
        QString newHash;
        QString newDetail;
        QString prefix;
        QString suffix;
        int audioIndex = -1;
        int videoIndex = -1;
    };

    bool openFiles(const QString& fileName);
    bool readRoot();
    bool checkMltVersion();
    void decideDecimalPoint();
    void readMlt();
    void copyAttributesFixingInOut();
    void processProperties();
    void writeProperties(const PropertyList& properties);
    QString currentElementClass() const;
    bool isServiceClass() const;

    bool fixDecimalPoint(QString& value);
    bool parseResourceProperty(const Property& property);
    bool fixLeadingSlashDrivePath(QString& value);
    bool fixSpeedPrefix(const QString& name, QString& value);
    bool fixSharePath(QString& value);
    bool applyReplacement(QString& value);
    void updateStreamIndex(Property& property);
    void checkUnlinkedFile(const QString& serviceName);
    void checkIncludesSelf(PropertyList& properties);
    bool includeLoops(const QString& path, QStringList chain);
    bool refusePipeOrDevice(const QString& path);
    bool refuseOversizedPicture(const QFileInfo& info);
    void checkGpuEffects(const QString& serviceName);

    void assignAnalysisOutput(const QString& output, PropertyList& properties);
    void addLumaAlphaOver(const QString& serviceName, PropertyList& properties);
    void convertWebVfxCropFilter(QString& serviceName, PropertyList& properties);
    void convertWebVfxChoppyAndText(QString& serviceName, PropertyList& properties);
    void substituteProxy(const QString& serviceName, PropertyList& properties);

    QString readHtmlFile(const QString& path) const;
    QString projectFolder() const;
    QString resourceFolder() const;

    QXmlStreamReader m_xml;
    QXmlStreamWriter m_newXml;
    bool m_usesGpuEffects = false;
    bool m_usesCpuOnlyEffects = false;
    bool m_wasRepaired = false;
    bool m_loadFromCopy = false;
    bool m_usesLocaleNumbers = false;
    QChar m_decimalPoint = QLatin1Char('.');
    QTemporaryFile* m_tempFile = nullptr;
    bool m_numbersConverted = false;
    QFileInfo m_fileInfo;
    QThread* m_owner = nullptr;
    // Made where the model is shown: icons load pixmaps.
    QIcon m_missingIcon;
    QStandardItemModel m_missingFilesModel;
    QStringList m_elementClasses;
    PropertyList m_properties;
    ServiceResource m_resource;
    QList<QFileInfo> m_resourceFiles;
    QVersionNumber m_mltVersion;
    QString m_projectEditorVersion;
    QXmlStreamReader::Error m_error = QXmlStreamReader::NoError;
    QString m_errorString;
    bool m_needsNewerVersion = false;
    QString m_addedRoot;
    QString m_root;
    QStringList m_safeIncludes;
    // A pipe or device named in an included document.
    QString m_includedPipe;
};

#endif // MLTXMLCHECKER_H
