#pragma once
// File dialogs that never open the files they list.
class QApplication;

namespace ui {
// Every file dialog of the application (of any origin, shown from then on) tells the kinds of
// the files it lists by their names instead of reading their first bytes. Reading a data file
// of our own, or its log, opens and closes a handle on it, and closing any handle drops every
// lock the process holds on that file: another program would then take the file for unused
// and delete its write-ahead log while our connections still work from it. Call once on the
// user-interface thread.
void keepFileDialogsOutOfFiles(QApplication &app);
}
