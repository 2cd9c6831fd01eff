#pragma once
// What the fuzz targets share: the application object (offscreen), the program's globals and a
// private program folder with fresh copies of the shipped database files, made once a process.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Makes the application, the globals and the private program folder (AppPath) on the first
// call; answers the folder.
QString init();

// The input without a copy.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Writes the input to `name` in the private folder; answers its path.
QString writeInput(const uint8_t *data, size_t size, const QString &name);

// Ends the run when a message shown to the operator carries a library's exception text.
void checkMessage(const QString &message);

} // namespace fuzz
