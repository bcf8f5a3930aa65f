/*
 * Lets the user pick or type a creation time and writes it to the clip's producer. The constructor
 * fills the combo box through populateDateOptions, and choosing an entry only copies its date into
 * the editor. The editor alone decides what is saved: accept reads it, while cancelling leaves the
 * producer as it was.
 */
#include "filedatedialog.h"

#include "logger.h"
#include "proxymanager.h"

#include <MltProducer.h>
#include <MltProfile.h>
#include <framework/mlt_factory.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QVBoxLayout>

namespace {

const char* const kDateFormat = "yyyy-MM-dd HH:mm:ss";

// The entry carries the date as item data beside its text, and dateSelected reads that data back.
// Both are local time: 12:00 UTC is listed as 14:00 where the clock is two hours ahead.
void addDateToCombo(QComboBox* combo, const QString& description, const QDateTime& date)
{
    const QDateTime local = date.toLocalTime();
    combo->addItem(local.toString(kDateFormat) + " [" + description + "]", local);
}

} // namespace

FileDateDialog::FileDateDialog(const QString& title, Mlt::Producer* producer, QWidget* parent)
    : QDialog(parent)
    , m_producer(producer)
    , m_dtCombo(new QComboBox)
    , m_dtEdit(new QDateTimeEdit)
{
    setWindowTitle(tr("%1 File Date").arg(title));
    const qint64 milliseconds = m_producer ? m_producer->get_creation_time() : 0;
    // A creation time of 0 counts as not set, and the editor then starts at the current time.
    const QDateTime initial = milliseconds ? QDateTime::fromMSecsSinceEpoch(milliseconds)
                                           : QDateTime::currentDateTime();

    auto* layout = new QVBoxLayout(this);
    populateDateOptions(m_producer);
    // The first item added to an empty combo box becomes the current one. Clearing that lets a
    // click on the first entry count as a change, without which dateSelected would not be called
    // for it.
    m_dtCombo->setCurrentIndex(-1);
    layout->addWidget(m_dtCombo);
    // Connected after filling, so that filling chooses nothing.
    connect(m_dtCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &FileDateDialog::dateSelected);

    m_dtEdit->setDisplayFormat(kDateFormat);
    m_dtEdit->setCalendarPopup(true);
    m_dtEdit->setTimeSpec(Qt::LocalTime);
    m_dtEdit->setDateTime(initial);
    layout->addWidget(m_dtEdit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &FileDateDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FileDateDialog::reject);
    layout->addWidget(buttons);

    setLayout(layout);
    setModal(true);
}

void FileDateDialog::accept()
{
    // Without a producer the dialog still closes as accepted, but nothing is stored.
    if (m_producer)
        m_producer->set_creation_time(m_dtEdit->dateTime().toLocalTime().toMSecsSinceEpoch());
    QDialog::accept();
}

void FileDateDialog::dateSelected(int index)
{
    LOG_DEBUG() << index;
    // An index of -1 means that no entry is selected, and the editor keeps its date.
    if (index >= 0)
        m_dtEdit->setDateTime(m_dtCombo->itemData(index).toDateTime());
}

void FileDateDialog::populateDateOptions(Mlt::Producer* producer)
{
    if (!producer || !producer->is_valid())
        return;
    if (const qint64 milliseconds = producer->get_creation_time())
        addDateToCombo(m_dtCombo, tr("Current Value"), QDateTime::fromMSecsSinceEpoch(milliseconds));
    addDateToCombo(m_dtCombo, tr("Now"), QDateTime::currentDateTime());

    const QString path = ProxyManager::originalResource(*producer);
    const QFileInfo info(path);
    if (info.exists()) {
        addDateToCombo(m_dtCombo, tr("System - Modified"), info.lastModified());
        // Not every file system records a birth time; the time of the last metadata change is then
        // listed under the same label.
        addDateToCombo(m_dtCombo, tr("System - Created"), info.birthTime().isValid() ? info.birthTime()
                                                                                    : info.metadataChangeTime());
    }

    // The producer's profile is borrowed through the plain handle: a wrapper
    // object would close it on destruction.
    mlt_profile profile = producer->get_profile();
    if (!profile || !info.exists())
        return;
    // A temporary reader for the file's own dates; gone before the dialog opens.
    mlt_producer raw = mlt_factory_producer(profile, "avformat", path.toUtf8().constData());
    if (!raw)
        return;
    Mlt::Producer reader(raw);
    // The wrapper holds a reference of its own, so this gives back the one from the factory, and
    // the reader's destructor releases the last.
    mlt_producer_close(raw);
    if (!reader.is_valid())
        return;
    const struct {
        const char* property;
        const char* label;
    } markups[] = {
        {"meta.attr.creation_time.markup", QT_TR_NOOP("Metadata - Creation Time")},
        {"meta.attr.com.apple.quicktime.creationdate.markup", QT_TR_NOOP("Metadata - QuickTime date")},
    };
    for (const auto& markup : markups) {
        // A property the file lacks reads as an empty text and so as an invalid date, which leaves
        // its entry out.
        const QDateTime date = QDateTime::fromString(QString::fromUtf8(reader.get(markup.property)),
                                                     Qt::ISODateWithMs);
        if (date.isValid())
            addDateToCombo(m_dtCombo, tr(markup.label), date);
    }
}
