#pragma once
// Message boxes in the program's style (Chinese buttons, information and question icons).
// Call on the user-interface thread.
#include <QString>
#include <functional>

class QWidget;

namespace ui {
void informationBox(QWidget *parent, const QString &caption, const QString &text);
bool questionBox(QWidget *parent, const QString &caption, const QString &text); // true on 是
bool okCancelBox(QWidget *parent, const QString &caption, const QString &text); // true on 确定
// A question that is a cover while it is open (window_cover.h): nothing opens above it, so its
// answer takes the first click; onRaised runs once the cover is up, before the box shows.
bool coverQuestionBox(QWidget *parent, const QString &caption, const QString &text, const std::function<void()> &onRaised = {});

// Tests replace the modal boxes with a recorder; the handler's answer is the question's
// result. An empty handler restores the real boxes.
enum class MessageKind { Information, Question };
using MessageBoxHandler =
    std::function<bool(MessageKind, QWidget *parent, const QString &caption, const QString &text)>;
void setMessageBoxHandler(MessageBoxHandler handler);

// The Yes/No/Cancel question (是(&Y)/否(&N)/取消); Esc answers Cancel. Tests replace it with
// their own handler the same way.
enum class Answer { Yes, No, Cancel };
Answer questionBoxWithCancel(QWidget *parent, const QString &caption, const QString &text);
using CancelQuestionHandler = std::function<Answer(QWidget *parent, const QString &caption, const QString &text)>;
void setCancelQuestionHandler(CancelQuestionHandler handler);
}
