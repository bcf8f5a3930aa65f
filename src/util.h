#ifndef UTIL_H
#define UTIL_H

#include <QFileDevice>
#include <QFileDialog>
#include <functional>
#include <QList>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QUrl>

class QDoubleSpinBox;
class QIODevice;
class QFileInfo;
class QTemporaryFile;
class QWidget;
namespace Mlt {
class Producer;
class Properties;
}

// Static helpers shared by every part of the program; no state.
class Util
{
public:
    Util() = delete;

    // Media identity and resource strings.
    static QString getFileHash(const QString& path);
    static QString getHash(Mlt::Properties& properties);
    static QString removeQueryString(const QString& s);
    static QString baseName(const QString& filePath, bool trimQuery = false);
    static QString removeFileScheme(const QUrl& url);
    static bool hasDriveLetter(const QString& path);
    // True for a pipe, socket or device: opening one for reading can block for good.
    static bool isPipeOrDevice(const QString& path);
    // In the folders the program keeps for itself (caches, proxies) a link is never
    // followed: it is removed, so that what is written there is a fresh file of its own.
    // True when there was one.
    static bool removeLink(const QString& path);

    // Opened and dropped files.
    static QList<QUrl> expandDirectories(const QList<QUrl>& urls);
    static bool isFirstGoProChapter(const QFileInfo& info);
    static QStringList sortedFileList(const QList<QUrl>& urls);

    // Files and the desktop.
    static void showInFolder(const QString& path);
    static QStringList showInFolderArguments(const QString& path);
    static bool warnIfNotWritable(const QString& filePath, QWidget* parent, const QString& caption);
    // Either all the writer puts in lands in the file or the file stays as it was; the
    // writer returns false to give up. On failure error, when given, is OpenError when
    // the file could not be opened, and reason the system's words.
    static bool writeFileAtomically(const QString& fileName, const std::function<bool(QIODevice&)>& writer,
                                    QFileDevice::FileError* error = nullptr, QString* reason = nullptr);
    static bool writeFileAtomically(const QString& fileName, const QByteArray& data,
                                    QFileDevice::FileError* error = nullptr, QString* reason = nullptr);
    static QTemporaryFile* writableTemporaryFile(const QString& filePath = QString(),
                                                 const QString& templateName = QString());
    static bool isMemoryLow();
    static bool isMemoryLow(quint32 availableKiB);
    static quint32 availableMemoryKiB();
    static QFileDialog::Options getFileDialogOptions();
    // The folder a file dialog opens in: the folder itself, else the nearest one above it
    // that exists, else the home folder. Given a missing folder, the dialog would open its
    // parent and offer the missing folder's name as the file name.
    static QString existingFolder(const QString& folder);

    // Producers.
    static QString producerTitle(Mlt::Producer& producer);
    static void passProducerProperties(Mlt::Producer& newProducer, Mlt::Producer& oldProducer, int in, int out);

    // Numbers.
    static void normalizeFrameRate(double fps, int& numerator, int& denominator);
    static int gcd(int a, int b);
    static int coerceMultiple(int value, int multiple = 2);
    static bool isDecimalPoint(QChar c);
    static bool isNumeric(const QString& s);
    static bool convertNumericString(QString& s, QChar decimalPoint);
    static bool convertDecimalPoints(QString& s, QChar decimalPoint);
    static void showFrameRateDialog(const QString& caption, int numerator, QDoubleSpinBox* spinner,
                                    QWidget* parent = nullptr);

    // Widgets.
    static void setColorsToHighlight(QWidget* widget, QPalette::ColorRole role = QPalette::Window);
};

#endif
