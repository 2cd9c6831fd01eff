#pragma once
// The report object: a template, the datasets it reads by name, the report functions it may
// call, and the prepared pages that preview, printing and the exports draw.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

#include "report_template.h"

namespace db {
class MemTable;
}

namespace report {

class FitResults;

// One thing drawn on a prepared page; rectangles in mm from the paper's top-left corner.
struct Primitive
{
    enum Kind { Text, Line, Rectangle, Image } kind = Text;
    QRectF rect;               // Line: from topLeft to bottomRight
    QString text;
    QString fontFamily;
    double fontSize = 10;
    bool bold = false, italic = false;
    QColor colour = Qt::black;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    Frame frame;
    QColor fill;
    double lineWidth = 0.2;
    QColor lineColour = Qt::black;
    QImage image;
    bool keepAspect = true;
};

struct PreparedPage
{
    double width = 210, height = 297; // mm
    QVector<Primitive> items;
};

using PreparedPages = QVector<PreparedPage>;

// An object of the template as drawn at rect: its kind, font, frame, fill and line; texts as
// written and pictures left empty, for the caller to fill in.
Primitive primitiveOf(const ReportObject &o, const QRectF &rect);

// Report functions supplied by the caller: an invalid result means "no such function".
using UserFunction = std::function<QVariant(const QString &name, const QVariantList &args)>;

class Report
{
public:
    Report();
    ~Report();

    // Template
    bool loadFromFile(const QString &path, QString *error);
    const QString &fileName() const { return fileName_; }
    void setTemplate(const Template &t);
    Template &templ() { return templ_; }
    const Template &templ() const { return templ_; }
    ReportObject *findObject(const QString &name) { return templ_.findObject(name); }

    // Data: a name ("Data1") used by the template's expressions and bands. Not owned.
    void setDataset(const QString &name, const db::MemTable *table);
    const db::MemTable *dataset(const QString &name) const;
    QStringList datasetNames() const;
    void setUserFunction(UserFunction f) { userFunction_ = std::move(f); }

    // Decimal places of number fields (by name, any dataset) wherever a text prints them, or
    // their SUM, with a number pattern: at least these, and the value's own where it has more
    // (up to 10), beside the pattern's, so a printed figure is the figure kept and a printed line
    // re-calculates. Patterns with sections, percent or quotes are kept as written.
    void setFieldDecimals(const QHash<QString, int> &decimals);
    // Rows of `dataset` whose `field` holds a text (a mark such as a void) are printed but left
    // out of every SUM. An empty dataset name counts every row.
    void setRowsLeftOutOfSums(const QString &dataset, const QString &field);

    // Lays out the bands into pages. With append the pages follow those already prepared,
    // which is how one print of many bills is built.
    void prepare(bool append = false);
    // Appends the prepared pages of another report.
    void merge(const Report &other);
    void clearPrepared() { pages_.clear(); }
    const PreparedPages &pages() const { return pages_; }
    PreparedPages &pages() { return pages_; }

    // Evaluates a text the way a text object of the template shows it, on the current rows
    // (first row of each dataset). The designer uses it to check what a clerk typed.
    QString checkText(const QString &text, QString *error) const;
    // The bracketed texts of a template that would print as written: names the datasets,
    // variables and functions do not know, and expressions that do not parse. Each once.
    QStringList unknownExpressions(const Template &t) const;
    // The texts of a template that would not fit their boxes, read on the current rows (a field
    // of a dataset without rows standing as its name), even shrunk to the smallest size where
    // they are marked to fit; each once, as written.
    QStringList textsThatDoNotFit(const Template &t) const;

private:
    friend class Preparer;
    Template templ_;
    QString fileName_;
    QVector<std::pair<QString, const db::MemTable *>> datasets_;
    UserFunction userFunction_;
    QHash<QString, int> fieldDecimals_; // by lower-case name
    QString leftOutDataset_, leftOutField_;
    PreparedPages pages_;
    // Texts fitted by earlier preparations: many bills printed as one repeat most of them.
    std::unique_ptr<FitResults> fitResults_;
};

} // namespace report
