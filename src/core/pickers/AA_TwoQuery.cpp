/*
 * Lists records of one table and writes the picked row into a form box or a grid line.
 * ShowTwoQuery sets up the shared frame for the box being opened and starts the load; a pick then
 * arrives in applyPick, which goes by PickerMode to the box or the grid path. A project pick on a
 * delivery note leaves its price rule behind, and a later product pick reads that rule to propose
 * a price. Where the price has to be looked up, pickProduct keeps a copy of the row and
 * finishProductPick writes it when the price comes.
 */
#include "AA_TwoQuery.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <optional>

#include "core/globals.h"
#include "core/info_box.h"
#include "core/list_load_result.h"
#include "core/sql_like.h"
#include "picker_hooks.h"
#include "picker_list_view.h"
#include "price_proposal.h"
#include "platform/ui/popup_edit.h"
#include "platform/ui/popup_host.h"

namespace {

// The test 9=9 is true for any row, so this filter selects the same rows as loginflag=1 alone. It
// serves to make the text distinct: columnsFor compares with it to add the gly_flag column. The
// comparison is by string, so callers must pass exactly this text.
const QString kOperatorList = QStringLiteral("loginflag=1 and 9=9");

QVector<PickerColumn> columnsFor(const QString &table, const QString &extra)
{
    using K = PickerColumn::Kind;
    using C = PickerColumn::Colour;
    const QString qty = PickerNumberPattern(PointQty, CommaQty != 0);
    const QString price = PickerNumberPattern(PointPrice, CommaPrice != 0);
    // Names and addresses get a larger share of the list's width than codes and figures.
    auto text = [](const char *field, const char *caption) {
        const QString f = QString::fromUtf8(field);
        // The shares of the supplier list are 100, 160, 100, 100 and 160, so its name column
        // weighs 160 of 620, about a quarter.
        const int share = f == u"name" || f == u"sgdw_name" || f == u"adr" ? 160 : 100;
        return PickerColumn{f, QString::fromUtf8(caption), share, K::Text, {}, C::None};
    };
    auto number = [](const char *field, const char *caption, const QString &pattern, C colour) {
        return PickerColumn{QString::fromUtf8(field), QString::fromUtf8(caption), 100, K::Number, pattern, colour};
    };
    if (table == QLatin1String("aa_goods")) {
        QVector<PickerColumn> c{text("tablecode", "产品编号"), text("name", "产品名称"),
                                text("goodsmodal", "规格型号"), text("unit_name", "单位")};
        // The condition has to match as a whole text: goodsflag=1 shows costprice, which is also
        // what pickIntoGrid writes as the price, and anything else, such as goodsflag=0, shows
        // price.
        if (extra == QLatin1String("goodsflag=1"))
            c << number("costprice", "成本价", price, C::Price);
        else
            c << number("price", "单价", price, C::Price);
        return c;
    }
    if (table == QLatin1String("aa_provider"))
        return {text("tablecode", "厂商编号"), text("name", "厂商名称"), text("linkman", "联系人"),
                text("phone", "联系电话"), text("adr", "地址")};
    if (table == QLatin1String("aa_company"))
        return {text("tablecode", "工程编号"),
                text("name", "工程名称"),
                number("changerate", "转换比例", {}, C::None),
                text("sgdw_name", "施工单位"),
                number("p_g_qty", "计划方量", qty, C::Qty),
                number("t_g_qty", "累计方量", qty, C::Qty),
                number("t_c_qty", "累计车数", QStringLiteral("#,##0"), C::Qty)};
    if (table == QLatin1String("aa_carno"))
        return {text("name", "车号"), text("namecode", "助记码"), text("driver", "驾驶员"), text("phone", "联系电话"),
                number("changerate", "转换比例", {}, C::None)};
    if (table == QLatin1String("aa_staff")) {
        QVector<PickerColumn> c{text("tablecode", "员工编号"), text("name", "员工姓名"), text("namecode", "助记码")};
        if (extra == kOperatorList)
            c << PickerColumn{QStringLiteral("gly_flag"), QStringLiteral("管理员"), 100, K::Check, {}, C::None};
        return c;
    }
    return {text("name", "名称"), text("namecode", "助记码")};
}

} // namespace

TFrm_AA_TwoQuery::TFrm_AA_TwoQuery(QWidget *parent) : PickerFrame(parent)
{
    setObjectName(QStringLiteral("Frm_AA_TwoQuery1"));
    cxGDBTV_Q->setHeaderShown(true);
    using K = PickerColumn::Kind;
    using C = PickerColumn::Colour;
    cxGDBTV_Q->setColumns({{QStringLiteral("tablecode"), QStringLiteral("编号"), 90, K::Text, {}, C::None},
                           {QStringLiteral("name"), QStringLiteral("名称"), 165, K::Text, {}, C::None}});
}

void SetTwoQueryPriceEdit(TFrm_AA_TwoQuery *frame, QWidget *priceEdit)
{
    if (frame)
        frame->PriceEdit = priceEdit;
}

// PlanQtyEdit doubles as the mark of a delivery note: ShowTwoQuery and pickIntoBox test it before
// they touch the project values, so a null planQty turns that behaviour off even when the other
// edits are given.
void SetTwoQueryProjectEdits(TFrm_AA_TwoQuery *frame, QWidget *planQty, QWidget *totalQty, QWidget *totalTrips,
                             QWidget *contract, QWidget *distance, ui::PopupEdit *projectBox)
{
    if (!frame)
        return;
    frame->PlanQtyEdit = planQty;
    frame->TotalQtyEdit = totalQty;
    frame->TotalTripsEdit = totalTrips;
    frame->ContractEdit = contract;
    frame->DistanceEdit = distance;
    // Null keeps the box registered earlier, so prices still find their project.
    if (projectBox)
        frame->ProjectBox = projectBox;
}

void ShowTwoQuery(TFrm_AA_TwoQuery *frame, int mode, db::MemTable *targetTable, QTableView *targetView,
                  const QString &targetField, ui::PopupHost *popupPanel, ui::PopupEdit *popupEdit,
                  QWidget *dependentEdit1, QWidget *dependentEdit2, QWidget *dependentEdit3, QWidget *dependentEdit4,
                  const QString &table, const QString &keyField, const QString &fields, const QString &orderField,
                  const QString &extraCondition)
{
    if (!frame)
        return;
    // While this is set SpBtSearchClick returns at once. configureCommon clears the search text,
    // which would otherwise start a load with the previous box's table and condition.
    frame->PickerConfiguring = true;
    frame->configureCommon(mode, targetTable, targetView, targetField, popupPanel, popupEdit, table, keyField,
                           fields, orderField, extraCondition);
    frame->DependentEdit1 = dependentEdit1;
    frame->DependentEdit2 = dependentEdit2;
    frame->DependentEdit3 = dependentEdit3;
    frame->DependentEdit4 = dependentEdit4;
    frame->SpBtClear->setVisible(true);
    frame->SpBtAdd->setVisible(extraCondition != kOperatorList && extraCondition != QLatin1String("loginflag=1"));

    int width = 400;
    if (mode == 0) {
        if (table == QLatin1String("aa_goods")) {
            width = 600;
            // configureCommon stores the target table in mode 1 only, so a product box needs the
            // bill's line table set here; finishProductPick and writeEmptyProductLine write to it.
            frame->TargetDataSet = targetTable;
        } else if (table == QLatin1String("aa_company")) {
            width = frame->PlanQtyEdit && popupEdit ? popupEdit->width() : 600;
            // The note's own project box: its key is the project of the product prices.
            if (frame->PlanQtyEdit && popupEdit)
                frame->ProjectBox = popupEdit;
        } else if (table == QLatin1String("aa_provider")) {
            width = 600;
        }
    } else {
        width = 600;
    }
    if (popupPanel)
        popupPanel->setPopupWidth(width);

    frame->cxGDBTV_Q->setColumns(columnsFor(table, extraCondition));
    // These three must be reset before the refresh: the load takes its page and mode from them
    // now, and pagerStep reads them when the rows come. Left over from the previous box, page 4
    // might be asked of a list with one page.
    frame->CurrentPage = 1;
    frame->PagedLoad = 1;
    frame->LastPagerAction = 0;
    frame->RefreshTwoQuery();
    frame->PickerConfiguring = false;
}

QString TFrm_AA_TwoQuery::searchCondition(const QString &t) const
{
    auto like = [&t](const char *column) { return SqlLikeContains("a." + QString::fromLatin1(column), t); };
    const QString byName = "(" + like("name") + " or " + like("namecode") + ")";
    QStringList tests;
    if (PickerTable == QLatin1String("aa_goods"))
        tests = {like("tablecode"), byName, like("goodsmodal"), like("unit_name"), like("remark")};
    else if (PickerTable == QLatin1String("aa_company"))
        tests = {byName, like("tablecode"), like("sgdw_name"), like("linkman"), like("phone"), like("adr")};
    else if (PickerTable == QLatin1String("aa_provider"))
        tests = {byName, like("tablecode"), like("linkman"), like("phone"), like("adr")};
    else if (PickerTable == QLatin1String("aa_carno"))
        tests = {byName, like("driver"), like("phone"), like("remark")};
    else if (PickerTable == QLatin1String("aa_staff"))
        tests = {byName, like("tablecode"), like("phone"), like("adr"), like("remark")};
    else
        tests = {like("name"), like("namecode")};
    // The outer brackets are needed because RefreshQuery appends further tests with "and", which
    // binds tighter than "or". Without them a vehicle search would return a row with a matching
    // driver even if its useflag were not 0.
    return " (" + tests.join(QStringLiteral(" or ")) + ")";
}

void TFrm_AA_TwoQuery::applyPick()
{
    // Enter still reaches the frame while a price is being read, since the search box is then
    // read-only but not disabled. A second pick would overlap the first, so it is ignored.
    if (productPickPending_)
        return; // one pick at a time
    if (PickerMode == 0)
        pickIntoBox();
    else
        pickIntoGrid();
}

// Appends the line when the line table is empty, else edits its current line.
static bool beginLine(db::MemTable *t)
{
    // A true result means that the line is open for change and the caller must post it. With a
    // missing or closed table the callers skip the line.
    if (!t || !t->isActive())
        return false;
    if (t->rowCount() == 0)
        t->append();
    else
        t->edit();
    return true;
}

// Used when no row fits the typed text: the line takes that text as its name with goodsid 0, so it
// refers to no product record, and the price edit goes to 0.
void TFrm_AA_TwoQuery::writeEmptyProductLine()
{
    SetPickEditNumber(PriceEdit, 0);
    if (beginLine(TargetDataSet)) {
        PutPickField(*TargetDataSet, QStringLiteral("goodsid"), 0);
        PutPickField(*TargetDataSet, QStringLiteral("name"), Edit1->text());
        PutPickField(*TargetDataSet, QStringLiteral("costprice"), QStringLiteral("0"));
        TargetDataSet->post();
    }
}

// A picked product as its pick writes it, taken from the list when the pick is made: the list
// may be read again before a price that is looked up comes.
struct TFrm_AA_TwoQuery::ProductPick
{
    QString name;
    qint64 key = 0;
    ProductPriceInfo prices;
    QHash<QString, QString> texts; // the line's fields as text
};

namespace {
// pickProduct copies these fields and finishProductPick looks them up by name. A field written
// there but missing here would come out as an empty text and overwrite the line's value.
const char *const kProductLineFields[] = {"goodsid",   "tablecode", "name",      "goodsmodal", "unit_name",
                                          "costprice", "suserdef1", "suserdef2", "suserdef3",  "suserdef4",
                                          "suserdef5", "suserdef6"};
}

void TFrm_AA_TwoQuery::pickProduct()
{
    ProductPick p;
    p.name = popValue(QStringLiteral("name")).toString();
    p.key = popValue(QStringLiteral("goodsid")).toLongLong();
    p.prices = ProductPriceInfoOf(FDM_Pop);
    for (const char *f : kProductLineFields)
        p.texts.insert(QString::fromLatin1(f), popValue(QString::fromLatin1(f)).toString());
    // Project and rule are taken at the moment of the pick, so a later change to either does not
    // alter a price already being read. Without a project box the key is 0.
    const qint64 projectKey = ProjectBox ? ProjectBox->tag() : 0;
    const int policy = PricePolicy;
    // Rules that need no read are settled at once on this thread, and no price then counts as 0.
    // The path below treats a missing price as a failure instead.
    if (!PriceNeedsRead(policy)) {
        finishProductPick(p, ProposedPrice(policy, p.prices, projectKey).value_or(0));
        return;
    }
    // The look-up runs on a worker. The pick is made when the price comes, the drop-down open
    // and busy meanwhile: it keeps the host's input, so nothing reads the line or the price before
    // they are written. Closing the drop-down drops the pick.
    const int pick = ++productPicks_;
    // The number identifies the pick. If pick 3 waits and the drop-down is closed, hideEvent sets
    // this to 0, and a new pick that waits becomes 4; the late answer of pick 3 matches neither
    // and is dropped.
    productPickPending_ = pick;
    // The worker writes this and the answer below reads it afterwards. It stays empty if the read
    // throws or finds no price.
    auto price = std::make_shared<std::optional<double>>();
    runRead([price, policy, prices = p.prices, projectKey] { *price = ProposedPrice(policy, prices, projectKey); },
            [this, pick, price, p](bool ok) {
                if (productPickPending_ != pick)
                    return;
                productPickPending_ = 0;
                if (ok && price->has_value()) {
                    finishProductPick(p, **price);
                    return;
                }
                // No price read is no price of 0: nothing is picked and the drop-down stays for
                // another try. Told once the read's steps are over.
                QTimer::singleShot(0, this, [this] {
                    // The message waits for the next turn of the event loop: runRead lowers the
                    // busy state after this callback returns, and a modal box opened directly
                    // would hold that up.
                    standAside([](QWidget *) { ShowInfo(ListLoadFailedText); });
                });
            });
}

// As a pick without a look-up writes it: box hint, price edit, line, then the box.
void TFrm_AA_TwoQuery::finishProductPick(const ProductPick &p, double price)
{
    PickedName = p.name;
    PickedKey = p.key;
    SetPickEditHint(PopupEdit, p.texts.value(QStringLiteral("tablecode")));
    SetPickEditNumber(PriceEdit, price);
    if (beginLine(TargetDataSet)) {
        for (const char *f : {"goodsid", "tablecode", "name", "goodsmodal", "unit_name"})
            PutPickField(*TargetDataSet, QString::fromLatin1(f), p.texts.value(QString::fromLatin1(f)));
        // PutPickField converts these texts to the type of the field, so 1 and 350.5 reach a
        // numeric field as numbers and an empty cost price becomes 0.
        PutPickField(*TargetDataSet, QStringLiteral("qty"), QStringLiteral("1"));
        PutPickField(*TargetDataSet, QStringLiteral("price"), DecimalText(price));
        PutPickField(*TargetDataSet, QStringLiteral("costprice"), p.texts.value(QStringLiteral("costprice")));
        for (int i = 1; i <= 6; ++i) {
            const QString f = "suserdef" + QString::number(i);
            PutPickField(*TargetDataSet, f, p.texts.value(f));
        }
        TargetDataSet->post();
    }
    finishBoxPick();
}

void TFrm_AA_TwoQuery::hideEvent(QHideEvent *e)
{
    // Hiding the list drops a waiting pick; the read itself runs on and its answer is ignored.
    // standAside hides the host too, so opening the entry editor has the same effect.
    productPickPending_ = 0;
    PickerFrame::hideEvent(e);
}

void TFrm_AA_TwoQuery::pickIntoBox()
{
    const bool isCompany = PickerTable == QLatin1String("aa_company");
    // Without a row, and unless typed text may be kept, the empty name and key 0 go through
    // finishBoxPick and so clear the box. Staff is left out of keeping, so an unknown staff name
    // is not accepted.
    if (!currentPopRow()) {
        PickedName.clear();
        PickedKey = 0;
        if (PickerTable != QLatin1String("aa_staff") && AutoSaveBillBoxData) {
            PickedName = Edit1->text();
            // A typed project of the delivery note: rule 0, full rate, no totals. Only the note
            // (its project edits registered) owns these values.
            if (isCompany && PlanQtyEdit) {
                PricePolicy = 0;
                ProjectChangeRate = 100;
                SetPickEditNumber(PlanQtyEdit, 0);
                ProjectQtyBase = 0;
                SetPickEditNumber(TotalQtyEdit, 0);
                SetPickEditHint(TotalQtyEdit, QStringLiteral("0"));
                ProjectTripsBase = 0;
                SetPickEditNumber(TotalTripsEdit, 0);
                SetPickEditText(ContractEdit, QString());
                SetPickEditText(DistanceEdit, QString());
            } else if (PickerTable == QLatin1String("aa_goods")) {
                writeEmptyProductLine();
            }
        }
        finishBoxPick();
        return;
    }

    if (PickerTable == QLatin1String("aa_goods")) {
        pickProduct(); // ends the pick, now or once the price is read; it names the pick then
        return;
    }
    PickedName = popValue(QStringLiteral("name")).toString();
    auto text = [this](const char *f) { return popValue(QString::fromLatin1(f)).toString(); };
    auto number = [this](const char *f) { return popValue(QString::fromLatin1(f)).toDouble(); };
    if (isCompany) {
        PickedKey = popValue(QStringLiteral("companyid")).toLongLong();
        SetPickEditText(DependentEdit1, text("sgdw_name"));
        if (PlanQtyEdit) {
            // pickProduct reads this rule later. Picking another project thus changes the price
            // proposed for the next product, not a line already written.
            PricePolicy = popValue(QStringLiteral("useprice")).toInt();
            ProjectChangeRate = number("changerate");
            SetPickEditNumber(PlanQtyEdit, number("p_g_qty"));
            ProjectQtyBase = number("t_g_qty");
            SetPickEditNumber(TotalQtyEdit, ProjectQtyBase);
            ProjectTripsBase = number("t_c_qty");
            SetPickEditNumber(TotalTripsEdit, ProjectTripsBase);
            SetPickEditText(ContractEdit, text("pactno"));
            SetPickEditText(DistanceEdit, text("carno_range"));
        }
    } else if (PickerTable == QLatin1String("aa_provider")) {
        PickedKey = popValue(QStringLiteral("providerid")).toLongLong();
        // The caller must pass the edits for contact, phone and address to ShowTwoQuery in this
        // order; a null one is skipped.
        SetPickEditText(DependentEdit1, text("linkman"));
        SetPickEditText(DependentEdit2, text("phone"));
        SetPickEditText(DependentEdit3, text("adr"));
    } else if (PickerTable == QLatin1String("aa_carno")) {
        SetPickEditText(DependentEdit1, text("driver"));
        CarChangeRate = number("changerate");
    } else if (PickerTable == QLatin1String("aa_staff")) {
        PickedKey = popValue(QStringLiteral("staffid")).toLongLong();
    }
    finishBoxPick();
}

void TFrm_AA_TwoQuery::pickIntoGrid()
{
    db::MemTable *t = TargetDataSet;
    const bool goods = PickerTable == QLatin1String("aa_goods");
    // Without a row something is written only for products and when typed text may be kept. The
    // text then goes in as tablecode, whereas the box path stores it as the name. The grid moves
    // on in either case.
    if (!currentPopRow()) {
        if (AutoSaveBillBoxData && goods && beginLine(t)) {
            PutPickField(*t, QStringLiteral("goodsid"), 0);
            PutPickField(*t, QStringLiteral("tablecode"), Edit1->text());
            t->post();
        }
    } else if (beginLine(t)) {
        if (PickerTable == QLatin1String("aa_company")) {
            PutPickField(*t, QStringLiteral("companyid"), popValue(QStringLiteral("companyid")).toLongLong());
            PutPickField(*t, PickerTargetField, popValue(QStringLiteral("name")).toString());
        } else if (goods) {
            for (const char *f : {"goodsid", "tablecode", "name", "goodsmodal", "unit_name"})
                PutPickField(*t, QString::fromLatin1(f), popValue(QString::fromLatin1(f)).toString());
            PutPickField(*t, QStringLiteral("qty"), QStringLiteral("1"));
            // Materials go in at their cost price.
            PutPickField(*t, QStringLiteral("price"), popValue(QStringLiteral("costprice")).toString());
            for (int i = 1; i <= 6; ++i) {
                const QString f = "suserdef" + QString::number(i);
                PutPickField(*t, f, popValue(f).toString());
            }
        }
        t->post();
    }
    moveTargetGridOn();
}

void TFrm_AA_TwoQuery::clearTarget()
{
    // The base class empties the box and its key; the proposed price of the removed product would
    // otherwise stay in the price edit.
    PickerFrame::clearTarget();
    if (PickerMode == 0 && PickerTable == QLatin1String("aa_goods"))
        SetPickEditNumber(PriceEdit, 0);
}

void TFrm_AA_TwoQuery::addRecord()
{
    struct Editor
    {
        const char *table, *right, *module;
    };
    // An entry ties a table to the right needed for adding and to the word shown in the refusal. A
    // table without an entry falls through the loop, and the button then does nothing.
    static const Editor editors[] = {
        {"aa_staff", "0100403", "员工目录"}, {"aa_company", "0100603", "工程目录"},
        {"aa_goods", "0100903", "产品目录"}, {"aa_carno", "0100203", "车辆目录"},
        {"aa_provider", "0102303", "厂商目录"},
    };
    for (const Editor &e : editors)
        if (PickerTable == QLatin1String(e.table)) {
            openEntryEditor(PickerTable, QString::fromLatin1(e.right), QString::fromUtf8(e.module), PickerKeyField);
            return;
        }
}

ui::PopupHost *MakeTwoQueryHost(QWidget *owner, TFrm_AA_TwoQuery **frame)
{
    auto *host = new ui::PopupHost(owner);
    host->setObjectName(QStringLiteral("PL_TwoQuery"));
    *frame = new TFrm_AA_TwoQuery;
    (*frame)->setObjectName(QStringLiteral("Frm_AA_TwoQuery1"));
    host->setContent(*frame);
    return host;
}
