/*
 * Measures idle time from one of two sources, chosen anew at each call. idleMilliseconds first
 * asks the X screensaver extension through xssIdle; when that fails or was not built in, it
 * installs an event filter on the application object and reads the timer that the filter restarts
 * on input.
 */
#include "idle_time.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMutex>

#if __has_include(<X11/extensions/scrnsaver.h>)
#define KMX_HAVE_XSS 1
#endif

namespace ui {

namespace {

class InputWatcher : public QObject
{
public:
    // Started at once because elapsed() is undefined on a timer that was never started; until the
    // first input, idle time counts from here.
    InputWatcher() { last_.start(); }
    qint64 idle() const
    {
        QMutexLocker l(&m_);
        return last_.elapsed();
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin: {
            QMutexLocker l(&m_);
            last_.restart();
            break;
        }
        default:
            break;
        }
        // The base class returns false, so the event still reaches its receiver: input is
        // observed, not consumed.
        return QObject::eventFilter(o, e);
    }

private:
    mutable QMutex m_;
    QElapsedTimer last_;
};

InputWatcher *watcher = nullptr;

#ifdef KMX_HAVE_XSS
bool xssIdle(qint64 &ms); // below, after the X11 headers
#endif

} // namespace

void installIdleWatcher()
{
    // Without an application object nothing is installed and watcher stays null, so a later call
    // can still install it.
    if (watcher || !QCoreApplication::instance())
        return;
    watcher = new InputWatcher;
    watcher->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}

bool systemIdleAvailable()
{
#ifdef KMX_HAVE_XSS
    qint64 ms = 0;
    return xssIdle(ms);
#else
    return false;
#endif
}

qint64 idleMilliseconds()
{
#ifdef KMX_HAVE_XSS
    qint64 ms = 0;
    if (xssIdle(ms))
        return ms;
#endif
    installIdleWatcher();
    return watcher ? watcher->idle() : 0;
}

} // namespace ui

// X11 headers come last: their macros (None, Bool, KeyPress) clash with Qt's names.
#ifdef KMX_HAVE_XSS
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
namespace ui {
namespace {
static Display *x11Display()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->display();
    return nullptr;
}

bool xssIdle(qint64 &ms)
{
    Display *dpy = x11Display();
    if (!dpy)
        return false;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(dpy, &eventBase, &errorBase))
        return false;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    if (!info)
        return false;
    // The query returns zero on failure; ms is then left untouched and the caller turns to the
    // fallback.
    const bool ok = XScreenSaverQueryInfo(dpy, DefaultRootWindow(dpy), info) != 0;
    if (ok)
        ms = static_cast<qint64>(info->idle);
    XFree(info);
    return ok;
}
}
}
#endif
