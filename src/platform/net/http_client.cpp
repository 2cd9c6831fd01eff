#include "http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

void ensureCurlInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t appendBody(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
    return size * count;
}

struct CurlDeleter
{
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

bool httpGet(const QString &url, const QStringList &headers, int connectTimeoutMs, int timeoutMs,
             QByteArray *body, QString *error)
{
    ensureCurlInit();
    QByteArray received;
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return fail(QStringLiteral("cannot create an HTTP client"));

    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    for (const QString &line : headers) {
        curl_slist *appended = curl_slist_append(headerList.get(), line.toUtf8().constData());
        if (!appended)
            return fail(QStringLiteral("out of memory"));
        headerList.release();
        headerList.reset(appended);
    }

    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    CURL *h = curl.get();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    // Only web addresses: a file:// or other scheme must not be read through here, even after a redirect.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, ""); // cookie engine on, nothing read from disk
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // safe on worker threads
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        const QString detail = QString::fromUtf8(errorBuffer);
        return fail(detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : detail);
    }
    if (body)
        *body = received;
    return true;
}
