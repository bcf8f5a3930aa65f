#ifndef AUTOCLOSEFLOATTIP_H
#define AUTOCLOSEFLOATTIP_H

#include <QDialog>

class QLabel;

// A frameless white message bubble that closes itself after two seconds.
class AutoCloseFloatTip : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kLifetimeMs = 2000;

    explicit AutoCloseFloatTip(QWidget* parent = nullptr);
    ~AutoCloseFloatTip() override;

    void setMessage(const QString& text);
    QString message() const;
    static int textWidth(const QString& text, const QFont& font);

    // One current tip of each kind, centred over the anchor (the main window).
    static void showNewFeaturesTip(QWidget* anchor);
    static void showFormatsTip(QWidget* anchor);
    static void closeNewFeaturesTip();
    static void closeFormatsTip();
    static AutoCloseFloatTip* currentNewFeaturesTip();
    // A tip with its pointer at a position; not remembered as current.
    static void showAt(QWidget* parent, const QString& text, const QPoint& globalPosition);

private:
    QLabel* m_pointer;
    QLabel* m_text;
};

#endif
