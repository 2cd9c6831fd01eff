#pragma once
// Synchronous HTTP(S) GET on libcurl, run on the calling thread.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Fetches url with the given raw header lines ("Name: value"), following redirects, with a
// per-call in-memory cookie store. Returns true when a response arrived (whatever its status)
// and puts its body into *body; on failure returns false and describes the cause in *error.
bool httpGet(const QString &url, const QStringList &headers, int connectTimeoutMs, int timeoutMs,
             QByteArray *body, QString *error);
