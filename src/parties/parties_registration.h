#pragma once
// Plugs the windows of projects, suppliers and vehicles into the main window, and the batch
// field update dialog into the list family.
void RegisterParties();
