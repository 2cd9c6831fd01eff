#pragma once
// The delivery-note entry window's tests that open it as the program does: the data module, an
// administrator logged in, new bills of kind 0, and the messages kept instead of shown.
#include <QStringList>
#include <gtest/gtest.h>

#include "core/data_module.h"
#include "core/globals.h"
#include "platform/db/connection.h"
#include "platform/ui/message_box.h"
#include "platform/worker/worker.h"
#include "test_env.h"

class EntryWindowTest : public ::testing::Test
{
protected:
    TestAppDir app;
    QStringList messages;

    void SetUp() override
    {
        BuildSharedListQueries();
        Clt_DM1 = new TClt_DM1;
        CurUserRole = QStringLiteral("管理员权限");
        CurUserName = QStringLiteral("管理员");
        NewBillKind = 0;
        ui::setMessageBoxHandler([this](ui::MessageKind, QWidget *, const QString &, const QString &text) {
            messages << text;
            return true;
        });
    }
    void TearDown() override
    {
        db::setBusyLimits(0, 0);
        EXPECT_TRUE(waitForWorkers(10000));
        ui::setMessageBoxHandler({});
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }
};
