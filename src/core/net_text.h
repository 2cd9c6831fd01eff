#pragma once
// Download of a small text, the date-text normaliser of the import and the MD5 digests of the
// cloud-disk transfer. All run on the calling thread.
#include <QString>

// Body of the response at the address, decoded as UTF-8, whatever the status; "" on failure
// (logged as geturlinfo_10002).
QString HttpGet(const QString &address);
// Mode 0, 2 or 3: "yyyy-mm-dd"; other modes "yyyy-mm-dd hh:mm:ss". An unreadable text gives ""
// (mode 2: today's date).
QString NormalizeDateText(int mode, const QString &text);
// Hexadecimal MD5 of the file's bytes; case flag 0 lower case, other values upper case.
// Throws std::runtime_error when the file cannot be read.
QString FileMd5Hex(int caseFlag, const QString &fileName);
// Hexadecimal MD5 of the text's UTF-8 bytes; case flag as above.
QString TextMd5Hex(int caseFlag, const QString &text);
