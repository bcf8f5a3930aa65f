#ifndef SCOPEDOCK_H
#define SCOPEDOCK_H

#include <QDockWidget>
#include <QMetaObject>

class ScopeController;
class ScopeWidget;

// The dock that hosts one scope: it feeds the scope frames only while it is switched
// on, and tells it whether the dock is wide or tall.
class ScopeDock : public QDockWidget
{
    Q_OBJECT

public:
    ScopeDock(ScopeController* controller, ScopeWidget* scope);

    ScopeWidget* scope() const { return m_scope; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void onActionToggled(bool checked);

private:
    ScopeController* m_controller;
    ScopeWidget* m_scope;
    QMetaObject::Connection m_feed;
};

#endif
