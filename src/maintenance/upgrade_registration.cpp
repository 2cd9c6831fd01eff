#include "upgrade_registration.h"

#include <QPointer>
#include <QTimer>

#include "Clt_UpdateLog.h"
#include "PC_UpdateVer.h"
#include "shell/window_registry.h"

void RegisterUpgrade()
{
    RegisterModalWindow(QStringLiteral("TFrm_PC_UpdateVer"), [](QWidget *owner, const QVariantMap &) {
        bool finished = false;
        {
            TFrm_PC_UpdateVer dlg(owner);
            dlg.exec();
            finished = dlg.DownloadFinished;
        }
        // The upgrader is in place: closing the main window runs the exit sequence without its
        // question, and the sequence ends by starting the upgrader.
        if (finished && owner) {
            QPointer<QWidget> main(owner);
            QTimer::singleShot(0, owner, [main] {
                if (main)
                    main->close();
            });
        }
        return finished;
    });
    RegisterMdiWindow(QStringLiteral("升级日志"), [](QWidget *) -> QWidget * { return new TFrm_Clt_UpdateLog; });
}
