// A server's JSON reply (the cloud disk's token and file steps, the download site's version
// file): every member read as text and as a whole number the way the readers take them, the
// version file read whole, and the reply's text cut for a message.
#include <cstdlib>
#include <limits>

#include "fuzz_env.h"
#include "maintenance/online_upgrade.h"
#include "platform/net/json_reply.h"

namespace {

void readMember(const ReplyObject &o, const char *name)
{
    for (ReplyNumbers numbers : {ReplyNumbers::Refused, ReplyNumbers::Whole}) {
        try {
            const QString t = ReplyText(o, name, numbers);
            const QJsonValue v = o.value(name);
            // A number taken where refused, or written as another than its text says.
            if (v.isDouble() && (numbers == ReplyNumbers::Refused || t.toDouble() != v.toDouble()
                                 || QString::number(t.toLongLong()) != t))
                std::abort();
        } catch (const ReplyError &) {
        }
    }
    const std::pair<qint64, qint64> ranges[] = {{0, std::numeric_limits<int>::max()},
                                                {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()},
                                                {0, std::numeric_limits<qint64>::max()},
                                                {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}};
    for (const auto &[min, max] : ranges) {
        try {
            const qint64 n = ReplyInteger(o, name, min, max, min);
            if (n < min || n > max)
                std::abort(); // out of the range asked for
        } catch (const ReplyError &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::init();
    const QString body = QString::fromUtf8(fuzz::bytes(data, size));

    const QString shown = ShownReplyText(body);
    if (shown.size() > ReplyShownChars + 2 || !body.startsWith(shown.chopped(shown == body ? 0 : 2)))
        std::abort(); // longer than a message takes, or not the reply's own beginning
    int lines = 1;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown[i].unicode();
        lines += c == u'\n' || c == u'\u2028' || c == u'\u2029' || (c == u'\r' && (i + 1 == shown.size() || shown[i + 1] != u'\n'));
    }
    if (lines > ReplyShownLines)
        std::abort();

    ReplyObject o;
    if (ParseReplyObject(body, &o)) {
        for (const char *name : {"access_token", "refresh_token", "expires_in", "error", "error_description", "uploadid",
                                 "md5", "errno", "version", "title", "content", "size", "sha256"})
            readMember(o, name);
        for (const QString &key : o.members.keys())
            readMember(o, key.toUtf8().constData());
    }
    try {
        ReadVersionFile(body);
        if (LatestUpgraderSize < -1)
            std::abort();
    } catch (const std::exception &) {
    }
    return 0;
}
