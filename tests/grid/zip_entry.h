#pragma once
// One member of a zip file (an exported workbook's part) read whole; empty when missing.
#include <QByteArray>
#include <QFile>
#include <zip.h>

inline QByteArray zipEntry(const QString &file, const char *entry)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, entry, 0, &st) == 0) {
        if (zip_file_t *f = zip_fopen(z, entry, 0)) {
            out.resize(qsizetype(st.size));
            zip_fread(f, out.data(), st.size);
            zip_fclose(f);
        }
    }
    zip_close(z);
    return out;
}
