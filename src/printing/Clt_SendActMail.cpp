/*
 * Mails an account statement to a customer, or only verifies the sender's mail account. The first
 * show fills the account boxes from config.ini and loads the print styles on a worker. Verifying
 * and sending share one path: checkInput, a yes/no question, then runMail, which copies the input
 * on the user-interface thread and hands the copies to a worker. That worker goes back to the
 * user-interface thread for printing and export, and its result text decides whether the dialog
 * stays open. ActType and RcvMail are read on the first show, so they must be set before it.
 */
#include "Clt_SendActMail.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/data_module.h"
#include "core/globals.h"
#include "core/info_box.h"
#include "core/rights.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "maintenance/bak_cfg_edit.h"
#include "platform/db/mem_table.h"
#include "platform/ui/dialog_parts.h"
#include "platform/worker/worker.h"
#include "print_engine.h"
#include "statement_mail.h"

namespace {

QLabel *rightLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: #245a9e; font-weight: bold;"));
    return l;
}

QLineEdit *edit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// Auto-default is off so that Enter in one of the dialog's fields is not taken as a click on this
// button.
QPushButton *sideButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Shared by the loading in showEvent and by runMail, so both work on the same file.
QString configPath() { return AppPath + QStringLiteral("/config.ini"); }

} // namespace

TFrm_Clt_SendActMail::TFrm_Clt_SendActMail(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_SendActMail"));
    setWindowTitle(QStringLiteral("发送对账单邮件"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_StyledBackground, true);
    // The selector matches the object name set above, which keeps the white background off the
    // child widgets; a change of the name has to be made in both places.
    setStyleSheet(QStringLiteral("QDialog#Frm_Clt_SendActMail { background: #ffffff; }"));

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *note = new QLabel(QStringLiteral("    说明：可直接把对账单发到客户的邮箱中！"), this);
    note->setObjectName(QStringLiteral("Panel1"));
    note->setMinimumHeight(52);
    note->setStyleSheet(QStringLiteral("QLabel#Panel1 { background: #eef4fc; color: #245a9e; font-weight: bold;"
                                       " border-left: 4px solid #2f6cb8; border-bottom: 1px solid #dde4ee; }"));
    root->addWidget(note);

    auto *body = new QWidget(this);
    auto *g = new QGridLayout(body);
    g->setContentsMargins(16, 16, 16, 12);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(14);
    g->setColumnMinimumWidth(0, 84);
    g->setColumnStretch(1, 1);
    // Current grid row. Widgets added with plain r share a row, and the last one of the row moves
    // on with r++.
    int r = 0;

    BitBtn4 = sideButton(QStringLiteral("BitBtn4"), QStringLiteral("预览账单"), body);
    g->addWidget(sectionTitle(QStringLiteral("账单配置："), body), r, 0, 1, 2);
    g->addWidget(BitBtn4, r++, 2, 1, 2, Qt::AlignRight);
    BoxPrintStyle = new QComboBox(body);
    BoxPrintStyle->setObjectName(QStringLiteral("BoxPrintStyle"));
    g->addWidget(rightLabel(QStringLiteral("账单样式："), body), r, 0);
    g->addWidget(BoxPrintStyle, r++, 1, 1, 3);
    BoxExportStyle = new QComboBox(body);
    BoxExportStyle->setObjectName(QStringLiteral("BoxExportStyle"));
    // The position is what runMail passes on as the export type, so the entries have to stay in
    // the order of ActExportTypeText's numbers 0 to 7.
    for (int i = 0; i < 8; ++i)
        BoxExportStyle->addItem(ActExportTypeText(i));
    BoxExportStyle->setCurrentIndex(1);
    g->addWidget(rightLabel(QStringLiteral("账单类型："), body), r, 0);
    g->addWidget(BoxExportStyle, r++, 1, 1, 3);

    auto *line = new QFrame(body);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #dde4ee;"));
    g->addWidget(line, r++, 0, 1, 4);

    BitBtn3 = sideButton(QStringLiteral("BitBtn3"), QStringLiteral("验证发件邮箱"), body);
    g->addWidget(sectionTitle(QStringLiteral("邮箱配置："), body), r, 0, 1, 2);
    g->addWidget(BitBtn3, r++, 2, 1, 2, Qt::AlignRight);
    Edit1 = edit(QStringLiteral("Edit1"), body);
    Edit7 = edit(QStringLiteral("Edit7"), body);
    Edit7->setFixedWidth(56);
    g->addWidget(rightLabel(QStringLiteral("邮件服务器："), body), r, 0);
    g->addWidget(Edit1, r, 1);
    g->addWidget(new QLabel(QStringLiteral("端口号："), body), r, 2);
    g->addWidget(Edit7, r++, 3);
    Edit2 = edit(QStringLiteral("Edit2"), body);
    g->addWidget(rightLabel(QStringLiteral("发件邮箱："), body), r, 0);
    g->addWidget(Edit2, r++, 1, 1, 3);
    Edit3 = edit(QStringLiteral("Edit3"), body);
    Edit3->setEchoMode(QLineEdit::Password);
    Label19 = new QLabel(QStringLiteral("？"), body);
    Label19->setObjectName(QStringLiteral("Label19"));
    Label19->setToolTip(QStringLiteral("点击查看如何获取QQ邮箱SMTP授权码"));
    Label19->setCursor(Qt::PointingHandCursor);
    Label19->setStyleSheet(QStringLiteral("color: #2f6cb8; font-weight: bold;"));
    g->addWidget(rightLabel(QStringLiteral("授权码/密码："), body), r, 0);
    g->addWidget(Edit3, r, 1, 1, 2);
    g->addWidget(Label19, r++, 3);
    Edit4 = edit(QStringLiteral("Edit4"), body);
    Edit4->setStyleSheet(QStringLiteral("QLineEdit { color: #d01010; font-weight: bold; }"));
    g->addWidget(rightLabel(QStringLiteral("收件邮箱："), body), r, 0);
    g->addWidget(Edit4, r++, 1, 1, 3);
    // r now stands on the first unused row, which takes up the spare height and keeps the filled
    // rows together at the top.
    g->setRowStretch(r, 1);
    for (QWidget *w : std::initializer_list<QWidget *>{BoxPrintStyle, BoxExportStyle, Edit1, Edit7, Edit2, Edit3, Edit4})
        w->setMinimumHeight(30);
    root->addWidget(body, 1);

    QHBoxLayout *buttons = nullptr;
    root->addWidget(MakeButtonBar(this, &buttons));
    BitBtn1 = AddBarButton(buttons, this, QStringLiteral("BitBtn1"), QStringLiteral("发送(&S)"), true);
    BitBtn2 = AddBarButton(buttons, this, QStringLiteral("BitBtn2"), QStringLiteral("取消(&C)"));

    connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Label19 is in the list because a QLabel has no clicked signal; eventFilter turns the mouse
    // release into the click.
    for (QWidget *w : std::initializer_list<QWidget *>{BoxPrintStyle, BoxExportStyle, Edit1, Edit7, Edit2, Edit3, Edit4, Label19})
        w->installEventFilter(this);
    setFixedSize(394, 523);
}

void TFrm_Clt_SendActMail::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (started_)
        return;
    // Set before the load starts, so a further show event cannot start a second one.
    started_ = true;
    const ActMailAccount a = LoadActMailCfg(configPath());
    Edit1->setText(a.host);
    Edit7->setText(a.port);
    Edit2->setText(a.user);
    Edit3->setText(a.password);
    Edit4->setText(RcvMail);
    // ActType 0 selects the styles with flag 1, and every other value those with flag 4.
    const QString condition = ActType == 0 ? QStringLiteral("(flag=1)") : QStringLiteral("(flag=4)");
    // The finish step may come after the dialog has been destroyed; the guarded pointer is null
    // then and the step returns without touching a widget.
    QPointer<TFrm_Clt_SendActMail> self(this);
    RunWindowWorker(
        this, WaitTextLoading,
        [condition] {
            // A failed load ends here, so the worker's step still returns normally.
            try {
                LoadPrintStyles(condition);
            } catch (...) {
            }
            return QString();
        },
        [self](const QString &) {
            if (!self)
                return;
            self->BoxPrintStyle->clear();
            if (Clt_DM1) {
                const db::MemTable &styles = Clt_DM1->FDM_PrintFile;
                // The configuration id travels as item data, so preview and sending take it from
                // the selected entry and do not depend on its text.
                for (int i = 0; i < styles.rowCount(); ++i)
                    self->BoxPrintStyle->addItem(styles.value(i, QStringLiteral("stylename")).toString(),
                                                 styles.value(i, QStringLiteral("printcfgid")).toInt());
            }
            if (self->BoxPrintStyle->count() > 0)
                self->BoxPrintStyle->setCurrentIndex(0);
            // Applied again after loading, so a type picked before this point goes back to entry
            // 1.
            self->BoxExportStyle->setCurrentIndex(1);
            // Says that loading is over, not that a style was found: it is set for an empty list
            // too.
            self->stylesLoaded_ = true;
            self->focusRecipientEnd();
        });
}

bool TFrm_Clt_SendActMail::eventFilter(QObject *o, QEvent *e)
{
    // Tidies the port when the box loses the focus. There is no return here, because the line edit
    // must still handle the event itself.
    if (o == Edit7 && e->type() == QEvent::FocusOut)
        Edit7->setText(MailPortText(Edit7->text()));
    if (o == Label19 && e->type() == QEvent::MouseButtonRelease) {
        ShellOpen(SiteUrl + QStringLiteral("/unews/uqa/118.html"));
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Order in which Enter moves the focus. Enter in Edit7 is index 3, so the focus goes
            // to index 4, Edit2, and the FocusOut this causes tidies the port. BitBtn1 is only a
            // target, and an object outside the chain gives -1 and falls through to the base
            // class.
            const QList<QWidget *> chain{BoxPrintStyle, BoxExportStyle, Edit1, Edit7, Edit2, Edit3, Edit4, BitBtn1};
            const int i = int(chain.indexOf(static_cast<QWidget *>(o)));
            if (i >= 0 && i + 1 < chain.size()) {
                chain[i + 1]->setFocus();
                return true;
            }
        }
    }
    return QDialog::eventFilter(o, e);
}

void TFrm_Clt_SendActMail::focusRecipientEnd()
{
    // The focus set next only takes effect in an active window, and another window may have been
    // active until now.
    activateWindow();
    Edit4->setFocus();
    // Moves the cursor to the end without selecting, so typing does not replace the address.
    Edit4->end(false);
}

bool TFrm_Clt_SendActMail::checkInput()
{
    ActMailAccount a{Edit1->text(), Edit7->text(), Edit2->text(), Edit3->text()};
    const ActMailCheck c = CheckActMailInput(a, Edit4->text());
    // Written back before the result is looked at, so the box shows the checked port even on a
    // refusal. runMail later reads the port from this box as it stands, which is why checkInput
    // has to run first.
    Edit7->setText(a.port);
    if (c.message.isEmpty())
        return true;
    ShowInfo(c.message);
    // Indexed by the field number of a failed check: 0 is Edit1, 2 is Edit3, 3 is Edit4. The port
    // box has no entry, so the order here must follow the numbering in CheckActMailInput.
    QLineEdit *const boxes[] = {Edit1, Edit2, Edit3, Edit4};
    boxes[c.field]->setFocus();
    return false;
}

void TFrm_Clt_SendActMail::BitBtn4Click()
{
    // An empty combo box has no current data, which converts to 0, so nothing is previewed until a
    // style is there.
    const int styleId = BoxPrintStyle->currentData().toInt();
    if (styleId <= 0)
        return;
    PrintBill(0, 0, ActWhere, nullptr, 0, styleId, false, ActPeriod); // opens the preview; failures are shown there
}

void TFrm_Clt_SendActMail::BitBtn3Click()
{
    // The question is asked only once the input has passed; either refusal leaves the dialog
    // unchanged.
    if (!checkInput() || !AskYesNo(QStringLiteral("是否确定验证发件邮箱？"), this))
        return;
    runMail(false);
}

void TFrm_Clt_SendActMail::BitBtn1Click()
{
    if (!checkInput() || !AskYesNo(QStringLiteral("是否确定发送对账单邮件？"), this))
        return;
    runMail(true);
}

void TFrm_Clt_SendActMail::runMail(bool statement)
{
    // Everything the worker needs is read here, on the user-interface thread.
    StatementMail mail;
    // Filled by position, so the order must match the members of ActMailAccount. The password is
    // not trimmed, because a blank may belong to it.
    mail.account = {Edit1->text().trimmed(), Edit7->text(), Edit2->text().trimmed(), Edit3->text()};
    mail.recipient = Edit4->text().trimmed();
    mail.statement = statement;
    mail.companyName = CompanyName;
    const int styleId = BoxPrintStyle->currentData().toInt();
    const int exportType = BoxExportStyle->currentIndex();
    const int actType = ActType;
    const QString where = ActWhere;
    const StatementPeriod period = ActPeriod;
    const QString ini = configPath();
    QPointer<TFrm_Clt_SendActMail> self(this);
    // The worker's lambda holds copies of these locals and never touches the dialog. It is mutable
    // because it fills in mail.exported on its own copy.
    RunWindowWorker(
        this, statement ? QStringLiteral("正在发送，请稍候......") : QStringLiteral("正在验证，请稍候......"),
        [=]() mutable {
            if (statement) {
                // Capturing by reference works because runOnUi returns only after the step has
                // run, so the worker's variables outlive it.
                runOnUi([&] {
                    if (styleId <= 0) {
                        mail.exported.error = QStringLiteral("没有选择账单样式");
                        // Leaves this step only: FinishStatementMail still runs and finds the
                        // error text in mail.exported.
                        return;
                    }
                    PrintRun run;
                    // An empty text means the bill was printed into run, and any other text is the
                    // error. run ends with this step, so the export has to happen here too.
                    const QString printed = PrintBill(0, 0, where, nullptr, 0, styleId, true, period, &run);
                    if (printed.isEmpty())
                        mail.exported = ExportStatementReport(run, actType, exportType, QDateTime::currentDateTime());
                    else
                        mail.exported.error = printed;
                });
            }
            // Outside the runOnUi step, so the user-interface thread is not held while this runs.
            // When only verifying, it is reached with mail.exported untouched.
            return FinishStatementMail(mail, ini);
        },
        [self, statement](const QString &result) {
            if (!self)
                return;
            // Emitted for success and failure alike, ahead of any message here and of accept().
            emit self->finishedWork();
            if (!result.isEmpty()) {
                self->focusRecipientEnd();
                return; // shown; the dialog stays open
            }
            // A successful check keeps the dialog open so the statement can be sent next; only a
            // sent statement closes it.
            if (!statement) {
                ShowInfo(QStringLiteral("验证成功！"));
                self->focusRecipientEnd();
                return;
            }
            ShowInfo(QStringLiteral("发送成功！"));
            self->accept();
        });
}
