#pragma once
// Time since the last keyboard or mouse input. On X11 the screensaver extension gives the
// system-wide idle time, so input in other programs counts too; elsewhere (offscreen, Wayland)
// an application event filter measures input to this program.
#include <QtGlobal>

namespace ui {
qint64 idleMilliseconds();
// Installs the application-wide input watcher behind the fallback (once; call on the UI thread).
void installIdleWatcher();
// True when the system-wide source is available.
bool systemIdleAvailable();
}
