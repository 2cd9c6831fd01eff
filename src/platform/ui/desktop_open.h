#pragma once
// Hands files, folders and links to the desktop's own application for them (xdg-open), and
// tells the caller when that failed instead of failing silently.
#include <QString>
#include <QUrl>
#include <functional>

namespace ui {

// The opener: a program name looked up in PATH, or a path. Tests replace it.
extern QString DesktopOpener;

struct DesktopOpenFailure
{
    bool openerMissing = false; // the opener itself is not installed or does not start
    QString detail;             // the opener's own message
};

// Starts the opener for `url` and returns at once. `failed` runs later on the user-interface
// thread when the opener is missing, does not start, or ends within OpenerVerdictMs reporting
// that nothing could open the target (a later end is the opened application's own).
void openWithDesktop(const QUrl &url, std::function<void(const DesktopOpenFailure &)> failed);
inline constexpr int OpenerVerdictMs = 15000;

} // namespace ui
