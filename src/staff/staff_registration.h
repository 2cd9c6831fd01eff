#pragma once
// Plugs the staff, rights and department windows into the main window and the record pickers.
void RegisterStaff();
