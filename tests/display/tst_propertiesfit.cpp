#include <QtTest>
#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>

#include "mainwindow.h"
#include "mltcontroller.h"
#include "testsupport.h"
#include "widgets/avformatproducerwidget.h"

// The Properties panel of a media file fits its dock at the window's start size on a real display.
class TestPropertiesFit : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    static MainWindow& window() { return MainWindow::singleton(); }

    // The shown widgets that reach past the right edge of the area, or are narrower than their text.
    static QStringList cutWidgets(QWidget* panel, QWidget* viewport)
    {
        QStringList cut;
        for (auto* child : panel->findChildren<QWidget*>()) {
            if (!child->isVisible() || child->objectName().isEmpty() || child->objectName().startsWith("qt_"))
                continue;
            const int right = child->mapTo(viewport, QPoint(child->width(), 0)).x();
            auto* button = qobject_cast<QAbstractButton*>(child);
            auto* label = qobject_cast<QLabel*>(child);
            const bool narrow = (button && !button->text().isEmpty() && button->width() < button->sizeHint().width())
                                || (label && !label->wordWrap() && label->width() < label->minimumSizeHint().width());
            if (right > viewport->width() || narrow)
                cut << QString("%1 (%2 > %3)").arg(child->objectName()).arg(right).arg(viewport->width());
        }
        // A table row is as tall as its wrapped text needs.
        for (auto* table : panel->findChildren<QTableWidget*>()) {
            for (int row = 0; table->isVisible() && row < table->rowCount(); ++row) {
                if (static_cast<QAbstractItemView*>(table)->sizeHintForRow(row) > table->rowHeight(row))
                    cut << table->item(row, 1)->text();
            }
        }
        return cut;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        window().show();
        window().showMaximizedStart(true);
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void cleanupTestCase()
    {
        Mlt::Controller::singleton().stop();
    }

    void mediaPanelFitsItsDock()
    {
        const QString clip = TestSupport::makeVideo(m_dir.filePath("clip.mp4"));
        window().open(clip);
        AvformatProducerWidget* panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = qobject_cast<AvformatProducerWidget*>(window().sourceArea()->widget())), 20000);
        auto* video = panel->findChild<QTableWidget*>("videoTableWidget");
        QTRY_VERIFY(video->item(0, 1) && !video->item(0, 1)->text().isEmpty());
        // The media facts come from a decode of their own and may still be laid out:
        // the panel is judged once its layout has settled.
        QScrollArea* area = window().sourceArea();
        for (auto* scroll : {area, panel->findChild<QScrollArea*>("scrollArea")})
            QTRY_VERIFY2(!scroll->horizontalScrollBar()->isVisible(), qPrintable(scroll->objectName()));
        QStringList cut;
        QTRY_VERIFY2((cut = cutWidgets(panel, area->viewport())).isEmpty(), qPrintable(cut.join(", ")));
        TestSupport::screenshot(&window(), "properties-at-start");
    }
};

QTEST_MAIN(TestPropertiesFit)
#include "tst_propertiesfit.moc"
