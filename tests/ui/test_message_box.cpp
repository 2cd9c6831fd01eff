#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/ui/message_box.h"

namespace {

// The room the message label gets against what its text needs, read while the box is open.
struct LabelRoom
{
    QSize given, needed;
};

LabelRoom roomOf(const QString &text)
{
    LabelRoom room;
    QTimer::singleShot(0, [&room] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_TRUE(label);
        room = {label->size(), label->sizeHint()};
        box->accept();
    });
    ui::informationBox(nullptr, QStringLiteral("提示"), text);
    return room;
}

TEST(MessageBox, EveryLineOfANoticeIsShownWhole)
{
    // The program's style sheet gives the label a minimum width, which must not become its width.
    const QString savedSheet = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QMessageBox QLabel#qt_msgbox_label { min-width: 240px; }"));
    for (const QString &text :
         {QStringLiteral("该功能尚未开放！"),
          QStringLiteral("程序文件夹无法写入！\r\n位置：/opt/澄枫/程序\r\n原因：当前用户没有写入权限\r\n"
                         "建议：请为当前用户开放该文件夹的写入权限后重新启动。"),
          QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->送货开单中添加【新增】权限！")}) {
        const LabelRoom r = roomOf(text);
        EXPECT_GE(r.given.width(), r.needed.width()) << text.toStdString();
        EXPECT_GE(r.given.height(), r.needed.height()) << text.toStdString();
        EXPECT_GE(r.given.height(), 40) << text.toStdString(); // level with the badge
    }
    qApp->setStyleSheet(savedSheet);
}

// The box on the screen with its button, and the whole text in a view that breaks every line
// within its width (scrolling only when asked).
void checkShownWhole(QMessageBox *box, const QString &text, bool scrolls)
{
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(box->frameGeometry())) << box->frameGeometry().height();
    QAbstractButton *ok = box->buttons().value(0);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->isVisible());
    EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
    auto *view = box->findChild<QPlainTextEdit *>();
    ASSERT_TRUE(view && view->isVisible());
    EXPECT_EQ(view->toPlainText(), text);
    EXPECT_EQ(view->verticalScrollBar()->maximum() > 0, scrolls);
    const int room = view->viewport()->width();
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        for (int i = 0; i < b.layout()->lineCount(); ++i)
            EXPECT_LE(b.layout()->lineAt(i).naturalTextWidth(), room);
}

// A notice too tall for the screen (a long list of names) or with a run no line can break (a long
// file name) stays on the screen with its button, and every character of it can be reached.
TEST(MessageBox, ALongNoticeStaysOnTheScreenWhole)
{
    QStringList names;
    for (int i = 1; i <= 120; ++i)
        names << QStringLiteral("“送货单打印样式%1（含单价与金额，三联套打）.rpt”").arg(i);
    const struct
    {
        const char *what;
        QString text;
        bool scrolls;
    } cases[] = {
        {"many lines", QStringLiteral("数据已恢复，但以下打印样式未能恢复：") + names.join(QStringLiteral("、")), true},
        {"a name without a break",
         QStringLiteral("正在恢复备份文件“/mnt/share/") + QString(300, 'a') + QStringLiteral(".zip”，恢复完成后数据将被替换。"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        bool checked = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            checkShownWhole(box, c.text, c.scrolls);
            checked = true;
            box->accept();
        });
        ui::informationBox(nullptr, QStringLiteral("提示"), c.text);
        EXPECT_TRUE(checked);
    }
    // A usual notice keeps its label.
    QTimer::singleShot(0, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->findChild<QPlainTextEdit *>(), nullptr);
        box->accept();
    });
    ui::informationBox(nullptr, QStringLiteral("提示"), QStringLiteral("恢复成功！系统将重启！"));
}

// Each two-answer question shows its own pair of buttons; the first answers yes, Esc the other.
TEST(MessageBox, QuestionsOfferTheirOwnAnswers)
{
    using Box = bool (*)(QWidget *, const QString &, const QString &);
    const struct
    {
        Box box;
        QStringList buttons;
    } cases[] = {{ui::questionBox, {"是(&Y)", "否(&N)"}}, {ui::okCancelBox, {"确定", "取消"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.buttons.join('/').toStdString());
        for (const bool first : {true, false}) {
            QStringList shown;
            QTimer::singleShot(0, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                ASSERT_TRUE(box);
                for (QAbstractButton *b : box->buttons())
                    shown << b->text();
                for (QAbstractButton *b : box->buttons())
                    if (first && b->text() == c.buttons[0])
                        return b->click();
                QTest::keyClick(box, Qt::Key_Escape);
            });
            EXPECT_EQ(c.box(nullptr, QStringLiteral("提示"), QStringLiteral("确定继续吗？")), first);
            shown.sort();
            QStringList want = c.buttons;
            want.sort();
            EXPECT_EQ(shown, want);
        }
    }
}

} // namespace
