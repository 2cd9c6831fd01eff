#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>

#include "app/register_all_windows.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/pickers/picker_hooks.h"
#include "core/rights.h"
#include "platform/ui/message_box.h"
#include "shell/Main.h"
#include "shell/shell_registration.h"
#include "shell/window_registry.h"
#include "stockin/Clt_GoodsSel1.h"
#include "test_env.h"

namespace {

// Replaces every registered window by one that only notes it was asked for, so that each
// command can run offscreen without opening real dialogs (nor reaching the network).
void stubAllWindows(QStringList &opened)
{
    for (const QString &caption : RegisteredMdiCaptions())
        RegisterMdiWindow(caption, [caption, &opened](QWidget *) -> QWidget * {
            opened << caption;
            auto *w = new QWidget;
            w->setWindowTitle(caption);
            return w;
        });
    for (const QString &cls : RegisteredModalClasses())
        RegisterModalWindow(cls, [cls, &opened](QWidget *, const QVariantMap &) {
            opened << cls;
            return false;
        });
    ManualBackupHook = [&opened] { opened << QStringLiteral("ManualBackupHook"); };
}

} // namespace

TEST(AllWindows, EveryRibbonCommandAndEditorIsPlugged)
{
    TestAppDir app;
    InitShellResources();
    RegisterAllWindows();

    // The services and editors other windows call.
    EXPECT_TRUE(ManualBackupHook);
    EXPECT_TRUE(RepairDataHook);
    EXPECT_TRUE(CompactDataFileHook);
    EXPECT_TRUE(BackupOnExitHook);
    EXPECT_TRUE(ShowOpLogHandler);
    EXPECT_TRUE(GoodsSelEditor);
    for (const QString &key : {QStringLiteral("aa_company"), QStringLiteral("aa_provider"), QStringLiteral("aa_carno"),
                               QStringLiteral("aa_goods"), QStringLiteral("aa_staff"), QStringLiteral("aa_department"),
                               kPickerDictionaryEditor})
        EXPECT_TRUE(PickerEntryEditorFor(key)) << key.toStdString();

    QStringList opened;
    stubAllWindows(opened);
    QStringList shown;
    ui::setMessageBoxHandler([&shown](ui::MessageKind, QWidget *, const QString &, const QString &text) {
        shown << text;
        return false; // answers no: nothing is closed or changed
    });
    CurUserName = QStringLiteral("测试");
    CurUserRole = QStringLiteral("管理员权限");
    CurRights.clear();

    // Commands that open no window of their own: they leave, arrange the children, hand a
    // file or address to the desktop, start a tool, or run a service checked above.
    const QSet<QString> noWindow{"B_B_Close1", "B_S_Close2", "B_S_ChangeOP", "B_S_Lock", "B_C_Cd", "B_C_Pp",
                                 "B_C_Pltb", "B_C_Qbgb", "B_C_Qbzxh", "B_T_Azml", "B_T_Cwrz", "B_T_Jsq",
                                 "B_M_Zswj", "B_M_URL", "B_T_Sxdnsj", "B_T_Yssj", "B_T_Xfsj", "B_T_Sxzjz",
                                 "B_T_Sxspm"};
    TFrm_Main w;
    int windowCommands = 0;
    for (const QString &name : w.CommandNames()) {
        if (noWindow.contains(name))
            continue;
        ++windowCommands;
        const qsizetype before = opened.size();
        shown.clear();
        w.RunCommand(name);
        QCoreApplication::processEvents();
        EXPECT_FALSE(shown.contains(NotOpenYetText)) << name.toStdString();
        EXPECT_GT(opened.size(), before) << name.toStdString() << " opened nothing";
    }
    EXPECT_EQ(windowCommands, w.CommandNames().size() - noWindow.size());
    ui::setMessageBoxHandler({});
    ManualBackupHook = nullptr;
}
