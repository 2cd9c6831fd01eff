#pragma once
// The information box through which every notice reaches the operator, and the Yes/No question.
#include <QString>

class QWidget;

// The answer of a command whose window is not part of the program yet.
extern const QString NotOpenYetText; // "该功能尚未开放！"

void ShowInfo(const QString &text);                          // caption "提示", OK
bool AskYesNo(const QString &text, QWidget *parent = nullptr); // caption "询问", 是(&Y)/否(&N)
