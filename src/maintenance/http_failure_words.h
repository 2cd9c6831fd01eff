#pragma once
// Why a transfer with a web server failed, in the operator's words. The client's own text
// (libcurl's, in English) is for the error log, never for a message.
#include <QString>

struct HttpReply;

// A sentence such as "无法连接服务器，请检查网络连接！", without the server's name.
QString HttpFailureWords(const HttpReply &reply);

// "（服务器：host:port）" of an address, without its path and query (which may hold secrets).
QString ServerOfUrl(const QString &url);
