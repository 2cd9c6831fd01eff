/*
 * Edits the settings rows of xt_accountset and the numbering rules of xt_billconfig in two grids
 * and sends the changes of both in one save request. The first showing starts two loads, each into
 * a table of its own that is then copied into the dialog's table; the model reset that follows
 * sets up the columns. A cell edit goes through SysCfgModel::setData, whose hook corrects the row
 * at once, so the tables hold corrected rows by the time they are saved. The dialog closes as
 * saved only on an empty answer.
 */
#include "Clt_SysCfg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "core/globals.h"
#include "core/info_box.h"
#include "core/load_dataset.h"
#include "core/wait_step.h"
#include "core/window_helpers.h"
#include "platform/ui/dialog_parts.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/mem_table_model.h"
#include "platform/worker/worker.h"
#include "save/json_pair.h"
#include "save/save_engine.h"
#include "save/save_request.h"

// Compared as a whole with a row's remark, spaces included, so a stored remark that differs by one
// character is no longer treated as a yes/no row.
const char *const kSwitchRemark = "1---是   0---否";

namespace {

// Each entry but the last has its own branch in BillCodeExample, and the texts must match there
// exactly. 自定义 has no branch and so gives a code with no date part. A new type needs both an entry
// here and a branch there.
const QStringList kCodeTypes = {"年", "年月", "月年", "年月日", "月日年", "自定义"};
const QStringList kStartNos = {"01", "001", "0001", "00001", "000001", "0000001", "00000001"};
const QStringList kSeparators = {"", "-", "."};

// The grid model of one table: some columns read-only, some shown as check boxes, and a
// hook that corrects a row right after a cell of it was changed (the edit is posted at once).
class SysCfgModel : public ui::MemTableModel
{
public:
    SysCfgModel(db::MemTable *t, QObject *parent) : ui::MemTableModel(t, parent) { setEditable(true); }
    QStringList readOnly, checks;
    std::function<void(int tableRow)> afterEdit;

    // A check column gives up its editor and is changed through its box alone; otherwise a click
    // would also open a text editor on the 0 or 1 beneath.
    Qt::ItemFlags flags(const QModelIndex &i) const override
    {
        Qt::ItemFlags f = ui::MemTableModel::flags(i);
        const QString field = fieldName(i.column());
        if (readOnly.contains(field, Qt::CaseInsensitive))
            f &= ~Qt::ItemIsEditable;
        if (checks.contains(field, Qt::CaseInsensitive))
            f = (f & ~Qt::ItemIsEditable) | Qt::ItemIsUserCheckable;
        return f;
    }
    // The box state comes from the stored number, where anything but 0 counts as ticked. Display
    // and edit text are left empty so that the number does not appear beside the box.
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (i.isValid() && checks.contains(fieldName(i.column()), Qt::CaseInsensitive)) {
            const QVariant v = ui::MemTableModel::data(i, Qt::EditRole);
            if (role == Qt::CheckStateRole)
                return v.toInt() != 0 ? Qt::Checked : Qt::Unchecked;
            if (role == Qt::DisplayRole || role == Qt::EditRole)
                return QVariant();
        }
        return ui::MemTableModel::data(i, role);
    }
    bool setData(const QModelIndex &i, const QVariant &v, int role) override
    {
        bool ok = false;
        // The view sends a Qt::CheckState, in which ticked is 2, while the table keeps 1 or 0. The
        // value is translated here and then stored as an ordinary edit.
        if (role == Qt::CheckStateRole && checks.contains(fieldName(i.column()), Qt::CaseInsensitive))
            ok = ui::MemTableModel::setData(i, v.toInt() == Qt::Checked ? 1 : 0, Qt::EditRole);
        else
            ok = ui::MemTableModel::setData(i, v, role);
        // The hook gets the row of the table, not of the view, and runs only after a change was
        // accepted.
        if (ok && afterEdit)
            afterEdit(tableRow(i.row()));
        return ok;
    }
};

// An editable combo box (typed text is allowed; the row check brings it into range).
class ComboDelegate : public QStyledItemDelegate
{
public:
    ComboDelegate(const QStringList &items, QObject *parent) : QStyledItemDelegate(parent), items_(items) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *c = new QComboBox(parent);
        c->setEditable(true);
        c->addItems(items_);
        return c;
    }
    void setEditorData(QWidget *e, const QModelIndex &i) const override
    {
        // The box is editable, so a stored text that is not in the list is still shown as it is.
        static_cast<QComboBox *>(e)->setCurrentText(i.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *e, QAbstractItemModel *m, const QModelIndex &i) const override
    {
        // Going through the model's setData is what sets off the row check. That check covers
        // codetype and startno; a typed separator is kept as it was entered.
        m->setData(i, static_cast<QComboBox *>(e)->currentText(), Qt::EditRole);
    }

private:
    QStringList items_;
};

} // namespace

// In a yes/no row "0" stays "0", while "2", "yes" and an empty text become "1". A row with another
// remark may hold any text.
QString NormaliseSettingValue(const QString &remark, const QString &value)
{
    if (remark == QString::fromUtf8(kSwitchRemark) && value != QLatin1String("0") && value != QLatin1String("1"))
        return QStringLiteral("1");
    return value;
}

// With billmark "XS", separator "-", codetype 年月, startno "0001" and 5 March 2024 this gives
// "XS-2024-03-0001", or "XS-202403-0001" when dateSeparator is false. The flag affects only the
// joints inside the date; those around it always use the separator. A codetype without a date
// gives "XS-0001", with one separator instead of two.
QString BillCodeExample(const QString &billmark, const QString &separator, const QString &codetype,
                        const QString &startno, bool dateSeparator, const QDate &day)
{
    const QString sep = dateSeparator ? separator : QString();
    const QString y = day.toString(QStringLiteral("yyyy")), m = day.toString(QStringLiteral("MM")),
                  d = day.toString(QStringLiteral("dd"));
    QString date;
    if (codetype == QStringLiteral("年"))
        date = y;
    else if (codetype == QStringLiteral("年月"))
        date = y + sep + m;
    else if (codetype == QStringLiteral("月年"))
        date = m + sep + y;
    else if (codetype == QStringLiteral("年月日"))
        date = y + sep + m + sep + d;
    else if (codetype == QStringLiteral("月日年"))
        date = m + sep + d + sep + y;
    return date.isEmpty() ? billmark + separator + startno : billmark + separator + date + separator + startno;
}

// The example comes last because it reads codetype and startno back from the row after their
// correction. Fields are written straight to the table and only when the text differs, so the
// model's edit hook is not called again and a row already in order is left untouched.
void NormaliseBillConfigRow(db::MemTable &rules, int row, const QDate &day)
{
    auto text = [&](const char *f) { return rules.value(row, QString::fromLatin1(f)).toString(); };
    auto set = [&](const char *f, const QString &v) {
        if (text(f) != v)
            rules.setValue(row, QString::fromLatin1(f), v);
    };
    if (!kCodeTypes.contains(text("codetype")))
        set("codetype", QStringLiteral("自定义"));
    if (!kStartNos.contains(text("startno")))
        set("startno", QStringLiteral("0001"));
    set("example", BillCodeExample(text("billmark"), text("separator"), text("codetype"), text("startno"),
                                   rules.value(row, "dateseparator").toInt() != 0, day));
}

QString SaveSystemSettings(const db::MemTable &settings, const db::MemTable &rules)
{
    // Failure is the starting answer: it stands if anything below throws or if the reply carries
    // no "msg". Only a reply with an empty "msg" turns it into success.
    QString result = QStringLiteral("保存失败！");
    try {
        QJsonObject request;
        const std::pair<const char *, const char *> pairs[] = {
            {"modalflag", "1"}, {"billflag", "100"}, {"updateflag", "0"}, {"m_tbname", ""},
            {"m_fldname", ""},  {"m_content", ""},   {"m_pkname", ""},    {"m_pkid", "0"},
            {"m_billcodde", ""}, {"m_billid", "0"},  {"d_tbcnt", "2"},    {"m_checkfld", ""}};
        for (const auto &[k, v] : pairs)
            AddJsonPair(request, QString::fromLatin1(k), QString::fromLatin1(v));
        // The two tables go in as details 0 and 1, which must agree with "d_tbcnt" of 2 above. The
        // master fields stay blank because the request has no master record.
        AddDetailDelta(settings, request, 0, QStringLiteral("xt_accountset"), QStringLiteral("accountsetid"));
        AddDetailDelta(rules, request, 1, QStringLiteral("xt_billconfig"), QStringLiteral("billconfigid"));
        const QJsonObject reply = ExecuteSaveRequest(request);
        if (reply.contains(QStringLiteral("msg")))
            result = reply.value(QStringLiteral("msg")).toString();
    } catch (...) {
    }
    // Placed after the catch so that it runs on success and on failure alike.
    ResetDetailDelta();
    return result;
}

TFrm_Clt_SysCfg::TFrm_Clt_SysCfg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_Clt_SysCfg"));
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    resize(1026, 536);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(MakeDialogHeader(this, QStringLiteral(":/shell/syscfg.svg"), QStringLiteral("系统设置"),
                                    QStringLiteral("修改后点击保存，新设置对之后打开的窗口生效")));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(false);
    auto *tabs = new QWidget(this);
    auto *tabsLay = new QVBoxLayout(tabs);
    tabsLay->setContentsMargins(12, 12, 12, 8);
    tabsLay->addWidget(PageControl1);
    lay->addWidget(tabs, 1);

    cxGDBTV_M1 = new QTableView(this);
    cxGDBTV_M1->setObjectName(QStringLiteral("cxGDBTV_M1"));
    cxGDBTV_M2 = new QTableView(this);
    cxGDBTV_M2->setObjectName(QStringLiteral("cxGDBTV_M2"));
    PageControl1->addTab(cxGDBTV_M1, QStringLiteral("功能设置"));
    PageControl1->addTab(cxGDBTV_M2, QStringLiteral("编号设置"));

    auto *m1 = new SysCfgModel(&FDM_Master1, this);
    m1->readOnly = {"name", "remark"};
    // Typing 5 into the value of a yes/no row ends as "1". The correction is written to the table
    // directly, since a write through the model would call this hook again.
    m1->afterEdit = [this](int r) {
        if (r < 0)
            return;
        const QString v = NormaliseSettingValue(FDM_Master1.value(r, "remark").toString(),
                                                FDM_Master1.value(r, "cfgvalues").toString());
        if (v != FDM_Master1.value(r, "cfgvalues").toString())
            FDM_Master1.setValue(r, "cfgvalues", v);
    };
    model1_ = m1;
    auto *m2 = new SysCfgModel(&FDM_Master2, this);
    m2->readOnly = {"billtype", "example"};
    m2->checks = {"dateseparator", "notype", "departmentlimit"};
    m2->afterEdit = [this](int r) {
        if (r >= 0)
            NormaliseBillConfigRow(FDM_Master2, r, QDate::currentDate());
    };
    model2_ = m2;
    // Both models are stored in their members before this point, because the reset handler tells
    // the two grids apart by comparing with model1_.
    setupView(cxGDBTV_M1, model1_);
    setupView(cxGDBTV_M2, model2_);

    QHBoxLayout *buttons = nullptr;
    lay->addWidget(MakeButtonBar(this, &buttons));
    AID_Tree = new ui::BusyIndicator(this);
    AID_Tree->setObjectName(QStringLiteral("AID_Tree"));
    AID_Tree->setColor(QColor(0x2f, 0x6c, 0xb8));
    AID_Tree->setIndicatorSize(22);
    AID_Tree->hide();
    buttons->insertWidget(0, AID_Tree);
    BitBtn4 = AddBarButton(buttons, this, QStringLiteral("BitBtn4"), QStringLiteral("保存(&S)"), true);
    BitBtn1 = AddBarButton(buttons, this, QStringLiteral("BitBtn1"), QStringLiteral("退出(&C)"));
    connect(BitBtn4, &QPushButton::clicked, this, &TFrm_Clt_SysCfg::BitBtn4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
}

// The models are children of the dialog and are deleted by the base class, after the member tables
// are already gone. Detaching here, while the tables still exist, keeps the models from touching
// them later.
TFrm_Clt_SysCfg::~TFrm_Clt_SysCfg()
{
    // The models watch the tables, which go first otherwise.
    model1_->detach();
    model2_->detach();
}

void TFrm_Clt_SysCfg::setupView(QTableView *view, ui::MemTableModel *model)
{
    view->setModel(model);
    view->setAlternatingRowColors(true);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    // A single click is enough to start editing. The model's flags keep the read-only and check
    // columns out of this.
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(28);
    view->verticalHeader()->setMinimumWidth(35);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setWordWrap(true);
    connect(model, &QAbstractItemModel::modelReset, view, [this, view, model] {
        // Captions, widths and editors follow each load: the columns come with the rows.
        const bool settings = model == model1_;
        const QList<std::pair<QString, std::pair<QString, int>>> shown =
            settings ? QList<std::pair<QString, std::pair<QString, int>>>{{"name", {"功能名称", 300}},
                                                                         {"cfgvalues", {"值", 200}},
                                                                         {"remark", {"说明", 400}}}
                     : QList<std::pair<QString, std::pair<QString, int>>>{
                           {"billtype", {"单据类型", 100}},      {"billmark", {"单据单号", 100}},
                           {"codetype", {"编号方式", 120}},      {"separator", {"分隔符", 90}},
                           {"startno", {"起始编号", 140}},       {"dateseparator", {"日期包含分隔符", 100}},
                           {"notype", {"当日日期连续流水", 120}}, {"departmentlimit", {"按部门生成编号", 100}},
                           {"example", {"示例", 200}}};
        auto *header = view->horizontalHeader();
        // The loads ask for "*", so the table may bring more fields than the grid should show. All
        // columns are hidden first and only the listed ones come back.
        for (int c = 0; c < model->columnCount(); ++c)
            view->setColumnHidden(c, true);
        int visual = 0;
        for (const auto &[field, cap] : shown) {
            const int c = model->columnOf(field);
            if (c < 0)
                continue;
            model->setHeaderCaption(c, cap.first);
            view->setColumnHidden(c, false);
            view->setColumnWidth(c, cap.second);
            // Columns are found by name and moved to the next free place from the left, whatever
            // their order in the table. A listed field that is absent takes no place: without
            // cfgvalues, remark would stand second.
            header->moveSection(header->visualIndex(c), visual++);
        }
        if (!settings) {
            view->setItemDelegateForColumn(model->columnOf("codetype"), new ComboDelegate(kCodeTypes, view));
            view->setItemDelegateForColumn(model->columnOf("separator"), new ComboDelegate(kSeparators, view));
            view->setItemDelegateForColumn(model->columnOf("startno"), new ComboDelegate(kStartNos, view));
        }
    });
}

void TFrm_Clt_SysCfg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A later showing must not load again, as that would replace edits still held in the tables.
    if (shown_)
        return;
    shown_ = true;
    FitFormToScreen(this);
    // The loads fill tables of their own, handed to the dialog on the user-interface thread
    // while it lives: the numbering rules load with the dialog open, and it may close meanwhile.
    QPointer<TFrm_Clt_SysCfg> self(this);
    // Shared by the loading step and the finishing step, so the table lives until both are done,
    // even if the dialog has gone.
    auto settings = std::make_shared<db::MemTable>(QStringLiteral("FDM_Master1"));
    RunWindowWorker(
        this, WaitTextLoading,
        [settings]() -> QString {
            LoadDataSet(*settings, 0, QStringLiteral("xt_accountset"), QStringLiteral("*"),
                        QStringLiteral("remark asc,cfgkey asc"), 1, QStringLiteral("typeflag=0"));
            return QString();
        },
        [self, settings](const QString &) {
            if (self)
                self->FDM_Master1.copyFrom(*settings);
        });
    AID_Tree->show();
    AID_Tree->start();
    runWorker([self] {
        if (!self)
            return;
        db::MemTable rules(QStringLiteral("FDM_Master2"));
        // A failed load does not leave this worker: the step below still runs and stops the
        // indicator, with the table holding whatever was loaded.
        try {
            LoadDataSet(rules, 0, QStringLiteral("xt_billconfig"), QStringLiteral("*"), QStringLiteral("billconfigid asc"),
                        1, QString());
        } catch (...) {
        }
        runOnUi(self, [&] {
            self->FDM_Master2.copyFrom(rules);
            self->AID_Tree->stop();
            self->AID_Tree->hide();
        });
    });
}

void TFrm_Clt_SysCfg::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    EnsureMinFormSize(this);
}

void TFrm_Clt_SysCfg::BitBtn4Click()
{
    // A cell still being typed in is posted first: its editor commits when it loses the focus.
    BitBtn4->setFocus();
    QPointer<TFrm_Clt_SysCfg> self(this);
    RunWindowWorker(
        this, WaitTextSaving,
        [self]() -> QString {
            if (!self)
                return QString();
            return SaveSystemSettings(self->FDM_Master1, self->FDM_Master2);
        },
        [self](const QString &result) {
            // Any other answer leaves the dialog open with its edits for another try. The saved
            // flag is set before accept() so that the caller finds it ready when the dialog
            // returns.
            if (self && result.isEmpty()) {
                self->saved = true;
                self->accept();
            }
        });
}
