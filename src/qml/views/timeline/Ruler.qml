import QtQuick 2.15

// The time ruler above the tracks; pressing or dragging on it moves the playhead.
Rectangle {
    id: ruler

    property var view
    property real contentX: 0
    readonly property real fps: Math.max(1, profile.fps)
    readonly property int interval: chooseInterval(view.pxPerFrame)
    readonly property real spacing: interval * view.pxPerFrame
    readonly property int firstTick: Math.floor(contentX / spacing)

    color: view.headerColor
    clip: true

    // Tick steps in frames below a second, then in seconds.
    readonly property var frameSteps: [1, 2, 5, 10]
    readonly property var secondSteps: [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200]
    function chooseInterval(px) {
        for (var i = 0; i < frameSteps.length; ++i)
            if (frameSteps[i] < fps && frameSteps[i] * px >= 90)
                return frameSteps[i]
        for (var j = 0; j < secondSteps.length; ++j)
            if (secondSteps[j] * fps * px >= 90)
                return Math.round(secondSteps[j] * fps)
        // Zoomed out beyond the table: whole multiples of its last step.
        var step = Math.round(secondSteps[secondSteps.length - 1] * fps)
        return step * Math.max(1, Math.pow(2, Math.ceil(Math.log(90 / (step * px)) / Math.LN2)))
    }

    // Ticks are at least 90 px apart, so a zoom moves them and never makes new
    // ones. Each tick keeps its place in the cycle of ticks: a scroll by one
    // tick gives a new time to one of them, not to all.
    Repeater {
        id: ticks
        model: Math.ceil(ruler.width / 90) + 2
        Item {
            readonly property int tick: ruler.firstTick + ((index - ruler.firstTick) % ticks.count + ticks.count) % ticks.count
            readonly property int frame: tick * ruler.interval
            x: frame * ruler.view.pxPerFrame - ruler.contentX
            height: ruler.height
            width: ruler.spacing
            Rectangle {
                width: 1
                height: ruler.height / 2
                anchors.bottom: parent.bottom
                color: ruler.view.textColor
            }
            Repeater {
                model: 4
                Rectangle {
                    x: (index + 1) * ruler.spacing / 5
                    width: 1
                    height: 4
                    anchors.bottom: parent.bottom
                    color: ruler.view.textColor
                    opacity: 0.6
                }
            }
            Text {
                x: 3
                y: 1
                text: application.clockTimecode(parent.frame, ruler.fps)
                color: ruler.view.textColor
                font.pixelSize: 10
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        preventStealing: true
        function seekTo(x) {
            timeline.position = Math.max(0, Math.round((x + ruler.contentX) / ruler.view.pxPerFrame))
        }
        onPressed: seekTo(mouse.x)
        onPositionChanged: if (pressed) seekTo(mouse.x)
    }
}
