#pragma once
// A report template: page, bands and the objects on them, as stored in a ".rpt" file (see
// TEMPLATE_FORMAT.md). Positions and sizes are millimetres; an object's position is relative
// to the top-left corner of its band.
#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>
#include <QVector>

namespace report {

enum class BandKind {
    ReportTitle,
    PageHeader,
    MasterData,
    GroupHeader,
    DetailData,
    GroupFooter,
    PageFooter,
    ReportSummary
};
QString bandKindName(BandKind kind);            // XML element name ("MasterData")
bool bandKindFromName(const QString &name, BandKind *kind);
QString bandKindCaption(BandKind kind);         // shown in the designer ("主数据")

// The largest side of a page, mm: A0's long side (1189 mm) with a little room, the largest
// sheet a plotter or roll printer takes. A larger page is a mistake or a hostile file; its
// image alone would take hundreds of megabytes in the preview.
constexpr double kMaxPageSide = 1200;
constexpr double kMinPageSide = 10;
// The largest template file read: the samples are some 14 KB, and pictures embedded in one stay
// far below this.
constexpr qint64 kMaxTemplateBytes = qint64(16) << 20;

enum class ObjectKind { Text, Line, Rectangle, Picture };
enum class FormatKind { None, Number, DateTime };

struct Frame
{
    bool left = false, top = false, right = false, bottom = false;
    double width = 0.2; // mm
    QColor colour = Qt::black;
    bool any() const { return left || top || right || bottom; }
    bool all() const { return left && top && right && bottom; }
    bool operator==(const Frame &) const = default;
};

struct ReportObject
{
    ObjectKind kind = ObjectKind::Text;
    QString name;             // optional; the print engine finds "Title" by it
    QRectF rect;              // mm, relative to the band
    bool visible = true;

    // Text
    QString text;             // literal text with [expressions]
    QString fontFamily = QStringLiteral("AR PL UMing CN");
    double fontSize = 10.5;   // points
    bool bold = false;
    bool italic = false;
    QColor textColour = Qt::black;
    Qt::Alignment hAlign = Qt::AlignLeft;
    Qt::Alignment vAlign = Qt::AlignVCenter;
    bool wordWrap = false;
    bool shrinkToFit = false; // a text too long for its box is printed smaller, never cut
    FormatKind formatKind = FormatKind::None;
    QString format;           // formatFloat / formatDateTime pattern

    // Text and rectangle
    Frame frame;
    QColor fill;              // invalid: transparent

    // Line (from the rectangle's top-left to its bottom-right corner) and rectangle outline
    double lineWidth = 0.2;   // mm
    QColor lineColour = Qt::black;

    // Picture: embedded PNG, else a file (relative paths against the template's folder)
    QByteArray imageData;
    QString imageFile;
    bool keepAspect = true;

    bool operator==(const ReportObject &) const = default;
};

struct Band
{
    BandKind kind = BandKind::MasterData;
    double height = 10;       // mm
    QString dataset;          // MasterData / DetailData: the dataset name ("Data1", "Data2")
    QString groupExpression;  // GroupHeader: a new group starts when its value changes
    QVector<ReportObject> objects;
    bool operator==(const Band &) const = default;
};

struct PageSetup
{
    QString paper = QStringLiteral("A4"); // A4, A5 or Custom
    double width = 210, height = 297;     // mm, portrait size of the paper
    bool landscape = false;
    double marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;

    double pageWidth() const { return landscape ? height : width; }
    double pageHeight() const { return landscape ? width : height; }
    double printableWidth() const { return pageWidth() - marginLeft - marginRight; }
    void setPaper(const QString &name); // A4 / A5 set their size; other names keep it as Custom
    bool operator==(const PageSetup &) const = default;
};

struct Template
{
    PageSetup page;
    QVector<Band> bands;      // in the order a designer shows them

    ReportObject *findObject(const QString &name);
    const ReportObject *findObject(const QString &name) const;
    Band *findBand(BandKind kind);
    const Band *findBand(BandKind kind) const;
    int bandIndex(BandKind kind) const;  // first band of the kind, -1 when absent
    void sortBands();                    // into the fixed print order of the kinds

    QByteArray toXml() const;
    // Parses a template; false with a message in Chinese naming the fault.
    bool fromXml(const QByteArray &xml, QString *error);

    // File access. A load error names the file; a save goes through a temporary file so a
    // failed write leaves the old file as it was.
    bool load(const QString &path, QString *error);
    bool save(const QString &path, QString *error) const;

    bool operator==(const Template &) const = default;
};

} // namespace report
