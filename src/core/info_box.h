#pragma once
// The information box through which every notice reaches the operator, and the Yes/No question.
#include <QString>

class QWidget;

// The answer of a command whose window is not part of the program yet.
extern const QString NotOpenYetText; // "该功能尚未开放！"

// Both wait while a cover (the lock) is up, unless `parent` stands above the covers: from a
// worker until it is lifted, on the user-interface thread in the event loop (window_cover.h).
// Without a parent the box goes over the active window, but whether it may open is never
// judged by that window: under the lock it is the lock.
void ShowInfo(const QString &text, QWidget *parent = nullptr);  // caption "提示", OK
bool AskYesNo(const QString &text, QWidget *parent = nullptr); // caption "询问", 是(&Y)/否(&N)
