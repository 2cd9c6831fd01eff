// The pages of a preview written as one tall image, as its 导出 writes them: drawn and written a
// page at a time, so that the memory used stays that of a page at any number of pages; a picture
// the format cannot hold is refused from the pages' sizes before a page is drawn.
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <malloc.h>

#include "note_pages.h"
#include "platform/memory/process_memory.h"
#include "platform/report/report_output.h"

namespace {

constexpr double kDpi = 150; // the preview's images

QStringList leftIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(StackedImage, ManyPagesAreWrittenWithoutHoldingThePicture)
{
    const report::PreparedPages pages = notePages(150);
    const QSize page = report::pageImageSize(pages[0], kDpi);
    const double whole = double(page.width()) * page.height() * double(pages.size()) * 4 / 1048576;
    ASSERT_GT(whole, 600) << "the picture held whole must dwarf the bound";
    QTemporaryDir dir;
    for (const char *suffix : {"png", "tif"}) {
        SCOPED_TRACE(suffix);
        const QString path = dir.filePath(QStringLiteral("notes.") + suffix);
        malloc_trim(0);
        const double before = memfig::StatusMb("VmRSS");
        memfig::ResetPeakResident();
        ASSERT_EQ(report::exportFile(pages, path), QString());
        EXPECT_LE(memfig::StatusMb("VmHWM") - before, 100) << "the whole picture is " << whole << " MB";
        QImageReader reader(path);
        EXPECT_EQ(reader.size(), QSize(page.width(), page.height() * int(pages.size())));
        QFile::remove(path);
    }
}

// The formats' limits: JPG and GIF sides, the 4 GB a BMP or TIF file addresses (a TIF is held to
// its uncompressed size). Pages of 827 rows of 1424 pixels.
TEST(StackedImage, APictureTheFormatCannotHoldIsRefusedBeforeAPageIsDrawn)
{
    struct Case
    {
        const char *suffix, *kind;
        int fits; // pages
    };
    const Case cases[] = {{"jpg", "JPG", 79}, {"gif", "GIF", 79}, {"bmp", "BMP", 1215}, {"tif", "TIF", 1215}};
    const report::PreparedPages many = notePages(1216);
    ASSERT_EQ(report::pageImageSize(many[0], kDpi), QSize(1424, 827));
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.suffix);
        const QString path = dir.filePath(QStringLiteral("notes.") + c.suffix);
        int drawn = 0;
        const QString error = report::exportFile(many.mid(0, c.fits + 1), path, [&drawn](qsizetype, qsizetype) {
            ++drawn;
            return true;
        });
        EXPECT_EQ(error, QStringLiteral("报表页数太多，%1图片放不下，请分批导出（每批最多 %2 页）。").arg(c.kind).arg(c.fits));
        EXPECT_EQ(drawn, 0);
        EXPECT_EQ(leftIn(dir.path()), QStringList());
    }
    // As many pages as fit are written.
    const QString jpg = dir.filePath(QStringLiteral("notes.jpg"));
    ASSERT_EQ(report::exportFile(many.mid(0, 79), jpg), QString());
    EXPECT_EQ(QImageReader(jpg).size(), QSize(1424, 79 * 827));
}
