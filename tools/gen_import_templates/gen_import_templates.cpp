// Writes the four import templates into the folder given as the only argument: one .xls per
// import kind whose header row holds the wizard's mapping captions, so that every mapping row
// is matched by itself. Run by the build (cmake/ImportTemplates.cmake).
#include <QDir>
#include <cstdio>

#include "import/import_fields.h"
#include "platform/files/xls_writer.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_import_templates FOLDER\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (int kind = imp::Products; kind <= imp::Notes; ++kind) {
        files::ExportSheet sheet;
        sheet.title = imp::KindOf(kind).item;
        for (const QString &c : imp::ImportCaptions(kind))
            sheet.columns.push_back({c, 40 + 16 * int(c.size()), false, {}});
        const QString file = dir + "/" + imp::KindOf(kind).templateFile;
        const QString why = files::writeXls(file, sheet);
        if (!why.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", file.toLocal8Bit().constData(), why.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
