#include "text_routines.h"
// placeholder, replaced by the full implementation
QByteArray GbkToInitials(const QByteArray &gbk) { return gbk; }
