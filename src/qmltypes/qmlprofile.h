#ifndef QMLPROFILE_H
#define QMLPROFILE_H

#include <QObject>

// The project's video profile as QML sees it ("profile"); read afresh at every access.
class QmlProfile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int width READ width CONSTANT)
    Q_PROPERTY(int height READ height CONSTANT)
    Q_PROPERTY(double aspectRatio READ aspectRatio CONSTANT)
    Q_PROPERTY(double fps READ fps CONSTANT)

public:
    static QmlProfile& singleton();

    int width() const;
    int height() const;
    double aspectRatio() const;
    double fps() const;

signals:
    void profileChanged();

private:
    QmlProfile() = default;
};

#endif
