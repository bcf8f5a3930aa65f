#include "xinput.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <xcb/xcb.h>

namespace XInput {
namespace {

const char* const kSyncAtomName = "_QOVRA_XINPUT_SYNC";
// Only for a program that never takes the input; a loaded machine is slow, not this slow.
constexpr int kSyncTimeoutMs = 120000;

// A message the sending thread puts behind its input: the X server delivers a client's
// events in order, so once the program has seen the message it has read the input before it.
class SyncFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    std::atomic<unsigned> handled{0};
    xcb_atom_t atom = 0;

    bool nativeEventFilter(const QByteArray& type, void* message, long*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto client = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (client->type != atom)
            return false;
        const unsigned serial = client->data.data32[0];
        // Qt delivers the input read before the message once this pass of the event loop ends.
        QMetaObject::invokeMethod(this, [this, serial] { handled = serial; }, Qt::QueuedConnection);
        return true;
    }
};

struct Setup
{
    bool ok = false;
    SyncFilter* filter = nullptr;
    QWindow* target = nullptr;
    unsigned long atom = 0;
    unsigned long targetId = 0;
};

Setup& setup()
{
    static Setup s = [] {
        Setup made;
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return made;
        Display* display = XOpenDisplay(nullptr);
        if (!display)
            return made;
        int event, error, major, minor;
        if (XTestQueryExtension(display, &event, &error, &major, &minor)) {
            made.atom = XInternAtom(display, kSyncAtomName, False);
            made.filter = new SyncFilter;
            made.filter->atom = xcb_atom_t(made.atom);
            qApp->installNativeEventFilter(made.filter);
            // A window of this process that is never shown: only the sync messages go to it.
            made.target = new QWindow;
            made.target->create();
            made.targetId = made.target->winId();
            made.ok = true;
        }
        XCloseDisplay(display);
        return made;
    }();
    return s;
}

// Runs on the sending thread.
class Sender
{
public:
    Sender(Display* display, const Setup& s) : m_display(display), m_setup(s) {}

    bool sync()
    {
        static std::atomic<unsigned> serials{0};
        const unsigned serial = ++serials;
        XEvent message = {};
        message.xclient.type = ClientMessage;
        message.xclient.window = Window(m_setup.targetId);
        message.xclient.message_type = m_setup.atom;
        message.xclient.format = 32;
        message.xclient.data.l[0] = long(serial);
        XSendEvent(m_display, message.xclient.window, False, NoEventMask, &message);
        XSync(m_display, False);
        QElapsedTimer waited;
        waited.start();
        while (m_setup.filter->handled < serial) {
            if (waited.elapsed() > kSyncTimeoutMs) {
                qWarning() << "XInput: the program did not take the input within" << kSyncTimeoutMs << "ms";
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    void moveTo(QPoint p) { XTestFakeMotionEvent(m_display, -1, p.x(), p.y(), CurrentTime); }

    void button(Qt::MouseButton b, bool down)
    {
        const unsigned number = b == Qt::RightButton ? 3 : b == Qt::MiddleButton ? 2 : 1;
        XTestFakeButtonEvent(m_display, number, down ? True : False, CurrentTime);
    }

    bool keysym(KeySym sym, bool down)
    {
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        if (!code) {
            qWarning() << "XInput: no key for keysym" << sym;
            return false;
        }
        XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
        return true;
    }

    // Keys a character needs: its keysym, with Shift where the key's first level differs.
    bool character(QChar c)
    {
        const KeySym sym = KeySym(c.unicode()); // Latin-1 keysyms equal their code points
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        if (!code) {
            qWarning() << "XInput: no key types" << c;
            return false;
        }
        const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != sym;
        if (shifted)
            keysym(XK_Shift_L, true);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shifted)
            keysym(XK_Shift_L, false);
        return true;
    }

    void modifiers(Qt::KeyboardModifiers mods, bool down)
    {
        const std::pair<Qt::KeyboardModifier, KeySym> keys[] = {{Qt::ControlModifier, XK_Control_L},
                                                               {Qt::ShiftModifier, XK_Shift_L},
                                                               {Qt::AltModifier, XK_Alt_L},
                                                               {Qt::MetaModifier, XK_Super_L}};
        for (const auto& k : keys) {
            if (mods & k.first)
                keysym(k.second, down);
        }
    }

private:
    Display* m_display;
    const Setup& m_setup;
};

using Script = std::function<bool(Sender&)>;

// Sends on a thread of its own while this thread goes on handling events.
bool runScript(const Script& script)
{
    Setup& s = setup();
    if (!s.ok) {
        qWarning() << "XInput: no X display with XTest";
        return false;
    }
    std::atomic<bool> ok{false};
    QEventLoop loop;
    std::thread sender([&] {
        if (Display* display = XOpenDisplay(nullptr)) {
            Sender out(display, s);
            ok = script(out) && out.sync();
            XCloseDisplay(display);
        } else {
            qWarning() << "XInput: cannot open the display";
        }
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    sender.join();
    return ok;
}

// Runs f on the window's thread and waits for it.
void onWindowThread(const std::function<void()>& f)
{
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

} // namespace

bool available()
{
    return setup().ok;
}

bool move(QPoint global)
{
    return runScript([=](Sender& out) {
        out.moveTo(global);
        return true;
    });
}

bool press(Qt::MouseButton button)
{
    return runScript([=](Sender& out) {
        out.button(button, true);
        return true;
    });
}

bool release(Qt::MouseButton button)
{
    return runScript([=](Sender& out) {
        out.button(button, false);
        return true;
    });
}

bool click(QPoint global, Qt::MouseButton button)
{
    return runScript([=](Sender& out) {
        out.moveTo(global);
        if (!out.sync())
            return false;
        out.button(button, true);
        out.button(button, false);
        return true;
    });
}

bool doubleClick(QPoint global)
{
    return runScript([=](Sender& out) {
        out.moveTo(global);
        if (!out.sync())
            return false;
        // One batch: the server stamps all four within the double-click interval.
        for (int i = 0; i < 2; ++i) {
            out.button(Qt::LeftButton, true);
            out.button(Qt::LeftButton, false);
        }
        return true;
    });
}

namespace {

bool dragScript(Sender& out, QPoint from, QPoint to, int steps, Qt::KeyboardModifiers mods,
                const std::function<void()>& atRest)
{
    steps = qMax(steps, 2);
    out.modifiers(mods, true);
    out.moveTo(from);
    if (!out.sync())
        return false;
    out.button(Qt::LeftButton, true);
    if (!out.sync())
        return false;
    for (int i = 1; i <= steps; ++i) {
        out.moveTo(from + (to - from) * i / steps);
        if (!out.sync())
            return false;
    }
    // A last move of a pixel and back: a drop target updates its place on a move it sees.
    out.moveTo(to + QPoint(1, 0));
    out.moveTo(to);
    if (!out.sync())
        return false;
    if (atRest)
        onWindowThread(atRest);
    out.button(Qt::LeftButton, false);
    out.modifiers(mods, false);
    return true;
}

} // namespace

bool drag(QPoint from, QPoint to, int steps, Qt::KeyboardModifiers mods)
{
    return runScript([=](Sender& out) { return dragScript(out, from, to, steps, mods, nullptr); });
}

bool dragHolding(QPoint from, QPoint to, const std::function<void()>& atRest, int steps)
{
    return runScript([=](Sender& out) { return dragScript(out, from, to, steps, Qt::NoModifier, atRest); });
}

bool key(const QString& keysym, Qt::KeyboardModifiers mods)
{
    const KeySym sym = XStringToKeysym(keysym.toLatin1().constData());
    if (sym == NoSymbol) {
        qWarning() << "XInput: unknown keysym" << keysym;
        return false;
    }
    return runScript([=](Sender& out) {
        out.modifiers(mods, true);
        const bool ok = out.keysym(sym, true) && out.keysym(sym, false);
        out.modifiers(mods, false);
        return ok;
    });
}

bool type(const QString& text)
{
    return runScript([=](Sender& out) {
        for (const QChar c : text) {
            if (!out.character(c))
                return false;
            // Each key handled before the next: a field may move the focus on one.
            if (!out.sync())
                return false;
        }
        return true;
    });
}

bool sync()
{
    return runScript([](Sender&) { return true; });
}

} // namespace XInput
