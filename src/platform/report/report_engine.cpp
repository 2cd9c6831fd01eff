/*
 * Turns a report template and its datasets into pages of positioned primitives, and checks
 * template texts for bad expressions or texts too big for their boxes. A Report keeps the
 * template, the dataset pointers and the finished pages; a Preparer is built from it for one run,
 * or as an expression evaluator for the checks. A run lists the data rows, then sends bands
 * through emitBand and place, where texts are evaluated through the ExprContext overrides. Those
 * overrides read two pieces of shared state, the current row and the rows in scope for sums, so
 * both must be set before a text is evaluated. Template, datasets and decimals must be in place
 * before prepare, which copies their values into the pages.
 */
#include "report_engine.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QDir>
#include <QTime>
#include <algorithm>
#include <cmath>

#include "platform/db/mem_table.h"
#include "platform/format/date_parse.h"
#include "platform/format/decimal_sum.h"
#include "platform/format/delphi_format.h"
#include "report_expr.h"
#include "report_output.h"

namespace report {

// Copies over the properties that matter for the object's kind. The text is still the raw template
// text and a picture has no image yet: place fills in both, and textsThatDoNotFit does the same
// for the text.
Primitive primitiveOf(const ReportObject &o, const QRectF &rect)
{
    Primitive p;
    p.rect = rect;
    switch (o.kind) {
    case ObjectKind::Text:
        p.kind = Primitive::Text;
        p.text = o.text;
        p.fontFamily = o.fontFamily;
        p.fontSize = o.fontSize;
        p.bold = o.bold;
        p.italic = o.italic;
        p.colour = o.textColour;
        p.align = o.hAlign | o.vAlign;
        p.wordWrap = o.wordWrap;
        p.frame = o.frame;
        p.fill = o.fill;
        break;
    case ObjectKind::Line:
        p.kind = Primitive::Line;
        p.lineWidth = o.lineWidth;
        p.lineColour = o.lineColour;
        break;
    case ObjectKind::Rectangle:
        p.kind = Primitive::Rectangle;
        p.lineWidth = o.lineWidth;
        p.lineColour = o.lineColour;
        p.frame = o.frame;
        p.fill = o.fill;
        break;
    case ObjectKind::Picture:
        p.kind = Primitive::Image;
        p.keepAspect = o.keepAspect;
        break;
    }
    return p;
}

namespace {

// A printed data row: the row of the master and of the detail dataset (-1: none).
struct RowRef
{
    int master = -1;
    int detail = -1;
};

// The fewest decimals (up to 10) that write the number without rounding it.
int ownDecimals(double v)
{
    // The tolerance absorbs binary noise, growing with the value because doubles get coarser: 0.1
    // + 0.2 is stored as slightly more than 0.3, yet gives 1 decimal. 2.5 fails at d = 0 (3
    // against 2.5) and passes at d = 1.
    const double tolerance = std::max(1e-11, std::abs(v) * 1e-13);
    double scale = 1;
    for (int d = 0; d < 10; ++d, scale *= 10)
        if (std::abs(std::round(v * scale) / scale - v) <= tolerance)
            return d;
    return 10;
}

// The number pattern with at least `decimals` places: required ones where the pattern requires
// any (or has none), else optional ones; -1 keeps the pattern. Patterns beyond one plain section
// are kept as written.
bool plainPattern(const QString &pattern)
{
    // A second section or quoted text could hold points and digits of its own, which
    // patternWithDecimals would mistake for the places it has to rewrite.
    return !pattern.contains(QLatin1Char(';')) && !pattern.contains(QLatin1Char('%'))
           && !pattern.contains(QLatin1Char('\'')) && !pattern.contains(QLatin1Char('"'));
}

// Splits the pattern at the point, counts the placeholders after it and writes a new run of them.
// "#,##0.00" with 3 decimals becomes "#,##0.000", "0.##" with 1 stays "0.##", and an empty pattern
// with 2 becomes "0.00".
QString patternWithDecimals(const QString &pattern, int decimals)
{
    if (decimals < 0 || !plainPattern(pattern))
        return pattern;
    const int point = int(pattern.indexOf(QLatin1Char('.')));
    QString whole = point < 0 ? pattern : pattern.left(point);
    const QString fraction = point < 0 ? QString() : pattern.mid(point + 1);
    int required = 0, optional = 0, end = 0;
    while (end < fraction.size() && (fraction[end] == QLatin1Char('0') || fraction[end] == QLatin1Char('#'))) {
        (fraction[end] == QLatin1Char('0') ? required : optional)++;
        ++end;
    }
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // A pattern with only optional places keeps them optional, so trailing zeros stay hidden. One
    // required place makes the whole new run required.
    const bool optionalOnly = required == 0 && optional > 0;
    const int places = std::max(decimals, optionalOnly ? optional : required);
    // Whatever follows the placeholders, such as a unit, is put back after the new run.
    return whole + (places > 0 ? "." + QString(places, optionalOnly ? QLatin1Char('#') : QLatin1Char('0')) : QString())
           + fraction.mid(end);
}

// `fieldDecimals` >= 0: the value is a field (or a sum of one) printed with at least that many
// decimals and no fewer than its own.
QString displayText(const QVariant &v, const ReportObject &o, int fieldDecimals = -1)
{
    if (v.isNull() || !v.isValid())
        return QString();
    // With 2 field decimals and the format "0.00", 2.5 prints as 2.50, while 1.2345 needs 4 places
    // of its own and prints in full.
    auto number = [&](double d) {
        const int places = fieldDecimals < 0 ? -1 : std::max(fieldDecimals, ownDecimals(d));
        return formatFloat(patternWithDecimals(o.format, places), d);
    };
    switch (o.formatKind) {
    case FormatKind::Number:
        if (isNumber(v))
            return number(v.toDouble());
        // Datasets may hold numbers as text. Blank text prints nothing, "1,234.5" loses its comma
        // and is formatted as 1234.5, and text that is not a number prints unchanged.
        if (v.toString().trimmed().isEmpty())
            return QString();
        {
            QString t = v.toString().trimmed();
            t.remove(QLatin1Char(','));
            bool ok = false;
            const double d = t.toDouble(&ok);
            return ok ? number(d) : v.toString();
        }
    case FormatKind::DateTime: {
        QDateTime dt;
        if (v.typeId() == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (v.typeId() == QMetaType::QDate)
            dt = QDateTime(v.toDate(), QTime(0, 0));
        else if (v.typeId() == QMetaType::QTime)
            dt = QDateTime(QDate(1899, 12, 30), v.toTime());
        else
            dt = parseLooseDateTime(v.toString());
        return dt.isValid() ? formatDateTime(o.format, dt) : v.toString();
    }
    case FormatKind::None:
        break;
    }
    // No format chosen: each type falls back to a fixed form that does not depend on the locale of
    // the machine for dates and times.
    if (isNumber(v))
        return formatFloat(QString(), v.toDouble());
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QTime)
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return v.toString();
}

// Compares two parsed trees node by node, ignoring the case of dataset and field names. It lets
// the argument of a sum be matched with the same expression parsed separately from a data band's
// text. Two null expressions count as equal.
bool sameExpr(const ExprPtr &a, const ExprPtr &b)
{
    if (!a || !b)
        return a == b;
    if (a->kind != b->kind || a->op != b->op || a->args.size() != b->args.size() || a->value != b->value
        || a->dataset.compare(b->dataset, Qt::CaseInsensitive) != 0
        || a->name.compare(b->name, Qt::CaseInsensitive) != 0)
        return false;
    for (int i = 0; i < a->args.size(); ++i)
        if (!sameExpr(a->args[i], b->args[i]))
            return false;
    return true;
}

} // namespace

// Lays out one report: walks the data rows, places bands and turns objects into primitives.
class Preparer : public ExprContext
{
public:
    Preparer(const Report &r, int totalPages)
        : r_(r), t_(r.templ_), totalPages_(totalPages), fitter_(r.fitResults_.get())
    {
        // Of several title, page header, page footer or summary bands the last one is used; of
        // several master or detail bands the first. Group bands are all kept, in template order,
        // which decides their nesting. The pointers refer into the report's template, so it must
        // not change while the Preparer lives.
        for (const Band &b : t_.bands) {
            switch (b.kind) {
            case BandKind::ReportTitle: title_ = &b; break;
            case BandKind::PageHeader: pageHeader_ = &b; break;
            case BandKind::MasterData: if (!master_) master_ = &b; break;
            case BandKind::DetailData: if (!detail_) detail_ = &b; break;
            case BandKind::GroupHeader: groupHeaders_.append(&b); break;
            case BandKind::GroupFooter: groupFooters_.append(&b); break;
            case BandKind::PageFooter: pageFooter_ = &b; break;
            case BandKind::ReportSummary: summary_ = &b; break;
            }
        }
        masterTable_ = master_ ? r.dataset(master_->dataset) : nullptr;
        detailTable_ = detail_ ? r.dataset(detail_->dataset) : nullptr;
        const QString dir = QFileInfo(r.fileName()).absolutePath();
        for (const Band &b : t_.bands)
            for (const ReportObject &o : b.objects)
                if (o.kind == ObjectKind::Picture) {
                    // Pictures are decoded once here, not for every row that prints them. Embedded
                    // data wins over a file name, and a relative name is resolved against the
                    // folder of the template file. A picture that fails to load stays a null
                    // image.
                    QImage img;
                    if (!o.imageData.isEmpty())
                        img.loadFromData(o.imageData);
                    else if (!o.imageFile.isEmpty())
                        img.load(QDir(dir).absoluteFilePath(o.imageFile));
                    images_.insert(&o, img);
                }
    }

    PreparedPages run()
    {
        // Rows each data band prints: every master row, and under each the detail rows.
        QVector<int> masterRows = rowsOf(masterTable_);
        // Without a master band one pseudo row, -1, makes the loops run once, so that a detail
        // band on its own still prints.
        if (!master_)
            masterRows = {-1};
        // Detail rows are not matched to the master row here: every detail row that passes its
        // table's filter is paired with every master row. A master row with no details adds
        // nothing to this list, though its band is still printed.
        for (int m : masterRows) {
            const QVector<int> details = detail_ ? rowsOf(detailTable_) : QVector<int>{-1};
            for (int d : details)
                all_.append(RowRef{m, d});
        }

        // The row list must be complete before this call, because the title and page header print
        // at once and their sums run over all of it. It also means that a report without data
        // still gets one page.
        startPage(true);
        for (int m : masterRows) {
            cur_.master = m;
            cur_.detail = -1;
            QVector<RowRef> mine;
            for (const RowRef &ref : all_)
                if (ref.master == m)
                    mine.append(ref);
            if (master_) {
                if (detail_) {
                    // Sums in the master band cover the detail rows printed under it. Passing
                    // false keeps the master line out of the page footer's rows, which would
                    // otherwise hold it beside its details.
                    emitBand(*master_, mine, false);
                    runGrouped(*detail_, mine);
                } else {
                    // Without a detail band the groups run over the master rows themselves.
                    continue;
                }
            } else if (detail_) {
                runGrouped(*detail_, mine);
            }
        }
        if (master_ && !detail_) {
            QVector<RowRef> refs;
            for (int m : masterRows)
                refs.append(RowRef{m, -1});
            runGrouped(*master_, refs);
        }
        if (summary_) {
            // The summary's plain fields read the last row, while its sums cover the whole report.
            cur_ = all_.isEmpty() ? RowRef{} : all_.last();
            emitBand(*summary_, all_, false);
        }
        endPage();
        return pages_;
    }

    // ExprContext
    QVariant field(const QString &dataset, const QString &name, bool *ok) override
    {
        const db::MemTable *t = r_.dataset(dataset);
        if (!t) {
            *ok = false;
            return {};
        }
        const int col = t->fieldIndex(name);
        if (col < 0) {
            *ok = false;
            return {};
        }
        // A dataset that drives neither data band, or one read before any row is current, such as
        // in the title, is read at its first row. If one table drives both bands, the detail row
        // wins.
        int row = 0;
        if (t == masterTable_ && cur_.master >= 0)
            row = cur_.master;
        if (t == detailTable_ && cur_.detail >= 0)
            row = cur_.detail;
        // Known fields of an empty table are not an error: ok is left untouched, unlike for an
        // unknown dataset or field.
        if (row >= t->rowCount()) // an empty dataset prints empty fields
            return namesForEmpty_ ? QVariant(name) : QVariant();
        return t->value(row, col);
    }
    QVariant variable(const QString &name, bool *ok) override
    {
        // startPage appends the page before placing anything on it, so the size is already the
        // number of the current page, counted from 1.
        if (name.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
            return pages_.size();
        if (name.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0)
            return totalPages_ > 0 ? totalPages_ : pages_.size();
        if (name.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
            return QDate::currentDate();
        if (name.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0)
            return QTime::currentTime();
        *ok = false;
        return {};
    }
    // Evaluates the argument once per row in scope by moving the current row along, then puts the
    // old row back so that the rest of the text reads the right record. The first row that fails
    // ends the loop and reports the failure through ok.
    QVariant sum(const ExprPtr &arg, bool *ok) override
    {
        const RowRef saved = cur_;
        // A total on paper is the sum of the lines as printed, so each line counts at the
        // precision its data band prints it.
        const int places = printedPlaces(arg);
        // Builds a pattern such as "0.00" for 2 places. Two lines of 0.126 print as 0.13 each, so
        // the total is 0.26, not the 0.25 that rounding at the end would give. A negative count
        // adds the values unrounded.
        const QString rounding = places < 0 ? QString()
                                 : places == 0 ? QStringLiteral("0")
                                               : "0." + QString(places, QLatin1Char('0'));
        DecimalSum total;
        for (const RowRef &ref : *scope_) {
            if (leftOutOfSums(ref))
                continue;
            cur_ = ref;
            QVariant v;
            if (!evaluate(arg, *this, &v)) {
                *ok = false;
                break;
            }
            double n = toNumber(v);
            if (!rounding.isEmpty())
                shownNumber(rounding, n, &n);
            total.add(n);
        }
        cur_ = saved;
        return total.value();
    }
    QVariant call(const QString &name, const QVariantList &args, bool *ok) override
    {
        // A user function signals an unknown name by returning an invalid QVariant; having no
        // function set counts the same.
        QVariant v;
        if (r_.userFunction_)
            v = r_.userFunction_(name, args);
        if (!v.isValid())
            *ok = false;
        return v;
    }

    QString evalText(const ReportObject &o, const QVector<RowRef> &scope)
    {
        // sum() has no parameter for its rows, so they are handed over through this pointer, which
        // has to be set before the first piece is evaluated.
        scope_ = &scope;
        QString out;
        // A copy: evaluating a sum may add other texts' pieces to the cache.
        const QVector<TextPiece> pieces = piecesOf(o.text);
        for (const TextPiece &p : pieces) {
            if (!p.expr) {
                out += p.literal;
                continue;
            }
            QVariant v;
            if (evaluate(p.expr, *this, &v))
                out += displayText(v, o, fieldDecimals(p.expr));
            else
                out += p.source; // shown as written so the fault can be seen and fixed
        }
        return out;
    }

    // Fields of datasets without rows read as their names (the designer's sample texts).
    bool namesForEmpty_ = false;
    TextFitter &fitter() { return fitter_; }

private:
    // The decimals set for the field the expression prints, or sums; -1 for none.
    int fieldDecimals(const ExprPtr &e) const
    {
        // Looks through a sum with one argument to the field inside, so a total prints with the
        // same decimals as its lines. The lookup uses the field name alone, whatever its dataset;
        // any other expression gives -1.
        if (!e || r_.fieldDecimals_.isEmpty())
            return -1;
        const ExprNode *n = e.get();
        if (n->kind == ExprNode::Sum && n->args.size() == 1)
            n = n->args[0].get();
        if (!n || n->kind != ExprNode::Field)
            return -1;
        return r_.fieldDecimals_.value(n->name.toLower(), -1);
    }

    // A row is left out when its marker field holds anything but blanks. The row is still printed,
    // as only sum() asks. If the marker's dataset drives neither data band, no row can be tied to
    // it and all of them count.
    bool leftOutOfSums(const RowRef &ref) const
    {
        if (r_.leftOutField_.isEmpty())
            return false;
        const db::MemTable *t = r_.dataset(r_.leftOutDataset_);
        if (!t)
            return false;
        const int row = t == detailTable_ ? ref.detail : t == masterTable_ ? ref.master : -1;
        const int col = t->fieldIndex(r_.leftOutField_);
        return row >= 0 && row < t->rowCount() && col >= 0 && !t->value(row, col).toString().trimmed().isEmpty();
    }

    // Parses each distinct text once, as the same object is evaluated again for every row. The
    // result is a copy because a later insert can move the entries of the hash.
    QVector<TextPiece> piecesOf(const QString &text)
    {
        auto it = pieces_.find(text);
        if (it == pieces_.end())
            it = pieces_.insert(text, splitText(text));
        return *it;
    }

    // Decimal places at which a data band prints the expression, -1 when no data band
    // prints it with a number pattern.
    int printedPlaces(const ExprPtr &e)
    {
        auto cached = places_.find(e.get());
        if (cached != places_.end())
            return *cached;
        placesKeys_.append(e); // keeps the node, so its address is never another's
        int places = -1;
        for (const Band &b : t_.bands) {
            // Only data bands define how a line looks on paper; a header or footer showing the
            // same expression has no say. The first visible match in template order decides, so a
            // detail text [x] with "0.00" makes sum([x]) add at 2 places.
            if (b.kind != BandKind::MasterData && b.kind != BandKind::DetailData)
                continue;
            for (const ReportObject &o : b.objects) {
                if (o.kind != ObjectKind::Text || !o.visible)
                    continue;
                for (const TextPiece &p : piecesOf(o.text))
                    if (p.expr && sameExpr(p.expr, e)) {
                        // A field printed with its own decimals prints exactly.
                        const bool exact = fieldDecimals(e) >= 0 && plainPattern(o.format);
                        // A field with its own decimals prints in full, so rounding its lines
                        // would make the total differ from what is shown. That holds only for
                        // plain patterns, since patternWithDecimals leaves the others alone.
                        places = o.formatKind == FormatKind::Number && !exact ? patternDecimals(o.format) : -1;
                        places_.insert(e.get(), places);
                        return places;
                    }
            }
        }
        places_.insert(e.get(), places);
        return places;
    }

    // Gives the table's own row numbers, not positions among the filtered rows, so they can be
    // passed straight to value(). No table gives no rows.
    QVector<int> rowsOf(const db::MemTable *t) const
    {
        QVector<int> rows;
        if (!t)
            return rows;
        for (int i = 0; i < t->rowCount(); ++i)
            if (t->rowPassesFilter(i))
                rows.append(i);
        return rows;
    }

    // Measured from the top margin, like y_. A page 297 high with margins of 10 and a footer of 15
    // leaves 262 for the other bands.
    double bottomLimit() const
    {
        const double usable = t_.page.pageHeight() - t_.page.marginTop - t_.page.marginBottom;
        return usable - (pageFooter_ ? pageFooter_->height : 0);
    }

    // The page is appended before its bands are placed, as place writes to the last page and the
    // page number is taken from the count. On the first page the title stands above the page
    // header, and sums in both cover the whole report.
    void startPage(bool first)
    {
        PreparedPage p;
        p.width = t_.page.pageWidth();
        p.height = t_.page.pageHeight();
        pages_.append(p);
        y_ = 0;
        pageRows_.clear();
        pageHasData_ = false;
        if (first && title_)
            place(*title_, all_);
        if (pageHeader_)
            place(*pageHeader_, all_);
    }

    void endPage()
    {
        if (pageFooter_) {
            // The footer sits at a fixed place at the bottom, however little the page holds, and
            // its sums cover just the data rows printed on this page.
            y_ = bottomLimit();
            place(*pageFooter_, pageRows_);
        }
    }

    // Puts a band on the current page, opening a new page when it does not fit.
    void emitBand(const Band &b, const QVector<RowRef> &scope, bool isData)
    {
        // The small allowance keeps rounding in the added heights from pushing out a band that
        // ends exactly at the limit. A band too tall for any page is still placed when nothing but
        // title and header is there, since a new page would give it no more room.
        if (y_ + b.height > bottomLimit() + 1e-6 && pageHasData_) {
            endPage();
            startPage(false);
        }
        // Must come after the page break, because startPage clears this list; the row then counts
        // for the page it is printed on.
        if (isData)
            pageRows_.append(cur_);
        place(b, scope);
        pageHasData_ = true;
    }

    void place(const Band &b, const QVector<RowRef> &scope)
    {
        const double ox = t_.page.marginLeft;
        const double oy = t_.page.marginTop + y_;
        PreparedPage &page = pages_.last();
        for (const ReportObject &o : b.objects) {
            if (!o.visible)
                continue;
            // Object rectangles are relative to their band, so the margins and the height used so
            // far are added: with a left margin of 10, an object at x = 5 lands at 15.
            Primitive p = primitiveOf(o, o.rect.translated(ox, oy));
            if (o.kind == ObjectKind::Text) {
                p.text = evalText(o, scope);
                // Fitting needs the final text, so it comes after evaluation.
                if (o.shrinkToFit)
                    fitter_.fit(p);
            }
            else if (o.kind == ObjectKind::Picture)
                p.image = images_.value(&o);
            page.items.append(p);
        }
        y_ += b.height;
    }

    // Reads the current row, which the caller must set first. Values are compared as text. An
    // empty or unparsable expression gives an invalid value for every row, so its level changes
    // only when an outer one does.
    QVariant groupValue(const Band &gh)
    {
        if (gh.groupExpression.trimmed().isEmpty())
            return {};
        auto it = groupExprs_.find(&gh);
        if (it == groupExprs_.end())
            it = groupExprs_.insert(&gh, parseExpression(gh.groupExpression, nullptr));
        QVariant v;
        if (!*it || !evaluate(*it, *this, &v))
            return {};
        return v.toString();
    }

    // Prints the data band over refs, with group headers and footers where the group values
    // change. Headers are outer to inner; footers are written inner to outer.
    void runGrouped(const Band &data, const QVector<RowRef> &refs)
    {
        // For rows (A,1), (A,2), (B,2) with two levels, the first row opens both groups. The
        // second changes level 1, whose footer and new header are printed. The third changes level
        // 0, so both footers print, inner first, and both headers follow. Level 1 restarts there
        // although its own value is still 2.
        const int levels = groupHeaders_.size();
        QVector<QVariant> values(levels);
        QVector<int> groupStart(levels, 0);
        auto footerOf = [&](int level) -> const Band * {
            // Footers are matched from the end of the list, so the last one belongs to the
            // outermost header. With two headers and one footer, level 0 gets the footer and level
            // 1 has none.
            const int idx = groupFooters_.size() - 1 - level;
            return idx >= 0 && idx < groupFooters_.size() ? groupFooters_[idx] : nullptr;
        };
        auto closeFrom = [&](int level, int end) {
            for (int l = levels - 1; l >= level; --l) {
                if (const Band *f = footerOf(l)) {
                    const QVector<RowRef> scope = refs.mid(groupStart[l], end - groupStart[l]);
                    // Plain fields in a footer read the last row of the group being closed, not
                    // the row that opened the next one.
                    cur_ = refs[end - 1];
                    emitBand(*f, scope, false);
                }
            }
        };
        for (int i = 0; i < refs.size(); ++i) {
            cur_ = refs[i];
            int changed = levels;
            QVector<QVariant> now(levels);
            for (int l = 0; l < levels; ++l) {
                now[l] = groupValue(*groupHeaders_[l]);
                // Only the outermost changed level is noted, as every level inside it is closed
                // and reopened too. The first row counts as a change at level 0.
                if (changed == levels && (i == 0 || now[l] != values[l]))
                    changed = l;
            }
            if (i > 0 && changed < levels) {
                closeFrom(changed, i);
                // closeFrom left the current row on the previous group; the headers below must
                // read the new one.
                cur_ = refs[i];
            }
            for (int l = changed; l < levels; ++l) {
                values[l] = now[l];
                groupStart[l] = i;
                // The header's sums cover its whole group: find where the group ends.
                int end = i + 1;
                while (end < refs.size()) {
                    cur_ = refs[end];
                    bool same = true;
                    // The outer levels are compared as well, so an inner group ends where its
                    // outer group does even if its own value goes on.
                    for (int k = 0; k <= l && same; ++k)
                        same = groupValue(*groupHeaders_[k]) == now[k];
                    if (!same)
                        break;
                    ++end;
                }
                // The search moved the current row forward; without this the header, and after it
                // the data band, would print the wrong record.
                cur_ = refs[i];
                emitBand(*groupHeaders_[l], refs.mid(i, end - i), false);
            }
            emitBand(data, QVector<RowRef>{refs[i]}, true);
        }
        // Closes the groups still open after the last row. With no rows nothing was opened, and
        // closeFrom would read before the start of the list.
        if (!refs.isEmpty())
            closeFrom(0, refs.size());
    }

    const Report &r_;
    const Template &t_;
    int totalPages_;
    TextFitter fitter_;
    const Band *title_ = nullptr, *pageHeader_ = nullptr, *master_ = nullptr, *detail_ = nullptr,
               *pageFooter_ = nullptr, *summary_ = nullptr;
    QVector<const Band *> groupHeaders_, groupFooters_;
    const db::MemTable *masterTable_ = nullptr, *detailTable_ = nullptr;
    // This and the two hashes keyed by band and expression node use addresses, which stay valid
    // because the template is only read during a run.
    QHash<const ReportObject *, QImage> images_;
    QHash<QString, QVector<TextPiece>> pieces_;
    QHash<const Band *, ExprPtr> groupExprs_;
    QHash<const ExprNode *, int> places_;
    QVector<ExprPtr> placesKeys_;

    QVector<RowRef> all_;
    QVector<RowRef> pageRows_;
    // The scope until evalText sets one: checks that evaluate an expression directly find an empty
    // list here, not a null pointer.
    const QVector<RowRef> noRows_;
    const QVector<RowRef> *scope_ = &noRows_;
    RowRef cur_;
    PreparedPages pages_;
    // Height used on the current page, counted from the top margin.
    double y_ = 0;
    // Set by emitBand only; title and page header do not count, so a page holding just those is
    // not broken again.
    bool pageHasData_ = false;
};

Report::Report() : fitResults_(std::make_unique<FitResults>()) {}
Report::~Report() = default;

bool Report::loadFromFile(const QString &path, QString *error)
{
    // Loads into a local template first, so a file that fails to load leaves the current template
    // and file name as they were.
    Template t;
    if (!t.load(path, error))
        return false;
    templ_ = t;
    fileName_ = path;
    return true;
}

// The file name is kept, so relative picture files are still looked up beside the file loaded
// last.
void Report::setTemplate(const Template &t) { templ_ = t; }

void Report::setFieldDecimals(const QHash<QString, int> &decimals)
{
    // Replaces the earlier settings. Keys are stored in lower case because fieldDecimals looks
    // them up that way.
    fieldDecimals_.clear();
    for (auto it = decimals.cbegin(); it != decimals.cend(); ++it)
        fieldDecimals_.insert(it.key().toLower(), it.value());
}

void Report::setRowsLeftOutOfSums(const QString &dataset, const QString &field)
{
    // An empty field name switches the exclusion off.
    leftOutDataset_ = dataset;
    leftOutField_ = field;
}

void Report::setDataset(const QString &name, const db::MemTable *table)
{
    // Setting a known name again, in any case, swaps its table and keeps its place in the list.
    // Just the pointer is stored, so the caller must keep the table alive while the report uses
    // it.
    for (auto &d : datasets_)
        if (d.first.compare(name, Qt::CaseInsensitive) == 0) {
            d.second = table;
            return;
        }
    datasets_.append({name, table});
}

const db::MemTable *Report::dataset(const QString &name) const
{
    for (const auto &d : datasets_)
        if (d.first.compare(name, Qt::CaseInsensitive) == 0)
            return d.second;
    return nullptr;
}

QStringList Report::datasetNames() const
{
    QStringList names;
    for (const auto &d : datasets_)
        names << d.first;
    return names;
}

void Report::prepare(bool append)
{
    // The total is unknown until the layout is done, so texts using it need a second run. Band
    // heights come from the template and not from the printed text, so putting in the real total
    // does not move the page breaks.
    bool usesTotal = false;
    for (const Band &b : templ_.bands)
        for (const ReportObject &o : b.objects)
            if (o.kind == ObjectKind::Text && textUsesVariable(o.text, QStringLiteral("TotalPages")))
                usesTotal = true;
    int total = 0;
    if (usesTotal) // first pass only counts the pages
        total = Preparer(*this, 0).run().size();
    PreparedPages pages = Preparer(*this, total).run();
    if (!append)
        pages_.clear();
    // With append the new pages follow the existing ones, but Page and TotalPages count only those
    // of this run.
    pages_ += pages;
}

void Report::merge(const Report &other) { pages_ += other.pages_; }

QString Report::checkText(const QString &text, QString *error) const
{
    // Parse faults first, then names no dataset or function knows.
    for (const TextPiece &p : splitText(text)) {
        // A bracket left in a literal piece is an expression that did not parse. It is parsed
        // again just to get the reason: "[a+]" hands "a+" to the parser and is quoted in the
        // message with its brackets.
        if (!p.expr && p.literal.contains('[')) {
            const int a = p.literal.indexOf('['), b = p.literal.indexOf(']', a);
            if (b > a) {
                QString why;
                parseExpression(p.literal.mid(a + 1, b - a - 1), &why);
                if (error)
                    *error = QStringLiteral("表达式 %1 有误：%2").arg(p.literal.mid(a, b - a + 1), why);
                return QString();
            }
        }
    }
    // A total of 1 gives TotalPages a value without laying out any pages.
    Preparer prep(*this, 1);
    ReportObject o;
    o.text = text;
    const QVector<RowRef> none;
    for (const TextPiece &p : splitText(text)) {
        if (!p.expr)
            continue;
        QVariant v;
        if (!evaluate(p.expr, prep, &v)) {
            if (error)
                *error = QStringLiteral("表达式 %1 中有未知的字段、变量或函数").arg(p.source);
            return QString();
        }
    }
    // A valid text can also come out empty, so callers have to look at the error, not at the
    // result, to tell whether the check passed.
    return prep.evalText(o, none);
}

QStringList Report::unknownExpressions(const Template &t) const
{
    // The datasets and functions come from this report, while the texts come from the template
    // passed in, which need not be the one the report holds.
    Preparer prep(*this, 1);
    QStringList out;
    for (const Band &b : t.bands)
        for (const ReportObject &o : b.objects) {
            if (o.kind != ObjectKind::Text)
                continue;
            for (const TextPiece &p : splitText(o.text)) {
                QString bad;
                if (p.expr) {
                    QVariant v;
                    if (!evaluate(p.expr, prep, &v))
                        bad = p.source;
                } else {
                    const int a = int(p.literal.indexOf('[')), z = int(p.literal.indexOf(']', a));
                    if (a >= 0 && z > a)
                        bad = p.literal.mid(a, z - a + 1);
                }
                // An expression used in several objects is listed once, in the order first met.
                if (!bad.isEmpty() && !out.contains(bad))
                    out << bad;
            }
        }
    return out;
}

QStringList Report::textsThatDoNotFit(const Template &t) const
{
    Preparer prep(*this, 1);
    // Without this, fields of datasets without rows would be blank and fit any box; their names
    // serve as sample text.
    prep.namesForEmpty_ = true;
    const QVector<RowRef> none;
    QStringList out;
    for (const Band &b : t.bands)
        for (const ReportObject &o : b.objects) {
            if (o.kind != ObjectKind::Text || !o.visible || o.rect.isEmpty() || out.contains(o.text))
                continue;
            Primitive p = primitiveOf(o, o.rect);
            p.text = prep.evalText(o, none);
            // An object that may shrink is reported only if fitting it fails; the others are
            // measured at their set font size.
            if (!(o.shrinkToFit ? prep.fitter().fit(p) : prep.fitter().fits(p)))
                out << o.text;
        }
    return out;
}

} // namespace report
