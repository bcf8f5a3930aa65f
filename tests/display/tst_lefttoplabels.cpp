#include <QPushButton>
#include <QTest>

#include "docks/lefttopdock.h"
#include "lefttop/playlistwd.h"
#include "mainwindow.h"
#include "mltcontroller.h"
#include "testsupport.h"

// The labels of the left-top dock's buttons are drawn inside the buttons at the
// window's default size: a button drawn without its text looks different.
class TestLeftTopLabels : public QObject
{
    Q_OBJECT

    // Whole: the pixels the text changes are inside the button, clear of its edges,
    // and as tall as the font's capitals.
    static bool textIsDrawn(QPushButton* button)
    {
        const QImage withText = button->grab().toImage();
        const QString text = button->text();
        button->setText(QString());
        const QImage without = button->grab().toImage();
        button->setText(text);
        QRect changed;
        for (int y = 0; y < withText.height(); ++y) {
            for (int x = 0; x < withText.width(); ++x) {
                if (withText.pixel(x, y) != without.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
            }
        }
        const int capital = button->fontMetrics().capHeight() * button->devicePixelRatioF();
        return !changed.isEmpty() && changed.top() > 0 && changed.bottom() < withText.height() - 1
               && changed.height() >= capital;
    }

private slots:
    void initTestCase()
    {
        Mlt::Controller::useHeadless();
        QVERIFY(TestSupport::showWindow());
    }

    void cleanupTestCase()
    {
        Mlt::Controller::singleton().stop();
    }

    void everyButtonLabelIsDrawn()
    {
        MainWindow& window = MainWindow::singleton();
        window.onPlaylistDockTriggered(true);
        QCoreApplication::processEvents();
        TestSupport::screenshot(window.leftTopDock(), "lefttop-labels");
        QStringList checked;
        QStringList hidden;
        for (QPushButton* button : window.leftTopDock()->findChildren<QPushButton*>()) {
            if (button->text().isEmpty() || !button->isVisible())
                continue;
            checked << button->objectName();
            if (!textIsDrawn(button))
                hidden << button->objectName();
        }
        for (const char* name : {"leftTopMediaBtn", "leftTopFiltersBtn", "leftTopTextBtn", "leftTopEffectsBtn",
                                 "leftTopTransitionsBtn", "addFilesButton"})
            QVERIFY2(checked.contains(name), name);
        QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(", ")));
    }
};

QTEST_MAIN(TestLeftTopLabels)
#include "tst_lefttoplabels.moc"
