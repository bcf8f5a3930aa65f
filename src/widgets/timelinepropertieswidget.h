#ifndef TIMELINEPROPERTIESWIDGET_H
#define TIMELINEPROPERTIESWIDGET_H

#include <QWidget>

#include <Mlt.h>

namespace Ui {
class TimelinePropertiesWidget;
}

// The Properties panel of the timeline: the project's video mode, read-only.
class TimelinePropertiesWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TimelinePropertiesWidget(Mlt::Service& service, QWidget* parent = nullptr);
    ~TimelinePropertiesWidget() override;

    // "ITU-R BT.601", "ITU-R BT.709" or empty for another colour space.
    static QString colorspaceName(int colorspace);

private:
    Ui::TimelinePropertiesWidget* ui;
    Mlt::Service m_service;
};

#endif
