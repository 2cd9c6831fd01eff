#pragma once
// Where the windows of the other subsystems plug into the main window without editing it.
//  MDI children are registered by the caption their ribbon command searches for; the factory
//  builds the child widget (its window title must equal the caption once it is shown).
//  Modal windows are registered by their class name; the runner builds the dialog with the
//  given owner and arguments, shows it modally and answers its result flag.
// A command whose window is not registered yet tells the operator so (NotOpenYetText).
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

#include "core/info_box.h" // NotOpenYetText

class QWidget;

using MdiFactory = std::function<QWidget *(QWidget *owner)>;
using ModalRunner = std::function<bool(QWidget *owner, const QVariantMap &args)>;

void RegisterMdiWindow(const QString &caption, MdiFactory factory);
void RegisterModalWindow(const QString &className, ModalRunner runner);
MdiFactory FindMdiWindow(const QString &caption);
ModalRunner FindModalWindow(const QString &className);
QStringList RegisteredMdiCaptions();   // for checking that every command finds its window
QStringList RegisteredModalClasses();

// Services of the backup, repair and upgrade subsystem that the main window calls. Until that
// subsystem sets them they are empty: the commands then show NotOpenYetText, and the exit
// skips the backup.
extern std::function<QString()> BackupOnExitHook;      // backup of kind 0 when B_flag0 is 1: "" or the failure
extern std::function<void()> ManualBackupHook;         // asks for the file, backs up behind the wait box
extern std::function<QString(int kind)> RepairDataHook; // 0 keys, 1 initials, 2 rebuild: result text
extern std::function<QString()> CompactDataFileHook;    // result text

// Asked before the program ends: true when no open window would lose typed input, or when the
// operator agrees to lose it. Set by the subsystems whose windows hold unsaved input.
extern std::function<bool(QWidget *mainWindow)> ConfirmUnsavedInputHook;

// The parts of those services simple enough to live here.
void OpenManual();   // 使用说明.CHM, else .doc, else the shipped .html (or .pdf), else a notice
bool RunUpgrader();  // starts the downloaded upgrader in the program folder when it exists and was not cancelled
