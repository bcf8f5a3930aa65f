/*
 * Lets the user pick a source type in a tree and set it up on the matching tab page. Each
 * selectable type carries the object name of its page; when it becomes current, that page is
 * raised and its panel becomes m_current, on which accept, newProducer and load work. buildTree
 * fills the tree from the services the repository offers and the pages that exist. load goes the
 * opposite way, from the properties of a source to a type name, a tree item and its panel.
 */
#include "openotherdialog.h"
#include "ui_openotherdialog.h"

#include "logger.h"
#include "mltcontroller.h"
#include "settings.h"
#include "widgets/abstractproducerwidget.h"
#include "widgets/audiovideodevicewidget.h"

#include <MltProperties.h>
#include <MltRepository.h>

#include <memory>

namespace {

// The panel a page holds: the one child of the page that is a source panel.
AbstractProducerWidget* panelOf(QWidget* page)
{
    // Null is accepted so that the result of a failed page() lookup can be passed straight in, as
    // the constructor does.
    if (!page)
        return nullptr;
    // The search is for plain widgets and the type test is a dynamic_cast, so the panel class
    // itself needs no Qt meta-object.
    const auto children = page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (auto* panel = dynamic_cast<AbstractProducerWidget*>(child))
            return panel;
    }
    return nullptr;
}

bool startsWith(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix));
}

// The type name of a source, as the tree item that leads to its page reads.
const char* typeOf(const QString& service, const QString& resource)
{
    // Device prefixes are tested before the service, because a capture read through avformat has a
    // service of that name too: pulse:default would otherwise be classed as Network.
    if (startsWith(resource, "video4linux2:"))
        return QT_TRANSLATE_NOOP("OpenOtherDialog", "Video4Linux");
    if (startsWith(resource, "pulse:"))
        return QT_TRANSLATE_NOOP("OpenOtherDialog", "PulseAudio");
    if (startsWith(resource, "jack:"))
        return QT_TRANSLATE_NOOP("OpenOtherDialog", "JACK Audio");
    if (startsWith(resource, "alsa:"))
        return QT_TRANSLATE_NOOP("OpenOtherDialog", "ALSA Audio");
    if (startsWith(resource, "dshow:"))
        return QT_TRANSLATE_NOOP("OpenOtherDialog", "Audio/Video Device");
    if (startsWith(resource, "x11grab:") || startsWith(resource, "gdigrab:"))
        return QT_TRANSLATE_NOOP("OpenOtherDialog", "Screen");
    if (startsWith(service, "avformat"))
        return QT_TRANSLATE_NOOP("OpenOtherDialog", "Network");
    if (service == "decklink" || resource.contains("decklink"))
        return QT_TRANSLATE_NOOP("OpenOtherDialog", "SDI/HDMI");
    // The texts are only marked for translation here; load translates them and compares the result
    // with the tree items, so each must equal the text buildTree gives its item.
    static const struct {
        const char* service;
        const char* type;
    } generators[] = {
        {"color", QT_TRANSLATE_NOOP("OpenOtherDialog", "Color")},
        {"noise", QT_TRANSLATE_NOOP("OpenOtherDialog", "Noise")},
        {"frei0r.ising0r", QT_TRANSLATE_NOOP("OpenOtherDialog", "Ising")},
        {"frei0r.lissajous0r", QT_TRANSLATE_NOOP("OpenOtherDialog", "Lissajous")},
        {"frei0r.plasma", QT_TRANSLATE_NOOP("OpenOtherDialog", "Plasma")},
        {"frei0r.test_pat_B", QT_TRANSLATE_NOOP("OpenOtherDialog", "Color Bars")},
        {"tone", QT_TRANSLATE_NOOP("OpenOtherDialog", "Audio Tone")},
        {"count", QT_TRANSLATE_NOOP("OpenOtherDialog", "Count")},
        {"blipflash", QT_TRANSLATE_NOOP("OpenOtherDialog", "Blip Flash")},
    };
    for (const auto& g : generators) {
        if (service == QLatin1String(g.service))
            return g.type;
    }
    // Null means that no type is known; load then does not search the tree at all.
    return nullptr;
}

} // namespace

OpenOtherDialog::OpenOtherDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::OpenOtherDialog)
    , m_current(nullptr)
{
    ui->setupUi(this);
    m_current = panelOf(page(QStringLiteral("networkTab")));
    // setupUi has connected on_treeWidget_currentItemChanged by its name, so the selection at the
    // end of buildTree already raises a page and sets m_current.
    buildTree();
}

OpenOtherDialog::~OpenOtherDialog()
{
    delete ui;
}

QWidget* OpenOtherDialog::page(const QString& name) const
{
    for (int i = 0; i < ui->methodTabWidget->count(); ++i) {
        QWidget* w = ui->methodTabWidget->widget(i);
        if (w->objectName() == name)
            return w;
    }
    return nullptr;
}

void OpenOtherDialog::buildTree()
{
    Mlt::Repository* repository = Mlt::Controller::singleton().repository();
    // Both lists are new objects owned here. Without a repository they stay null and offered
    // answers false for every name, which leaves only the types added without a service test:
    // Network and Audio/Video Device.
    std::unique_ptr<Mlt::Properties> producers(repository ? repository->producers() : nullptr);
    std::unique_ptr<Mlt::Properties> filters(repository ? repository->filters() : nullptr);
    auto offered = [](const std::unique_ptr<Mlt::Properties>& list, const char* name) {
        return list && list->is_valid() && list->property_exists(name);
    };
    auto hasProducer = [&](const char* name) { return offered(producers, name); };

    // Only types whose page this build has are listed; a heading without any is left out.
    auto addItem = [this](QTreeWidgetItem* parent, const QString& text, const char* pageName) {
        // The null result matters to the caller for Network: it tells the end of buildTree to look
        // for another item to select.
        if (!page(pageName) || !panelOf(page(pageName)))
            return static_cast<QTreeWidgetItem*>(nullptr);
        auto* item = parent ? new QTreeWidgetItem(parent, QStringList(text))
                            : new QTreeWidgetItem(ui->treeWidget, QStringList(text));
        // The slot for a changed item reads this name back. Headings have none, so selecting one
        // leaves the page and m_current as they are.
        item->setData(0, Qt::UserRole, QString::fromLatin1(pageName));
        return item;
    };
    auto addHeading = [this](const QString& text) {
        return new QTreeWidgetItem(ui->treeWidget, QStringList(text));
    };
    auto dropIfEmpty = [](QTreeWidgetItem* heading) {
        // Deleting an item also takes it out of the tree. A heading that remains therefore has a
        // child, which the search for a first item below relies on when it takes child(0).
        if (heading->childCount() == 0)
            delete heading;
    };

    QTreeWidgetItem* first = addItem(nullptr, tr("Network"), "networkTab");

    QTreeWidgetItem* device = addHeading(tr("Device"));
    if (hasProducer("decklink"))
        addItem(device, tr("SDI/HDMI"), "decklinkTab");
    addItem(device, tr("Audio/Video Device"), "dshowVideoTab");
    // The capture devices of this system, read through ffmpeg's devices.
    if (hasProducer("avformat")) {
        static const struct {
            const char* text;
            const char* page;
        } captures[] = {
            {QT_TR_NOOP("Video4Linux"), "v4lTab"}, {QT_TR_NOOP("Screen"), "x11grabTab"},
            {QT_TR_NOOP("PulseAudio"), "pulseTab"}, {QT_TR_NOOP("JACK Audio"), "jackTab"},
            {QT_TR_NOOP("ALSA Audio"), "alsaTab"},
        };
        for (const auto& c : captures)
            addItem(device, tr(c.text), c.page);
    }
    dropIfEmpty(device);

    QTreeWidgetItem* generator = addHeading(tr("Generator"));
    if (hasProducer("color")) {
        addItem(generator, tr("Color"), "colorTab");
        // Text needs the color and qtext producers and the dynamictext filter together, and is
        // left out while the GPU player setting is on.
        if (!KadrionSettings::singleton().playerGPU() && hasProducer("qtext")
            && offered(filters, "dynamictext"))
            addItem(generator, tr("Text"), "textTab");
    }
    static const struct {
        const char* text;
        const char* service;
        const char* page;
    } generators[] = {
        {QT_TR_NOOP("Noise"), "noise", "noiseTab"},
        {QT_TR_NOOP("Ising"), "frei0r.ising0r", "isingTab"},
        {QT_TR_NOOP("Lissajous"), "frei0r.lissajous0r", "lissajousTab"},
        {QT_TR_NOOP("Plasma"), "frei0r.plasma", "plasmaTab"},
        {QT_TR_NOOP("Color Bars"), "frei0r.test_pat_B", "colorbarsTab"},
        {QT_TR_NOOP("Audio Tone"), "tone", "toneTab"},
        {QT_TR_NOOP("Count"), "count", "countTab"},
        {QT_TR_NOOP("Blip Flash"), "blipflash", "blipTab"},
    };
    for (const auto& g : generators) {
        if (hasProducer(g.service))
            addItem(generator, tr(g.text), g.page);
    }
    dropIfEmpty(generator);

    ui->treeWidget->expandAll();
    // Without a network page the first type offered is shown first.
    if (!first) {
        for (int i = 0; !first && i < ui->treeWidget->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = ui->treeWidget->topLevelItem(i);
            // An item with a page name is a type itself; one without is a heading, so its first
            // child is taken. If Network and all devices are absent, Generator is the top item and
            // its first type is chosen.
            first = top->data(0, Qt::UserRole).isValid() ? top : top->child(0);
        }
    }
    if (first)
        ui->treeWidget->setCurrentItem(first);
}

void OpenOtherDialog::on_treeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    if (!current)
        return;
    const QString name = current->data(0, Qt::UserRole).toString();
    if (name.isEmpty())
        return;
    if (QWidget* w = page(name)) {
        ui->methodTabWidget->setCurrentWidget(w);
        m_current = panelOf(w);
    }
}

// Searches only below the headings, so the top-level Network item is not found here. The
// comparison uses the translated text, and the first match wins.
QTreeWidgetItem* OpenOtherDialog::findItem(const QString& name) const
{
    for (int i = 0; i < ui->treeWidget->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = ui->treeWidget->topLevelItem(i);
        for (int j = 0; j < top->childCount(); ++j) {
            if (top->child(j)->text(0) == name)
                return top->child(j);
        }
    }
    return nullptr;
}

void OpenOtherDialog::selectTreeWidget(const QString& name)
{
    if (QTreeWidgetItem* item = findItem(name))
        ui->treeWidget->setCurrentItem(item);
}

void OpenOtherDialog::load(Mlt::Properties* properties)
{
    if (!properties || !properties->is_valid())
        return;
    const QString service = QString::fromUtf8(properties->get("mlt_service"));
    // The resource comes from the Controller and the rest from the properties passed in, so both
    // must describe the same source, or the type and the preset would not match.
    const QString resource = Mlt::Controller::singleton().resource();
    // The device panel's own mark goes before typeOf: a marked source returns to that panel even
    // if its resource starts with video4linux2:, which would lead to another page.
    const bool madeByDevicePanel = QLatin1String(properties->get(AudioVideoDeviceWidget::kPanelProperty))
                                   == QLatin1String(AudioVideoDeviceWidget::kPanelName);
    const char* type = madeByDevicePanel ? QT_TRANSLATE_NOOP("OpenOtherDialog", "Audio/Video Device")
                                         : typeOf(service, resource);
    if (QTreeWidgetItem* item = type ? findItem(tr(type)) : nullptr) {
        // The change runs the slot at once, so m_current is already the panel of this type when
        // loadPreset is called below. If the item was current before, m_current already fits. A
        // Network source finds no item and loads only while the network page is shown, as it is in
        // a new dialog that has one.
        ui->treeWidget->setCurrentItem(item);
    } else if (!m_current || ui->methodTabWidget->currentWidget()->objectName() != "networkTab") {
        // Types without an item of their own go to the network page; without
        // one they reach no other panel, which would take them for its own.
        LOG_DEBUG() << "no page for" << service << resource;
        return;
    }
    m_current->loadPreset(*properties);
}

void OpenOtherDialog::accept()
{
    // Returning without the base call keeps the dialog open. Without a panel the dialog does
    // close, and newProducer then gives null, so its callers must test for that.
    if (m_current && !m_current->confirmCanOpen(this))
        return;
    QDialog::accept();
}

Mlt::Producer* OpenOtherDialog::newProducer(Mlt::Profile& profile) const
{
    return m_current ? m_current->newProducer(profile) : nullptr;
}
