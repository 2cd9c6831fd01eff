#pragma once
// Hooks the shell's windows into the start-up and registers its own dialogs.
void RegisterShell();
void InitShellResources();
