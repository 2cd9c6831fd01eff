// Qt's own dialogs speak Chinese whatever the system's locale: the program is started again
// (this test program, one test) under an English and a C locale.
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/ui/app_look.h"
#include "platform/ui/message_box.h"

namespace {

// The search goes through all descendants, so texts inside nested panels of a dialog are found
// too.
QStringList texts(const QWidget &w)
{
    QStringList out;
    for (const auto *l : w.findChildren<QLabel *>())
        out << l->text();
    for (const auto *b : w.findChildren<QAbstractButton *>())
        out << b->text();
    return out;
}

} // namespace

// Runs only inside the child started below.
TEST(AppLookChild, QtDialogsSpeakChinese)
{
    // In a normal run the variable is unset and the test skips, since the locale is then whatever
    // the machine has.
    if (qEnvironmentVariableIsEmpty("KMX_LOOK_CHILD"))
        GTEST_SKIP() << "started by AppLook.QtDialogsSpeakChineseUnderAnyLocale";
    // Under a Chinese system locale the checks below could pass without the call they are meant to
    // test.
    ASSERT_NE(QLocale::system().language(), QLocale::Chinese) << "the child must run under a foreign locale";
    ui::applyApplicationLook(*qApp);

    EXPECT_EQ(QLocale().name(), "zh_CN");
    // The checks below read Qt's own child widgets, which a native dialog would not offer.
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs));

    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), "确定");
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), "取消");
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), "保存");
    QMessageBox msg(QMessageBox::Question, "询问", "?", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(msg.button(QMessageBox::Yes)->text(), "是(&Y)");
    EXPECT_EQ(msg.button(QMessageBox::No)->text(), "否(&N)");

    QFileDialog files(nullptr, "导出数据");
    files.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList fileTexts = texts(files);
    for (const char *t : {"查找范围：", "文件名称(&N)：", "文件类型：", "取消"})
        EXPECT_TRUE(fileTexts.contains(QString::fromUtf8(t))) << t << "\n" << fileTexts.join('|').toStdString();
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(QDir::tempPath())), "文件夹"); // the type column

    QColorDialog colours;
    EXPECT_TRUE(texts(colours).contains("基本颜色(&B)")) << texts(colours).join('|').toStdString();

    // The program's message box shows a long path whole (wrapped), a short notice roomy.
    const QString longPath = "导出成功！已保存到本机电脑上：/home/plant/exports/december-2026-delivery-notes/"
                             "chengnan-garden-and-binjiang-tower-projects/delivery-query-20261212154134.xlsx";
    for (const QString &text : {longPath, QString("该功能尚未开放！")}) {
        SCOPED_TRACE(text.toStdString());
        bool seen = false;
        // The message box call blocks, so the checks are queued first and run inside the box's own
        // event loop.
        QTimer::singleShot(0, [&] {
            // The box named msg above is also a top-level widget but was never shown; the
            // visibility test keeps it out.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible()) {
                    seen = true;
                    const auto *label = b->findChild<QLabel *>("qt_msgbox_label");
                    // A wrapped label needs the height its text takes at the width it really got;
                    // its size hint may assume another width.
                    const int need = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
                    EXPECT_TRUE(label->wordWrap() || label->width() >= label->sizeHint().width())
                        << label->width() << " < " << label->sizeHint().width();
                    EXPECT_LE(need, label->height());
                    EXPECT_GE(label->width(), 240);
                    // Closes the box so that the blocking call returns; without it the test would
                    // hang.
                    b->accept();
                }
        });
        ui::informationBox(nullptr, "提示", text);
        // Proves the queued checks met a visible box; had they found none, they would have passed
        // silently.
        EXPECT_TRUE(seen);
    }
}

TEST(AppLook, QtDialogsSpeakChineseUnderAnyLocale)
{
    for (const char *locale : {"C", "en_US.UTF-8"}) {
        SCOPED_TRACE(locale);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides the other LC_ variables and LANG, so a value inherited from the machine
        // must not survive here.
        for (const char *var : {"LANG", "LC_ALL", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC"})
            env.insert(var, locale);
        env.insert("LANGUAGE", "en");
        env.insert("KMX_LOOK_CHILD", "1");
        // Lets the child create and show its widgets without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter matches the child suite alone, not this test, so the child does not start
        // further children.
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=AppLookChild.*"});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The exit code is 0 for a skipped test as well; only the count of one passed test shows
        // that the child really ran its checks.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    }
}
