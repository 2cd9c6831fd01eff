/*
 * Gives the grids one look and turns stored numbers into formats, colours and kinds. The number
 * formats are built from the Point and Comma settings at each call, so a changed setting shows the
 * next time a format is asked for. Layout rows store placeholders and codes, which the Cfg, Editor
 * and Footer functions translate, with a fallback for values out of range. The cell stylers
 * compare values as text, so one test serves whatever type a column was loaded with.
 */
#include "grid_helpers.h"

#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QTableView>

#include "core/data_module.h"
#include "core/globals.h"
#include "platform/db/mem_table.h"
#include "platform/format/delphi_format.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/grid/data_grid.h"

namespace {

// Used through IsNumberField to decide which zeros DrawNumberCell greys; a number field not listed
// keeps its normal colour at zero.
const char *const kNumberFields[] = {
    "qty", "price", "costprice", "amt", "costamt", "profit", "barcodecnt", "startqty", "endqty", "gtrate",
    "dfrate", "by_t_amt", "by_xm_amt", "by_bj_amt", "by_zn_amt", "by_dk_amt", "by_yh_amt", "by_ys_amt",
    "by_ss_amt", "yjamt", "ysamt", "qkamt", "_smsqty", "marea", "by_marea", "by_yjamt", "by_ysamt",
    "by_totalamt", "fuserdef1", "fuserdef2", "fuserdef3", "fuserdef4", "fuserdef5", "fuserdef6",
    "d_t_fuserdef1", "d_t_fuserdef2", "d_t_fuserdef3", "curstock", "by_curstock", "minstock", "maxstock"};

// decimalsPattern(2, true) gives "#,##0.00" and decimalsPattern(0, false) gives "0". The 0 before
// the point keeps the leading digit of values below one.
QString decimalsPattern(int n, bool comma)
{
    QString p = comma ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (n > 0)
        p += QLatin1Char('.') + QString(n, QLatin1Char('0'));
    return p;
}

// Quantity and amount share one rule: 0..4 decimals, otherwise up to four optional ones.
QString qtyLike(int point, int comma)
{
    // Only the setting 1 turns separators on. With them, point 2 gives "#,##0.00", while 7 or -1
    // gives "#,##.####".
    const bool sep = comma == 1;
    if (point >= 0 && point <= 4)
        return decimalsPattern(point, sep);
    return sep ? QStringLiteral("#,##.####") : QStringLiteral("#.####");
}

// A table value as the grid would show it in text (null = empty).
QString valueText(const QVariant &v)
{
    if (v.isNull())
        return {};
    // Fifteen digits hide binary rounding noise (0.1 + 0.2 reads "0.3") and a whole number carries
    // no decimals, so 2.0 reads "2" and matches the text tests below.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

} // namespace

ui::GridPalette ProgramGridPalette()
{
    // The data module's styles in the program's palette: white rows with every second one in
    // a light info tint, a yellow selection in bold maroon, a white footer in bold red, grey
    // read-only text, and the four band colours softened.
    ui::GridPalette p;
    p.content = Qt::white;
    p.oddRow = QColor(0xfd, 0xfb, 0xec);
    p.selection = QColor(0xff, 0xec, 0x9e);
    p.selectionText = QColor(0x80, 0x00, 0x00);
    p.selectionBold = true;
    p.readOnlyText = QColor(0x80, 0x80, 0x80);
    p.footer = QColor(0xfa, 0xfb, 0xfc);
    p.footerText = QColor(0xd0, 0x1c, 0x1c);
    p.footerBold = true;
    p.indicatorSelectedText = QColor(0x80, 0x00, 0x00);
    p.band[0] = QColor(0xcf, 0xe5, 0xff);
    p.band[1] = QColor(0xff, 0xe4, 0xc8);
    p.band[2] = QColor(0xe6, 0xe6, 0xff);
    p.band[3] = QColor(0xe6, 0xe6, 0xff);
    // Bands 2 and 3 share one background, so this text colour is what sets band 2 apart.
    p.bandText[2] = QColor(0xd0, 0x1c, 0x1c);
    return p;
}

void ApplyGridStyles(ui::DataGrid *grid)
{
    if (!grid)
        return;
    grid->setGridPalette(ProgramGridPalette());
    grid->setIndicatorCaption(QStringLiteral("序号"));
    grid->setEmptyText(NoDataText);
}

void ShowLoadOutcome(ui::DataGrid *grid, const QString &failure)
{
    // The text itself serves as the mark of a failed load: a later success resets the empty text
    // only if it still reads this, so a text a window set for itself survives. The grid must not
    // be null here.
    static const QString failed = QStringLiteral("提示：数据加载失败！");
    if (!failure.isEmpty())
        grid->setEmptyText(failed);
    else if (grid->emptyText() == failed)
        grid->setEmptyText(NoDataText);
}

void ApplyBandedGridStyles(ui::DataGrid *grid) { ApplyGridStyles(grid); }

int ClearGridSort(ui::DataGrid *grid)
{
    if (!grid)
        return 0;
    grid->clearSort();
    // QHeaderView::count takes in hidden sections too, so this can exceed the columns in view.
    return grid->view()->horizontalHeader()->count();
}

void FocusFirstRow(ui::DataGrid *grid)
{
    if (grid && grid->rowCount() > 0)
        grid->focusFirstRow();
}

bool ViewHasColumn(const ui::DataGrid *grid, const QString &field) { return grid && grid->hasColumn(field); }

void AddHiddenColumn(ui::DataGrid *grid, const QString &field)
{
    // The check makes repeated calls harmless: a field already present, shown or hidden, is not
    // added twice.
    if (grid && !grid->hasColumn(field))
        grid->addHiddenColumn(field);
}

void ShowActivityIndicator(ui::BusyIndicator *indicator, bool on)
{
    if (!indicator)
        return;
    indicator->setVisible(on);
    if (on)
        indicator->start();
    else
        indicator->stop();
}

bool IsNumberField(const QString &field)
{
    for (const char *f : kNumberFields)
        if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Splits on zero first. A quantity of 12 gets QtyFontColor in bold, a quantity of 0.0 reads "0"
// and turns grey, and a costamt of 12 keeps its style because only the fields tested here have a
// colour. NULL reads as empty text, so it is not greyed as a zero.
void DrawNumberCell(const ui::DataGrid &, int, const QString &field, const QVariant &value, ui::CellStyle &style)
{
    const QString f = field.toLower();
    const QString text = valueText(value);
    if (text != QLatin1String("0")) {
        int colour = -1;
        if (f == QLatin1String("qty") || f == QLatin1String("curstock"))
            colour = QtyFontColor;
        else if (f == QLatin1String("price"))
            colour = PriceFontColor;
        else if (f == QLatin1String("costprice"))
            colour = CostPriceFontColor;
        else if (f == QLatin1String("amt"))
            colour = AmtFontColor;
        // Still -1 when no field matched, which leaves the style untouched.
        if (colour >= 0) {
            style.text = ui::fromTColor(colour);
            style.bold = 1;
        }
        return;
    }
    if (IsNumberField(f))
        style.text = QColor(128, 128, 128);
}

// Acts on the whole row, whichever cell is drawn, when its billstate reads "2". It writes the same
// text colour and bold flag as DrawNumberCell, so when both act on one style, the later one wins.
void DrawVoidedRow(const ui::DataGrid &grid, int tableRow, const QString &, const QVariant &, ui::CellStyle &style)
{
    const db::MemTable *t = grid.table();
    if (!t || tableRow < 0 || !t->hasField(QStringLiteral("billstate")))
        return;
    if (valueText(t->value(tableRow, QStringLiteral("billstate"))) == QLatin1String("2")) {
        style.background = QColor(0xec, 0xee, 0xf1); // button face
        style.text = Qt::black;
        style.bold = 0;
    }
}

// The filter returns true for rows that count. A NULL billstate reads as empty text, not "2", and
// therefore stays in the totals.
void LeaveVoidedBillsOutOfTotals(ui::DataGrid *grid)
{
    grid->setFooterRowFilter([](const db::MemTable &t, int row) {
        return valueText(t.value(row, QStringLiteral("billstate"))) != QLatin1String("2");
    });
}

// Prices allow 0..10 fixed decimals, the other kinds 0..4; beyond that a free pattern with
// optional digits is used. Percentages take no separators: PointPercentage 2 gives "0.00%". An
// unknown kind gives an empty format.
QString NumberDisplayFormat(int kind)
{
    switch (kind) {
    case 0:
        return qtyLike(PointQty, CommaQty);
    case 1: {
        const bool sep = CommaPrice == 1;
        if (PointPrice >= 0 && PointPrice <= 10)
            return decimalsPattern(PointPrice, sep);
        return sep ? QStringLiteral("#,##.##########") : QStringLiteral("#.##########");
    }
    case 2:
        return qtyLike(PointAmt, CommaAmt);
    case 9:
        if (PointPercentage >= 0 && PointPercentage <= 4)
            return decimalsPattern(PointPercentage, false) + QLatin1Char('%');
        return QStringLiteral("#.####%");
    default:
        return {};
    }
}

int NumberDecimalPlaces(int kind)
{
    // The fallback equals the number of optional digits in the free pattern of the same kind: 10
    // for price, 4 for the others.
    auto pick = [](int v, int other) { return (v >= 0 && v <= 4) ? v : other; };
    switch (kind) {
    case 0: return pick(PointQty, 4);
    case 1: return pick(PointPrice, 10);
    case 2: return pick(PointAmt, 4);
    case 9: return pick(PointPercentage, 4);
    default: return 4; // no caller passes another kind
    }
}

void ApplyNumberFormat(int kind, QDoubleSpinBox *box)
{
    // setDecimals also rounds the value already in the box, so the format belongs before the value
    // is set.
    if (box)
        box->setDecimals(NumberDecimalPlaces(kind));
}

// The point stays with the fraction: "12.50" splits into "12" and ".50", so the two parts joined
// give the whole again. Without a point, the integer part is the full text and the fraction is
// empty.
QString FormatNumberPart(int part, int kind, double value)
{
    // The free formats ("#,##.####") would give 0.5 an empty integer part.
    QString text = formatShownNumber(NumberDisplayFormat(kind), value);
    if (text.isEmpty())
        text = QString::number(value, 'g', 15);
    if (part == -1)
        return text;
    const int dot = int(text.indexOf(QLatin1Char('.')));
    if (part == 0)
        return dot >= 0 ? text.left(dot) : text;
    return dot >= 0 ? text.mid(dot) : QString();
}

// The stored string is a key here, not a pattern: the number of "#" after the point selects a
// number kind. "#.##" means quantity, so with PointQty 3 and CommaQty 1 it becomes "#,##0.000". A
// string that is no known key is returned unchanged and used as a format itself.
QString CfgDisplayFormatOf(const QString &p)
{
    if (p == QLatin1String("#.##"))
        return NumberDisplayFormat(0);
    if (p == QLatin1String("#.##########"))
        return NumberDisplayFormat(1);
    if (p == QLatin1String("#.####"))
        return NumberDisplayFormat(2);
    if (p == QLatin1String("#.#########"))
        return NumberDisplayFormat(9);
    if (p == QLatin1String("#.#"))
        return QStringLiteral("#,##0");
    // These keys stand for no format and must be caught before the final return, which would pass
    // them on as literal patterns.
    static const QStringList empty{QStringLiteral("#.###"), QStringLiteral("%"), QStringLiteral("#.#####"),
                                   QStringLiteral("‰"), QStringLiteral("#.######"), QStringLiteral("#.#######"),
                                   QStringLiteral("#.########"), QStringLiteral("x")};
    if (empty.contains(p))
        return {};
    return p;
}

// Depends on the current row of the shared layout table, so the caller must have positioned it
// first.
QString CfgDisplayFormat()
{
    if (!Clt_DM1)
        return {};
    const db::MemTable &t = Clt_DM1->FDM_GridCfg;
    return CfgDisplayFormatOf(t.fieldValue(QStringLiteral("d_coldisplayformat")).toString());
}

// The cast relies on ui::EditorKind being numbered like the stored codes; renumbering that enum
// would change the meaning of saved layouts.
ui::EditorKind EditorKindOf(int code)
{
    return (code >= 0 && code <= 10) ? ui::EditorKind(code) : ui::EditorKind::Default;
}

// Same dependence on numbering as EditorKindOf, here for the codes 0..5.
ui::SummaryKind FooterSummaryKind(int code)
{
    return (code >= 0 && code <= 5) ? ui::SummaryKind(code) : ui::SummaryKind::None;
}

SummaryPosition FooterSummaryPosition(int code)
{
    return code == 1 ? SummaryPosition::Group : SummaryPosition::Footer;
}

// Same conversion as valueText above; keep the two alike, or colourings that compare through this
// one would disagree with the stylers here.
QString GridCellText(const QVariant &value)
{
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}
