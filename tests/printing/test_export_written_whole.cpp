// A bill's print image is written whole or not at all: an export that fails on the way (the
// file size limit stands in for a full disk) leaves the file that was there as it was, and
// nothing of its own beside it.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "file_size_limit.h"
#include "note_pages.h"
#include "printing/print_image_export.h"

TEST(ExportWrittenWhole, AFailedExportLeavesTheOldFileAndNothingBeside)
{
    const report::PreparedPages pages = notePages(40);
    QTemporaryDir dir;
    for (int type = 0; type <= 7; ++type) {
        const QString name = QStringLiteral("1_1_SH0001") + ExportFileExtension(type);
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name);
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        QString error;
        {
            FileSizeLimit limit(8 << 10);
            error = ExportPagesAs(pages, type, path);
        }

        EXPECT_NE(error, QString());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "old");
        f.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{name});

        // Without the limit the same export replaces it.
        ASSERT_EQ(ExportPagesAs(pages, type, path), QString());
        EXPECT_GT(QFileInfo(path).size(), 8 << 10);
        QFile::remove(path);
    }
}
