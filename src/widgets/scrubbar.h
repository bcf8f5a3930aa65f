#ifndef SCRUBBAR_H
#define SCRUBBAR_H

#include <QList>
#include <QPixmap>
#include <QWidget>

// The timecode ruler under the video: ticks and labels for the current
// producer, the in/out selection, markers, the head of the displayed frame and
// a cursor line. Clicking and dragging seeks or moves the in and out points.
// Positions are frames; the ruler is cached in an image of device pixels.
class ScrubBar : public QWidget
{
    Q_OBJECT

public:
    explicit ScrubBar(QWidget* parent = nullptr);

    void setFramerate(double fps);
    void setScale(int maximum);
    void setInPoint(int in);
    void setOutPoint(int out);
    void setMarkers(const QList<int>& markers);
    // Room left and right of the ruler, in logical pixels.
    void setMargin(int margin);
    int margin() const { return m_margin; }
    QList<int> markers() const { return m_markers; }

    int inPoint() const { return m_in; }
    int outPoint() const { return m_out; }
    int maximum() const { return m_max; }
    double scale() const { return m_scale; }
    double framerate() const { return m_fps; }
    int cursorPosition() const { return m_cursor; }
    // Seconds between labelled ticks and their distance in logical pixels.
    int secondsPerLabel() const { return m_secondsPerLabel; }
    int labelInterval() const { return m_interval; }
    // Width of a full timecode in the label font, in logical pixels.
    int timecodeWidth() const { return m_timecodeWidth; }

    static const int kMargin = 14;

signals:
    void seeked(int);
    void inChanged(int);
    void outChanged(int);

public slots:
    bool onSeek(int frame);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum DragState { DragNone, DragHead, DragIn, DragOut };

    void shrinkLabelFont(double ratio);
    static int labelSeconds(double estimate);
    int frameAt(int x) const;
    int pixelOf(int frame) const;
    void updateStrip(int from, int to);
    void updatePixmap();
    void drawSelection(QPainter& painter, double r, int margin, int selectionHeight);
    void drawTicks(QPainter& painter, double r, int margin, int width, int height, int selectionHeight);
    void drawLabels(QPainter& painter, double r, int margin, int width, int selectionHeight);
    void drawMarkers(QPainter& painter, double r, int margin, int height);

    int m_head;
    int m_cursor;
    double m_scale;
    double m_fps;
    int m_interval;
    int m_max;
    int m_in;
    int m_out;
    int m_margin;
    DragState m_drag;
    QPixmap m_pixmap;
    int m_timecodeWidth;
    int m_secondsPerLabel;
    QList<int> m_markers;
};

#endif
