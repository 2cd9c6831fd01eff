// A save request as JSON text, run by the save engine on the private program folder's data file.
// The request carries SQL fragments by design: every connection of this process is kept from
// attaching (and so from VACUUM INTO) other files, so no input writes outside the folder.
#include <QJsonDocument>
#include <QJsonObject>
#include <sqlite3.h>

#include "fuzz_env.h"
#include "save/save_engine.h"
#include "save/save_request.h"

namespace {

int noAttach(sqlite3 *db, char **, const sqlite3_api_routines *)
{
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    return SQLITE_OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(noAttach));
        fuzz::init();
        return true;
    }();
    (void)ready;
    const QJsonDocument doc = QJsonDocument::fromJson(fuzz::bytes(data, size));
    if (!doc.isObject())
        return 0;
    const QJsonObject request = doc.object();
    WithInsertTexts(request, {});
    const QJsonObject reply = ExecuteSaveRequest(request);
    fuzz::checkMessage(reply.value(QLatin1String("msg")).toString());
    ResetDetailDelta();
    return 0;
}
