/*
 * Shows the one company row in a modal dialog and writes it back as an insert or an update. The
 * first show starts a worker that loads the row into a table of its own, then hands it to the
 * dialog's table and fields on the user-interface thread. Save checks the name, takes a snapshot
 * of the fields and a copy of that table, and lets a second worker write them. An empty message
 * means success throughout: it sets the saved flag and closes the dialog, while other text is
 * shown and the dialog stays open. The caller gets the saved flag, not the dialog's result code.
 */
#include "Clt_UserInfo.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>

#include "core/globals.h"
#include "core/info_box.h"
#include "core/load_dataset.h"
#include "core/record_writers.h"
#include "core/text_routines.h"
#include "core/wait_step.h"
#include "platform/ui/dialog_parts.h"
#include "platform/worker/window_cover.h"
#include "platform/worker/worker.h"

QString CheckCompanyName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("公司名称不能为空，请重新输入！");
    // Matched as a substring, so a name is refused wherever these characters stand in it.
    if (name.contains(QStringLiteral("澄枫")))
        return QStringLiteral("请正确填写您的公司或个人信息！");
    return QString();
}

QString SaveCompanyInfo(db::MemTable &loaded, const CompanyInfo &info)
{
    // The values, the columns and the column list of the insert below share one order. A new field
    // has to go into all three at the same position, and the loop bound 7 has to grow with them.
    const QString values[] = {info.name, info.linkman, info.phone, info.fax, info.zip, info.adr, info.remark};
    static const char *const columns[] = {"username", "linkman", "phone", "fax", "zip", "adr", "remark"};
    // An inactive table counts as having no row, so it leads to an insert as well.
    if (!loaded.isActive() || loaded.rowCount() == 0) {
        QStringList quoted;
        // The enclosing quotes are added here, around the text SqlQuote gives back: the values A
        // and B become 'A','B'.
        for (const QString &v : values)
            quoted << "'" + SqlQuote(v) + "'";
        return InsertRecord(0, &loaded, QStringLiteral("xt_userinfo"),
                            QStringLiteral("username,linkman,phone,fax,zip,adr,remark"), quoted.join(','), QString(),
                            QStringLiteral("公司名称"), QStringLiteral("userinfoid"), 0, 0, QStringLiteral("xt_userinfo"),
                            QStringLiteral("*"));
    }
    // Passing the key through a number means only digits, with a possible minus sign, enter the
    // unquoted conditions below.
    const QString id = QString::number(loaded.value(0, "userinfoid").toLongLong());
    QString set;
    for (int i = 0; i < 7; ++i)
        set += QString::fromLatin1(columns[i]) + "='" + SqlQuote(values[i]) + "',";
    // Each round leaves a comma behind, as in username='A',linkman='B', and the last one must go
    // before the list is used.
    set.chop(1);
    return UpdateRecord(0, &loaded, QStringLiteral("xt_userinfo"), set, "userinfoid=" + id, QStringLiteral("userinfoid<0"),
                        "userinfoid=" + id, QStringLiteral("xt_userinfo"), QStringLiteral("userinfoid"), QStringLiteral("*"));
}

// With UserInfoStandalone set the parent is dropped and the dialog is a top-level window of its
// own.
TFrm_Clt_UserInfo::TFrm_Clt_UserInfo(int m, QWidget *parent)
    : QDialog(UserInfoStandalone ? nullptr : parent), mode(m)
{
    setObjectName(QStringLiteral("Frm_Clt_UserInfo"));
    const bool prompt = mode == 0;
    setWindowTitle(prompt ? QStringLiteral("请填写您的公司或个人信息") : QStringLiteral("公司信息"));
    if (prompt)
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint); // no close box
    else
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(654, 470);
    setStyleSheet(QStringLiteral("QDialog { background: #ffffff; }"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(MakeDialogHeader(this, QStringLiteral(":/shell/company.svg"), windowTitle(),
                                    QStringLiteral("公司名称将显示在打印的送货单、对账单抬头上")));
    auto *grid = new QGridLayout;
    grid->setContentsMargins(24, 18, 24, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // Builds a single-line field with its input limit and puts it under eventFilter, which makes
    // Enter move on to the next field.
    auto edit = [this](const char *name, int maxLen) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(maxLen);
        e->installEventFilter(this);
        return e;
    };
    auto label = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    // Qt's default tab order follows creation order, so the fields are made in the order Tab
    // should visit them. It is the same order eventFilter uses for Enter; change both together.
    Edit3 = edit("Edit3", 200);
    Edit1 = edit("Edit1", 50);
    Edit2 = edit("Edit2", 100);
    Edit4 = edit("Edit4", 50);
    Edit5 = edit("Edit5", 10);
    Edit6 = edit("Edit6", 100);
    // The memo gets no event filter, so Enter starts a new line in it, and it has no length limit.
    Memo1 = new QTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAcceptRichText(false);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *nameLabel = label(QStringLiteral("公司名称："));
    nameLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(Edit3, 0, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("联系人：")), 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(label(QStringLiteral("联系电话：")), 1, 2);
    grid->addWidget(Edit2, 1, 3);
    grid->addWidget(label(QStringLiteral("传真：")), 2, 0);
    grid->addWidget(Edit4, 2, 1);
    grid->addWidget(label(QStringLiteral("邮编：")), 2, 2);
    grid->addWidget(Edit5, 2, 3);
    grid->addWidget(label(QStringLiteral("地址：")), 3, 0);
    grid->addWidget(Edit6, 3, 1, 1, 3);
    auto *memoLabel = label(QStringLiteral("公司简介："));
    memoLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(memoLabel, 4, 0);
    grid->addWidget(Memo1, 4, 1, 1, 3);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    lay->addLayout(grid, 1);
    QHBoxLayout *buttons = nullptr;
    lay->addWidget(MakeButtonBar(this, &buttons));
    BitBtn2 = AddBarButton(buttons, this, QStringLiteral("BitBtn2"), QStringLiteral("保存(&S)"), true);
    BitBtn1 = AddBarButton(buttons, this, QStringLiteral("BitBtn1"), prompt ? QStringLiteral("下次再说(&C)") : QStringLiteral("退出(&C)"));
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_UserInfo::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { QDialog::reject(); });
}

// The flag is global: clearing it here makes it count for one dialog, and the next one gets its
// parent again.
TFrm_Clt_UserInfo::~TFrm_Clt_UserInfo() { UserInfoStandalone = false; }

void TFrm_Clt_UserInfo::reject() { QDialog::reject(); } // Esc closes in both modes

// Enter moves from Edit3 through the other fields to Memo1. Returning true swallows the key, which
// would otherwise go on to the dialog and could press its default button.
bool TFrm_Clt_UserInfo::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QWidget *order[] = {Edit3, Edit1, Edit2, Edit4, Edit5, Edit6, Memo1};
            // Stops at 6 because order[i + 1] is read: Edit6 at index 5 leads to Memo1 at index 6.
            for (int i = 0; i < 6; ++i)
                if (o == order[i]) {
                    order[i + 1]->setFocus();
                    return true;
                }
        }
    }
    return QDialog::eventFilter(o, e);
}

// Shows or hides the wait box. When hiding, focus 1 sends the user to the company name with the
// cursor at its end and nothing selected; 0 names no field.
void TFrm_Clt_UserInfo::waitStep(bool show, const QString &text, int focus)
{
    if (show) {
        ShowWaitStep(this, text, true);
        return;
    }
    HideWaitStep(this, focus == 1 ? Edit3 : nullptr);
    if (focus == 1)
        runOnUi(this, [this] { Edit3->end(false); });
}

void TFrm_Clt_UserInfo::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A window can get several show events. Loading again on a later one would overwrite what the
    // user has typed.
    if (shown_)
        return;
    shown_ = true;
    // The workers read and write their own tables and touch the dialog only on the
    // user-interface thread while it lives: it may be closed before their first step.
    QPointer<TFrm_Clt_UserInfo> self(this);
    runWorker([self] {
        if (!self)
            return;
        try {
            runOnUi(self, [&] { self->waitStep(true, WaitTextLoading, 0); });
            db::MemTable loaded(QStringLiteral("FDM_Edit1"));
            LoadDataSet(loaded, 0, QStringLiteral("xt_userinfo"), QStringLiteral("*"), QStringLiteral("userinfoid asc"), 1,
                        QString());
            // The lambda refers to the worker's local table, so it has to finish before this block
            // is left.
            runOnUi(self, [&] {
                self->FDM_Edit1.copyFrom(loaded);
                // Without a row every field is set to empty text, and row 0 is not read.
                const bool any = self->FDM_Edit1.isActive() && self->FDM_Edit1.rowCount() > 0;
                auto v = [&](const char *f) { return any ? self->FDM_Edit1.value(0, QString::fromLatin1(f)).toString() : QString(); };
                self->Edit3->setText(v("username"));
                self->Edit1->setText(v("linkman"));
                self->Edit2->setText(v("phone"));
                self->Edit4->setText(v("fax"));
                self->Edit5->setText(v("zip"));
                self->Edit6->setText(v("adr"));
                self->Memo1->setPlainText(v("remark"));
            });
        } catch (...) {
        }
        // Outside the try, so the wait box also goes away after a failed load.
        runOnUi(self, [&] { self->waitStep(false, QString(), 1); });
    });
}

void TFrm_Clt_UserInfo::BitBtn2Click()
{
    const QString check = CheckCompanyName(Edit3->text());
    if (!check.isEmpty()) {
        ShowInfo(check);
        Edit3->setFocus();
        return;
    }
    // Filled by position in the member order of CompanyInfo. All members are strings, so a swapped
    // pair would still compile. The widgets are read here, before the worker starts.
    const CompanyInfo info{Edit3->text(), Edit1->text(), Edit2->text(), Edit4->text(),
                           Edit5->text(), Edit6->text(), Memo1->toPlainText()};
    QPointer<TFrm_Clt_UserInfo> self(this);
    // The worker shares ownership of this copy, so the table outlives a dialog closed during the
    // save.
    auto loaded = std::make_shared<db::MemTable>(QStringLiteral("FDM_Edit1"));
    loaded->copyFrom(FDM_Edit1);
    runWorker([self, info, loaded] {
        if (!self)
            return;
        runOnUi(self, [&] { self->waitStep(true, WaitTextSaving, 0); });
        QString msg;
        try {
            msg = SaveCompanyInfo(*loaded, info);
        } catch (...) {
            // A failure is not a save.
            msg = QStringLiteral("保存失败！");
        }
        // Handed back even after a failure, so the next attempt chooses insert or update from what
        // this one left in the table.
        runOnUi(self, [&] { self->FDM_Edit1.copyFrom(*loaded); });
        if (!msg.isEmpty()) {
            runOnUi(self, [&] { self->waitStep(false, QString(), 1); });
            ShowInfo(msg);
            return;
        }
        runOnUiWhenUncovered(self, [&] { // its message would open above the lock
            self->waitStep(false, QString(), 0);
            if (self->mode == 1)
                ShowInfo(QStringLiteral("保存成功！"));
            // Set before accept(), because the caller reads it as soon as exec() returns. Closing
            // the dialog in another way leaves it false.
            self->saved = true;
            self->accept();
        });
    });
}

// The dialog lives on the stack and is destroyed on return, even if a worker is still running; the
// workers hold it through a QPointer for that reason.
bool ShowCompanyInfoDialog(int mode, QWidget *parent)
{
    TFrm_Clt_UserInfo dlg(mode, parent);
    dlg.exec();
    return dlg.saved;
}
