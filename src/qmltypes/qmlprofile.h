#ifndef QMLPROFILE_H
#define QMLPROFILE_H

#include <QObject>

// The project's video profile as QML sees it ("profile"); read afresh at every access,
// and bindings on it are told when the window changes the profile.
class QmlProfile : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int width READ width NOTIFY profileChanged)
    Q_PROPERTY(int height READ height NOTIFY profileChanged)
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY profileChanged)
    Q_PROPERTY(double fps READ fps NOTIFY profileChanged)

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
