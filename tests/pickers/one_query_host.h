#pragma once
// A window with a one-column picker of `table` behind a pop-up box, as an entry window holds one.
#include <QWidget>

#include "core/pickers/AA_OneQuery.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"

struct OneQueryHost
{
    QWidget window;
    ui::PopupHost *panel = new ui::PopupHost(&window);
    TFrm_AA_OneQuery *frame = new TFrm_AA_OneQuery;
    ui::PopupEdit *box = new ui::PopupEdit(&window);

    OneQueryHost(const QString &table, const QString &key)
    {
        panel->setContent(frame);
        box->setPopupHost(panel);
        QObject::connect(box, &ui::PopupEdit::initPopup, frame, [this, table, key] {
            ShowOneQuery(frame, 0, nullptr, nullptr, {}, panel, box, table, key, "*", key, {});
        });
        window.show();
    }
};
