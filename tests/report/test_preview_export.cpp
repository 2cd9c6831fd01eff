// The preview's export as the operator runs it: 导出, a kind, the save dialog, then a box that
// counts the pages written and can stop the export. The target gets the whole file or nothing,
// and the message says which.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/report/report_output.h"
#include "platform/report/report_preview.h"
#include "platform/worker/progress_work.h"
#include "platform/worker/running_work.h"
#include "note_pages.h"
#include "read_only_path.h"
#include "wait_for.h"
#include "window_test.h"

namespace {

ProgressBox *progressBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<ProgressBox *>(w); box && box->isVisible())
            return box;
    return nullptr;
}

// 导出 → `kind` in its menu → the save dialog answered with `path`, as the operator clicks them.
// Returns once the dialog is answered; the export runs on behind its box.
void exportThroughMenu(report::PreviewWindow &w, const QString &kind, const QString &path)
{
    QToolButton *button = nullptr;
    for (QToolButton *b : w.findChildren<QToolButton *>())
        if (b->text() == QStringLiteral("导出"))
            button = b;
    ASSERT_TRUE(button);
    ModalCatcher<QMenu> menu([kind](QMenu *m) {
        for (QAction *a : m->actions())
            if (a->text() == kind)
                QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
    });
    ModalCatcher<QFileDialog> dialog([path](QFileDialog *d) {
        d->selectFile(path);
        static_cast<QDialog *>(d)->accept(); // as 保存 does
    });
    // The dialog's own question when the file is there: replace it.
    ModalCatcher<QMessageBox> replace([](QMessageBox *q) {
        if (QAbstractButton *yes = q->button(QMessageBox::Yes))
            yes->click();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        const QWidget *top = QApplication::activeModalWidget();
        return dialog.seen > 0 && !(top && top->inherits("QFileDialog"));
    }));
}

// What a folder holds besides `keep`: a finished or stopped export leaves nothing of its own.
QStringList leftIn(const QString &folder, const QString &keep = {})
{
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.removeAll(keep);
    return left;
}

class PreviewExport : public ::testing::Test
{
protected:
    MessageRecorder messages;
    QTemporaryDir dir;
    bool exported() const { return !messages.texts.empty() && RunningWorkCount() == 0; }
};

TEST_F(PreviewExport, EveryKindIsWrittenWholeAndSaysWhere)
{
    const report::PreparedPages pages = notePages(12);
    report::PreviewWindow w(pages);
    w.show();
    struct Case
    {
        const char *menu, *suffix;
        QByteArray head; // how the file starts
    };
    const Case cases[] = {
        {"PDF 文件", "pdf", "%PDF"},
        {"Excel 文件 (xlsx)", "xlsx", "PK"},
        {"Excel 97-2003 文件 (xls)", "xls", "\xD0\xCF\x11\xE0"},
        {"PNG 图片", "png", "\x89PNG"},
        {"GIF 图片", "gif", "GIF8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.suffix);
        messages.texts.clear();
        const QString path = dir.filePath(QStringLiteral("notes.") + c.suffix);
        exportThroughMenu(w, QString::fromUtf8(c.menu), path);
        ASSERT_TRUE(waitFor([&] { return exported(); }));
        EXPECT_EQ(messages.texts, std::vector<QString>{QStringLiteral("导出完成：\n") + path});
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(c.head.size()) == c.head);
        EXPECT_FALSE(progressBox());
        EXPECT_TRUE(w.isEnabled());
    }
    // The stacked image holds every page.
    EXPECT_GE(QImageReader(dir.filePath("notes.png")).size().height(), int(12 * 140 / 25.4 * 150));
    EXPECT_EQ(leftIn(dir.path()).size(), std::size(cases));
}

// 取消 midway: the box has counted pages of all, and the target keeps what it held before (the
// operator's old file); nothing of the export stays beside it.
TEST_F(PreviewExport, CancelledMidwayLeavesTheTargetAsItWas)
{
    const report::PreparedPages pages = notePages(3000);
    report::PreviewWindow w(pages);
    w.show();
    const QString path = dir.filePath(QStringLiteral("notes.pdf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    exportThroughMenu(w, QStringLiteral("PDF 文件"), path);
    ProgressBox *box = progressBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(QApplication::activeModalWidget(), box); // the preview waits behind it
    static const QRegularExpression counted(QStringLiteral("^已导出 (\\d+) / 3000 页$"));
    ASSERT_TRUE(waitFor([&] {
        const auto m = counted.match(box->countShown());
        return m.hasMatch() && m.captured(1).toInt() > 0;
    })) << box->countShown().toStdString();
    QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return exported(); }));
    EXPECT_EQ(messages.texts, std::vector<QString>{report::kExportStopped});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
    EXPECT_EQ(leftIn(dir.path(), QFileInfo(path).fileName()), QStringList());
}

TEST_F(PreviewExport, AFolderThatCannotBeWrittenIsToldAndKeptEmpty)
{
    const report::PreparedPages pages = notePages(3);
    report::PreviewWindow w(pages);
    w.show();
    const ReadOnlyPath readOnly(dir.path());
    if (!readOnly.ok())
        GTEST_SKIP() << "no read-only folder here";
    const QString path = dir.filePath(QStringLiteral("notes.xlsx"));
    exportThroughMenu(w, QStringLiteral("Excel 文件 (xlsx)"), path);
    ASSERT_TRUE(waitFor([&] { return exported(); }));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts[0].contains(QDir::toNativeSeparators(dir.path()))) << messages.texts[0].toStdString();
    EXPECT_FALSE(messages.texts[0].startsWith(QStringLiteral("导出完成")));
    EXPECT_EQ(leftIn(dir.path()), QStringList());
}

} // namespace
