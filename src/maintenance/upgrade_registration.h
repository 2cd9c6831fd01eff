#pragma once
// Plugs the online upgrade (在线升级) and the release notes (升级日志) into the main window.
void RegisterUpgrade();
