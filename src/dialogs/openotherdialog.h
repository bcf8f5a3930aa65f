#ifndef OPENOTHERDIALOG_H
#define OPENOTHERDIALOG_H

#include <QDialog>

namespace Mlt {
class Producer;
class Profile;
class Properties;
}
namespace Ui {
class OpenOtherDialog;
}
class AbstractProducerWidget;
class QTreeWidgetItem;

// Opens a source that is not a file: a generator or a device, set up in the
// panel of the type chosen in the tree.
class OpenOtherDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OpenOtherDialog(QWidget* parent = nullptr);
    ~OpenOtherDialog() override;

    // Shows the page of an open source's type and fills its panel from it.
    void load(Mlt::Properties* properties);
    // A new producer from the page shown, owned by the caller; null without a page.
    Mlt::Producer* newProducer(Mlt::Profile& profile) const;
    // Makes current the first item under a heading whose text is the name.
    void selectTreeWidget(const QString& name);

    AbstractProducerWidget* currentProducerWidget() const { return m_current; }

public slots:
    // Only a page whose choice can open something closes the dialog.
    void accept() override;

private slots:
    void on_treeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);

private:
    void buildTree();
    QWidget* page(const QString& name) const;
    QTreeWidgetItem* findItem(const QString& name) const;

    Ui::OpenOtherDialog* ui;
    AbstractProducerWidget* m_current;
};

#endif
