#ifndef QMLFILE_H
#define QMLFILE_H

#include <QObject>
#include <QString>
#include <QUrl>

// A file a filter panel names by path or file URL, and what it asks of it.
class QmlFile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString fileName READ fileName)
    Q_PROPERTY(QString path READ path)
    Q_PROPERTY(QString filePath READ filePath)

public:
    explicit QmlFile(QObject* parent = nullptr);

    QString url() const;
    void setUrl(QString text);
    QString fileName() const;
    QString path() const;
    QString filePath() const;

    Q_INVOKABLE bool exists() const;
    Q_INVOKABLE QString suffix() const;
    // Replaces the file with a copy of the source; a source that cannot be read changes nothing.
    Q_INVOKABLE bool copyFromFile(const QString& source);

signals:
    void urlChanged(const QUrl& url);

private:
    QString text() const { return m_url.toString(); }
    static QUrl trimmed(const QString& text);

    QUrl m_url;
};

#endif
