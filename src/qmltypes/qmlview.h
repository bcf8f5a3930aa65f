#ifndef QMLVIEW_H
#define QMLVIEW_H

#include <QObject>
#include <QPoint>

class QWidget;

// Lets a QML scene ask where its hosting widget is on the screen ("view").
class QmlView : public QObject
{
    Q_OBJECT
public:
    explicit QmlView(QWidget* view);

    Q_INVOKABLE QPoint pos() const;

private:
    QWidget* m_view;
};

#endif
