// A template is bounded before the XML reader walks it: a file under the size limit with a
// million attributes on one element would keep every print, preview, designer open and a
// restore's check busy for hours (the reader's time grows with their square), and millions of
// objects would take gigabytes.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/report/report_template.h"

namespace {

QByteArray templateWith(const QByteArray &objects)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Report version=\"1\">\n<Page paper=\"A4\"/>\n"
           "<Band type=\"MasterData\" height=\"10\" dataset=\"Data1\">\n"
           + objects + "</Band>\n</Report>\n";
}

QByteArray textWithAttributes(int count)
{
    QByteArray out = "<Text x=\"0\" y=\"0\" w=\"10\" h=\"5\"";
    for (int i = 4; i < count; ++i)
        out += " a" + QByteArray::number(i) + "=\"1\"";
    return out + ">[Data1.\"名称\"]</Text>\n";
}

} // namespace

TEST(TemplateBounds, TemplatesPastTheBoundsAreRefusedUnparsed)
{
    const struct
    {
        const char *name;
        QByteArray xml;
        const char *error; // "" when the template reads
    } cases[] = {
        {"a million attributes on one object", templateWith(textWithAttributes(1'000'000)), "第 5 行：一个元素的属性超过 128 个"},
        {"attributes up to the bound", templateWith(textWithAttributes(128)), ""},
        {"one attribute past it", templateWith(textWithAttributes(129)), "第 5 行：一个元素的属性超过 128 个"},
        // With the report, its page and its band: 100,000 elements.
        {"objects up to the bound", templateWith(QByteArray("<Line w=\"1\"/>\n").repeated(99'997)), ""},
        {"one object past it", templateWith(QByteArray("<Line w=\"1\"/>\n").repeated(99'998)), "元素超过 100000 个"},
        {"a document type", "<!DOCTYPE Report [<!ENTITY e \"x\">]>\n" + templateWith("<Text>&e;</Text>"), "第 1 行：含有文档类型声明"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("hostile.rpt");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(c.xml) == c.xml.size());
        f.close();
        report::Template t;
        QString error;
        const bool read = t.load(path, &error);
        if (*c.error) {
            EXPECT_FALSE(read);
            EXPECT_TRUE(error.startsWith(QStringLiteral("报表模板“hostile.rpt”已损坏，无法读取。\n"))
                        && error.contains(QString::fromUtf8(c.error)))
                << error.toStdString();
        } else {
            EXPECT_TRUE(read) << error.toStdString();
        }
    }
}

// A template that cannot be opened is told in the program's words, not the library's English.
TEST(TemplateBounds, ATemplateThatCannotBeOpenedIsToldInTheProgramsWords)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Sale.rpt")));
    const struct
    {
        QString path;
        QString error;
    } cases[] = {
        {dir.filePath(QStringLiteral("Sale.rpt")), QStringLiteral("无法打开报表模板“Sale.rpt”：该位置是一个文件夹")},
        {dir.filePath(QStringLiteral("Gone.rpt")), QStringLiteral("无法打开报表模板“Gone.rpt”：文件不存在")},
    };
    for (const auto &c : cases) {
        report::Template t;
        QString error;
        EXPECT_FALSE(t.load(c.path, &error));
        EXPECT_EQ(error, c.error);
    }
}
