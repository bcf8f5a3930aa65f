#ifndef FILTERITEMWD_H
#define FILTERITEMWD_H

#include <QImage>
#include <QString>
#include <QWidget>

// One look of the LUT page: its preview over its name; a click applies it to
// the selected clip's LUT filter.
class FilterItemWd : public QWidget
{
    Q_OBJECT
public:
    FilterItemWd(const QString& cubePath, const QString& picsPath, QWidget* parent = nullptr);

    QString cubePath() const { return m_cubePath; }
    QString picturePath() const { return m_picturePath; }
    QString name() const { return m_name; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_cubePath;
    QString m_picturePath;
    QString m_name;
    // Read at the first paint, not at every hover or scroll.
    QImage m_picture;
    bool m_pictureRead = false;
    bool m_hovered = false;
};

#endif
