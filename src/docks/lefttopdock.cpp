/*
 * Switches the pages below a bar of buttons and lets other code put its own widgets in place of
 * the form's pages. Buttons and pages are tied together by object name, so a replacement page
 * takes over the old one's name and is found by the same look-ups. A click goes through
 * onToolBarBtnClicked, which either asks for a notice or highlights the button and shows its page.
 * The filter page is a special case: it rests in the bar at a tiny size, moves into the page area
 * in showFilterPage, and goes back before another page is shown.
 */
#include "lefttopdock.h"

#include "ui_lefttopdock.h"

#include <QHash>
#include <QLayout>
#include <QPushButton>
#include <QResizeEvent>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE cannot be used inside a namespace.
static void initChromeImages()
{
    Q_INIT_RESOURCE(images);
}

namespace {
// These names must match the form's object names letter for letter; a mismatch just makes
// findChild return null.
const char* kMediaPage = "lefetTopMediaWd";
const char* kLutPage = "lefetTopQuirvantafilterWd";
const char* kFilterPage = "lefetTopFiltersWd";

// Button object name to page object name, the same for every dock.
const QHash<QString, QString>& pageTable()
{
    static const QHash<QString, QString> table = {
        {"leftTopMediaBtn", kMediaPage},
        {"leftTopTextBtn", "lefetTopTextWd"},
        {"leftTopEffectsBtn", "lefetTopEffectWd"},
        {"leftTopFiltersBtn", kLutPage},
        {"leftTopTransitionsBtn", "lefetTopTransitionsWd"},
    };
    return table;
}

// Decides whether a click changes the page. The text, effects and transitions buttons have entries
// in pageTable too, but clicking them only requests the notice.
bool hasPage(const QObject* button)
{
    const QString name = button->objectName();
    return name == "leftTopMediaBtn" || name == "leftTopFiltersBtn";
}
}

LeftTopDockWd::LeftTopDockWd(QWidget* parent)
    : QDockWidget(parent)
    , ui(new Ui::LeftTopDockWd)
{
    initChromeImages();
    ui->setupUi(this);
    const QList<QPushButton*> buttons = {ui->leftTopMediaBtn, ui->leftTopFiltersBtn,
                                         ui->leftTopTextBtn, ui->leftTopEffectsBtn,
                                         ui->leftTopTransitionsBtn};
    for (QPushButton* button : buttons)
        connect(button, &QPushButton::clicked, this, &LeftTopDockWd::onToolBarBtnClicked);
    showPage(ui->leftTopMediaBtn);
    // A custom title bar widget, even an empty one, takes the place of the style's own title bar.
    setTitleBarWidget(new QWidget());
}

LeftTopDockWd::~LeftTopDockWd()
{
    delete ui;
}

const QString& LeftTopDockWd::highlightRule()
{
    static const QString rule = QStringLiteral("background: #423FCC;");
    return rule;
}

void LeftTopDockWd::onToolBarBtnClicked()
{
    auto button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    if (!hasPage(button)) {
        emit newFeaturesNoticeRequested();
        return;
    }
    emit newFeaturesNoticeDismissed();
    highlightButton(button);
    showPage(button);
}

// Checks the given button and unchecks the others, then rebuilds the style sheets from the checked
// states. With null, the checks stay as they are and only the style sheets are redone.
void LeftTopDockWd::highlightButton(QObject* button)
{
    // Only the bar's own buttons: the filter page in the bar has buttons of its own.
    const auto buttons =
        ui->topContainWd->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (QPushButton* b : buttons) {
        if (button)
            b->setChecked(b == button);
        QString sheet = b->styleSheet();
        const int start = sheet.indexOf("background:");
        // Drops the old background up to its semicolon, or to the end if it has none, so repeated
        // calls do not pile up rules. A checked button with "background: #111; color: red;" is cut
        // to " color: red;" and ends as "background: #423FCC; color: red;".
        if (start >= 0) {
            const int end = sheet.indexOf(';', start);
            sheet.remove(start, end < 0 ? sheet.size() - start : end - start + 1);
        }
        if (b->isChecked())
            sheet.prepend(highlightRule());
        b->setStyleSheet(sheet);
    }
}

void LeftTopDockWd::showPage(QObject* button)
{
    // Has to come first: the filter page is not in pageTable, so the loop below would leave it
    // showing beside the chosen page.
    returnFilterPage();
    // A null button gives an empty name, which matches no key, so the table's pages are all
    // hidden.
    const QString name = button ? button->objectName() : QString();
    const auto& table = pageTable();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (QWidget* page = ui->bottomContainWd->findChild<QWidget*>(it.value(),
                                                                     Qt::FindDirectChildrenOnly))
            page->setVisible(it.key() == name);
    }
    if (QWidget* bar = titleBarWidget())
        bar->hide();
}

// Puts page in the place of the container's direct child called name and deletes that child, so
// pointers to the old page must not be used afterwards. Returns the widget that now holds the
// name. With a null page, the same page or no such child, nothing changes and the result is the
// existing child or null.
QWidget* LeftTopDockWd::replacePage(QWidget* container, const QString& name, QWidget* page)
{
    QWidget* old = container->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    if (!page || !old || page == old)
        return old;
    page->setObjectName(name);
    page->setParent(container);
    // replaceWidget hands back the old widget's layout item, which the caller has to delete.
    delete container->layout()->replaceWidget(old, page);
    // setParent hides the new page, so the old one's state is carried over. isHidden tells whether
    // the old page itself was hidden; isVisible would also be false while the dock is not on
    // screen.
    page->setVisible(!old->isHidden());
    delete old;
    return page;
}

void LeftTopDockWd::setMediaPage(QWidget* page)
{
    replacePage(ui->bottomContainWd, kMediaPage, page);
}

void LeftTopDockWd::setLutPage(QWidget* page)
{
    replacePage(ui->bottomContainWd, kLutPage, page);
}

// The filter page does its work through its signals and the filter panels it
// opens; in the bar it only needs to exist, at the smallest size.
void LeftTopDockWd::setFilterPage(QWidget* page)
{
    // If page is null and the bar has no filter page, both sides of the comparison are null; the
    // second test keeps that case from being dereferenced.
    if (replacePage(ui->topContainWd, kFilterPage, page) == page && page)
        page->setFixedSize(3, 3);
}

QWidget* LeftTopDockWd::mediaPage() const
{
    return ui->bottomContainWd->findChild<QWidget*>(kMediaPage, Qt::FindDirectChildrenOnly);
}

QWidget* LeftTopDockWd::lutPage() const
{
    return ui->bottomContainWd->findChild<QWidget*>(kLutPage, Qt::FindDirectChildrenOnly);
}

// Looks in the bar first and then in the page area, since the page moves between the two.
QWidget* LeftTopDockWd::filterPage() const
{
    QWidget* page = ui->topContainWd->findChild<QWidget*>(kFilterPage, Qt::FindDirectChildrenOnly);
    return page ? page : ui->bottomContainWd->findChild<QWidget*>(kFilterPage, Qt::FindDirectChildrenOnly);
}

// The parent tells where the page is, whatever its visibility, so the answer also holds while the
// dock is hidden.
bool LeftTopDockWd::isFilterPageShown() const
{
    QWidget* page = filterPage();
    return page && page->parentWidget() == ui->bottomContainWd;
}

// At 3 x 3 pixels in the bar the page cannot be used; shown, it takes the page area.
void LeftTopDockWd::showFilterPage()
{
    QWidget* page = filterPage();
    if (!page)
        return;
    if (!isFilterPageShown()) {
        ui->topContainWd->layout()->removeWidget(page);
        page->setParent(ui->bottomContainWd);
        // Lifts the fixed 3 x 3 size; with it the layout could not let the page grow.
        page->setMinimumSize(0, 0);
        page->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        ui->bottomContainWd->layout()->addWidget(page);
    }
    for (QWidget* other : ui->bottomContainWd->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        other->setVisible(other == page);
    const auto buttons = ui->topContainWd->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (QPushButton* button : buttons)
        button->setChecked(false);
    // The buttons were unchecked just above, so this pass strips the highlight from each of them.
    highlightButton(nullptr);
    emit newFeaturesNoticeDismissed();
}

// Undoes the move made by showFilterPage and does nothing if the page is already in the bar.
void LeftTopDockWd::returnFilterPage()
{
    if (!isFilterPageShown())
        return;
    QWidget* page = filterPage();
    ui->bottomContainWd->layout()->removeWidget(page);
    page->setParent(ui->topContainWd);
    page->setFixedSize(3, 3);
    ui->topContainWd->layout()->addWidget(page);
    // Changing the parent hid the page, so it has to be shown again.
    page->show();
}

void LeftTopDockWd::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    // Stretches the contents from the top left corner over the whole dock, including the space a
    // title bar would take.
    ui->dockWidgetContents->setGeometry(0, 0, width(), height());
}
