#pragma once
// Helpers of window tests: waiting for workers to hand their results to the user-interface
// thread, answering message boxes, and closing modal dialogs as soon as they show.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/message_box.h"
#include "wait_for.h"

// Records every message box; questions get `answer`.
class MessageRecorder
{
public:
    explicit MessageRecorder(bool answer = true)
    {
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            texts.push_back(text);
            return this->answer;
        });
        this->answer = answer;
    }
    ~MessageRecorder() { ui::setMessageBoxHandler({}); }
    QString last() const { return texts.empty() ? QString() : texts.back(); }
    std::vector<QString> texts;
    bool answer = true;
};

// Watches for a visible top-level widget of type T; `handle` runs once on the first one seen
// (it usually reads it and closes it). Lives until destroyed.
template <class T>
class ModalCatcher
{
public:
    explicit ModalCatcher(std::function<void(T *)> handle)
    {
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this, handle] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<T *>(w); d && d->isVisible()) {
                    ++seen;
                    handle(d);
                    return;
                }
        });
        timer_->start(20);
    }
    int seen = 0;

private:
    std::unique_ptr<QTimer> timer_;
};
