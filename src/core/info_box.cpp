#include "info_box.h"

#include <QApplication>

#include "platform/ui/message_box.h"
#include "platform/worker/worker.h"

const QString NotOpenYetText = QStringLiteral("该功能尚未开放！");

void ShowInfo(const QString &text)
{
    runOnUi([&] { ui::informationBox(QApplication::activeWindow(), QStringLiteral("提示"), text); });
}

bool AskYesNo(const QString &text, QWidget *parent)
{
    bool yes = false;
    runOnUi([&] { yes = ui::questionBox(parent ? parent : QApplication::activeWindow(), QStringLiteral("询问"), text); });
    return yes;
}
