#pragma once
// The list of a record picker: a table view over the picker's in-memory list with the columns
// the picker asks for (field, caption, width, kind, number pattern, colouring). The whole
// column set-up of the pickers lives here, so the list can move onto the shared data grid
// without touching the pickers.
#include <QTableView>
#include <QVector>

namespace db { class MemTable; }
namespace ui { class MemTableModel; }

struct PickerColumn
{
    enum class Kind { Text, Check, Number };
    enum class Colour { None, Qty, Price, Muted }; // emphasised figures with grey zeros; secondary text
    QString field;
    QString caption;
    int width = 100;
    Kind kind = Kind::Text;
    QString pattern; // number pattern such as "#,##0.00"; empty: the value as it is
    Colour colour = Colour::None;
};

class PickerListView : public QTableView
{
    Q_OBJECT
public:
    explicit PickerListView(db::MemTable *list, QWidget *parent = nullptr);

    ui::MemTableModel *listModel() const { return model_; }
    // The columns shown, in this order; fields of the list not named here are hidden.
    void setColumns(const QVector<PickerColumn> &columns);
    const QVector<PickerColumn> &columns() const { return columns_; }
    void setHeaderShown(bool on);
    void setEmptyText(const QString &text) { emptyText_ = text; }
    QString emptyText() const { return emptyText_; }

    int currentTableRow() const;   // row of the list under the cursor, -1 when none
    void setCurrentViewRow(int row);

    // Text and colour a cell shows (for drawing and for tests).
    QString cellText(int viewRow, const QString &field) const;
    QColor cellColour(int viewRow, const QString &field) const; // invalid: default colour

    const PickerColumn *columnFor(int modelColumn) const;

    // Width at which every column gets at least its configured width and its whole caption.
    int naturalWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void applyLayout();
    void fitWidths();

    ui::MemTableModel *model_;
    QVector<PickerColumn> columns_;
    QString emptyText_;
};

// Number pattern of quantities, prices and amounts from the decimals and separator settings.
QString PickerNumberPattern(int decimals, bool thousands);
// Colour of a stored 0x00BBGGRR colour value.
QColor PickerColourOf(int bgr);
