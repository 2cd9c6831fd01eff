#pragma once
// The information box through which every notice reaches the operator, and the Yes/No question.
#include <QString>

class QWidget;

void ShowInfo(const QString &text);                          // caption "提示", OK
bool AskYesNo(const QString &text, QWidget *parent = nullptr); // caption "询问", 是(&Y)/否(&N)
