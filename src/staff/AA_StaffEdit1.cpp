/*
 * Edits one employee: personal data and flags on the first page, the matrix of module rights on
 * the second, and the login flag beside the buttons. The base dialog drives it through overridden
 * steps that load, fill, validate and write. Ticks live in Rights, the table's cells only mirror
 * it, and FDM_Right holds the detail rows that Rights is loaded from and applied back to. Saving
 * is split in two: PrepareWrite gathers everything from the widgets, and the job it returns works
 * on copies only.
 */
#include "AA_StaffEdit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>

#include "core/families/family_logic.h"
#include "core/globals.h"
#include "core/grid/grid_helpers.h"
#include "core/info_box.h"
#include "core/load_dataset.h"
#include "core/pickers/AA_OneQuery.h"
#include "core/families/CategoryBox.h"
#include "core/rights.h"
#include "core/text_routines.h"
#include "platform/db/connection.h"
#include "platform/format/date_parse.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/worker.h"
#include "save/json_pair.h"
#include "save/save_engine.h"
#include "save/save_request.h"
#include "staff_rules.h"

namespace {

const QString StaffGridName = QStringLiteral("员工目录主项");

// The date of a date box as stored ('yyyy-mm-dd'), "" for an empty box, and `ok` false for a
// text that names no date.
QString boxDate(const QLineEdit *box, bool *ok = nullptr)
{
    const QString t = box->text().trimmed();
    if (ok)
        *ok = true;
    if (t.isEmpty())
        return {};
    // Whatever form the parser accepts is stored in one form: a text read as 5 March 2024 comes
    // back as 2024-03-05.
    const QDateTime d = parseLooseDateTime(t);
    if (!d.isValid()) {
        // Without `ok` an unreadable date looks the same as an empty box. PrepareWrite calls it
        // that way, so ValidateSave has to have refused such texts before.
        if (ok)
            *ok = false;
        return {};
    }
    return d.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Painter of the rights matrix: headers and the row numbers centred, module names on the
// button face in black, ticks as a red bold "√" in the middle of their cell.
class DrawGridCell : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole cell without calling the base class, so background, text and separator lines
    // all have to be painted here. The table's own grid is switched off to match.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        // The view uses one painter for many cells; save and restore keep the bold font and the
        // colours from leaking into the next one.
        p->save();
        if (index.column() == 0) {
            p->fillRect(r, QColor(0xf3, 0xf6, 0xfa));
            p->setPen(QColor(0x55, 0x63, 0x75));
            p->drawText(r, Qt::AlignCenter, index.data().toString());
        } else if (index.column() == 1) {
            p->fillRect(r, selected ? QColor(0xdc, 0xe8, 0xf7) : QColor(0xf7, 0xf8, 0xfa));
            p->setPen(Qt::black);
            p->drawText(r.adjusted(8, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        index.data().toString());
        } else {
            p->fillRect(r, selected ? QColor(0xdc, 0xe8, 0xf7) : option.palette.base().color());
            QFont f = option.font;
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 1.15);
            p->setFont(f);
            p->setPen(QColor(0xc0, 0x18, 0x18));
            p->drawText(r, Qt::AlignCenter, index.data().toString());
        }
        // Only the bottom and right edges are drawn, since the neighbours above and to the left
        // supply the other two; four edges would double each line.
        p->setPen(QColor(0xdd, 0xe3, 0xea));
        p->drawLine(r.bottomLeft(), r.bottomRight());
        p->drawLine(r.topRight(), r.bottomRight());
        p->restore();
    }
};

} // namespace

TFrm_AA_StaffEdit1::TFrm_AA_StaffEdit1(QWidget *owner) : RecordEditDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_StaffEdit1"));
    setWindowTitle(QStringLiteral("员工资料"));
    Setup({QStringLiteral("staffid"), QStringLiteral("aa_staff a"), QStringLiteral("*"), QStringLiteral("0100403"),
           QStringLiteral("0100404"), StaffGridName});
    ShowHeader(QStringLiteral(":/shell/staff.svg"), QStringLiteral("员工资料"),
               QStringLiteral("员工姓名必填；勾选登陆标志的员工可作为操作员登录，权限在“权限设置”页勾选"));
    // Comes after Setup and ShowHeader, and places its widgets in the Body and ButtonPanel of the
    // base dialog.
    buildUi();
    setFixedSize(940, 590);
}

QLineEdit *TFrm_AA_StaffEdit1::dateBox(const char *name, QWidget *parent)
{
    QLineEdit *e = EditorLineEdit(QString::fromLatin1(name), 10, parent);
    e->setPlaceholderText(QStringLiteral("年-月-日"));
    // Rewrites a readable date in its stored form when the box is left. An unreadable text stays
    // as typed, so that the operator can correct it and ValidateSave can point to it.
    connect(e, &QLineEdit::editingFinished, this, [e] {
        bool ok = false;
        const QString d = boxDate(e, &ok);
        if (ok && !d.isEmpty() && d != e->text())
            e->setText(d);
    });
    return e;
}

// Creates the controls in the order in which they depend on each other: the fields before the cell
// table that points to them, both tabs before the pages are added to the layout, and all inputs
// before the Enter order that lists them.
void TFrm_AA_StaffEdit1::buildUi()
{
    QVBoxLayout *lay = BodyLayout();

    GridPanel1 = new QWidget(Body);
    GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
    QGridLayout *top = EditorGrid(GridPanel1, 18, 12, 18, 6, 8);
    Edit1 = EditorLineEdit(QStringLiteral("Edit1"), 200, GridPanel1);
    MarkRequired(Edit1);
    Edit2 = EditorLineEdit(QStringLiteral("Edit2"), 200, GridPanel1);
    Edit3 = EditorLineEdit(QStringLiteral("Edit3"), 50, GridPanel1);
    MarkRequired(Edit3);
    Edit3->setPlaceholderText(QStringLiteral("员工编号为空，保存新增时系统自动编号"));
    Edit3->setToolTip(Edit3->placeholderText());
    Edit4 = EditorLineEdit(QStringLiteral("Edit4"), 100, GridPanel1);
    Label11 = EditorLabel(QStringLiteral("员工姓名："), QStringLiteral("Label11"), GridPanel1);
    MarkRequired(Label11);
    Label1 = EditorLabel(QStringLiteral("员工编号："), QStringLiteral("Label1"), GridPanel1);
    MarkRequired(Label1);
    top->addWidget(Label11, 0, 0);
    top->addWidget(Edit1, 0, 1);
    top->addWidget(EditorLabel(QStringLiteral("助记码："), QStringLiteral("Label12"), GridPanel1), 0, 2);
    top->addWidget(Edit2, 0, 3);
    top->addWidget(Label1, 1, 0);
    top->addWidget(Edit3, 1, 1);
    top->addWidget(EditorLabel(QStringLiteral("联系电话："), QStringLiteral("Label2"), GridPanel1), 1, 2);
    top->addWidget(Edit4, 1, 3);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);
    lay->addWidget(GridPanel1);

    PageControl1 = EditorPages(Body);
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto *t1 = new QVBoxLayout(TabSheet1);
    t1->setContentsMargins(0, 0, 0, 0);
    GridPanel2 = new QWidget(TabSheet1);
    GridPanel2->setObjectName(QStringLiteral("GridPanel2"));
    t1->addWidget(GridPanel2);
    QGridLayout *g = EditorGrid(GridPanel2, 12, 10, 12, 8, 7);

    Edit_D1 = dateBox("Edit_D1", GridPanel2);
    Box_Sex = new QComboBox(GridPanel2);
    Box_Sex->setObjectName(QStringLiteral("Box_Sex"));
    Box_Sex->setEditable(true);
    Box_Sex->addItems({QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("未知")});
    Edit5 = EditorLineEdit(QStringLiteral("Edit5"), 50, GridPanel2);
    Box_EDU = new QComboBox(GridPanel2);
    Box_EDU->setObjectName(QStringLiteral("Box_EDU"));
    Box_EDU->setEditable(true);
    Edit6 = EditorLineEdit(QStringLiteral("Edit6"), 50, GridPanel2);
    Edit7 = EditorLineEdit(QStringLiteral("Edit7"), 50, GridPanel2);
    Edit8 = EditorLineEdit(QStringLiteral("Edit8"), 50, GridPanel2);
    Box_Department = new ui::PopupEdit(GridPanel2);
    Box_Department->setObjectName(QStringLiteral("Box_Department"));
    // The department cannot be typed, only picked, so the box holds a name from the list, a preset
    // or the loaded value.
    Box_Department->setReadOnly(true);
    MakeDropDownBox(Box_Department);
    Box_Department->setPlaceholderText(QStringLiteral("下拉选择"));
    // The popup and its query form are created once and reused; their rows are fetched by the
    // initPopup handler below, not here.
    PL_OneQuery = new ui::PopupHost(this);
    PL_OneQuery->setObjectName(QStringLiteral("PL_OneQuery"));
    Frm_AA_OneQuery1 = new TFrm_AA_OneQuery;
    Frm_AA_OneQuery1->setObjectName(QStringLiteral("Frm_AA_OneQuery1"));
    PL_OneQuery->setContent(Frm_AA_OneQuery1);
    Box_Department->setPopupHost(PL_OneQuery);
    Edit_D2 = dateBox("Edit_D2", GridPanel2);
    Edit_D3 = dateBox("Edit_D3", GridPanel2);
    Edit9 = EditorLineEdit(QStringLiteral("Edit9"), 50, GridPanel2);
    Edit10 = EditorLineEdit(QStringLiteral("Edit10"), 50, GridPanel2);
    Edit11 = EditorLineEdit(QStringLiteral("Edit11"), 50, GridPanel2);
    Edit12 = EditorLineEdit(QStringLiteral("Edit12"), 50, GridPanel2);
    Edit13 = EditorLineEdit(QStringLiteral("Edit13"), 50, GridPanel2);
    Edit14 = EditorLineEdit(QStringLiteral("Edit14"), 50, GridPanel2);
    Memo1 = EditorMemo(52, 0, GridPanel2);

    // One label and field pair of the page. The table below copies the field pointers, so each
    // widget must have been created before it.
    struct Cell
    {
        const char *label, *name;
        QWidget *field;
    };
    const Cell cells[][3] = {
        {{"出生日期：", "Label3", Edit_D1}, {"性别：", "Label4", Box_Sex}, {"籍贯：", "Label5", Edit5}},
        {{"学历：", "Label6", Box_EDU}, {"专业：", "Label7", Edit6}, {"毕业院校：", "Label8", Edit7}},
        {{"职务：", "Label9", Edit8}, {"部门：", "Label10", Box_Department}, {"入职日期：", "Label13", Edit_D2}},
        {{"离职日期：", "Label14", Edit_D3}, {"身份证号：", "Label15", Edit9}, {"邮编：", "Label16", Edit10}},
        {{"地址：", "Label17", Edit11}, {"微信：", "Label18", Edit12}, {"邮箱：", "Label19", Edit13}},
    };
    int row = 0;
    for (const auto &line : cells) {
        for (int c = 0; c < 3; ++c) {
            // Each pair takes two grid columns: c = 0, 1, 2 puts labels in columns 0, 2, 4 and
            // fields in 1, 3, 5. Captions are Chinese and need UTF-8 decoding, while the object
            // names are plain ASCII.
            g->addWidget(EditorLabel(QString::fromUtf8(line[c].label), QString::fromLatin1(line[c].name), GridPanel2), row,
                         c * 2);
            line[c].field->setMinimumHeight(26);
            g->addWidget(line[c].field, row, c * 2 + 1);
        }
        ++row;
    }
    g->addWidget(EditorLabel(QStringLiteral("QQ："), QStringLiteral("Label20"), GridPanel2), row, 0);
    Edit14->setMinimumHeight(26);
    g->addWidget(Edit14, row, 1);
    ++row;
    QLabel *memoLabel = EditorLabel(QStringLiteral("备注："), QStringLiteral("Label21"), GridPanel2);
    memoLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    g->addWidget(memoLabel, row, 0);
    // Spans columns 1 to 5, so the memo is as wide as all three fields of the rows above,
    // including the labels between them.
    g->addWidget(Memo1, row, 1, 1, 5);
    ++row;

    auto flag = [this](const char *name, const QString &text, bool strong) {
        auto *c = new QCheckBox(text, GridPanel2);
        c->setObjectName(QString::fromLatin1(name));
        if (strong)
            c->setStyleSheet(QStringLiteral("QCheckBox { color: #c0392b; font-weight: bold; }"));
        return c;
    };
    CB_ZG = flag("CB_ZG", QStringLiteral("主管标志"), false);
    CB_KJ = flag("CB_KJ", QStringLiteral("会计标志"), false);
    CB_SKR = flag("CB_SKR", QStringLiteral("收款人标志"), false);
    CB_ZJY = flag("CB_ZJY", QStringLiteral("质检员标志"), false);
    CB_GLY = flag("CB_GLY", QStringLiteral("管理员标志"), true);
    CB_YWY = flag("CB_YWY", QStringLiteral("业务员标志"), false);
    CB_FKR = flag("CB_FKR", QStringLiteral("付款人标志"), false);
    CB_LZ = flag("CB_LZ", QStringLiteral("离职标志"), false);
    auto *flags = new QWidget(GridPanel2);
    auto *fl = new QGridLayout(flags);
    fl->setContentsMargins(0, 4, 0, 0);
    fl->setHorizontalSpacing(18);
    fl->setVerticalSpacing(6);
    // The order sets the place, four to a row: index 3 (CB_ZJY) lands in row 0, column 3, and
    // index 4 (CB_GLY) starts row 1.
    const QList<QCheckBox *> boxes{CB_ZG, CB_KJ, CB_SKR, CB_ZJY, CB_GLY, CB_YWY, CB_FKR, CB_LZ};
    for (int i = 0; i < boxes.size(); ++i)
        fl->addWidget(boxes[i], i / 4, i % 4);
    LB_UpdateLog = new QLabel(flags);
    LB_UpdateLog->setObjectName(QStringLiteral("LB_UpdateLog"));
    LB_UpdateLog->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LB_UpdateLog->setStyleSheet(QStringLiteral("color: #800000;"));
    // The fifth column has no check box, and it takes all the stretch, so the update note sits at
    // the right edge while the boxes stay together.
    fl->addWidget(LB_UpdateLog, 1, 4);
    fl->setColumnStretch(4, 1);
    g->addWidget(flags, row, 1, 1, 5);
    ++row;
    for (int c : {1, 3, 5})
        g->setColumnStretch(c, 1);
    // The empty row under the last control takes the spare height; otherwise the rows above would
    // be pulled apart.
    g->setRowStretch(row, 1);
    PageControl1->addTab(TabSheet1, QStringLiteral("基本信息"));

    buildRightsTab();

    AddEditorPages(lay, PageControl1);

    // Right-hand panel: the login flag and what it means for the password, above the buttons.
    auto *bl = qobject_cast<QVBoxLayout *>(ButtonPanel->layout());
    CB_DL = new QCheckBox(QStringLiteral("登陆标志"), ButtonPanel);
    CB_DL->setObjectName(QStringLiteral("CB_DL"));
    CB_DL->setStyleSheet(QStringLiteral("QCheckBox { color: #c0392b; font-weight: bold; }"));
    CB_DL->setToolTip(QStringLiteral("勾选后可作为操作员登录本系统"));
    LB_PwdState = new QLabel(ButtonPanel);
    LB_PwdState->setObjectName(QStringLiteral("LB_PwdState"));
    LB_PwdState->setWordWrap(true);
    LB_PwdState->setStyleSheet(QStringLiteral("QLabel { color: #9a3412; background: #fff4e5; border: 1px solid "
                                              "#f5c48a; border-radius: 3px; padding: 4px; }"));
    LB_PwdState->hide();
    AID_Right = new ui::BusyIndicator(ButtonPanel);
    AID_Right->setObjectName(QStringLiteral("AID_Right"));
    AID_Right->setIndicatorSize(22);
    AID_Right->setColor(QColor(0xc0, 0x39, 0x2b));
    AID_Right->hide();
    // The cast gives null when the panel's layout is not a vertical box. The controls then still
    // exist as children of the panel, so later code can use them, but they are not laid out.
    if (bl) {
        // Positions 0 to 2 push the existing buttons down, so the login flag, its note and a gap
        // come above them and the busy indicator comes last.
        bl->insertWidget(0, CB_DL);
        bl->insertWidget(1, LB_PwdState);
        bl->insertSpacing(2, 8);
        bl->addWidget(AID_Right, 0, Qt::AlignHCenter);
    }
    LB_PwdState->setFixedWidth(120); // as wide as the buttons: the panel keeps its width
    // The signal is emitted only when the state really changes, which is why FillControls also
    // calls showPasswordState itself.
    connect(CB_DL, &QCheckBox::toggled, this, [this] { showPasswordState(); });

    SetEnterOrder({Edit1, Edit2, Edit3, Edit4, Edit_D1, Box_Sex, Edit5, Box_EDU, Edit6, Edit7, Edit8, Box_Department,
                   Edit_D2, Edit_D3, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Memo1});
    BindNameAndMnemonic(Edit1, Edit2, false);
    // A birth date found in the identity number replaces whatever the date box holds; when none is
    // found, the box is left alone. setText does not emit editingFinished, so the date box's own
    // handler does not run here, but boxDate still normalises the value on saving.
    connect(Edit9, &QLineEdit::editingFinished, this, [this] {
        const QString birth = IdCardBirthDate(Edit9->text().trimmed());
        if (!birth.isEmpty())
            Edit_D1->setText(birth);
    });
    // Runs each time the list is about to open, so the departments are queried then and not while
    // the dialog is being built.
    connect(Box_Department, &ui::PopupEdit::initPopup, this, [this] {
        ShowOneQuery(Frm_AA_OneQuery1, 0, nullptr, nullptr, QString(), PL_OneQuery, Box_Department,
                     QStringLiteral("aa_department"), QStringLiteral("departmentid"), QStringLiteral("*"),
                     QStringLiteral("departmentid"), QString());
    });
}

// Builds the matrix with one row per module and one column per operation, after a column for the
// number and one for the module name. Cells are not edited in place: clicks and menu commands
// change Rights, and FillRightsGrid shows the result.
void TFrm_AA_StaffEdit1::buildRightsTab()
{
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto *l = new QVBoxLayout(TabSheet2);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    StringGrid1 = new QTableWidget(RightModuleCount, RightLastColumn + 1, TabSheet2);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setToolTip(QStringLiteral("单击勾选或取消权限，单击右键批量处理"));
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    StringGrid1->setItemDelegate(new DrawGridCell(StringGrid1));
    StringGrid1->setShowGrid(false);
    StringGrid1->setFocusPolicy(Qt::StrongFocus);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setDefaultSectionSize(22);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    // Fixes all columns first and then lets the operation columns stretch. In the opposite order
    // this call would undo the stretching.
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->setColumnWidth(0, 34);
    StringGrid1->setColumnWidth(1, 118);
    for (int c = RightFirstColumn; c <= RightLastColumn; ++c)
        StringGrid1->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    QStringList headers{QStringLiteral("序"), QStringLiteral("模块名称")};
    // Two captions come first, so the first operation name stands over column 2, which is also
    // where DrawGridCell begins to paint ticks.
    headers << RightOperationNames();
    StringGrid1->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < RightModuleCount; ++r)
        for (int c = 0; c <= RightLastColumn; ++c) {
            // Each cell gets an item, even an empty one, because FillRightsGrid writes through
            // item() without testing for null.
            auto *it = new QTableWidgetItem;
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            if (c == 0)
                it->setText(QString::number(r + 1));
            else if (c == 1)
                it->setText(RightModuleNames().at(r));
            StringGrid1->setItem(r, c, it);
        }
    // Mouse events of a scroll area go to its viewport, so a filter on the table itself would not
    // see the clicks.
    StringGrid1->viewport()->installEventFilter(this);
    l->addWidget(StringGrid1);
    auto *hint = new QLabel(QStringLiteral("单击格子勾选或取消权限（√ 为已授权）；单击右键可整行、整列或全部授权、清除。"
                                           "管理员标志的员工拥有全部权限。"),
                            TabSheet2);
    hint->setObjectName(QStringLiteral("LB_FixedRightHint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:#5b6b7f; padding: 5px 6px;"));
    l->addWidget(hint);
    // Has to be the second page: RightsTabShown and StartShowLoads address it by index 1.
    PageControl1->addTab(TabSheet2, QStringLiteral("权限设置"));

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    // Adds one command to the menu and ties it to its function; the dialog is the context object,
    // so the connection ends with it.
    auto item = [this](const char *name, const QString &text, std::function<void()> fn) {
        QAction *a = PopupMenu2->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, fn);
    };
    item("N4", QStringLiteral("添加所有权限"), [this] { SetAllRights(true); });
    item("N5", QStringLiteral("清除所有权限"), [this] { SetAllRights(false); });
    PopupMenu2->addSeparator();
    item("N7", QStringLiteral("添加本行所有权限"), [this] { SetRowRights(true); });
    item("N8", QStringLiteral("清除本行所有权限"), [this] { SetRowRights(false); });
    PopupMenu2->addSeparator();
    item("N10", QStringLiteral("添加本列所有权限"), [this] { SetColumnRights(true); });
    item("N11", QStringLiteral("清除本列所有权限"), [this] { SetColumnRights(false); });
    // Keeps RightSelRow and RightSelCol in step with the current cell, on which toggling and the
    // row and column commands depend.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { SelectCell(row, column); });
    // For a scroll area the requested position is in viewport coordinates, so it is mapped through
    // the viewport; mapping through the table would shift the menu by the header's height.
    connect(StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu2->popup(StringGrid1->viewport()->mapToGlobal(p)); });
}

bool TFrm_AA_StaffEdit1::eventFilter(QObject *o, QEvent *e)
{
    if (StringGrid1 && o == StringGrid1->viewport() && e->type() == QEvent::MouseButtonRelease) {
        // A left click on an operation cell toggles it (the press has made it current).
        auto *me = static_cast<QMouseEvent *>(e);
        // Finds the cell under the pointer at release. It toggles only if it is also the current
        // one: view row 0 corresponds to RightSelRow 1, hence the added 1, while columns are
        // compared as they are. The event is then passed on, so the table still handles the
        // release.
        const QModelIndex at = StringGrid1->indexAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && at.isValid() && at.row() + 1 == RightSelRow
            && at.column() == RightSelCol)
            ToggleSelectedCell();
    }
    if (StringGrid1 && o == StringGrid1 && e->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Space) {
        ToggleSelectedCell();
        return true;
    }
    return RecordEditDialog::eventFilter(o, e);
}

// Turns the view's position into the one Rights uses: rows count from 1, columns keep their
// number. View cell (2, 5) becomes row 3, column 5. Qt reports -1 when there is no current cell,
// which becomes 0 and is rejected by the commands below.
void TFrm_AA_StaffEdit1::SelectCell(int row, int column)
{
    RightSelRow = row < 0 ? 0 : row + 1;
    RightSelCol = column < 0 ? 0 : column;
}

void TFrm_AA_StaffEdit1::ToggleSelectedCell()
{
    // The number and name columns hold no right, and row 0 means that nothing is selected.
    if (RightSelCol < RightFirstColumn || RightSelRow < 1)
        return;
    Rights.toggle(RightSelRow, RightSelCol);
    FillRightsGrid();
}

void TFrm_AA_StaffEdit1::SetAllRights(bool tick)
{
    Rights.setAll(tick);
    FillRightsGrid();
}

void TFrm_AA_StaffEdit1::SetRowRights(bool tick)
{
    // Needs only a row, so the command also works while the current cell is the module's number or
    // name.
    if (RightSelRow < 1)
        return;
    Rights.setRow(RightSelRow, tick);
    FillRightsGrid();
}

void TFrm_AA_StaffEdit1::SetColumnRights(bool tick)
{
    // Needs only an operation column; the selected row plays no part.
    if (RightSelCol < RightFirstColumn)
        return;
    Rights.setColumn(RightSelCol, tick);
    FillRightsGrid();
}

// Redraws all ticks from Rights and never reads the cells back, so each change to Rights has to be
// followed by this call. The model's row r is the table's row r - 1.
void TFrm_AA_StaffEdit1::FillRightsGrid()
{
    for (int r = 1; r <= RightModuleCount; ++r)
        for (int c = RightFirstColumn; c <= RightLastColumn; ++c)
            StringGrid1->item(r - 1, c)->setText(Rights.ticked(r, c) ? RightTick : QString());
}

bool TFrm_AA_StaffEdit1::RightsTabShown() const { return PageControl1->isTabVisible(1); }

void TFrm_AA_StaffEdit1::StartShowLoads()
{
    // Emptied first, so that a repeated call does not list each level twice. The item data 0 to 9
    // is not saved: PrepareWrite stores the text shown.
    Box_EDU->clear();
    const char *edu[] = {"小学", "中学", "高中", "技校", "中专", "大专", "本科", "硕士", "博士", "其它"};
    for (int i = 0; i < 10; ++i)
        Box_EDU->addItem(QString::fromUtf8(edu[i]), i);
    // Who may neither see the rights nor grant the administrator flag.
    const bool mayGrant = HasRight(QStringLiteral("0102003")) || IsAdministrator();
    // Disabling only stops the operator from changing the box. FillControls still sets it and
    // PrepareWrite still reads it.
    CB_GLY->setEnabled(mayGrant);
    PageControl1->setTabVisible(1, mayGrant);
    // Runs even when the page is hidden, because PrepareWrite works from FDM_Right whether or not
    // the page was shown.
    LoadRightsGrid();
}

// Shows an empty matrix with the busy indicator, queries on a worker and delivers the rows on the
// UI thread. Rights and the grid are cleared at once, so ticks of a previously shown employee do
// not remain visible during the query.
void TFrm_AA_StaffEdit1::LoadRightsGrid()
{
    ShowActivityIndicator(AID_Right, true);
    Rights.clear();
    FillRightsGrid();
    // Shared ownership keeps the table alive until both the worker and the UI step are done with
    // it, even if the dialog is gone by then.
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_Right"));
    // Copied on the UI thread, so the worker does not have to read a member of the dialog, which
    // may change or be destroyed meanwhile.
    const int id = RecordId;
    QPointer<TFrm_AA_StaffEdit1> self(this);
    runWorker([self, rows, id] {
        LoadDataSet(*rows, 0, QStringLiteral("xt_authoritydetail"), QStringLiteral("*"), QStringLiteral("tablecode asc"),
                    1, "staffid=" + QString::number(id));
        // Widgets and members may be touched only on the UI thread, and there the guarded pointer
        // tells whether the dialog still exists; if it was closed, the result is dropped.
        runOnUi([self, rows] {
            if (!self)
                return;
            self->NoteLoad(rows->isActive());
            // The rows go into FDM_Right before Rights reads them, because saving applies the
            // changed ticks to that same table and takes the delta from it.
            self->FDM_Right.copyFrom(*rows);
            self->Rights.load(self->FDM_Right);
            self->FillRightsGrid();
            ShowActivityIndicator(self->AID_Right, false);
            // Emitted last, so a listener finds the rows, the ticks and the grid already filled.
            emit self->rightsLoaded();
        });
    });
}

QWidget *TFrm_AA_StaffEdit1::NameEdit() const { return Edit1; }

QList<QWidget *> TFrm_AA_StaffEdit1::LabelContainers() const { return {GridPanel1, GridPanel2}; }

void TFrm_AA_StaffEdit1::showPasswordState()
{
    // A null password lets any password in: the administrator must see that.
    const bool noPassword = LoadedRow() < 0 || Loaded(QStringLiteral("loginpwd")).isNull();
    // A new record has no loaded row and so counts as having no password. The note is visible only
    // while the login flag is ticked as well.
    const bool show = CB_DL->isChecked() && noPassword;
    LB_PwdState->setText(QStringLiteral("尚未设置登录密码：设置前输入任意密码均可登录。请让该操作员登录后修改密码。"));
    LB_PwdState->setVisible(show);
}

// Mode 0 prepares a blank record with its defaults and returns early; other modes copy the loaded
// row into the controls. The column names here have to match those in PrepareWrite, or a value
// would be read from one column and saved to another.
void TFrm_AA_StaffEdit1::FillControls(int mode)
{
    const QList<QLineEdit *> texts{Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9,
                                   Edit10, Edit11, Edit12, Edit13, Edit14, Edit_D1, Edit_D2, Edit_D3};
    if (mode == 0) {
        for (QLineEdit *e : texts)
            e->clear();
        // The preset name serves one new record and is then cleared, so the next one starts empty;
        // the preset department is kept for the following records.
        Edit1->setText(PresetName);
        PresetName.clear();
        // Dropping the selection and setting the edit text are separate steps, so that neither a
        // list entry nor typed text survives from the record before.
        Box_Sex->setCurrentIndex(-1);
        Box_Sex->setEditText(QString());
        Box_EDU->setCurrentIndex(-1);
        Box_EDU->setEditText(QString());
        Memo1->clear();
        Box_Department->setText(PresetDepartment);
        // A new employee starts with the login, payee and payer flags ticked; the group below
        // starts unticked.
        for (QCheckBox *c : {CB_DL, CB_SKR, CB_FKR})
            c->setChecked(true);
        for (QCheckBox *c : {CB_LZ, CB_ZG, CB_KJ, CB_ZJY, CB_GLY, CB_YWY})
            c->setChecked(false);
        LB_UpdateLog->hide();
        showPasswordState();
        return;
    }
    auto text = [this](const char *f) { return Loaded(QString::fromLatin1(f)).toString(); };
    Edit1->setText(text("name"));
    // Written after the name, so the stored mnemonic stands even if the link between the two boxes
    // reacts to the name being set.
    Edit2->setText(text("namecode"));
    Edit3->setText(text("tablecode"));
    Edit4->setText(text("phone"));
    Edit_D1->setText(text("birthday"));
    Edit_D2->setText(text("entrydate"));
    Edit_D3->setText(text("leavedate"));
    Box_Sex->setEditText(text("sex"));
    Edit5->setText(text("place"));
    Box_EDU->setEditText(text("education"));
    Edit6->setText(text("professional"));
    Edit7->setText(text("school"));
    Edit8->setText(text("job"));
    Box_Department->setText(text("department_name"));
    Edit9->setText(text("idcard"));
    Edit10->setText(text("zip"));
    Edit11->setText(text("adr"));
    Edit12->setText(text("wxcode"));
    Edit13->setText(text("e_mail"));
    Edit14->setText(text("qq"));
    Memo1->setPlainText(text("remark"));
    // CB_LZ maps to useflag with the sense that 1 means the employee has left, which is why the
    // start-up defaults ask for useflag=0.
    const std::pair<QCheckBox *, const char *> flags[] = {
        {CB_LZ, "useflag"}, {CB_DL, "loginflag"}, {CB_ZG, "zg_flag"},  {CB_KJ, "kj_flag"},   {CB_SKR, "sk_flag"},
        {CB_ZJY, "zjy_flag"}, {CB_GLY, "gly_flag"}, {CB_FKR, "fk_flag"}, {CB_YWY, "ywy_flag"}};
    // A null or empty column converts to 0 and leaves the box unticked; any other number ticks it.
    for (const auto &[box, field] : flags)
        box->setChecked(Loaded(QString::fromLatin1(field)).toInt() != 0);
    LB_UpdateLog->setText(text("updateop") + QStringLiteral("最后更新于") + text("updatetime"));
    LB_UpdateLog->setVisible(LoadedRow() >= 0);
    showPasswordState();
}

// Stops at the first problem, tells the operator and moves the focus to the box concerned.
// PrepareWrite relies on its date check.
bool TFrm_AA_StaffEdit1::ValidateSave(int saveKind)
{
    // Takes the field's name from its label without the closing colon, so "员工姓名：" gives "员工姓名" and
    // the message follows a changed label. The fallback is used when the label is missing or has
    // fewer than two characters.
    auto refuse = [](QLabel *label, const QString &fallback, const QString &what, QWidget *focus) {
        const QString caption = label && label->text().size() > 1 ? DropLastChar(label->text()) : fallback;
        ShowInfo(caption + what);
        focus->setFocus();
        return false;
    };
    if (Edit1->text().trimmed().isEmpty())
        return refuse(Label11, QStringLiteral("员工姓名"), QStringLiteral("不能为空，请重新输入！"), Edit1);
    // Only an update (saveKind 2) needs a code; for a new record an empty one is allowed and is
    // numbered while saving.
    if (saveKind == 2 && Edit3->text().trimmed().isEmpty())
        return refuse(Label1, QStringLiteral("员工编号"), QStringLiteral("不能为空，请重新输入！"), Edit3);
    const std::pair<QLineEdit *, const char *> dates[] = {
        {Edit_D1, "出生日期"}, {Edit_D2, "入职日期"}, {Edit_D3, "离职日期"}};
    for (const auto &[box, caption] : dates) {
        bool ok = true;
        boxDate(box, &ok);
        if (!ok) {
            ShowInfo(QString::fromUtf8(caption) + QStringLiteral("不是有效的日期，请重新输入！"));
            box->setFocus();
            return false;
        }
    }
    return true;
}

// Collects the whole request from the widgets and returns the job that sends it. The job captures
// values and no widget or member, so later changes in the dialog cannot alter what is being saved.
RecordEditDialog::WriteJob TFrm_AA_StaffEdit1::PrepareWrite(int saveKind)
{
    // Has to come before AddDetailDelta below, which takes the changed rights from FDM_Right;
    // ticks applied later would be missing from the request.
    if (Rights.changed())
        Rights.apply(FDM_Right);

    const QString name = Edit1->text(), code = Edit3->text();
    // Pairs each column with its text; both the insert and the update branch walk this one list,
    // so a new field is added here once.
    const std::pair<const char *, QString> texts[] = {
        {"name", name},
        {"namecode", Edit2->text()},
        {"tablecode", code},
        {"phone", Edit4->text()},
        {"birthday", boxDate(Edit_D1)},
        {"sex", Box_Sex->currentText()},
        {"place", Edit5->text()},
        {"education", Box_EDU->currentText()},
        {"professional", Edit6->text()},
        {"school", Edit7->text()},
        {"job", Edit8->text()},
        {"department_name", Box_Department->text()},
        {"entrydate", boxDate(Edit_D2)},
        {"leavedate", boxDate(Edit_D3)},
        {"idcard", Edit9->text()},
        {"zip", Edit10->text()},
        {"adr", Edit11->text()},
        {"wxcode", Edit12->text()},
        {"e_mail", Edit13->text()},
        {"qq", Edit14->text()},
        {"remark", Memo1->toPlainText()},
    };
    const std::pair<const char *, QCheckBox *> flags[] = {
        {"useflag", CB_LZ}, {"loginflag", CB_DL}, {"zg_flag", CB_ZG},  {"kj_flag", CB_KJ},  {"sk_flag", CB_SKR},
        {"zjy_flag", CB_ZJY}, {"gly_flag", CB_GLY}, {"fk_flag", CB_FKR}, {"ywy_flag", CB_YWY}};
    const QString now = NowStamp(), op = SqlText(CurUserName);
    // Any kind other than 2 creates a new row.
    const bool insert = saveKind != 2;

    // An insert fills fields and content, while an update fills only content, with assignments.
    // checkfld is the condition of the duplicate search: for an update whose code did not change
    // it asks for negative ids, and for an insert it stays empty here because the job builds it.
    QString fields, content, checkfld;
    if (insert) {
        InsertLists l;
        for (const auto &[column, value] : texts)
            if (QLatin1String(column) != QLatin1String("tablecode")) // the engine appends the code
                l.text(QString::fromLatin1(column), value);
        // Flags are added as bare SQL numbers, not as quoted text.
        for (const auto &[column, box] : flags)
            l.sql(QString::fromLatin1(column), box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        l.sql(QStringLiteral("startdate"), SqlText(TodayStamp()));
        l.sql(QStringLiteral("updatetime"), SqlText(now));
        l.sql(QStringLiteral("updateop"), op);
        fields = l.fields;
        content = l.values;
    } else {
        for (const auto &[column, value] : texts) {
            const QString c = QString::fromLatin1(column);
            // Covers birthday, entrydate and leavedate, the three columns filled through boxDate;
            // "updatetime" is not in the list.
            const bool date = c == QLatin1String("birthday") || c.endsWith(QLatin1String("date"));
            if (date && value.isEmpty()) {
                // An emptied date is written as null and not as an empty text, and only if a date
                // was stored before. A date that was empty and stays empty adds nothing.
                if (!Loaded(c).toString().isEmpty())
                    content += c + QStringLiteral("=null,");
            } else {
                ChangedText(content, c, value);
            }
        }
        for (const auto &[column, box] : flags)
            ChangedFlag(content, QString::fromLatin1(column), box->isChecked());
        // Added even when no field changed, so the list is never empty. It also closes the list:
        // the pieces before it end in a comma and this one does not. Clearing only the birth date
        // gives "birthday=null," followed by the update time and the operator.
        content += "updatetime=" + SqlText(now) + ",updateop=" + op;
        // The row itself never counts as its own duplicate (codes compare without case).
        if (code != Loaded(QStringLiteral("tablecode")).toString())
            checkfld = "tablecode=" + SqlText(code) + " and staffid<>" + QString::number(RecordId);
        else
            checkfld = QStringLiteral("staffid<0");
    }

    QJsonObject rq;
    AddJsonPair(rq, "modalflag", QStringLiteral("0"));
    AddJsonPair(rq, "billflag", QStringLiteral("201"));
    AddJsonPair(rq, "updateflag", insert ? QStringLiteral("1") : QStringLiteral("2"));
    AddJsonPair(rq, "m_tbname", QStringLiteral("aa_staff"));
    AddJsonPair(rq, "m_fldname", fields);
    AddJsonPair(rq, "m_content", content);
    AddJsonPair(rq, "m_pkname", QStringLiteral("staffid"));
    rq.insert(QStringLiteral("m_pkid"), insert ? 0 : RecordId);
    AddJsonPair(rq, "m_billcodde", code);
    AddJsonPair(rq, "m_billid", QStringLiteral("3"));
    AddJsonPair(rq, "d_tbcnt", QStringLiteral("1"));
    try {
        // Adds the changed rights as detail table 0, so that they travel in the same request as
        // the employee's own row.
        AddDetailDelta(FDM_Right, rq, 0, QStringLiteral("xt_authoritydetail"), QStringLiteral("authoritydetailid"));
    } catch (...) {
        // The delta is reset on the failing path as well as on the normal one, so nothing of it is
        // left for the next save.
        ResetDetailDelta();
        // The caller expects a job in any case, so a failure while preparing is handed over as a
        // job that only answers the message.
        return [](db::MemTable &) { return QStringLiteral("保存失败！"); };
    }
    ResetDetailDelta();

    StaffLoginValues who{insert ? 0 : RecordId, name, CB_DL->isChecked(), CB_GLY->isChecked(), CB_LZ->isChecked()};
    // The job answers an empty text on success and the reason otherwise. It is mutable because it
    // completes its own copy of the request with the duplicate condition.
    return [rq, who, insert, checkfld, code](db::MemTable &saved) mutable {
        {
            // The inner block closes this connection before ExecuteSaveRequest starts its own
            // work.
            db::Connection conn(DbConnDefName);
            // Checked when the job runs and before anything is written, so a refusal leaves the
            // database as it was.
            const QString refusal = StaffSaveRefusal(conn, who);
            if (!refusal.isEmpty())
                return refusal;
        }
        // The code checked is the one that will be stored (an empty code is numbered).
        AddJsonPair(rq, "m_checkfld",
                    insert ? InsertCodeDuplicateCondition(QStringLiteral("tablecode"), code, 3) : checkfld);
        const QJsonObject reply = ExecuteSaveRequest(rq);
        const QString msg = reply.value(QStringLiteral("msg")).toString();
        if (!msg.isEmpty())
            return msg;
        // A new row's id is known only from the reply, while an update keeps its own. Going
        // through a variant reads the id whether the reply holds it as a number or as text.
        const qint64 id = insert ? reply.value(QStringLiteral("m_pkid")).toVariant().toLongLong() : who.staffId;
        // Reads the row back after saving, so the caller gets what was really stored, including a
        // code that was assigned during the save.
        LoadDataSet(saved, 0, QStringLiteral("aa_staff a"), QStringLiteral("*"), QStringLiteral("staffid asc"), 1,
                    "staffid=" + QString::number(id));
        return QString();
    };
}
