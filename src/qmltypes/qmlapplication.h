#ifndef QMLAPPLICATION_H
#define QMLAPPLICATION_H

#include <QDir>
#include <QObject>
#include <QString>

// The process-wide object that QML views see as "application".
class QmlApplication : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Qt::WindowModality dialogModality READ dialogModality CONSTANT)

public:
    static QmlApplication& singleton();
    static Qt::WindowModality dialogModality();
    // The "share" folder beside the executable (the executable's folder without one).
    static QDir dataDir();

    // The first free numbered name of the file in the project folder, or an
    // empty string when there is no project folder.
    Q_INVOKABLE static QString getNextProjectFile(const QString& fileName);

signals:
    // The application palette changed; QML views read their colours again.
    void paletteChanged();

private:
    QmlApplication() = default;
};

#endif
