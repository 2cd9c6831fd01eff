#pragma once
// What the bill query lists' tests share: opening a list on 全部, and catching the failure list
// a batch shows.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include "core/Clt_ShowBillInfo.h"
#include "delivery/BillQueryList.h"
#include "wait_for.h"

// Shows the list, waits for its first page, then lists 全部 and waits until it is usable.
inline ::testing::AssertionResult ShowAllBills(BillQueryList &w)
{
    int loads = 0;
    const QMetaObject::Connection counting = QObject::connect(&w, &BillQueryList::pageLoaded, [&loads] { ++loads; });
    w.show();
    const bool first = waitFor([&] { return loads == 1; });
    if (first) {
        w.TreeView1->setCurrentItem(w.TreeView1->topLevelItem(0)); // 全部
        w.TreeView1Click();
    }
    const bool all = first && waitFor([&] { return loads == 2 && w.isEnabled(); });
    QObject::disconnect(counting);
    if (!first)
        return ::testing::AssertionFailure() << "the first page did not load";
    if (!all)
        return ::testing::AssertionFailure() << "全部 did not load";
    return ::testing::AssertionSuccess();
}

// Closes the failure list as soon as it shows and keeps its text.
inline std::shared_ptr<QString> CatchFailureList()
{
    auto text = std::make_shared<QString>();
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, text] {
        for (QWidget *tw : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TFrm_Clt_ShowBillInfo *>(tw); d && d->isVisible()) {
                *text = d->Memo1->toPlainText();
                d->close();
                timer->deleteLater();
            }
    });
    timer->start(20);
    return text;
}
