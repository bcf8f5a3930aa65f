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
#include "widgets/sourcepanelfactory.h"

// The Open Other menu of generators.

using namespace MainWindowShared;

QStringList MainWindow::openOtherEntryNames(Mlt::Properties& producers, Mlt::Properties& filters, bool gpu)
{
    QStringList names;
    for (const SourcePanelFactory::Generator& entry : SourcePanelFactory::generators()) {
        if (!producers.property_exists(entry.service))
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
    // The title bar hides the Open Other dialog's entry; the menu takes its place in File.
    ui->menuFile->insertAction(ui->actionOpenXML, ui->actionOpenOther2);
    if (!producers || !filters)
        return;
    const QStringList names = openOtherEntryNames(*producers, *filters, settings().playerGPU());
    for (const SourcePanelFactory::Generator& entry : SourcePanelFactory::generators()) {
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
    if (const SourcePanelFactory::Generator* generator = SourcePanelFactory::generatorNamed(name))
        onOpenOtherTriggered(generator->make(this));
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
    auto source = dynamic_cast<AbstractProducerWidget*>(panel);
    if (!source)
        return;

    // Noise has nothing to set up. A choice that opens nothing brings the
    // dialog back after the reason is told.
    const bool askFirst = panel->objectName() != QLatin1String("NoiseWidget");
    for (;;) {
        if (askFirst && dialog.exec() != QDialog::Accepted)
            return;
        if (source->confirmCanOpen(&dialog))
            break;
        if (!askFirst)
            return;
    }
    openProducer(source->newProducer(mlt().profile()));
    if (panel->objectName() == QLatin1String("TextProducerWidget"))
        onFiltersDockTriggered(true);
    else
        onPropertiesDockTriggered(true);
}

void MainWindow::on_actionOpenOther2_triggered() {}
