#include "sheet_reader.h"

namespace files {

QString readWorkbook(const QString &path, QVector<SheetData> *sheets) {
  sheets->clear();
  return QStringLiteral("无法读取文件：%1").arg(path);
}

} // namespace files
