#include "info_box.h"

#include <QApplication>
#include <QWidget>

#include "platform/ui/message_box.h"
#include "platform/worker/window_cover.h"

const QString NotOpenYetText = QStringLiteral("该功能尚未开放！");

// The parent is judged before the box's own (the active window) is chosen: under a cover that
// is the cover's dialog, which every box would pass.
void ShowInfo(const QString &text, QWidget *parent)
{
    runOnUiWhenUncovered(parent, [&] {
        if (WaitUntilUncovered(parent))
            ui::informationBox(parent ? parent : QApplication::activeWindow(), QStringLiteral("提示"), text);
    });
}

bool AskYesNo(const QString &text, QWidget *parent)
{
    bool yes = false;
    // A parent freed while the question waits is no answer.
    runOnUiWhenUncovered(parent, [&] {
        if (WaitUntilUncovered(parent))
            yes = ui::questionBox(parent ? parent : QApplication::activeWindow(), QStringLiteral("询问"), text);
    });
    return yes;
}
