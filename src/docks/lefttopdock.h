#ifndef LEFTTOPDOCK_H
#define LEFTTOPDOCK_H

#include <QDockWidget>

class QPushButton;
namespace Ui {
class LeftTopDockWd;
}

// The dock at the window's left top: a bar of five page buttons above a page
// area. Media shows the media page and Filters the LUT page; Text, Effects and
// Transitions have no page yet and ask for the "coming soon" notice instead.
// The dock also carries the filter page, hidden in the button bar. The pages
// are made by their owners and handed in; until then empty placeholders stand
// in their places.
class LeftTopDockWd : public QDockWidget
{
    Q_OBJECT
public:
    explicit LeftTopDockWd(QWidget* parent = nullptr);
    ~LeftTopDockWd() override;

    // Each setter puts the page in its place under the place's object name and
    // deletes the widget that stood there; the dock owns the page from then on.
    void setMediaPage(QWidget* page);
    void setLutPage(QWidget* page);
    void setFilterPage(QWidget* page);
    QWidget* mediaPage() const;
    QWidget* lutPage() const;
    QWidget* filterPage() const;

    void showPage(QObject* button);
    // Brings the filter page from its corner of the button bar into the page
    // area at full size; the next page button puts it back.
    void showFilterPage();
    bool isFilterPageShown() const;
    void highlightButton(QObject* button);

    // The style-sheet declaration that marks the current page's button.
    static const QString& highlightRule();

signals:
    // A button whose page does not exist yet was clicked; the listener shows
    // the floating notice over the main window.
    void newFeaturesNoticeRequested();
    // A page was switched; a notice still open should close.
    void newFeaturesNoticeDismissed();

public slots:
    void onToolBarBtnClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* replacePage(QWidget* container, const QString& name, QWidget* page);
    void returnFilterPage();

    Ui::LeftTopDockWd* ui;
};

#endif
