/*
 * Fills a form once, in the constructor, with the video mode of the controller's profile. The
 * service passed in is only tested for validity; the values shown come from the profile, so later
 * profile changes do not reach the labels.
 */
#include "timelinepropertieswidget.h"

#include "ui_timelinepropertieswidget.h"

#include "mltcontroller.h"
#include "util.h"

TimelinePropertiesWidget::TimelinePropertiesWidget(Mlt::Service& service, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::TimelinePropertiesWidget)
    , m_service(service)
{
    ui->setupUi(this);
    Util::setColorsToHighlight(ui->nameLabel, QPalette::Window);
    // Without a valid service the labels keep the texts set in the form.
    if (!m_service.is_valid())
        return;
    Mlt::Profile& profile = Mlt::Controller::singleton().profile();
    ui->resolutionLabel->setText(QStringLiteral("%1 x %2").arg(profile.width()).arg(profile.height()));
    ui->aspectRatioLabel->setText(
        QStringLiteral("%1 : %2").arg(profile.display_aspect_num()).arg(profile.display_aspect_den()));
    // %L1 formats in the user's locale with six decimals: 30000/1001 reads 29.970030 where the
    // decimal sign is a point.
    ui->frameRateLabel->setText(tr("%L1 fps").arg(profile.fps(), 0, 'f', 6));
    ui->scanModeLabel->setText(profile.progressive() ? tr("Progressive") : tr("Interlaced"));
    ui->colorspaceLabel->setText(colorspaceName(profile.colorspace()));
}

TimelinePropertiesWidget::~TimelinePropertiesWidget()
{
    delete ui;
}

QString TimelinePropertiesWidget::colorspaceName(int colorspace)
{
    switch (colorspace) {
    case 601:
        return QStringLiteral("ITU-R BT.601");
    case 709:
        return QStringLiteral("ITU-R BT.709");
    default:
        return QString();
    }
}
