/*
 * Sends real pointer and key input to a small window and checks that ordinary Qt widgets receive
 * it. The set-up stacks a button, a text field, a drag source and a drop target, and each test
 * aims at one of them in global screen coordinates. The drag test joins the two label classes: the
 * source starts a Qt drag with its text, and the target records where it hovered and what was
 * dropped.
 */
#include "testsupport.h"
#include "xinput.h"

#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Starts a drag of its text when the pointer moves with the button held.
class DragSource : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // Kept as the origin from which the move handler measures the drag distance.
    void mousePressEvent(QMouseEvent* e) override { m_pressAt = e->pos(); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!(e->buttons() & Qt::LeftButton)
            || (e->pos() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        auto drag = new QDrag(this);
        auto mime = new QMimeData;
        mime->setText(text());
        drag->setMimeData(mime);
        // Blocks in a nested event loop until the drag ends.
        drag->exec(Qt::CopyAction);
    }

private:
    QPoint m_pressAt;
};

// Takes any drag offered and records the text and positions in its own coordinates, so a test can
// compare them with the point it aimed at.
class DropTarget : public QLabel
{
public:
    explicit DropTarget(QWidget* parent = nullptr) : QLabel(parent) { setAcceptDrops(true); }
    QString dropped;
    QPoint droppedAt;
    QPoint hoveredAt;

protected:
    // Without accepting here, Qt would send no move or drop events for this drag.
    void dragEnterEvent(QDragEnterEvent* e) override { e->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        hoveredAt = e->pos();
        e->acceptProposedAction();
    }
    void dropEvent(QDropEvent* e) override
    {
        dropped = e->mimeData()->text();
        droppedAt = e->pos();
        e->acceptProposedAction();
    }
};

} // namespace

// The helper the window tests use for real input: it must reach widgets through the
// X server, Qt's drag and drop and keyboard focus.
class TestXInput : public QObject
{
    Q_OBJECT

    QWidget m_window;
    QPushButton* m_button = nullptr;
    QLineEdit* m_edit = nullptr;
    DragSource* m_source = nullptr;
    DropTarget* m_target = nullptr;

private slots:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the tests that follow.
        QVERIFY(XInput::available());
        auto layout = new QVBoxLayout(&m_window);
        m_button = new QPushButton("Press", &m_window);
        m_edit = new QLineEdit(&m_window);
        m_source = new DragSource("dragged text", &m_window);
        m_target = new DropTarget(&m_window);
        // Keeps the drop point used later, 40 pixels down, inside the label.
        m_target->setMinimumHeight(80);
        for (QWidget* w : {static_cast<QWidget*>(m_button), static_cast<QWidget*>(m_edit),
                           static_cast<QWidget*>(m_source), static_cast<QWidget*>(m_target)})
            layout->addWidget(w);
        m_window.resize(400, 300);
        m_window.show();
        m_window.activateWindow();
        // Typed keys go to the active window, so the tests must not start before this one is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
    }

    void clickReachesTheButton()
    {
        int clicks = 0;
        connect(m_button, &QPushButton::clicked, this, [&] { ++clicks; });
        QVERIFY(XInput::click(m_button->mapToGlobal(m_button->rect().center())));
        // Checked without waiting, so click() must not return before the button has handled the
        // event.
        QCOMPARE(clicks, 1);
    }

    void typedTextAndKeysReachTheFocusedField()
    {
        QVERIFY(XInput::click(m_edit->mapToGlobal(m_edit->rect().center())));
        QTRY_VERIFY(m_edit->hasFocus());
        QVERIFY(XInput::type("Ab1.5:-"));
        QCOMPARE(m_edit->text(), QString("Ab1.5:-"));
        // If the modifier were lost, this would type an "a" that BackSpace then removes, leaving
        // the old text in place.
        QVERIFY(XInput::key("a", Qt::ControlModifier));
        QVERIFY(XInput::key("BackSpace"));
        QCOMPARE(m_edit->text(), QString());
    }

    void dragAndDropLandsWhereReleased()
    {
        const QPoint to(100, 40);
        QPoint hoveredAtRest;
        // The callback reads the hover position while the button is still held, before the release
        // can cause a drop.
        QVERIFY(XInput::dragHolding(m_source->mapToGlobal(m_source->rect().center()), m_target->mapToGlobal(to),
                                    [&] { hoveredAtRest = m_target->hoveredAt; }));
        QCOMPARE(hoveredAtRest, to);
        QTRY_COMPARE(m_target->dropped, QString("dragged text"));
        QCOMPARE(m_target->droppedAt, to);
    }
};

QTEST_MAIN(TestXInput)
#include "tst_xinput.moc"
