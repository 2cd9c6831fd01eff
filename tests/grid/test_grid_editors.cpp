/*
 * Opens the grid's cell editors on a one-row table and checks what reaches the table as well as
 * what the editor shows. Some tests call the delegate's steps themselves, create, fill and write
 * back; others open the editor in the shown view and send it keys or commit it, so that the view's
 * own handling runs too. The table comes from row() and the column settings from column(), which
 * are tied together by field name. The remaining tests cover the number formats given to a
 * spreadsheet and the match between editors and fields when a reload moves the columns.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/db/mem_table.h"
#include "platform/files/export_sheet.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/number_edit.h"

namespace {

// One record with a field for each editor kind. The values follow the order of the field list, and
// NumberCellLeftAsOpenedKeepsItsValue writes to positions 3 (amt) and 6 (qty) directly, so fields
// may not be moved without changing that test.
db::ResultSet row()
{
    db::ResultSet rs;
    rs.fields = {{"name", QMetaType::QString}, {"done", QMetaType::Int},     {"state", QMetaType::Int},
                 {"amt", QMetaType::Double},   {"pick", QMetaType::QString}, {"billdate", QMetaType::QString},
                 {"qty", QMetaType::Double},   {"grade", QMetaType::QString}, {"memo", QMetaType::QString},
                 {"rate", QMetaType::Double}};
    rs.rows = {{"城北", 0, 1, 10.0, "", "2024-05-15", 1.0, "C30", "", 50.0}};
    return rs;
}

ui::GridColumn column(const char *field, ui::EditorKind kind)
{
    ui::GridColumn c;
    c.field = field;
    c.editor = kind;
    // Each column gets the decimals and both item lists whatever its kind, and the editor uses
    // what it needs.
    c.decimals = 2;
    c.comboItems = {"C25", "C30", "C35"};
    // Pairs the code stored in the table with the text shown for it, so state 1 reads 正常.
    c.imageItems = {{1, "正常", {}}, {2, "作废", {}}};
    return c;
}

} // namespace

// Each editor kind opens its own editor and writes the table's kind of value back.
TEST(GridEditors, EachKindEditsItsField)
{
    db::MemTable t;
    t.load(row());
    ui::DataGrid grid;
    grid.setTable(&t);
    grid.setEditable(true);
    grid.setColumns({column("name", ui::EditorKind::Text), column("done", ui::EditorKind::CheckBox),
                     column("state", ui::EditorKind::ImageCombo), column("amt", ui::EditorKind::Currency),
                     column("pick", ui::EditorKind::Popup), column("billdate", ui::EditorKind::Date),
                     column("qty", ui::EditorKind::Calc), column("grade", ui::EditorKind::Combo),
                     column("memo", ui::EditorKind::Memo), column("rate", ui::EditorKind::Progress)});
    QTableView *v = grid.view();
    QAbstractItemModel *m = v->model();
    // Looks the column up by field name at each call, so the checks do not depend on where the
    // grid places a field.
    auto idx = [&](const char *f) { return m->index(0, grid.modelColumn(f)); };
    // Asks the cell's delegate for the editor directly, without the view opening it. The editor is
    // therefore still unfilled, and nothing is stored until write() is called.
    auto editor = [&](const char *f) {
        QStyleOptionViewItem opt;
        return v->itemDelegateForIndex(idx(f))->createEditor(v->viewport(), opt, idx(f));
    };
    // Fills the editor from the cell and hands it back. It stores nothing; that is left to
    // write().
    auto commit = [&](const char *f, QWidget *e) {
        v->itemDelegateForIndex(idx(f))->setEditorData(e, idx(f));
        return e;
    };
    auto write = [&](const char *f, QWidget *e) { v->itemDelegateForIndex(idx(f))->setModelData(e, m, idx(f)); };

    EXPECT_EQ(m->data(idx("state")).toString(), "正常"); // image combo shows its text

    auto *text = qobject_cast<QLineEdit *>(commit("name", editor("name")));
    ASSERT_TRUE(text);
    text->setText("城南");
    write("name", text);
    EXPECT_EQ(t.value(0, "name").toString(), "城南");

    EXPECT_EQ(editor("done"), nullptr); // ticked in place
    ASSERT_TRUE(m->setData(idx("done"), Qt::Checked, Qt::CheckStateRole));
    // Qt::Checked has the value 2, yet the field receives 1, so the tick is translated on its way
    // into the table.
    EXPECT_EQ(t.value(0, "done").toInt(), 1);

    auto *combo = qobject_cast<QComboBox *>(commit("state", editor("state")));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->currentText(), "正常");
    // Picks the second item, 作废, and the table has to receive its code 2, not its text or its
    // position 1.
    combo->setCurrentIndex(1);
    write("state", combo);
    EXPECT_EQ(t.value(0, "state").toInt(), 2);

    auto *money = qobject_cast<ui::NumberEdit *>(commit("amt", editor("amt")));
    ASSERT_TRUE(money);
    EXPECT_EQ(money->maxDecimals(), 2);
    money->setValue(1234.56);
    write("amt", money);
    EXPECT_DOUBLE_EQ(t.value(0, "amt").toDouble(), 1234.56);

    // The panel starts at -1 so that the 0 expected below can only have come from the handler.
    int opened = 0, panel = -1;
    grid.setPopupHandler([&](QWidget *, int tableRow, const QString &field, int p) {
        EXPECT_EQ(tableRow, 0);
        EXPECT_EQ(field, "pick");
        panel = p;
        ++opened;
    });
    auto *pop = qobject_cast<QLineEdit *>(editor("pick"));
    ASSERT_TRUE(pop);
    ASSERT_FALSE(pop->actions().isEmpty());
    // Triggers the button inside the line edit as a click would. The handler gets the table row
    // and the field, so it can tell which cell asked.
    pop->actions().first()->trigger();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(panel, 0);

    auto *date = qobject_cast<QDateEdit *>(commit("billdate", editor("billdate")));
    ASSERT_TRUE(date);
    // billdate is a text field, so the editor has to read the date from text and write it back in
    // the same yyyy-mm-dd form.
    EXPECT_EQ(date->date(), QDate(2024, 5, 15));
    date->setDate(QDate(2024, 6, 1));
    write("billdate", date);
    EXPECT_EQ(t.value(0, "billdate").toString(), "2024-06-01");

    auto *calc = qobject_cast<QLineEdit *>(commit("qty", editor("qty")));
    ASSERT_TRUE(calc);
    // 3 * 2.5 + 1 = 8.5: the result is stored, not the expression.
    calc->setText("3*2.5+1");
    write("qty", calc);
    EXPECT_DOUBLE_EQ(t.value(0, "qty").toDouble(), 8.5);
    calc->setText("3*");
    write("qty", calc); // not an expression: the value stays
    EXPECT_DOUBLE_EQ(t.value(0, "qty").toDouble(), 8.5);

    auto *grade = qobject_cast<QComboBox *>(commit("grade", editor("grade")));
    ASSERT_TRUE(grade);
    EXPECT_EQ(grade->count(), 3);
    // C40 is not among the three items, so this works only while the combo box takes free text. In
    // a fixed list setCurrentText would change nothing.
    grade->setCurrentText("C40");
    write("grade", grade);
    EXPECT_EQ(t.value(0, "grade").toString(), "C40");

    auto *memo = qobject_cast<QPlainTextEdit *>(commit("memo", editor("memo")));
    ASSERT_TRUE(memo);
    memo->setPlainText("第一行\n第二行");
    write("memo", memo);
    EXPECT_EQ(t.value(0, "memo").toString(), "第一行\n第二行");

    EXPECT_FALSE(idx("rate").flags() & Qt::ItemIsEditable); // a progress bar only shows

    grid.setEditable(false);
    // The same cell took an edit earlier in this test, so only the grid's switch can have removed
    // the flag.
    EXPECT_FALSE(idx("name").flags() & Qt::ItemIsEditable);
}

// A number cell cleared in its editor is empty afterwards, never its old value again, and an
// empty cell opens an empty editor.
TEST(GridEditors, ClearedNumberCellsStayEmpty)
{
    db::MemTable t;
    t.load(row());
    ui::DataGrid grid;
    grid.setTable(&t);
    grid.setEditable(true);
    grid.setColumns({column("amt", ui::EditorKind::Currency), column("qty", ui::EditorKind::Calc)});
    QTableView *v = grid.view();
    QAbstractItemModel *m = v->model();
    for (const char *f : {"amt", "qty"}) {
        SCOPED_TRACE(f);
        const QModelIndex i = m->index(0, grid.modelColumn(f));
        QAbstractItemDelegate *d = v->itemDelegateForIndex(i);
        QStyleOptionViewItem opt;
        QWidget *e = d->createEditor(v->viewport(), opt, i);
        d->setEditorData(e, i);
        auto clear = [e] { qobject_cast<QLineEdit *>(e)->clear(); };
        auto shown = [e] { return qobject_cast<QLineEdit *>(e)->text(); };
        // The cell has to open with a figure in it, or clearing it would prove nothing.
        EXPECT_FALSE(shown().isEmpty());
        clear();
        d->setModelData(e, m, i);
        // Empty means null here, not zero: a 0 would count in averages and footers.
        EXPECT_TRUE(t.value(0, f).isNull()) << t.value(0, f).toString().toStdString();
        // Fills the same editor again from the cell that is now null, which has to show as empty
        // text and not as 0.
        d->setEditorData(e, i);
        EXPECT_EQ(shown(), "");
        // The view did not open this editor and will not close it, so the test deletes it before
        // the next field.
        delete e;
    }

    // As typed: the editor opened on the cell, its text selected and deleted, Enter.
    t.setValue(0, "amt", 10.0);
    grid.show();
    const QModelIndex amt = m->index(0, grid.modelColumn("amt"));
    v->setCurrentIndex(amt);
    v->edit(amt);
    QWidget *e = v->indexWidget(amt);
    ASSERT_TRUE(e);
    // An editor may pass its focus to a widget inside it, and the keys have to go where the focus
    // would be.
    QWidget *typed = e->focusProxy() ? e->focusProxy() : e;
    auto key = [&](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(typed, &press);
    };
    key(Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    EXPECT_EQ(qobject_cast<QLineEdit *>(e)->text(), "");
    key(Qt::Key_Return);
    // The commit after Enter can be queued, so pending events are handled before the table is
    // read.
    QApplication::processEvents();
    EXPECT_TRUE(t.value(0, "amt").isNull()) << t.value(0, "amt").toString().toStdString();
}

// What a number cell takes as typed: its column's decimals (none for a whole-number field),
// values below 1e12, full-width digits; a calculator cell stores its result as the cell shows it.
TEST(GridEditors, NumberCellsTakeWhatTheirColumnHolds)
{
    struct Case
    {
        const char *field;
        ui::EditorKind kind;
        // The first text is typed key by key, and the second is what the editor holds afterwards,
        // before Enter.
        const char *typed, *text;
        double stored;
    };
    // A key that would break the rule is dropped and the rest stays: the 4 of 1.234, the last zero
    // of 1000000000000, which leaves 1e11, and the 5 after 12. in a whole-number field. The
    // calculator keeps the text 1/3 and stores 0.33, as its column has two decimals.
    const Case cases[] = {
        {"amt", ui::EditorKind::Currency, "1.234", "1.23", 1.23},          // two decimals
        {"amt", ui::EditorKind::Currency, "1000000000000", "100000000000", 1e11},
        {"amt", ui::EditorKind::Currency, "３６０．５", "360.5", 360.5},   // an input method's digits
        {"state", ui::EditorKind::Text, "12.5", "12.", 12},                 // a whole-number field
        {"rate", ui::EditorKind::Default, "0.125", "0.125", 0.125},         // no decimals set: any
        {"qty", ui::EditorKind::Calc, "1/3", "1/3", 0.33},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        db::MemTable t;
        t.load(row());
        ui::DataGrid grid;
        grid.setTable(&t);
        grid.setEditable(true);
        ui::GridColumn col = column(c.field, c.kind);
        // Takes back the 2 decimals column() sets, so that 0.125 can be typed in full.
        if (c.kind == ui::EditorKind::Default)
            col.decimals = -1;
        grid.setColumns({col});
        grid.show();
        QApplication::setActiveWindow(&grid);
        QTableView *v = grid.view();
        const QModelIndex i = v->model()->index(0, grid.modelColumn(c.field));
        v->setCurrentIndex(i);
        v->edit(i);
        auto *e = qobject_cast<QLineEdit *>(v->indexWidget(i));
        ASSERT_TRUE(e);
        // Selects the figure the cell opened with, so the first key replaces it instead of adding
        // to it.
        e->selectAll();
        for (QChar ch : QString::fromUtf8(c.typed)) // keys by their text: QTest knows only ASCII keys
            QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        EXPECT_EQ(e->text(), QString::fromUtf8(c.text));
        QTest::keyClick(e, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(t.value(0, c.field).toDouble(), c.stored);
    }
}

// A number editor left as it opened leaves the stored value alone, though it shows fewer
// decimals than the value has.
TEST(GridEditors, NumberCellLeftAsOpenedKeepsItsValue)
{
    db::ResultSet rs = row();
    // Both values have more decimals than the two their columns show, so writing the shown text
    // back would change them.
    rs.rows[0][3] = 1.23456; // amt
    rs.rows[0][6] = 2.71828; // qty
    db::MemTable t;
    t.load(rs);
    ui::DataGrid grid;
    grid.setTable(&t);
    grid.setEditable(true);
    grid.setColumns({column("amt", ui::EditorKind::Currency), column("qty", ui::EditorKind::Calc)});
    grid.show();
    QTableView *v = grid.view();
    for (const auto &[field, opened, kept] : {std::tuple{"amt", "1.23", 1.23456}, std::tuple{"qty", "2.72", 2.71828}}) {
        SCOPED_TRACE(field);
        const QModelIndex i = v->model()->index(0, grid.modelColumn(field));
        v->setCurrentIndex(i);
        v->edit(i);
        auto *e = qobject_cast<QLineEdit *>(v->indexWidget(i));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->text(), opened);
        // Ends the edit without a key having been typed. The shown 1.23 must not be written over
        // 1.23456.
        grid.commitEdits();
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(t.value(0, field).toDouble(), kept);
    }
    // Equal values are not enough: the table must not count the rows as changed either.
    EXPECT_FALSE(t.hasChanges());
}

TEST(GridEditors, ExcelNumberFormats)
{
    // An empty pattern becomes General, and a units digit 0 is put in so that 0.5 does not show as
    // .5. The percent sign is escaped because a spreadsheet multiplies by 100 for a bare one, and
    // text in single quotes moves to double quotes.
    const std::pair<const char *, const char *> cases[] = {
        {"", "General"},          {"#,##0.00", "#,##0.00"}, {"#.####", "0.####"},
        {"#,##.####", "#,##0.####"}, {"0.00%", "0.00\\%"},  {"0.0'吨'", "0.0\"吨\""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(files::excelNumberFormat(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// Reloads that move the fields to other columns (a key field in front, fewer fields, more
// again): each column is drawn by its own field's editor, and the grid paints.
TEST(GridEditors, FieldsMovedByAReloadKeepTheirEditors)
{
    using Fields = QVector<db::Field>;
    const db::Field name{"name", QMetaType::QString}, done{"done", QMetaType::Int}, qty{"qty", QMetaType::Double},
        key{"keyid", QMetaType::Int}, memo{"memo", QMetaType::QString};
    // Each step moves, drops or adds fields compared with the one before: done sits in columns 1,
    // 2, 0, 4 and 1 again. An editor tied to a column number instead of a field would end up on
    // the wrong one.
    const Fields structures[] = {
        {name, done, qty},
        {key, name, done, qty},
        {done},
        {key, memo, name, qty, done},
        {name, done, qty},
    };
    db::MemTable t;
    ui::DataGrid grid;
    grid.setTable(&t);
    grid.setEditable(true);
    // Set once, before any field exists, and not repeated after the reloads, so the grid has to
    // match columns to fields by itself each time.
    grid.setColumns({column("name", ui::EditorKind::Text), column("done", ui::EditorKind::CheckBox),
                     column("qty", ui::EditorKind::Calc), column("keyid", ui::EditorKind::Default),
                     column("memo", ui::EditorKind::Text)});
    QTableView *v = grid.view();
    grid.resize(600, 200);
    grid.show();
    for (const Fields &fields : structures) {
        db::ResultSet rs;
        rs.fields = fields;
        // Two rows of null values, as wide as the field list, so the delegates also have to paint
        // empty cells.
        rs.rows = {db::Row(fields.size()), db::Row(fields.size())};
        db::MemTable loaded;
        loaded.load(rs);
        // Replaces fields and rows of the table the grid is already attached to, which is the
        // reload being tested.
        t.copyFrom(loaded);
        ASSERT_EQ(v->model()->columnCount(), fields.size());
        // Columns with a plain text or default editor use the view's own delegate, so this is the
        // measure for the others.
        const QAbstractItemDelegate *plain = v->itemDelegate();
        const QAbstractItemDelegate *check = nullptr;
        const QAbstractItemDelegate *calc = nullptr;
        for (int c = 0; c < fields.size(); ++c) {
            const QAbstractItemDelegate *d = v->itemDelegateForIndex(v->model()->index(0, c));
            ASSERT_NE(d, nullptr) << fields[c].name.toStdString() << " in column " << c;
            if (fields[c].name == "done")
                check = d;
            else if (fields[c].name == "qty")
                calc = d;
            else
                EXPECT_EQ(d, plain) << fields[c].name.toStdString();
        }
        // done is in every structure, so its delegate is always found. qty is missing from the
        // third one, hence the test for null below.
        EXPECT_NE(check, plain);
        if (calc) {
            EXPECT_NE(calc, plain);
            EXPECT_NE(calc, check);
        }
        // Painting runs each column's delegate on its cells, which looking the delegates up alone
        // does not do.
        EXPECT_FALSE(grid.grab().isNull());
    }
}
