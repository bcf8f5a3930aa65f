#include "mainwindow.h"
#include "mainwindow_p.h"
#include "ui_mainwindow.h"

#include <memory>

#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QVBoxLayout>

#include <Mlt.h>

#include "widgets/abstractproducerwidget.h"
#include "widgets/blipproducerwidget.h"
#include "widgets/colorbarswidget.h"
#include "widgets/colorproducerwidget.h"
#include "widgets/countproducerwidget.h"
#include "widgets/isingwidget.h"
#include "widgets/lissajouswidget.h"
#include "widgets/noisewidget.h"
#include "widgets/plasmawidget.h"
#include "widgets/textproducerwidget.h"
#include "widgets/toneproducerwidget.h"

// The Open Other menu of generators.

using namespace MainWindowShared;

namespace {

struct OpenOtherEntry
{
    const char* text;
    const char* name;
    const char* producer;
};

// Generators of the Open Other menu in menu order; each needs its engine producer.
const OpenOtherEntry kOpenOtherEntries[] = {
    {QT_TRANSLATE_NOOP("MainWindow", "Color"), "color", "color"},
    {QT_TRANSLATE_NOOP("MainWindow", "Text"), "text", "qtext"},
    {QT_TRANSLATE_NOOP("MainWindow", "Noise"), "noise", "noise"},
    {QT_TRANSLATE_NOOP("MainWindow", "Ising"), "ising0r", "frei0r.ising0r"},
    {QT_TRANSLATE_NOOP("MainWindow", "Lissajous"), "lissajous0r", "frei0r.lissajous0r"},
    {QT_TRANSLATE_NOOP("MainWindow", "Plasma"), "plasma", "frei0r.plasma"},
    {QT_TRANSLATE_NOOP("MainWindow", "Color Bars"), "test_pat_B", "frei0r.test_pat_B"},
    {QT_TRANSLATE_NOOP("MainWindow", "Audio Tone"), "tone", "tone"},
    {QT_TRANSLATE_NOOP("MainWindow", "Count"), "count", "count"},
    {QT_TRANSLATE_NOOP("MainWindow", "Blip Flash"), "blipflash", "blipflash"},
};

QWidget* makeSourcePanel(const QString& name, QWidget* parent)
{
    if (name == QLatin1String("color"))
        return new ColorProducerWidget(parent);
    if (name == QLatin1String("text"))
        return new TextProducerWidget(parent);
    if (name == QLatin1String("noise"))
        return new NoiseWidget(parent);
    if (name == QLatin1String("ising0r"))
        return new IsingWidget(parent);
    if (name == QLatin1String("lissajous0r"))
        return new LissajousWidget(parent);
    if (name == QLatin1String("plasma"))
        return new PlasmaWidget(parent);
    if (name == QLatin1String("test_pat_B"))
        return new ColorBarsWidget(parent);
    if (name == QLatin1String("tone"))
        return new ToneProducerWidget(parent);
    if (name == QLatin1String("count"))
        return new CountProducerWidget(parent);
    if (name == QLatin1String("blipflash"))
        return new BlipProducerWidget(parent);
    return nullptr;
}

} // namespace

QStringList MainWindow::openOtherEntryNames(Mlt::Properties& producers, Mlt::Properties& filters, bool gpu)
{
    QStringList names;
    for (const OpenOtherEntry& entry : kOpenOtherEntries) {
        if (!producers.property_exists(entry.producer))
            continue;
        // Text draws with Qt on a colour clip; GPU processing has no such path.
        if (!qstrcmp(entry.name, "text")
            && (!producers.property_exists("color") || gpu || !filters.property_exists("dynamictext")))
            continue;
        names << QString::fromLatin1(entry.name);
    }
    return names;
}

void MainWindow::buildOpenOtherMenu()
{
    std::unique_ptr<Mlt::Properties> producers(mlt().repository()->producers());
    std::unique_ptr<Mlt::Properties> filters(mlt().repository()->filters());
    m_openOtherMenu = new QMenu(this);
    m_openOtherMenu->setObjectName(QStringLiteral("openOtherMenu"));
    ui->actionOpenOther2->setMenu(m_openOtherMenu);
    if (!producers || !filters)
        return;
    const QStringList names = openOtherEntryNames(*producers, *filters, settings().playerGPU());
    for (const OpenOtherEntry& entry : kOpenOtherEntries) {
        if (!names.contains(QLatin1String(entry.name)))
            continue;
        QAction* action =
            m_openOtherMenu->addAction(tr(entry.text), this, qOverload<>(&MainWindow::onOpenOtherTriggered));
        action->setObjectName(QString::fromLatin1(entry.name));
    }
}

void MainWindow::onOpenOtherTriggered()
{
    const QString name = sender() ? sender()->objectName() : QString();
    if (QWidget* panel = makeSourcePanel(name, this))
        onOpenOtherTriggered(panel);
}

void MainWindow::onOpenOtherTriggered(QWidget* panel)
{
    QDialog dialog(this);
    // Declared after the dialog, so the panel goes first on every way out.
    std::unique_ptr<QWidget> ownedPanel(panel);
    dialog.setObjectName(QStringLiteral("openOtherPanelDialog"));
    dialog.resize(426, 288);
    auto layout = new QVBoxLayout(&dialog);
    layout->addWidget(panel);
    auto buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // Noise has nothing to set up.
    const bool askFirst = panel->objectName() != QLatin1String("NoiseWidget");
    if (askFirst && dialog.exec() != QDialog::Accepted)
        return;
    auto source = dynamic_cast<AbstractProducerWidget*>(panel);
    if (!source)
        return;
    openProducer(source->newProducer(mlt().profile()));
    if (panel->objectName() == QLatin1String("TextProducerWidget"))
        onFiltersDockTriggered(true);
    else
        onPropertiesDockTriggered(true);
}

void MainWindow::on_actionOpenOther2_triggered() {}
