/*
 * Shows text composed by the caller in a modal dialog of fixed size. ShowFailureList drives it: it
 * builds the dialog, fills Memo1, runs it and deletes it. The button and Escape both end in
 * reject, and the result of the run is not read.
 */
#include "Clt_ShowBillInfo.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

TFrm_Clt_ShowBillInfo::TFrm_Clt_ShowBillInfo(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_ShowBillInfo"));
    setWindowTitle(QStringLiteral("提示"));
    // CustomizeWindowHint turns off the default title bar, leaving the title, system menu and
    // close button asked for here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(444, 288);

    // The three labels keep their places whatever their texts.
    Label3 = new QLabel(QStringLiteral("以下为"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(10, 8, 120, 20);
    Label1 = new QLabel(QStringLiteral("失败"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(136, 8, 110, 20);
    Label1->setStyleSheet(QStringLiteral("QLabel { color: #d01c1c; font-weight: bold; }"));
    Label2 = new QLabel(QStringLiteral("的记录："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(252, 8, 180, 20);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(10, 32, 425, 201);
    Memo1->setReadOnly(true);
    // Must follow setReadOnly, which sets interaction flags of its own; this adds selection by
    // keyboard, so lines can be marked and copied without a mouse.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    BitBtn3 = new QPushButton(QStringLiteral("退出(&C)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setGeometry(335, 249, 100, 30);
    // Takes the button out of the dialog's default-button handling of Enter.
    BitBtn3->setAutoDefault(false);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);

    // Centred on the desktop rather than over the owner.
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // The fixed size is already set, so this moves the corner 222 left and 144 up from the centre.
    if (screen)
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TFrm_Clt_ShowBillInfo::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Otherwise the focus could start in Memo1, which comes earlier in the tab order.
    BitBtn3->setFocus();
}

void TFrm_Clt_ShowBillInfo::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

void ShowFailureList(QWidget *owner, const QString &lines)
{
    QPointer<TFrm_Clt_ShowBillInfo> dlg = new TFrm_Clt_ShowBillInfo(owner);
    // Set as plain text, so characters such as < appear as they are.
    dlg->Memo1->setPlainText(lines);
    dlg->exec();
    delete dlg; // already gone when the owner was freed during the modal run
}
