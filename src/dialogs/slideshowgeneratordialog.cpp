/*
 * Shows the slideshow parameters for the given clips in a modal dialog with OK and Close, and
 * leaves the making of the playlist to the inner widget, to which getSlideshow passes the call.
 */
#include "slideshowgeneratordialog.h"

#include "logger.h"
#include "widgets/slideshowgeneratorwidget.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <Mlt.h>

SlideshowGeneratorDialog::SlideshowGeneratorDialog(QWidget* parent, Mlt::Playlist& clips)
    : QDialog(parent)
{
    setWindowTitle(tr("Slideshow Generator - %n Clips", nullptr, clips.count()));
    auto* layout = new QVBoxLayout(this);
    m_sWidget = new SlideshowGeneratorWidget(&clips, this);
    layout->addWidget(m_sWidget);
    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close, this);
    layout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &SlideshowGeneratorDialog::clicked);
    setModal(true);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

Mlt::Playlist* SlideshowGeneratorDialog::getSlideshow()
{
    return m_sWidget->getSlideshow();
}

void SlideshowGeneratorDialog::clicked(QAbstractButton* button)
{
    // One slot serves both buttons and tells them apart by role: OK has the accept role, Close the
    // reject role.
    const QDialogButtonBox::ButtonRole role = m_buttonBox->buttonRole(button);
    if (role == QDialogButtonBox::AcceptRole) {
        LOG_DEBUG() << "Accept";
        accept();
    } else if (role == QDialogButtonBox::RejectRole) {
        LOG_DEBUG() << "Reject";
        reject();
    } else {
        LOG_DEBUG() << "Unknown role" << role;
    }
}
