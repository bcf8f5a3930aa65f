/*
 * Rebuilds the dock layout of a main window for color or audio work. Both arrange methods keep the
 * same order: look the docks up, decide which are shown, let showOnly hide the other listed ones,
 * place the base docks, split the scopes or meters off, and set the overall sizes last, because a
 * split divides the space anew. No state is kept between calls. Docks are found by object name
 * each time, and when one is missing, the part of the layout that needs it is left out.
 */
#include "dockarrangement.h"

#include <QDockWidget>
#include <QMainWindow>

#include "docks/dockplacement.h"

namespace {

// Every dock an arrangement shows or hides, by object name.
const char* const kArranged[] = {"LeftTopDockWd",     "propertiesDock",        "TimelineDock",
                                 "KeyframesDock",     "VideoWaveformDock",     "VideoVectorDock",
                                 "RgbParadeDock",     "VideoHistogramDock",    "RgbWaveformDock",
                                 "VideoZoomDock",     "AudioPeakMeterDock",    "AudioSpectrumDock",
                                 "AudioLoudnessMeterDock", "AudioWaveformDock"};

} // namespace

// Looks only at the window's direct children, which a floating dock still is. Returns null when
// there is no such dock, so callers have to check.
QDockWidget* DockArrangement::dock(QMainWindow& window, const char* name)
{
    return window.findChild<QDockWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

// The list must hold no null, since its entries are dereferenced; the callers strip them first.
void DockArrangement::showOnly(QMainWindow& window, const QList<QDockWidget*>& shown)
{
    for (const char* name : kArranged) {
        QDockWidget* d = dock(window, name);
        if (d && !shown.contains(d))
            d->hide();
    }
    for (QDockWidget* d : shown) {
        // A floating dock returns to the window first, so that the placing and splitting that
        // follow act on a docked one.
        d->setFloating(false);
        d->show();
    }
}

// addDockWidget moves a dock that is already in the window, so both start from a known area
// whatever layout came before.
void DockArrangement::placeBase(QMainWindow& window)
{
    if (QDockWidget* left = dock(window, "LeftTopDockWd"))
        window.addDockWidget(Qt::LeftDockWidgetArea, left);
    if (QDockWidget* timeline = dock(window, "TimelineDock"))
        window.addDockWidget(Qt::BottomDockWidgetArea, timeline);
}

// Asks for a share of the window, but not less than the dock's minimum. At 0.22 of a window 1920
// wide the request is 422; with a minimum width of 500 it is 500. A share of 0.0 therefore asks
// for the minimum itself.
void DockArrangement::resizeTo(QMainWindow& window, QDockWidget* d, double share, Qt::Orientation orientation)
{
    if (!d)
        return;
    const QSize minimum = DockPlacement::minimumOf(*d);
    const int length = orientation == Qt::Horizontal ? qMax(minimum.width(), int(window.width() * share))
                                                     : qMax(minimum.height(), int(window.height() * share));
    window.resizeDocks({d}, {length}, orientation);
}

// front must not be null. tabifyDockWidget puts the second dock on top, so front has to be raised
// again.
void DockArrangement::tabBehind(QMainWindow& window, QDockWidget* front, QDockWidget* behind)
{
    if (!behind)
        return;
    window.tabifyDockWidget(front, behind);
    front->raise();
}

void DockArrangement::arrangeColor(QMainWindow& window)
{
    QDockWidget* waveform = dock(window, "VideoWaveformDock");
    QDockWidget* vector = dock(window, "VideoVectorDock");
    QDockWidget* parade = dock(window, "RgbParadeDock");
    QDockWidget* histogram = dock(window, "VideoHistogramDock");
    QDockWidget* rgbWaveform = dock(window, "RgbWaveformDock");
    QDockWidget* zoom = dock(window, "VideoZoomDock");
    QList<QDockWidget*> shown {dock(window, "LeftTopDockWd"), dock(window, "TimelineDock")};
    // Either lookup may have returned null, which showOnly cannot take.
    shown.removeAll(nullptr);
    // The four scopes come as a unit, since each split below needs its partner. If one is missing,
    // none of them is shown, nor are the two that would be tabs behind them.
    const bool grid = waveform && vector && parade && histogram;
    if (grid)
        shown << waveform << vector << parade << histogram;
    if (grid && rgbWaveform)
        shown << rgbWaveform;
    if (grid && zoom)
        shown << zoom;
    showOnly(window, shown);
    placeBase(window);
    if (grid) {
        // Two columns of two scopes at the right of the player.
        window.addDockWidget(Qt::RightDockWidgetArea, waveform);
        // The horizontal split comes first, so that each column can then be halved on its own:
        // waveform over parade on the left, vector over histogram on the right.
        window.splitDockWidget(waveform, vector, Qt::Horizontal);
        window.splitDockWidget(waveform, parade, Qt::Vertical);
        window.splitDockWidget(vector, histogram, Qt::Vertical);
        // The grid has no room for more: the other two scopes are tabs behind a twin.
        tabBehind(window, parade, rgbWaveform);
        tabBehind(window, histogram, zoom);
        resizeTo(window, waveform, 0.15, Qt::Horizontal);
        resizeTo(window, vector, 0.15, Qt::Horizontal);
    }
    resizeTo(window, dock(window, "LeftTopDockWd"), 0.22, Qt::Horizontal);
    resizeTo(window, dock(window, "TimelineDock"), 0.35, Qt::Vertical);
}

void DockArrangement::arrangeAudio(QMainWindow& window)
{
    QDockWidget* spectrum = dock(window, "AudioSpectrumDock");
    QDockWidget* loudness = dock(window, "AudioLoudnessMeterDock");
    QDockWidget* peak = dock(window, "AudioPeakMeterDock");
    QDockWidget* waveform = dock(window, "AudioWaveformDock");
    QDockWidget* timeline = dock(window, "TimelineDock");
    QList<QDockWidget*> shown {dock(window, "LeftTopDockWd"), timeline};
    shown.removeAll(nullptr);
    if (spectrum && loudness && peak)
        shown << spectrum << loudness << peak;
    // The waveform is split off the timeline, so it is shown only when both exist.
    if (waveform && timeline)
        shown << waveform;
    showOnly(window, shown);
    placeBase(window);
    // Also false for a null spectrum, because shown holds no null.
    if (shown.contains(spectrum)) {
        // The spectrum over the loudness meter, the peak meter beside them.
        window.addDockWidget(Qt::RightDockWidgetArea, spectrum);
        // The peak meter is split off before the loudness meter, so it keeps the full height
        // beside the two stacked docks.
        window.splitDockWidget(spectrum, peak, Qt::Horizontal);
        window.splitDockWidget(spectrum, loudness, Qt::Vertical);
        resizeTo(window, spectrum, 0.22, Qt::Horizontal);
        // The share of 0.0 keeps the peak meter at its minimum width.
        resizeTo(window, peak, 0.0, Qt::Horizontal);
    }
    if (shown.contains(waveform)) {
        // Beside the timeline, which needs its height.
        window.splitDockWidget(timeline, waveform, Qt::Horizontal);
        // Both widths are requested together to divide the row 7 to 3: 1344 and 576 for a window
        // 1920 wide.
        window.resizeDocks({timeline, waveform}, {int(window.width() * 0.7), int(window.width() * 0.3)},
                           Qt::Horizontal);
    }
    resizeTo(window, dock(window, "LeftTopDockWd"), 0.22, Qt::Horizontal);
    resizeTo(window, timeline, 0.35, Qt::Vertical);
}
