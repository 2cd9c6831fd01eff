#pragma once
// Archives made as any tool would, and archives whose headers lie about a member's size.
#include <QByteArray>
#include <QFile>
#include <QPair>
#include <QString>
#include <QVector>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zip.h>

namespace mainttest {

// A zip archive of the given members (name -> bytes), written with libzip.
inline void makeZip(const QString &path, const QVector<QPair<QString, QByteArray>> &members)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto &[name, bytes] : members) {
        void *copy = malloc(size_t(bytes.size()));
        memcpy(copy, bytes.constData(), size_t(bytes.size()));
        zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(bytes.size()), 1);
        ASSERT_GE(zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Marks member `index` of an archive a symbolic link, as a Unix zip tool stores one.
inline void markAsLink(const QString &archive, int index)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(archive).constData(), 0, &err);
    ASSERT_NE(za, nullptr);
    ASSERT_EQ(zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(0120777) << 16), 0);
    ASSERT_EQ(zip_close(za), 0);
}

// Rewrites the unpacked size the local and the central header of an archive's only member
// state, as a hand-made bomb does.
inline void setStatedSize(const QString &archive, quint32 size)
{
    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray b = f.readAll();
    const qsizetype local = b.indexOf(QByteArray("PK\x03\x04", 4));
    const qsizetype central = b.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_TRUE(local >= 0 && central > local);
    qToLittleEndian<quint32>(size, b.data() + local + 22);
    qToLittleEndian<quint32>(size, b.data() + central + 24);
    f.seek(0);
    f.write(b);
}

} // namespace mainttest
