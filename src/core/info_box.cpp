#include "info_box.h"

#include <QApplication>
#include <QWidget>

#include "platform/ui/message_box.h"
#include "platform/worker/window_cover.h"

const QString NotOpenYetText = QStringLiteral("该功能尚未开放！");

// From a worker the box waits while a cover (the lock) is up: it would open above it, usable.
void ShowInfo(const QString &text)
{
    runOnUiWhenUncovered(nullptr, [&] { ui::informationBox(QApplication::activeWindow(), QStringLiteral("提示"), text); });
}

bool AskYesNo(const QString &text, QWidget *parent)
{
    bool yes = false;
    // A parent freed while the question waits is no answer.
    runOnUiWhenUncovered(parent, [&] { yes = ui::questionBox(parent ? parent : QApplication::activeWindow(), QStringLiteral("询问"), text); });
    return yes;
}
