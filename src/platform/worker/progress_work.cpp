#include "progress_work.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

#include "running_work.h"
#include "window_cover.h"
#include "window_hold.h"
#include "worker.h"

ProgressBox::ProgressBox(QWidget *window, const QString &text, const QString &countText,
                         std::shared_ptr<WorkProgress> progress)
    : QDialog(window), progress_(std::move(progress)), countText_(countText)
{
    setObjectName(QStringLiteral("ProgressBox"));
    setWindowTitle(QStringLiteral("请稍候"));
    // No close box: the work is stopped with 取消, and the box goes once it has.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Blocks its window alone: the lock and the rest of the program stay reachable.
    setWindowModality(Qt::WindowModal);

    auto *label = new QLabel(text, this);
    label->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("count"));
    cancel_ = new QPushButton(QStringLiteral("取消"), this);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &ProgressBox::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(count_, 1);
    buttons->addWidget(cancel_);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(10);
    lay->addWidget(label);
    lay->addWidget(bar_);
    lay->addLayout(buttons);
    setMinimumWidth(380);

    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ProgressBox::showCount);
    timer->start(100);
    showCount();
}

QString ProgressBox::countShown() const { return count_->text(); }

void ProgressBox::showCount()
{
    const qint64 all = progress_->all(), done = std::min(progress_->done(), all);
    // The bar counts in thousandths: a count may pass what an int holds.
    bar_->setRange(0, all > 0 ? 1000 : 0);
    if (all > 0)
        bar_->setValue(int(done * 1000 / all));
    count_->setText(countText_.arg(done).arg(all));
}

void ProgressBox::reject()
{
    progress_->cancel();
    cancel_->setEnabled(false);
    cancel_->setText(QStringLiteral("正在取消…"));
}

bool RunProgressWork(QWidget *window, const QString &text, const QString &countText,
                     std::function<QString(WorkProgress &)> work, std::function<void(const QString &)> done)
{
    // The box is a window the user can act on: never above a cover.
    if (!WaitUntilUncovered(window))
        return false;
    const QPointer<QWidget> guard(window);
    auto progress = std::make_shared<WorkProgress>();
    const QPointer<ProgressBox> box = new ProgressBox(window, text, countText, progress);
    box->show();
    // A close from outside (a bulk close) would free what the last step uses.
    HoldWindowOpen(window);
    const QString title = window ? window->windowTitle() : QString();
    RunningWork running = BeginRunningWork(title.isEmpty() ? text : title + QStringLiteral("：") + text);
    runWorker([guard, box, progress, running, work = std::move(work), done = std::move(done)] {
        QString result;
        try {
            result = work(*progress);
        } catch (const std::exception &e) {
            result = QString::fromUtf8(e.what());
        } catch (...) {
            result = QStringLiteral("操作失败！");
        }
        // Its message opens nothing above a cover: the step waits for the lock to be lifted.
        MarkDataPartDone(running);
        runOnUiWhenUncovered(nullptr, [&] {
            delete box.data();
            ReleaseWindowHold(guard);
            if (guard && done)
                done(result);
        });
    });
    return true;
}
