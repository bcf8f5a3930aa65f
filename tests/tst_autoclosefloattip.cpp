/*
 * Shows AutoCloseFloatTip bubbles over plain widgets and checks that a new tip replaces the shown
 * one, that a tip goes away by itself and that its pointer sits in the middle.
 */
#include <QtTest>
#include <QLabel>

#include "widgets/autoclosefloattip.h"

// The message bubble the left-top dock shows for pages that are not there yet.
class TestAutoCloseFloatTip : public QObject
{
    Q_OBJECT

private slots:
    void newerTipReplacesTheShownOne()
    {
        QWidget anchor;
        anchor.resize(800, 600);
        anchor.show();
        // Starts from no tip, since the current one is reached through static functions.
        AutoCloseFloatTip::closeNewFeaturesTip();
        AutoCloseFloatTip::showNewFeaturesTip(&anchor);
        // The guarded pointer turns null if the tip is deleted, so the later check accepts a
        // deleted tip as well as a hidden one.
        QPointer<AutoCloseFloatTip> first = AutoCloseFloatTip::currentNewFeaturesTip();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->message(), QString("New Features are coming soon..."));
        QVERIFY(first->findChild<QLabel*>("triWidgetMid")->isHidden());
        AutoCloseFloatTip::showNewFeaturesTip(&anchor);
        QVERIFY(!first || !first->isVisible());
        QVERIFY(AutoCloseFloatTip::currentNewFeaturesTip()->isVisible());
        AutoCloseFloatTip::closeNewFeaturesTip();
        QVERIFY(!AutoCloseFloatTip::currentNewFeaturesTip());
        // Closing with none shown does nothing.
        AutoCloseFloatTip::closeNewFeaturesTip();
        AutoCloseFloatTip::closeFormatsTip();
    }

    void tipClosesItselfAfterItsLifetime()
    {
        QWidget anchor;
        anchor.resize(400, 300);
        anchor.show();
        AutoCloseFloatTip::showFormatsTip(&anchor);
        QObject* tip = anchor.findChild<AutoCloseFloatTip*>();
        QVERIFY(tip);
        QSignalSpy gone(tip, &QObject::destroyed);
        // Waits for destruction, not just hiding, with three seconds to spare.
        QVERIFY(gone.wait(AutoCloseFloatTip::kLifetimeMs + 3000));
    }

    void messageCentresThePointer()
    {
        AutoCloseFloatTip tip;
        tip.setMessage("Hello");
        QCOMPARE(tip.message(), QString("Hello"));
        // Shifted 7 pixels left of the middle: a tip 200 wide puts it at x = 93.
        QCOMPARE(tip.findChild<QLabel*>("triWidgetMid")->pos(), QPoint(tip.width() / 2 - 7, 30));
        QVERIFY(AutoCloseFloatTip::textWidth("Hello", tip.font()) > 0);
    }
};

QTEST_MAIN(TestAutoCloseFloatTip)
#include "tst_autoclosefloattip.moc"
