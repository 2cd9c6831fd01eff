#pragma once
// Column, band, summary and colour descriptions of a DataGrid.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace ui {

// Colours stored the Windows way, 0x00BBGGRR.
inline QColor fromTColor(int c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }

// Editors of a grid column; the numbers are the codes stored in column layouts.
enum class EditorKind {
    Default = -1,
    Text = 0,
    Image = 1,
    CheckBox = 2,
    ImageCombo = 3,
    Currency = 4,
    Popup = 5,
    Date = 6,
    Calc = 7,
    Combo = 8,
    Progress = 9,
    Memo = 10,
};

// Summary of a column in the footer; the numbers are the codes stored in column layouts.
enum class SummaryKind { Average = 0, Count = 1, Max = 2, Min = 3, None = 4, Sum = 5 };

// One entry of an image combo: a stored value shown as text (and an optional icon).
struct ComboItem
{
    QVariant value;
    QString text;
    QString iconPath; // resource or file path, may be empty
};

struct GridColumn
{
    QString field;                 // data field the column shows (case-insensitive)
    QString caption;               // header text; the field name when empty
    int width = 100;               // pixels
    bool visible = true;
    EditorKind editor = EditorKind::Default;
    bool readOnly = false;
    int decimals = -1;             // currency editor decimals; -1 = from the format
    QString displayFormat;         // Delphi number pattern ("#,##0.00"), or a date pattern
    SummaryKind footerKind = SummaryKind::None;
    QString footerFormat;          // pattern of the summary; a pattern without digits ("合计")
                                   // is shown as it stands
    SummaryKind groupKind = SummaryKind::None; // summary under each group of a grouped grid
    QString groupFormat;           // its pattern, as footerFormat ("小计")
    int popupPanel = 0;            // pop-up editor: which picker the cell opens
    QStringList comboItems;        // combo editor: the choices
    QVector<ComboItem> imageItems; // image combo editor: value -> text
    double progressMax = 100;      // progress bar: the value of a full bar
};

// A band over adjacent columns of a banded header. Bands of level 1 sit under those of
// level 0 (a band and its sub-bands); a column's caption starts below its lowest band.
struct GridBand
{
    QString caption;
    QStringList fields; // columns under the band
    int style = 1;      // 1..4: the palette's band colours
    int level = 0;      // 0 or 1
};

// Colours of every grid, set once by the program's look (consistent across windows).
struct GridPalette
{
    QColor content = Qt::white, contentText = QColor(0x1f, 0x29, 0x33);
    QColor oddRow = QColor(0xfb, 0xf9, 0xee);     // every second row, a light warm tint
    QColor selection = QColor(0xff, 0xef, 0xb0), selectionText = QColor(0x80, 0x00, 0x00);
    bool selectionBold = true;
    QColor readOnlyText = QColor(0x80, 0x80, 0x80);
    QColor header = QColor(0xf1, 0xf4, 0xf8), headerText = QColor(0x27, 0x36, 0x4a);
    QColor indicator = QColor(0xf1, 0xf4, 0xf8), indicatorText = QColor(0x1f, 0x29, 0x33);
    QColor indicatorSelectedText = QColor(0x80, 0x00, 0x00);
    QColor footer = QColor(0xfa, 0xfb, 0xfc), footerText = QColor(0xc0, 0x1f, 0x1f);
    bool footerBold = true;
    QColor grid = QColor(0xe1, 0xe6, 0xed);
    QColor emptyText = QColor(0x8a, 0x96, 0xa3);
    QColor band[4] = {QColor(0xd6, 0xe8, 0xfb), QColor(0xfc, 0xe6, 0xcf), QColor(0xe8, 0xe8, 0xfb),
                      QColor(0xe8, 0xe8, 0xfb)};
    QColor bandText[4] = {QColor(0x1f, 0x29, 0x33), QColor(0x1f, 0x29, 0x33), QColor(0xc0, 0x1f, 0x1f),
                          QColor(0x1f, 0x29, 0x33)};
};

// How one cell is drawn; stylers adjust it.
struct CellStyle
{
    QColor text;        // invalid = the grid's colour
    QColor background;  // invalid = the grid's colour
    int bold = -1;      // -1 = the grid's weight, 0 regular, 1 bold
};

} // namespace ui
