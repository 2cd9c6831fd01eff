#include "grid_delegates.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

#include "platform/format/date_parse.h"
#include "platform/format/delphi_format.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/ui/grid/grid_internal.h"
#include "platform/ui/mem_table_model.h"
#include "platform/ui/number_edit.h"

namespace ui {

namespace {

const QColor kAccent(0x2f, 0x6c, 0xb8);
const char *const kOpenedText = "openedText"; // a number editor's text as it opened

class GridDelegate : public QStyledItemDelegate
{
public:
    GridDelegate(DataGrid *g) : QStyledItemDelegate(g), g_(g) {}

protected:
    void initStyleOption(QStyleOptionViewItem *o, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(o, index);
        o->state &= ~QStyle::State_HasFocus; // the whole row shows the focus, not a dotted cell
        if ((o->state & QStyle::State_Selected) && g_->gridPalette().selectionBold)
            o->font.setBold(true);
    }
    const GridColumn *cfg(const QModelIndex &i) const
    {
        return g_->model() ? g_->columnFor(g_->model()->fieldName(i.column())) : nullptr;
    }
    int tableRowOf(const QModelIndex &i) const { return g_->tableRow(i.row()); }

    // A number field, whatever its editor kind, is edited in a number box: the default editors
    // of a number type are spin boxes, which show 0 as "0.00" and let a double click select
    // the digits after the point only, so typing 360 over them stores 0.36.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &o, const QModelIndex &index) const override
    {
        if (isNumberField(index))
            return numberEditor(parent, index);
        return QStyledItemDelegate::createEditor(parent, o, index);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *e = qobject_cast<NumberEdit *>(editor))
            setNumberEditorData(e, index);
        else
            QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *m, const QModelIndex &index) const override
    {
        if (auto *e = qobject_cast<NumberEdit *>(editor))
            setNumberModelData(e, m, index);
        else
            QStyledItemDelegate::setModelData(editor, m, index);
    }

    QMetaType::Type fieldType(const QModelIndex &i) const
    {
        const db::MemTable *t = g_->table();
        const int f = t && g_->model() ? t->fieldIndex(g_->model()->fieldName(i.column())) : -1;
        return f >= 0 ? t->fields().at(f).type : QMetaType::UnknownType;
    }
    bool isNumberField(const QModelIndex &i) const { return isNumberType(fieldType(i)); }
    // The most decimals a cell takes and shows: none for an integer field, else the column's
    // decimals, else those of its display pattern; -1 for any.
    int cellDecimals(const QModelIndex &i) const
    {
        if (isWholeNumberType(fieldType(i)))
            return 0;
        const GridColumn *s = cfg(i);
        if (s && s->decimals >= 0)
            return s->decimals;
        return s ? patternDecimals(s->displayFormat) : -1;
    }
    // The value as its editor opens on it: no more decimals than the cell takes, no grouping.
    QString editText(const QVariant &v, const QModelIndex &i) const
    {
        if (v.isNull())
            return {};
        const int d = cellDecimals(i);
        if (d < 0)
            return NumberEdit::plainNumber(v.toDouble());
        return formatFloat(d == 0 ? QStringLiteral("0") : "0." + QString(d, QLatin1Char('#')), v.toDouble());
    }
    NumberEdit *numberEditor(QWidget *parent, const QModelIndex &index) const
    {
        auto *e = new NumberEdit(parent);
        e->setFrame(false);
        e->setEmptyAllowed(true);
        e->setMaxDecimals(cellDecimals(index)); // the number rule's limit is the box's own
        return e;
    }
    // An empty cell opens empty; the value opens whole (the view selects it all, so typing
    // replaces it).
    void setNumberEditorData(NumberEdit *e, const QModelIndex &index) const
    {
        const QString t = editText(index.data(Qt::EditRole), index);
        if (t.isEmpty()) {
            e->clear();
        } else {
            double v = 0;
            NumberEdit::parseNumber(t, &v);
            e->setValue(v);
        }
        e->setProperty(kOpenedText, e->text());
    }
    static bool leftAsOpened(const QLineEdit *e) { return e->text() == e->property(kOpenedText).toString(); }
    // An emptied editor empties its cell; an editor left as it opened leaves the stored value
    // alone (it may hold more decimals than the cell shows).
    void setNumberModelData(NumberEdit *e, QAbstractItemModel *m, const QModelIndex &index) const
    {
        if (leftAsOpened(e))
            return;
        m->setData(index, e->isEmpty() ? QVariant() : QVariant(e->value()), Qt::EditRole);
    }
    void paintBackground(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const
    {
        QStyleOptionViewItem o = opt;
        initStyleOption(&o, index);
        o.text.clear();
        o.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        o.features &= ~QStyleOptionViewItem::HasDecoration;
        const QWidget *w = o.widget;
        (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &o, p, w);
    }
    DataGrid *g_;
};

class TextDelegate : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        return e;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *m, const QModelIndex &index) const override
    {
        m->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
    }
};

class CheckDelegate : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        paintBackground(p, opt, index);
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        const int s = 14;
        const QRectF r(opt.rect.center().x() - s / 2.0 + 0.5, opt.rect.center().y() - s / 2.0 + 0.5, s - 1, s - 1);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(on ? kAccent : QColor(0x9a, 0xa8, 0xb8), 1));
        p->setBrush(on ? kAccent : QColor(Qt::white));
        p->drawRoundedRect(r, 2.5, 2.5);
        if (on) {
            QPen pen(Qt::white, 1.8);
            pen.setCapStyle(Qt::RoundCap);
            p->setPen(pen);
            p->drawPolyline(QPolygonF() << QPointF(r.left() + 3, r.top() + 7) << QPointF(r.left() + 5.8, r.top() + 9.8)
                                        << QPointF(r.right() - 3, r.top() + 3.8));
        }
        p->restore();
    }
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return nullptr;
    }
    bool editorEvent(QEvent *e, QAbstractItemModel *m, const QStyleOptionViewItem &, const QModelIndex &index) override
    {
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            return false;
        const bool click = e->type() == QEvent::MouseButtonRelease
                           && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton;
        const bool key = e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Space;
        if (!click && !key)
            return false;
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return m->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};

class ImageComboDelegate : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *c = new QComboBox(parent);
        if (const GridColumn *s = cfg(index))
            for (const ComboItem &it : s->imageItems)
                c->addItem(it.iconPath.isEmpty() ? QIcon() : QIcon(it.iconPath), it.text, it.value);
        return c;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *c = static_cast<QComboBox *>(editor);
        const QString v = index.data(Qt::EditRole).toString();
        for (int i = 0; i < c->count(); ++i)
            if (c->itemData(i).toString() == v)
                c->setCurrentIndex(i);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *m, const QModelIndex &index) const override
    {
        m->setData(index, static_cast<QComboBox *>(editor)->currentData(), Qt::EditRole);
    }
};

// A number cell whatever its field's type (a layout may put a currency editor on a text field).
class CurrencyDelegate : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return numberEditor(parent, index);
    }
};

class DateDelegate : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new QDateEdit(parent);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setFrame(false);
        return e;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
        static_cast<QDateEdit *>(editor)->setDate(d.isValid() ? d : QDate::currentDate());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *m, const QModelIndex &index) const override
    {
        // Dates are stored as 'yyyy-mm-dd' text.
        m->setData(index, static_cast<QDateEdit *>(editor)->date().toString(Qt::ISODate), Qt::EditRole);
    }
};

// The calculator cell's editor takes an expression; a double click selects all of it, as in
// a number box.
class CalcCellEditor : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        QLineEdit::mouseDoubleClickEvent(e);
        selectAll();
    }
};

class CalcDelegate : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new CalcCellEditor(parent);
        e->setFrame(false);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setPlaceholderText(QStringLiteral("= 12*3.5"));
        return e;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *e = static_cast<QLineEdit *>(editor);
        e->setText(editText(index.data(Qt::EditRole), index));
        e->setProperty(kOpenedText, e->text());
    }
    // The result is stored as the cell shows it, rounded to the cell's decimals.
    void setModelData(QWidget *editor, QAbstractItemModel *m, const QModelIndex &index) const override
    {
        auto *e = static_cast<QLineEdit *>(editor);
        if (leftAsOpened(e))
            return;
        double v = 0;
        const QString t = e->text();
        if (t.trimmed().isEmpty())
            m->setData(index, QVariant(), Qt::EditRole);
        else if (evaluateExpression(t, &v))
            m->setData(index, editText(v, index).toDouble(), Qt::EditRole);
        // anything else keeps the old value
    }
};

class ComboDelegate : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *c = new QComboBox(parent);
        c->setEditable(true);
        if (const GridColumn *s = cfg(index))
            c->addItems(s->comboItems);
        return c;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QComboBox *>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *m, const QModelIndex &index) const override
    {
        m->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }
};

// A line edit with a button at its end; the button (or F4 / Alt+Down) asks the window to open
// its picker for the cell.
class PopupDelegate : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x52, 0x60, 0x70));
            for (int i = 0; i < 3; ++i)
                p.drawEllipse(QPointF(3.5 + i * 4.5, 9), 1.5, 1.5);
        }
        QAction *open = e->addAction(QIcon(pm), QLineEdit::TrailingPosition);
        const int tr = tableRowOf(index);
        const GridColumn *s = cfg(index);
        const QString field = s ? s->field : QString();
        const int panel = s ? s->popupPanel : 0;
        DataGrid *g = g_;
        auto fire = [g, e, tr, field, panel] {
            if (g->popupHandler())
                g->popupHandler()(e, tr, field, panel);
        };
        QObject::connect(open, &QAction::triggered, e, fire);
        auto *f4 = new QAction(e);
        f4->setShortcuts({QKeySequence(Qt::Key_F4), QKeySequence(Qt::ALT | Qt::Key_Down)});
        f4->setShortcutContext(Qt::WidgetShortcut);
        e->addAction(f4);
        QObject::connect(f4, &QAction::triggered, e, fire);
        return e;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *m, const QModelIndex &index) const override
    {
        m->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
    }
};

class ProgressDelegate : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        paintBackground(p, opt, index);
        const GridColumn *s = cfg(index);
        const double max = s && s->progressMax > 0 ? s->progressMax : 100;
        const double v = index.data(Qt::EditRole).toDouble();
        const double frac = qBound(0.0, v / max, 1.0);
        const bool overload = v > max; // a full bar in the warning colour, the true figure on it
        const QRectF bar = QRectF(opt.rect).adjusted(4, opt.rect.height() / 2.0 - 6, -4, -(opt.rect.height() / 2.0 - 6));
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0xe4, 0xea, 0xf1));
        p->drawRoundedRect(bar, 3, 3);
        if (frac > 0) {
            p->setBrush(overload ? QColor(0xe6, 0x7e, 0x22) : kAccent);
            p->drawRoundedRect(QRectF(bar.left(), bar.top(), qMax(6.0, bar.width() * frac), bar.height()), 3, 3);
        }
        QFont f = opt.font;
        f.setPointSizeF(f.pointSizeF() * 0.85);
        p->setFont(f);
        const QString text = QString::number(qRound((overload ? v / max : frac) * 100)) + QLatin1Char('%');
        // Dark over the empty part of the bar, white over the filled part, so a figure that
        // straddles the edge stays readable.
        const double edge = frac > 0 ? bar.left() + qMax(6.0, bar.width() * frac) : bar.left();
        p->setClipRect(QRectF(edge, opt.rect.top(), opt.rect.right() - edge + 1, opt.rect.height()));
        p->setPen(QColor(0x1f, 0x29, 0x33));
        p->drawText(bar, Qt::AlignCenter, text);
        p->setClipRect(QRectF(opt.rect.left(), opt.rect.top(), edge - opt.rect.left(), opt.rect.height()));
        p->setPen(Qt::white);
        p->drawText(bar, Qt::AlignCenter, text);
        p->restore();
    }
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return nullptr;
    }
};

class MemoDelegate : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *e = new QPlainTextEdit(parent);
        e->setTabChangesFocus(true);
        return e;
    }
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &opt, const QModelIndex &) const override
    {
        // A memo opens below its cell, wide and tall enough to read a few lines.
        QRect r = opt.rect;
        r.setWidth(qMax(r.width(), 260));
        r.setHeight(qMax(r.height() * 4, 96));
        editor->setGeometry(r);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QPlainTextEdit *>(editor)->setPlainText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *m, const QModelIndex &index) const override
    {
        m->setData(index, static_cast<QPlainTextEdit *>(editor)->toPlainText(), Qt::EditRole);
    }
};

class ImageDelegate : public GridDelegate
{
public:
    using GridDelegate::GridDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        paintBackground(p, opt, index);
        const QVariant v = index.data(Qt::EditRole);
        QImage img;
        if (v.typeId() == QMetaType::QByteArray)
            img.loadFromData(v.toByteArray());
        else if (!v.toString().isEmpty())
            img.load(v.toString());
        if (img.isNull())
            return;
        const QRect r = opt.rect.adjusted(2, 2, -2, -2);
        const QImage s = img.scaled(r.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p->drawImage(QPoint(r.x() + (r.width() - s.width()) / 2, r.y() + (r.height() - s.height()) / 2), s);
    }
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return nullptr;
    }
};

// ---- calculator expressions: + - * / and parentheses ----
struct Expr
{
    QString s;
    int i = 0;
    bool ok = true;
    void ws()
    {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    double primary()
    {
        ws();
        if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
            const bool neg = s[i++] == QLatin1Char('-');
            const double v = primary();
            return neg ? -v : v;
        }
        if (i < s.size() && s[i] == QLatin1Char('(')) {
            ++i;
            const double v = sum();
            ws();
            if (i < s.size() && s[i] == QLatin1Char(')'))
                ++i;
            else
                ok = false;
            return v;
        }
        const int start = i;
        while (i < s.size() && (s[i].isDigit() || s[i] == QLatin1Char('.')))
            ++i;
        bool good = false;
        const double v = s.mid(start, i - start).toDouble(&good);
        if (!good)
            ok = false;
        return v;
    }
    double product()
    {
        double v = primary();
        for (;;) {
            ws();
            if (i < s.size() && (s[i] == QLatin1Char('*') || s[i] == QLatin1Char('/'))) {
                const QChar op = s[i++];
                const double r = primary();
                if (op == QLatin1Char('*'))
                    v *= r;
                else if (r == 0)
                    ok = false;
                else
                    v /= r;
            } else {
                return v;
            }
        }
    }
    double sum()
    {
        double v = product();
        for (;;) {
            ws();
            if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
                const QChar op = s[i++];
                const double r = product();
                v = op == QLatin1Char('+') ? v + r : v - r;
            } else {
                return v;
            }
        }
    }
};

} // namespace

bool evaluateExpression(const QString &text, double *value)
{
    Expr e;
    e.s = text.trimmed();
    if (e.s.startsWith(QLatin1Char('=')))
        e.s.remove(0, 1);
    e.s.replace(QChar(0xD7), QLatin1Char('*')).replace(QChar(0xF7), QLatin1Char('/'));
    if (e.s.trimmed().isEmpty())
        return false;
    const double v = e.sum();
    e.ws();
    if (!e.ok || e.i != e.s.size())
        return false;
    if (value)
        *value = v;
    return true;
}

QStyledItemDelegate *makeGridDelegate(EditorKind kind, DataGrid *grid)
{
    switch (kind) {
    case EditorKind::Image: return new ImageDelegate(grid);
    case EditorKind::CheckBox: return new CheckDelegate(grid);
    case EditorKind::ImageCombo: return new ImageComboDelegate(grid);
    case EditorKind::Currency: return new CurrencyDelegate(grid);
    case EditorKind::Popup: return new PopupDelegate(grid);
    case EditorKind::Date: return new DateDelegate(grid);
    case EditorKind::Calc: return new CalcDelegate(grid);
    case EditorKind::Combo: return new ComboDelegate(grid);
    case EditorKind::Progress: return new ProgressDelegate(grid);
    case EditorKind::Memo: return new MemoDelegate(grid);
    case EditorKind::Text: return new TextDelegate(grid);
    case EditorKind::Default: break;
    }
    return new GridDelegate(grid);
}

} // namespace ui
