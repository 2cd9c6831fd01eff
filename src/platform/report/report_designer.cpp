/*
 * Shows a report template as bands and objects on a scene measured in millimetres and edits it by
 * mouse, keys and property panel. The window holds the current Template; scene items and boxes are
 * copies of its parts. An edit alters a copy and hands it to change(), whose undo step stores it,
 * passes it to the report and calls rebuild(), which makes the items anew and reloads the panel.
 * The selection is kept as index pairs (band, object), with object -1 for the band itself, so it
 * outlives the items. rebuilding_ and loading_ keep the signals of that refill from counting as
 * edits.
 */
#include "report_designer.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyleOptionGraphicsItem>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "platform/db/mem_table.h"
#include "platform/ui/app_look.h"
#include "platform/ui/message_box.h"
#include "platform/ui/number_box.h"
#include "report_output.h"
#include "report_preview.h"

// Q_INIT_RESOURCE must be used outside any namespace, so it has a function of its own up here; the
// constructor calls it before the tool bar asks for its first icon.
static void initDesignerResources() { Q_INIT_RESOURCE(report); }

namespace report {

namespace {

constexpr double kCaption = 5.0;  // mm: the band's caption strip above it
constexpr double kBandGap = 2.0;  // mm between bands
constexpr double kSnap = 0.5;     // mm: mouse moves and sizes snap to this grid

// Nearest half millimetre, halves away from zero: 32.3 gives 32.5, 0.2 gives 0 and -0.75 gives -1.
double snap(double v) { return std::round(v / kSnap) * kSnap; }

// One undo step, held as two whole templates instead of a difference, so that undo and redo are
// the same call with another argument. QUndoStack::push() runs redo() at once, and that first redo
// is what carries out the edit.
class SnapshotCommand : public QUndoCommand
{
public:
    SnapshotCommand(std::function<void(const Template &)> apply, Template before, Template after,
                    const QString &text)
        : QUndoCommand(text), apply_(std::move(apply)), before_(std::move(before)), after_(std::move(after))
    {
    }
    void undo() override { apply_(before_); }
    void redo() override { apply_(after_); }

private:
    std::function<void(const Template &)> apply_;
    Template before_, after_;
};

QString objectCaption(ObjectKind k)
{
    switch (k) {
    case ObjectKind::Text: return QStringLiteral("文本");
    case ObjectKind::Line: return QStringLiteral("直线");
    case ObjectKind::Rectangle: return QStringLiteral("矩形");
    case ObjectKind::Picture: return QStringLiteral("图片");
    }
    return QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Scene items

class ObjectItem : public QGraphicsItem
{
public:
    // The item is a child of its band and sits at the object's own top left, so its position reads
    // as in the template. It works on a copy of the object; the two indexes lead back to the
    // original and hold until the next rebuild.
    ObjectItem(DesignerWindow *w, int band, int index, const ReportObject &o, QGraphicsItem *parent)
        : QGraphicsItem(parent), w_(w), band_(band), index_(index), o_(o)
    {
        setFlags(ItemIsSelectable | ItemIsMovable);
        setPos(o.rect.topLeft());
        size_ = o.rect.size();
        setAcceptHoverEvents(true);
    }
    int band() const { return band_; }
    int index() const { return index_; }

    QRectF boundingRect() const override
    {
        // The extra millimetre covers what paint() draws outside the box: the outline at 0.3 and
        // the handle, which reaches 0.6 past the corner. normalized() is for a line that runs left
        // or up, whose size is negative.
        return QRectF(QPointF(0, 0), size_).normalized().adjusted(-1, -1, 1, 1);
    }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        // Drawn as it prints, with the expressions shown as written.
        Primitive prim = primitiveOf(o_, QRectF(QPointF(0, 0), size_));
        // Bytes that cannot be decoded leave the image null, and the crossed box further down is
        // drawn in its place.
        if (o_.kind == ObjectKind::Picture && !o_.imageData.isEmpty())
            prim.image.loadFromData(o_.imageData);
        PreparedPage page;
        page.items.append(prim);
        // The two factors are each other's inverse: at 96 dpi the painter is scaled by 0.2646 and
        // drawPage gets 3.78 dots per millimetre, so a millimetre on the page stays one in the
        // scene.
        const double dpi = p->device() ? p->device()->logicalDpiX() : 96;
        p->save();
        p->scale(25.4 / dpi, 25.4 / dpi);
        drawPage(*p, page, dpi / 25.4);
        p->restore();
        const QRectF r = QRectF(QPointF(0, 0), size_).normalized();
        if (o_.kind == ObjectKind::Text && !o_.frame.any()) {
            // A pen of width 0 is cosmetic: one pixel at any zoom. A width of 1 would be a
            // millimetre here.
            QPen hint(QColor(0xb0, 0xb8, 0xc4), 0);
            hint.setStyle(Qt::DotLine);
            p->setPen(hint);
            p->setBrush(Qt::NoBrush);
            p->drawRect(r);
        }
        if (o_.kind == ObjectKind::Picture && prim.image.isNull()) {
            p->setPen(QPen(QColor(0x9a, 0xa4, 0xb0), 0, Qt::DashLine));
            p->drawRect(r);
            p->drawLine(r.topLeft(), r.bottomRight());
            p->drawLine(r.topRight(), r.bottomLeft());
        }
        if (isSelected()) {
            QPen sel(ui::accentColour(), 0);
            sel.setStyle(Qt::DashLine);
            p->setPen(sel);
            p->setBrush(Qt::NoBrush);
            p->drawRect(r.adjusted(-0.3, -0.3, 0.3, 0.3));
            p->fillRect(handle(), ui::accentColour());
        }
    }

protected:
    // A square of 1.8 mm, from 1.2 mm inside the bottom right corner to 0.6 mm outside. Painting,
    // hovering and pressing all take it from here, so what is drawn is what can be grabbed.
    QRectF handle() const
    {
        const QPointF br = QRectF(QPointF(0, 0), size_).normalized().bottomRight();
        return QRectF(br - QPointF(1.2, 1.2), QSizeF(1.8, 1.8));
    }
    void hoverMoveEvent(QGraphicsSceneHoverEvent *e) override
    {
        setCursor(isSelected() && handle().contains(e->pos()) ? Qt::SizeFDiagCursor : Qt::SizeAllCursor);
    }
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override
    {
        // The release measures the drag against these starting values, so they are taken before
        // anything can move.
        start_ = pos();
        // The handle works on an item that is already selected, so the click that selects an
        // object cannot resize it by accident.
        resizing_ = isSelected() && handle().contains(e->pos());
        startSize_ = size_;
        pressAt_ = e->scenePos();
        if (resizing_) {
            // Accepting makes this item the one that gets the moves and the release. The base
            // class is passed over, as it would start to move the item.
            e->accept();
            return;
        }
        QGraphicsItem::mousePressEvent(e);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override
    {
        if (resizing_) {
            // Has to come before size_ changes, since boundingRect() depends on it and the scene
            // would go on using the old box.
            prepareGeometryChange();
            // Counted from the press point and not added up move by move, so rounding does not
            // pile up: 30 mm dragged by 2.3 gives snap(32.3) = 32.5.
            const QPointF d = e->scenePos() - pressAt_;
            size_ = QSizeF(snap(startSize_.width() + d.x()), snap(startSize_.height() + d.y()));
            // A line may be level, upright or run backwards, so zero and negative sizes are
            // allowed for it; the other kinds keep at least 1 mm each way.
            if (o_.kind != ObjectKind::Line)
                size_ = size_.expandedTo(QSizeF(1, 1));
            update();
            return;
        }
        QGraphicsItem::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override
    {
        // The change rebuilds the scene, this item included: it runs after the event.
        DesignerWindow *w = w_;
        if (resizing_) {
            resizing_ = false;
            // Just the difference is passed on. resizeSelection adds it to every selected object,
            // so the others change along with the one dragged.
            const QSizeF d = size_ - startSize_;
            // The lambda holds the window and the figures but not the item, which the rebuild
            // deletes. With w as context the call is dropped if the window goes first.
            QTimer::singleShot(0, w, [w, d] { w->resizeSelection(d.width(), d.height()); });
            return;
        }
        QGraphicsItem::mouseReleaseEvent(e);
        // The distance is snapped, not the position: a drag of 2.3 mm counts as 2.5, and an object
        // that lay off the grid stays off it by the same amount. Under 0.01 mm it was a plain
        // click, and nothing is recorded.
        const QPointF d = pos() - start_;
        if (std::abs(d.x()) > 0.01 || std::abs(d.y()) > 0.01)
            QTimer::singleShot(0, w, [w, d] { w->moveSelection(snap(d.x()), snap(d.y())); });
    }

private:
    DesignerWindow *w_;
    int band_, index_;
    ReportObject o_;
    QSizeF size_, startSize_;
    QPointF start_, pressAt_;
    bool resizing_ = false;
};

class BandItem : public QGraphicsItem
{
public:
    // Keeps its own copy of the band and of its height, so that a drag can show the new size
    // before the template knows of it.
    BandItem(DesignerWindow *w, int index, const Band &b, double width)
        : w_(w), index_(index), band_(b), width_(width)
    {
        setFlags(ItemIsSelectable);
        setAcceptHoverEvents(true);
        height_ = b.height;
    }
    int index() const { return index_; }
    // The caption lies at negative y, which leaves (0, 0) at the corner of the body for the
    // objects to count from. The half millimetre below makes room for the dashed edge.
    QRectF boundingRect() const override { return QRectF(0, -kCaption, width_, height_ + kCaption + 0.5); }
    void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF body(0, 0, width_, height_);
        p->fillRect(body, Qt::white);
        // A 5 mm grid helps placing objects by eye.
        p->setPen(QPen(QColor(0xee, 0xf0, 0xf3), 0));
        for (double x = 5; x < width_; x += 5)
            p->drawLine(QPointF(x, 0), QPointF(x, height_));
        for (double y = 5; y < height_; y += 5)
            p->drawLine(QPointF(0, y), QPointF(width_, y));
        QPen edge(QColor(0x9a, 0xa4, 0xb0), 0, Qt::DashLine);
        p->setPen(edge);
        p->drawLine(body.bottomLeft(), body.bottomRight());

        const QRectF cap(0, -kCaption, width_, kCaption);
        const QColor accent = ui::accentColour();
        p->fillRect(cap, isSelected() ? accent : QColor(0xdc, 0xe7, 0xf5));
        QString text = bandKindCaption(band_.kind);
        if (!band_.dataset.isEmpty())
            text += QStringLiteral("：%1").arg(band_.dataset);
        if (!band_.groupExpression.isEmpty())
            text += QStringLiteral("  分组：%1").arg(band_.groupExpression);
        text += QStringLiteral("  （高 %1 mm）").arg(band_.height);
        QFont f(QStringLiteral("WenQuanYi Micro Hei"));
        // The painter's unit is the millimetre, so this is a 3 mm font in the 5 mm strip, and it
        // grows with the zoom.
        f.setPixelSize(3);
        p->setFont(f);
        p->setPen(isSelected() ? Qt::white : QColor(0x1d, 0x3a, 0x5f));
        p->drawText(cap.adjusted(1.5, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    }

protected:
    // Takes in a millimetre above the bottom edge, but just half a millimetre below it, where
    // boundingRect() ends.
    bool onEdge(const QPointF &pos) const { return std::abs(pos.y() - height_) < 1.0; }
    void hoverMoveEvent(QGraphicsSceneHoverEvent *e) override
    {
        setCursor(onEdge(e->pos()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    }
    void mousePressEvent(QGraphicsSceneMouseEvent *e) override
    {
        // Unlike an object, a band need not be selected first. The base class still gets the
        // press, so the same click selects the band.
        resizing_ = onEdge(e->pos());
        startH_ = height_;
        QGraphicsItem::mousePressEvent(e);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent *e) override
    {
        // Without a resize the move does nothing: a band's place follows from its order and the
        // heights above it, so it cannot be dragged about.
        if (resizing_) {
            prepareGeometryChange();
            // The body begins at y = 0, so the pointer's y is the new height itself: 12.3 gives
            // 12.5. The floor of 1 mm is the one the panel's height box has too.
            height_ = std::max(1.0, snap(e->pos().y()));
            // The caption prints this copy's height, so it has to follow the drag.
            band_.height = height_;
            update();
        }
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *e) override
    {
        QGraphicsItem::mouseReleaseEvent(e);
        // A plain click on the edge leaves the height as it was, and then no undo step is made.
        if (resizing_ && std::abs(height_ - startH_) > 0.01) {
            resizing_ = false;
            // A copy of the whole template with this one height changed. The lambda keeps it by
            // value, because change() deletes the item.
            Template t = w_->templ();
            t.bands[index_].height = height_;
            DesignerWindow *w = w_;
            QTimer::singleShot(0, w, [w, t] { w->change(t, QStringLiteral("区域高度")); });
        }
        resizing_ = false;
    }

private:
    DesignerWindow *w_;
    int index_;
    Band band_;
    double width_, height_;
    double startH_ = 0;
    bool resizing_ = false;
};

class DesignScene : public QGraphicsScene
{
public:
    using QGraphicsScene::QGraphicsScene;
};

// ---------------------------------------------------------------------------------------------
// Property panel: page (nothing selected), band, or object.

class PropertyPanel : public QStackedWidget
{
public:
    // The order of the three pages is their index: 0 page, 1 band, 2 object. load() and
    // insertIntoText() count on it.
    explicit PropertyPanel(DesignerWindow *w) : w_(w)
    {
        addWidget(buildPage());
        addWidget(buildBand());
        addWidget(buildObject());
        setMinimumWidth(260);
    }

    // Fills the boxes from the template: for one selected object, one selected band, or otherwise
    // the page. Several selected objects lead to the page as well, since a box can show just one
    // value.
    void load()
    {
        // Setting a box sends the same signal as typing in it. Without the flag the first
        // setValue() would run an apply method and write boxes that still show the previous object
        // into this one.
        loading_ = true;
        const Template &t = w_->templ();
        const auto sel = w_->selection();
        if (sel.size() == 1 && sel[0].second >= 0) {
            setCurrentIndex(2);
            const ReportObject &o = t.bands[sel[0].first].objects[sel[0].second];
            kindLabel_->setText(objectCaption(o.kind));
            name_->setText(o.name);
            x_->setValue(o.rect.x());
            y_->setValue(o.rect.y());
            w__->setValue(o.rect.width());
            h_->setValue(o.rect.height());
            const bool isText = o.kind == ObjectKind::Text;
            textBox_->setVisible(isText);
            // Setting the text anew would throw away the cursor and the editor's own undo, so an
            // equal text is left alone, as it is after insertIntoText().
            if (text_->toPlainText() != o.text)
                text_->setPlainText(o.text);
            check(o.text);
            font_->setCurrentText(o.fontFamily);
            size_->setValue(o.fontSize);
            bold_->setChecked(o.bold);
            italic_->setChecked(o.italic);
            // The indexes follow the entries of the box and the table hs in applyObject(); the
            // three must be changed together.
            halign_->setCurrentIndex(o.hAlign & Qt::AlignHCenter ? 1 : o.hAlign & Qt::AlignRight ? 2
                                     : o.hAlign & Qt::AlignJustify ? 3 : 0);
            // Whatever is neither top nor bottom shows as centred. The order is that of vs in
            // applyObject().
            valign_->setCurrentIndex(o.vAlign & Qt::AlignTop ? 0 : o.vAlign & Qt::AlignBottom ? 2 : 1);
            wrap_->setChecked(o.wordWrap);
            fit_->setChecked(o.shrinkToFit);
            fl_->setChecked(o.frame.left);
            ft_->setChecked(o.frame.top);
            fr_->setChecked(o.frame.right);
            fb_->setChecked(o.frame.bottom);
            fw_->setValue(o.frame.width);
            fill_ = o.fill;
            fillBtn_->setText(fill_.isValid() ? fill_.name() : QStringLiteral("无"));
            // The enum's number serves as the index, so the entries of fmtKind_ must stand in the
            // order of FormatKind.
            fmtKind_->setCurrentIndex(int(o.formatKind));
            fmt_->setCurrentText(o.format);
            frameBox_->setVisible(isText);
            fillRow_->setVisible(isText || o.kind == ObjectKind::Rectangle);
            lineBox_->setVisible(o.kind == ObjectKind::Line || o.kind == ObjectKind::Rectangle);
            lw_->setValue(o.lineWidth);
            picBox_->setVisible(o.kind == ObjectKind::Picture);
        } else if (sel.size() == 1) {
            setCurrentIndex(1);
            const Band &b = t.bands[sel[0].first];
            bandKind_->setText(bandKindCaption(b.kind));
            bandH_->setValue(b.height);
            // The enabled state is more than looks: applyBand() writes the dataset and the group
            // expression only where their boxes are enabled.
            const bool data = b.kind == BandKind::MasterData || b.kind == BandKind::DetailData;
            dataset_->setEnabled(data);
            dataset_->setCurrentText(b.dataset);
            group_->setEnabled(b.kind == BandKind::GroupHeader);
            group_->setText(b.groupExpression);
        } else {
            setCurrentIndex(0);
            // A paper name other than A4 and A5 shows as the third entry, the custom size.
            paper_->setCurrentIndex(t.page.paper == "A4" ? 0 : t.page.paper == "A5" ? 1 : 2);
            pw_->setValue(t.page.width);
            ph_->setValue(t.page.height);
            orient_->setCurrentIndex(t.page.landscape ? 1 : 0);
            ml_->setValue(t.page.marginLeft);
            mt_->setValue(t.page.marginTop);
            mr_->setValue(t.page.marginRight);
            mb_->setValue(t.page.marginBottom);
        }
        loading_ = false;
    }

    // Inserts a field into the text being edited; false when no text is being edited.
    bool insertIntoText(const QString &expr)
    {
        // Lines, rectangles and pictures share page 2 but hide the text box, so the index alone
        // would not do. On false insertField() makes a new object.
        if (currentIndex() != 2 || !textBox_->isVisible())
            return false;
        text_->insertPlainText(expr);
        // Stored at once: the double click has already taken the focus to the field list, so no
        // FocusOut would follow to store it.
        applyObject();
        return true;
    }

private:
    // A number box, so a double click takes the whole figure and typing replaces it.
    static QDoubleSpinBox *spin(double min, double max, double step, int decimals = 1)
    {
        auto *s = new ui::NumberBox;
        s->setRange(min, max);
        s->setSingleStep(step);
        s->setShownDecimals(decimals);
        s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // Without tracking the value is reported when the figure is finished. Typing 125 would
        // otherwise make three undo steps and rebuild the scene three times.
        s->setKeyboardTracking(false);
        return s;
    }
    // Ties a signal to one of the apply methods and swallows it while load() is filling the boxes.
    // The signal's argument is not used, as the apply methods read the widgets themselves.
    template <typename W, typename Sig>
    void onChange(W *wdg, Sig sig, void (PropertyPanel::*fn)())
    {
        QObject::connect(wdg, sig, this, [this, fn] {
            if (!loading_)
                (this->*fn)();
        });
    }

    QWidget *buildPage()
    {
        auto *box = new QWidget;
        auto *f = new QFormLayout(box);
        f->addRow(new QLabel(QStringLiteral("<b>页面设置</b>")));
        paper_ = new QComboBox;
        paper_->addItems({"A4", "A5", QStringLiteral("自定义")});
        pw_ = spin(kMinPageSide, kMaxPageSide, 1);
        ph_ = spin(kMinPageSide, kMaxPageSide, 1);
        orient_ = new QComboBox;
        orient_->addItems({QStringLiteral("纵向"), QStringLiteral("横向")});
        ml_ = spin(0, 200, 0.5);
        mt_ = spin(0, 200, 0.5);
        mr_ = spin(0, 200, 0.5);
        mb_ = spin(0, 200, 0.5);
        f->addRow(QStringLiteral("纸张"), paper_);
        f->addRow(QStringLiteral("宽度(mm)"), pw_);
        f->addRow(QStringLiteral("高度(mm)"), ph_);
        f->addRow(QStringLiteral("方向"), orient_);
        f->addRow(QStringLiteral("左边距"), ml_);
        f->addRow(QStringLiteral("上边距"), mt_);
        f->addRow(QStringLiteral("右边距"), mr_);
        f->addRow(QStringLiteral("下边距"), mb_);
        f->addRow(new QLabel(QStringLiteral("<span style='color:#6b7785'>单击区域标题或对象可编辑其属性。</span>")));
        // activated comes from a choice of the user and not from setCurrentIndex().
        onChange(paper_, &QComboBox::activated, &PropertyPanel::applyPage);
        onChange(orient_, &QComboBox::activated, &PropertyPanel::applyPage);
        for (auto *s : {pw_, ph_, ml_, mt_, mr_, mb_})
            onChange(s, &QDoubleSpinBox::valueChanged, &PropertyPanel::applyPage);
        return box;
    }
    void applyPage()
    {
        Template t = w_->templ();
        const int p = paper_->currentIndex();
        // On a switch to A4 or A5 the width and height boxes still show the old paper, so they are
        // not read and setPaper() decides. In the other cases the figures are taken as typed.
        if (p == 0 && t.page.paper != "A4")
            t.page.setPaper("A4");
        else if (p == 1 && t.page.paper != "A5")
            t.page.setPaper("A5");
        else {
            if (p == 2)
                t.page.paper = QStringLiteral("Custom");
            t.page.width = pw_->value();
            t.page.height = ph_->value();
        }
        t.page.landscape = orient_->currentIndex() == 1;
        t.page.marginLeft = ml_->value();
        t.page.marginTop = mt_->value();
        t.page.marginRight = mr_->value();
        t.page.marginBottom = mb_->value();
        w_->change(t, QStringLiteral("页面设置"));
    }

    QWidget *buildBand()
    {
        auto *box = new QWidget;
        auto *f = new QFormLayout(box);
        bandKind_ = new QLabel;
        f->addRow(new QLabel(QStringLiteral("<b>区域</b>")), bandKind_);
        bandH_ = spin(1, 1000, 0.5);
        dataset_ = new QComboBox;
        dataset_->addItems({"Data1", "Data2"});
        group_ = new QLineEdit;
        group_->setPlaceholderText(QStringLiteral("如 Data2.\"单据编号\""));
        f->addRow(QStringLiteral("高度(mm)"), bandH_);
        f->addRow(QStringLiteral("数据集"), dataset_);
        f->addRow(QStringLiteral("分组条件"), group_);
        onChange(bandH_, &QDoubleSpinBox::valueChanged, &PropertyPanel::applyBand);
        onChange(dataset_, &QComboBox::activated, &PropertyPanel::applyBand);
        onChange(group_, &QLineEdit::editingFinished, &PropertyPanel::applyBand);
        return box;
    }
    // Also runs when the group box is merely left, as editingFinished does not tell whether the
    // text changed.
    void applyBand()
    {
        const auto sel = w_->selection();
        if (sel.size() != 1)
            return;
        Template t = w_->templ();
        Band &b = t.bands[sel[0].first];
        b.height = bandH_->value();
        if (dataset_->isEnabled())
            b.dataset = dataset_->currentText();
        if (group_->isEnabled())
            b.groupExpression = group_->text().trimmed();
        // An edit that changes nothing must not add an undo step or mark the template as modified.
        if (!(t == w_->templ()))
            w_->change(t, QStringLiteral("区域属性"));
    }

    // One page for all four kinds of object: load() shows the groups that suit the kind and hides
    // the others.
    QWidget *buildObject()
    {
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        auto *f = new QFormLayout;
        kindLabel_ = new QLabel;
        f->addRow(new QLabel(QStringLiteral("<b>对象</b>")), kindLabel_);
        name_ = new QLineEdit;
        name_->setPlaceholderText(QStringLiteral("可选，如 Title"));
        x_ = spin(-500, 2000, 0.5);
        y_ = spin(-500, 2000, 0.5);
        // Width and height may go below zero, for a line that runs left or up from its starting
        // point.
        w__ = spin(-2000, 2000, 0.5);
        h_ = spin(-2000, 2000, 0.5);
        f->addRow(QStringLiteral("名称"), name_);
        auto *pos = new QHBoxLayout;
        pos->addWidget(x_);
        pos->addWidget(y_);
        f->addRow(QStringLiteral("左/上(mm)"), pos);
        auto *sz = new QHBoxLayout;
        sz->addWidget(w__);
        sz->addWidget(h_);
        f->addRow(QStringLiteral("宽/高(mm)"), sz);
        v->addLayout(f);

        textBox_ = new QGroupBox(QStringLiteral("文本"));
        auto *tf = new QFormLayout(textBox_);
        text_ = new QPlainTextEdit;
        text_->setPlaceholderText(QStringLiteral("文字与 [表达式]，双击左侧字段可插入"));
        text_->setMaximumHeight(90);
        // A QPlainTextEdit has no editingFinished signal, so its loss of focus is caught in
        // eventFilter().
        text_->installEventFilter(this);
        tf->addRow(text_);
        error_ = new QLabel;
        error_->setWordWrap(true);
        error_->setStyleSheet(QStringLiteral("color:#c0392b"));
        tf->addRow(error_);
        font_ = new QComboBox;
        font_->setEditable(true);
        font_->addItems({"AR PL UMing CN", "WenQuanYi Micro Hei", "AR PL UKai CN"});
        size_ = spin(4, 72, 0.5);
        tf->addRow(QStringLiteral("字体"), font_);
        auto *st = new QHBoxLayout;
        bold_ = new QCheckBox(QStringLiteral("粗体"));
        italic_ = new QCheckBox(QStringLiteral("斜体"));
        st->addWidget(size_);
        st->addWidget(bold_);
        st->addWidget(italic_);
        tf->addRow(QStringLiteral("字号"), st);
        halign_ = new QComboBox;
        halign_->addItems({QStringLiteral("左"), QStringLiteral("居中"), QStringLiteral("右"), QStringLiteral("两端")});
        valign_ = new QComboBox;
        valign_->addItems({QStringLiteral("上"), QStringLiteral("居中"), QStringLiteral("下")});
        auto *al = new QHBoxLayout;
        al->addWidget(halign_);
        al->addWidget(valign_);
        tf->addRow(QStringLiteral("对齐"), al);
        wrap_ = new QCheckBox(QStringLiteral("自动换行"));
        fit_ = new QCheckBox(QStringLiteral("放不下时缩小字体"));
        auto *wl = new QHBoxLayout;
        wl->addWidget(wrap_);
        wl->addWidget(fit_);
        tf->addRow(QString(), wl);
        fmtKind_ = new QComboBox;
        fmtKind_->addItems({QStringLiteral("不格式化"), QStringLiteral("数字"), QStringLiteral("日期时间")});
        fmt_ = new QComboBox;
        fmt_->setEditable(true);
        fmt_->addItems({"#,##0.00", "0.00", "0.##", "#,##0", "yyyy-mm-dd", "yyyy年mm月dd日",
                        "yyyy-mm-dd hh:nn", "hh:nn"});
        tf->addRow(QStringLiteral("显示格式"), fmtKind_);
        tf->addRow(QString(), fmt_);
        v->addWidget(textBox_);

        frameBox_ = new QGroupBox(QStringLiteral("边框"));
        auto *fr = new QHBoxLayout(frameBox_);
        fl_ = new QCheckBox(QStringLiteral("左"));
        ft_ = new QCheckBox(QStringLiteral("上"));
        fr_ = new QCheckBox(QStringLiteral("右"));
        fb_ = new QCheckBox(QStringLiteral("下"));
        // Two decimals, as a step of 0.05 would not show with the one decimal that spin() gives by
        // default.
        fw_ = spin(0, 5, 0.05, 2);
        for (auto *c : {fl_, ft_, fr_, fb_})
            fr->addWidget(c);
        fr->addWidget(fw_);
        v->addWidget(frameBox_);

        fillRow_ = new QWidget;
        auto *fillL = new QHBoxLayout(fillRow_);
        fillL->setContentsMargins(0, 0, 0, 0);
        fillL->addWidget(new QLabel(QStringLiteral("底色")));
        fillBtn_ = new QPushButton;
        auto *noFill = new QPushButton(QStringLiteral("无底色"));
        fillL->addWidget(fillBtn_, 1);
        fillL->addWidget(noFill);
        v->addWidget(fillRow_);
        connect(fillBtn_, &QPushButton::clicked, this, [this] {
            const QColor c = QColorDialog::getColor(fill_.isValid() ? fill_ : Qt::white, this,
                                                    QStringLiteral("底色"));
            // A cancelled dialog answers with an invalid colour, and the fill stays as it was.
            if (c.isValid()) {
                fill_ = c;
                applyObject();
            }
        });
        connect(noFill, &QPushButton::clicked, this, [this] {
            // An invalid QColor stands for no fill; load() shows it as such on the button.
            fill_ = QColor();
            applyObject();
        });

        lineBox_ = new QGroupBox(QStringLiteral("线条"));
        auto *lf = new QFormLayout(lineBox_);
        lw_ = spin(0, 5, 0.05, 2);
        lf->addRow(QStringLiteral("线宽(mm)"), lw_);
        v->addWidget(lineBox_);

        picBox_ = new QGroupBox(QStringLiteral("图片"));
        auto *pl = new QVBoxLayout(picBox_);
        auto *loadPic = new QPushButton(QStringLiteral("载入图片..."));
        pl->addWidget(loadPic);
        connect(loadPic, &QPushButton::clicked, this, [this] {
            const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("载入图片"), QString(),
                                                              QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
            if (file.isEmpty())
                return;
            QImage img(file);
            if (img.isNull()) {
                ui::informationBox(this, QStringLiteral("提示"), QStringLiteral("无法读取图片“%1”。").arg(file));
                return;
            }
            // Whatever the file's format, the template stores the picture as PNG bytes and does
            // not need the file afterwards.
            QByteArray png;
            QBuffer buf(&png);
            img.save(&buf, "PNG");
            // The button shows only while exactly one object is selected, so the first pair is
            // there and names an object.
            const auto sel = w_->selection();
            Template t = w_->templ();
            t.bands[sel[0].first].objects[sel[0].second].imageData = png;
            w_->change(t, QStringLiteral("载入图片"));
        });
        v->addWidget(picBox_);
        v->addStretch(1);

        onChange(name_, &QLineEdit::editingFinished, &PropertyPanel::applyObject);
        for (auto *s : {x_, y_, w__, h_, size_, fw_, lw_})
            onChange(s, &QDoubleSpinBox::valueChanged, &PropertyPanel::applyObject);
        for (auto *c : {bold_, italic_, wrap_, fit_, fl_, ft_, fr_, fb_})
            onChange(c, &QCheckBox::toggled, &PropertyPanel::applyObject);
        for (auto *c : {halign_, valign_, fmtKind_})
            onChange(c, &QComboBox::activated, &PropertyPanel::applyObject);
        // The font and format boxes are editable, so a typed text counts like a chosen entry, and
        // each change of it is applied.
        onChange(font_, &QComboBox::currentTextChanged, &PropertyPanel::applyObject);
        onChange(fmt_, &QComboBox::currentTextChanged, &PropertyPanel::applyObject);
        // Checks but stores nothing, so typing makes no undo steps.
        connect(text_, &QPlainTextEdit::textChanged, this, [this] { check(text_->toPlainText()); });
        scroll->setWidget(box);
        return scroll;
    }

    // The text is stored when the editor loses the focus; faults are named as one types.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // A page switch or a hidden box during load() can also take the focus from the editor, and
        // that must not write anything back.
        if (o == text_ && e->type() == QEvent::FocusOut && !loading_)
            applyObject();
        // The event is passed on, because the editor has to handle its loss of focus as well.
        return QStackedWidget::eventFilter(o, e);
    }
    // Judges the text as it stands in the editor, not as stored. A fault in an expression comes
    // first; whether the text fits is asked only when there is none.
    void check(const QString &text)
    {
        QString error;
        w_->report_.checkText(text, &error);
        const auto sel = w_->selection();
        const Template &t = w_->templ();
        if (error.isEmpty() && sel.size() == 1 && sel[0].first >= 0 && sel[0].first < t.bands.size()
            && sel[0].second >= 0 && sel[0].second < t.bands[sel[0].first].objects.size()) {
            // A template of one band with this one object and the typed text, so that the answer
            // is about this text alone and the real template stays untouched.
            Template one;
            Band band;
            ReportObject o = t.bands[sel[0].first].objects[sel[0].second];
            o.text = text;
            band.objects << o;
            one.bands << band;
            if (!w_->report_.textsThatDoNotFit(one).isEmpty())
                error = QStringLiteral("此文本在框内放不下，打印时会被截断。");
        }
        error_->setText(error);
        error_->setVisible(!error.isEmpty());
    }

    // Carries the boxes over into a copy of the selected object, taking only the fields its kind
    // uses, so that a line does not pick up fonts or frames.
    void applyObject()
    {
        const auto sel = w_->selection();
        if (sel.size() != 1 || sel[0].second < 0)
            return;
        Template t = w_->templ();
        ReportObject &o = t.bands[sel[0].first].objects[sel[0].second];
        o.name = name_->text().trimmed();
        o.rect = QRectF(x_->value(), y_->value(), w__->value(), h_->value());
        if (o.kind == ObjectKind::Text) {
            o.text = text_->toPlainText();
            o.fontFamily = font_->currentText();
            o.fontSize = size_->value();
            o.bold = bold_->isChecked();
            o.italic = italic_->isChecked();
            // The tables stand in the order of the entries of halign_ and valign_, and load() maps
            // them back.
            static const Qt::Alignment hs[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
            static const Qt::Alignment vs[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
            o.hAlign = hs[halign_->currentIndex()];
            o.vAlign = vs[valign_->currentIndex()];
            o.wordWrap = wrap_->isChecked();
            o.shrinkToFit = fit_->isChecked();
            o.frame.left = fl_->isChecked();
            o.frame.top = ft_->isChecked();
            o.frame.right = fr_->isChecked();
            o.frame.bottom = fb_->isChecked();
            o.frame.width = fw_->value();
            o.formatKind = FormatKind(fmtKind_->currentIndex());
            // Without a format kind no format string is kept, so the box is empty after the next
            // load().
            o.format = o.formatKind == FormatKind::None ? QString() : fmt_->currentText();
        }
        if (o.kind == ObjectKind::Text || o.kind == ObjectKind::Rectangle)
            o.fill = fill_;
        if (o.kind == ObjectKind::Line || o.kind == ObjectKind::Rectangle)
            o.lineWidth = lw_->value();
        // o refers into the local copy t, so it can still be used after change(), although the
        // window's template has been replaced by then.
        if (!(t == w_->templ()))
            w_->change(t, QStringLiteral("修改属性"));
        if (o.kind == ObjectKind::Text)
            check(text_->toPlainText()); // a smaller box or font may no longer hold the text
    }

    DesignerWindow *w_;
    bool loading_ = false;
    QComboBox *paper_, *orient_;
    QDoubleSpinBox *pw_, *ph_, *ml_, *mt_, *mr_, *mb_;
    QLabel *bandKind_;
    QDoubleSpinBox *bandH_;
    QComboBox *dataset_;
    QLineEdit *group_;
    QLabel *kindLabel_, *error_;
    QLineEdit *name_;
    // w__ is the width box, as w_ is taken by the window.
    QDoubleSpinBox *x_, *y_, *w__, *h_, *size_, *fw_, *lw_;
    QGroupBox *textBox_, *frameBox_, *lineBox_, *picBox_;
    QWidget *fillRow_;
    QPlainTextEdit *text_;
    QComboBox *font_, *halign_, *valign_, *fmtKind_, *fmt_;
    QCheckBox *bold_, *italic_, *wrap_, *fit_, *fl_, *ft_, *fr_, *fb_;
    QPushButton *fillBtn_;
    // The button shows just the colour's name; the value itself waits here between load() and
    // applyObject().
    QColor fill_;
};

// ---------------------------------------------------------------------------------------------

class ZoomView : public QGraphicsView
{
public:
    using QGraphicsView::QGraphicsView;
    // Zoom 1 is life size: at 96 dpi a millimetre of the scene takes 96 / 25.4 = 3.78 pixels. The
    // transform is set outright and not multiplied onto the old one, so rounding does not build
    // up.
    void setZoom(double z)
    {
        zoom_ = std::clamp(z, 0.3, 4.0);
        const double s = zoom_ * logicalDpiX() / 25.4;
        setTransform(QTransform::fromScale(s, s));
    }
    double zoom() const { return zoom_; }
    // Asked before the view's own handling; true means that the key is used up. Otherwise the view
    // would take the arrow keys for scrolling.
    std::function<bool(QKeyEvent *)> onKey;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (onKey && onKey(e))
            return;
        QGraphicsView::keyPressEvent(e);
    }
    void wheelEvent(QWheelEvent *e) override
    {
        if (e->modifiers() & Qt::ControlModifier) {
            // The two factors are inverse, so a notch in and a notch out end at the same zoom,
            // unless a limit cut one of them short.
            setZoom(zoom_ * (e->angleDelta().y() > 0 ? 1.15 : 1 / 1.15));
            return;
        }
        QGraphicsView::wheelEvent(e);
    }

private:
    double zoom_ = 1.0;
};

DesignerWindow::DesignerWindow(Report &report, const QString &path, QWidget *parent)
    : QDialog(parent), report_(report), path_(path)
{
    initDesignerResources();
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(QFileInfo(path).fileName()));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // A file that exists has to load. A missing one means a new template, and nothing is written
    // for it until save().
    if (QFileInfo::exists(path)) {
        QString error;
        if (!templ_.load(path, &error)) {
            ui::informationBox(parent, QStringLiteral("提示"),
                               error + QStringLiteral("\n\n文件未作任何修改。请从“Print_bak”文件夹恢复样本模板，或选择其他样式。"));
            // Leaves the window without scene, panel and undo stack, and loaded_ is not set;
            // designReport() sees that and does not show it.
            return;
        }
    } else {
        // A new template: an A4 page with a title and the two data bands.
        templ_ = Template();
        Band title;
        title.kind = BandKind::ReportTitle;
        title.height = 15;
        ReportObject t;
        t.name = QStringLiteral("Title");
        t.text = QStringLiteral("标题");
        // As wide as the printable area, so that the centred title is centred between the margins.
        t.rect = QRectF(0, 2, templ_.page.printableWidth(), 10);
        t.fontSize = 16;
        t.bold = true;
        t.hAlign = Qt::AlignHCenter;
        title.objects.append(t);
        Band master;
        master.kind = BandKind::MasterData;
        master.dataset = QStringLiteral("Data1");
        master.height = 20;
        Band detail;
        detail.kind = BandKind::DetailData;
        detail.dataset = QStringLiteral("Data2");
        detail.height = 8;
        templ_.bands = {title, master, detail};
    }
    loaded_ = true;
    report_.setTemplate(templ_);
    // A new stack is clean, so a new template closed untouched raises no question about saving.
    undo_ = new QUndoStack(this);

    // Tool bar
    auto *bar = new QToolBar(this);
    bar->setIconSize(QSize(20, 20));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setStyleSheet(QStringLiteral(
        "QToolBar { background: #f7f8fa; border: none; border-bottom: 1px solid #dde1e6; padding: 3px 6px; spacing: 2px; }"
        "QToolButton { padding: 2px 6px; border-radius: 4px; }"
        "QToolButton:hover { background: #e6eef8; }"));
    // The first argument names the icon among the :/report resources; an empty key leaves the
    // action without a shortcut.
    auto act = [&](const char *icon, const QString &text, auto fn, const QKeySequence &key = {}) {
        QAction *a = bar->addAction(QIcon(QStringLiteral(":/report/%1.svg").arg(icon)), text);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, fn);
        return a;
    };
    act("save", QStringLiteral("保存"), [this] { save(); }, QKeySequence::Save);
    act("preview", QStringLiteral("预览"), [this] { preview(); });
    bar->addSeparator();
    QAction *undoAct = act("undo", QStringLiteral("撤销"), [this] { undo_->undo(); }, QKeySequence::Undo);
    QAction *redoAct = act("redo", QStringLiteral("重做"), [this] { undo_->redo(); }, QKeySequence::Redo);
    connect(undo_, &QUndoStack::canUndoChanged, undoAct, &QAction::setEnabled);
    connect(undo_, &QUndoStack::canRedoChanged, redoAct, &QAction::setEnabled);
    // The stack reports only changes of its state, so the state at the start is set by hand.
    undoAct->setEnabled(false);
    redoAct->setEnabled(false);
    bar->addSeparator();
    act("text", QStringLiteral("文本"), [this] { addObject(ObjectKind::Text); });
    act("line", QStringLiteral("直线"), [this] { addObject(ObjectKind::Line); });
    act("rect", QStringLiteral("矩形"), [this] { addObject(ObjectKind::Rectangle); });
    act("picture", QStringLiteral("图片"), [this] { addObject(ObjectKind::Picture); });
    act("delete", QStringLiteral("删除"), [this] { deleteSelection(); });
    bar->addSeparator();
    act("align-left", QStringLiteral("左对齐"), [this] { alignSelection(Qt::AlignLeft); });
    act("align-right", QStringLiteral("右对齐"), [this] { alignSelection(Qt::AlignRight); });
    act("align-top", QStringLiteral("顶对齐"), [this] { alignSelection(Qt::AlignTop); });
    act("align-bottom", QStringLiteral("底对齐"), [this] { alignSelection(Qt::AlignBottom); });
    bar->addSeparator();
    auto *bandBtn = new QToolButton(bar);
    bandBtn->setIcon(QIcon(QStringLiteral(":/report/band.svg")));
    bandBtn->setText(QStringLiteral("添加区域"));
    bandBtn->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bandBtn->setPopupMode(QToolButton::InstantPopup);
    auto *bandMenu = new QMenu(bandBtn);
    for (BandKind k : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::MasterData, BandKind::GroupHeader,
                       BandKind::DetailData, BandKind::GroupFooter, BandKind::PageFooter, BandKind::ReportSummary})
        bandMenu->addAction(bandKindCaption(k), this, [this, k] { addBand(k); });
    bandBtn->setMenu(bandMenu);
    bar->addWidget(bandBtn);
    auto *spacer = new QWidget(bar);
    // Takes up the free width, which moves the close button to the right end of the bar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    act("close", QStringLiteral("关闭"), [this] { close(); });

    // Field list
    fields_ = new QTreeWidget;
    fields_->setHeaderLabel(QStringLiteral("数据字段（双击插入）"));
    fields_->setMinimumWidth(180);
    connect(fields_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *it) {
        if (it->parent())
            insertField(QStringLiteral("[%1.\"%2\"]").arg(it->parent()->text(0), it->text(0)));
    });
    FieldList list;
    for (const QString &name : report_.datasetNames()) {
        QStringList captions;
        // A dataset for which the report has no table is still listed, with no fields under it.
        if (const db::MemTable *t = report_.dataset(name))
            for (const db::Field &f : t->fields())
                captions << f.name;
        list.append({name, captions});
    }
    // setFieldList() inserts from the top down, so the variables stay below the datasets, on later
    // calls as well.
    setFieldList(list);
    auto *vars = new QTreeWidgetItem(fields_, {QStringLiteral("变量与函数")});
    for (const char *v : {"[Page]", "[TotalPages]", "[Date]", "[Time]", "[SUM(<Data2.\"金额\">)]",
                          "[AmtToCN(<Data1.\"总金额\">)]", "[AmtToNum(2, <Data1.\"总金额\">)]"})
        new QTreeWidgetItem(vars, {QString::fromUtf8(v)});
    connect(fields_, &QTreeWidget::itemDoubleClicked, this, [this, vars](QTreeWidgetItem *it) {
        if (it->parent() == vars)
            insertField(it->text(0));
    });

    scene_ = new DesignScene(this);
    auto *view = new ZoomView(scene_);
    view_ = view;
    view->setBackgroundBrush(QColor(0xe4, 0xe7, 0xec));
    view->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Dragging over empty ground selects several objects, which alignSelection() needs.
    view->setDragMode(QGraphicsView::RubberBandDrag);
    view->setZoom(1.0);
    view->onKey = [this](QKeyEvent *e) { return editKey(e); };
    connect(scene_, &QGraphicsScene::selectionChanged, this, [this] {
        // Clearing and refilling the scene also sends this signal. Taken at face value it would
        // empty selection_ just when rebuild() is about to restore it.
        if (!rebuilding_)
            selectionChanged();
    });

    panel_ = new PropertyPanel(this);

    auto *split = new QSplitter;
    split->addWidget(fields_);
    split->addWidget(view);
    split->addWidget(panel_);
    // Index 1 is the drawing area: it gets the extra width when the window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({200, 780, 320}); // the property panel's rows fit without a sideways bar

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(bar);
    lay->addWidget(split, 1);

    const QRect avail = (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    resize(int(avail.width() * 0.85), int(avail.height() * 0.85));
    // Has to come last, since it fills both the scene and the panel.
    rebuild();
}

DesignerWindow::~DesignerWindow()
{
    // The scene clears its selection while it dies; nothing may reach this half-gone window.
    if (scene_) {
        scene_->disconnect(this);
        // Deleted here, while the window's members still exist, and not left to the QObject
        // parent. A deleted child leaves its parent's list, so it is not deleted twice.
        delete scene_;
    }
}

void DesignerWindow::setFieldList(const FieldList &fields)
{
    // Runs backwards because taking an item out shifts those after it. takeTopLevelItem() gives up
    // ownership, hence the delete. Nodes whose name starts with Data are replaced; the variables
    // stay.
    for (int i = fields_->topLevelItemCount() - 1; i >= 0; --i)
        if (fields_->topLevelItem(i)->text(0).startsWith(QLatin1String("Data")))
            delete fields_->takeTopLevelItem(i);
    int at = 0;
    for (const auto &[name, captions] : fields) {
        auto *top = new QTreeWidgetItem({name});
        fields_->insertTopLevelItem(at++, top);
        for (const QString &c : captions)
            new QTreeWidgetItem(top, {c});
    }
    if (fields_->topLevelItemCount() > 0)
        fields_->topLevelItem(0)->setExpanded(true);
}

// undo_ is null when the template could not be loaded. The clean mark is where save() last put it,
// so undoing back to that point counts as unmodified again.
bool DesignerWindow::isModified() const { return undo_ && !undo_->isClean(); }

// The way edits of a loaded template take effect, and what makes them undoable. The selection is
// not part of the step: a caller that wants other things selected sets selection_ first, and the
// rebuild picks it up.
void DesignerWindow::change(const Template &after, const QString &what)
{
    // The same steps serve the edit, its undo and its redo, so the report and the scene follow the
    // template each time.
    auto apply = [this](const Template &t) {
        templ_ = t;
        report_.setTemplate(t);
        rebuild();
    };
    // templ_ is copied into the step as the state before, ahead of push(), which runs redo() and
    // overwrites it.
    undo_->push(new SnapshotCommand(apply, templ_, after, what));
}

void DesignerWindow::rebuild()
{
    rebuilding_ = true;
    // Deletes all the items. Mouse handlers of an item therefore put off their call until their
    // event is over.
    scene_->clear();
    // Drop a selection that no longer exists (after undo or delete).
    QVector<std::pair<int, int>> keep;
    // The band is tested first, as its list of objects can be looked at only if the band exists.
    for (const auto &s : selection_)
        if (s.first < templ_.bands.size() &&
            (s.second < 0 || s.second < templ_.bands[s.first].objects.size()))
            keep.append(s);
    selection_ = keep;

    const double w = templ_.page.printableWidth();
    double y = 0;
    for (int i = 0; i < templ_.bands.size(); ++i) {
        const Band &b = templ_.bands[i];
        // With bands of 15, 20 and 8 mm the bodies start at 5, 27 and 54: each takes 5 for its
        // caption, its own height and a gap of 2. y ends at 64.
        y += kCaption;
        auto *bi = new BandItem(this, i, b, w);
        bi->setPos(0, y);
        scene_->addItem(bi);
        if (selection_.contains({i, -1}))
            bi->setSelected(true);
        for (int k = 0; k < b.objects.size(); ++k) {
            // Being a child of the band item, it is placed relative to the band, joins the scene
            // through it and is deleted with it.
            auto *oi = new ObjectItem(this, i, k, b.objects[k], bi);
            if (selection_.contains({i, k}))
                oi->setSelected(true);
        }
        y += b.height + kBandGap;
    }
    // Leaves 10 mm of free ground around the bands, from where a selection can be dragged.
    scene_->setSceneRect(QRectF(-10, -10, w + 20, y + 20));
    rebuilding_ = false;
    panel_->load();
}

// Turns the selected items into index pairs, which stay usable when the items themselves are
// replaced.
void DesignerWindow::selectionChanged()
{
    selection_.clear();
    for (QGraphicsItem *it : scene_->selectedItems()) {
        if (auto *o = dynamic_cast<ObjectItem *>(it))
            selection_.append({o->band(), o->index()});
    }
    // Bands count only when no object is selected, so a dragged selection that catches both is one
    // of objects.
    if (selection_.isEmpty())
        for (QGraphicsItem *it : scene_->selectedItems())
            if (auto *b = dynamic_cast<BandItem *>(it))
                selection_.append({b->index(), -1});
    panel_->load();
}

// Object -1 selects the band itself. The rebuild drops a pair whose index is past the end.
void DesignerWindow::select(int band, int object)
{
    selection_ = {{band, object}};
    rebuild();
}

QVector<std::pair<int, int>> DesignerWindow::selection() const { return selection_; }

// The band that new objects go into: that of the first selected item, else a master band, else a
// detail band, else the first one. -1 when the template has no bands.
int DesignerWindow::targetBand() const
{
    if (!selection_.isEmpty())
        return selection_.first().first;
    for (BandKind k : {BandKind::MasterData, BandKind::DetailData})
        if (templ_.bandIndex(k) >= 0)
            return templ_.bandIndex(k);
    return templ_.bands.isEmpty() ? -1 : 0;
}

void DesignerWindow::addObject(ObjectKind kind, int band)
{
    // A negative band leaves the choice to targetBand(); it is still negative after that when
    // there are no bands at all.
    if (band < 0)
        band = targetBand();
    if (band < 0 || band >= templ_.bands.size()) {
        ui::informationBox(this, QStringLiteral("提示"), QStringLiteral("请先添加一个区域。"));
        return;
    }
    Template t = templ_;
    ReportObject o;
    o.kind = kind;
    switch (kind) {
    case ObjectKind::Text: o.rect = QRectF(2, 1, 30, 6); o.text = QStringLiteral("文本"); break;
    case ObjectKind::Line: o.rect = QRectF(2, 1, 40, 0); o.lineWidth = 0.3; break;
    case ObjectKind::Rectangle: o.rect = QRectF(2, 1, 40, 10); o.lineWidth = 0.3; break;
    case ObjectKind::Picture: o.rect = QRectF(2, 1, 20, 15); break;
    }
    // Moves the object up where it would stick out at the bottom: 6 mm of text in a band of 6.5 mm
    // starts at 0.5 and not at 1. One taller than the band starts at 0.
    o.rect.moveTop(std::min(o.rect.top(), std::max(0.0, t.bands[band].height - o.rect.height())));
    t.bands[band].objects.append(o);
    // Set before change(), so that its rebuild selects the new object. The index is counted in t,
    // because templ_ does not have the object yet.
    selection_ = {{band, int(t.bands[band].objects.size()) - 1}};
    change(t, QStringLiteral("添加%1").arg(objectCaption(kind)));
}

void DesignerWindow::addBand(BandKind kind)
{
    Template t = templ_;
    Band b;
    b.kind = kind;
    b.height = kind == BandKind::MasterData || kind == BandKind::DetailData ? 8 : 10;
    if (kind == BandKind::MasterData)
        b.dataset = QStringLiteral("Data1");
    if (kind == BandKind::DetailData)
        b.dataset = QStringLiteral("Data2");
    t.bands.append(b);
    t.sortBands();
    // Select the new band: the last band of its kind after sorting.
    int at = 0;
    for (int i = 0; i < t.bands.size(); ++i)
        if (t.bands[i].kind == kind)
            at = i;
    selection_ = {{at, -1}};
    change(t, QStringLiteral("添加区域"));
}

// Shifts the selected objects and makes one undo step for all of them together.
void DesignerWindow::moveSelection(double dx, double dy)
{
    Template t = templ_;
    bool any = false;
    for (const auto &[b, o] : selection_)
        if (o >= 0) {
            t.bands[b].objects[o].rect.translate(dx, dy);
            any = true;
        }
    // With just bands or nothing selected there is no step to record; the rebuild draws the items
    // again where the template has them.
    if (any)
        change(t, QStringLiteral("移动"));
    else
        rebuild();
}

void DesignerWindow::resizeSelection(double dw, double dh)
{
    Template t = templ_;
    bool any = false;
    for (const auto &[b, o] : selection_)
        if (o >= 0) {
            QRectF &r = t.bands[b].objects[o].rect;
            // setWidth() and setHeight() keep the left and top edges where they are, so the object
            // changes at its right and bottom.
            r.setWidth(r.width() + dw);
            r.setHeight(r.height() + dh);
            any = true;
        }
    if (any)
        change(t, QStringLiteral("改变大小"));
    else
        rebuild();
}

void DesignerWindow::alignSelection(Qt::Alignment edge)
{
    // Aligned to the first selected object.
    QVector<std::pair<int, int>> objs;
    for (const auto &s : selection_)
        if (s.second >= 0)
            objs.append(s);
    if (objs.size() < 2)
        return;
    Template t = templ_;
    const QRectF ref = t.bands[objs[0].first].objects[objs[0].second].rect;
    for (const auto &[b, o] : objs) {
        // Each rectangle is measured from its own band. Across two bands, equal tops mean the same
        // distance from each band's top, not one common line.
        QRectF &r = t.bands[b].objects[o].rect;
        if (edge == Qt::AlignLeft)
            r.moveLeft(ref.left());
        else if (edge == Qt::AlignRight)
            r.moveRight(ref.right());
        else if (edge == Qt::AlignTop)
            r.moveTop(ref.top());
        else
            r.moveBottom(ref.bottom());
    }
    change(t, QStringLiteral("对齐"));
}

void DesignerWindow::deleteSelection()
{
    if (selection_.isEmpty())
        return;
    Template t = templ_;
    QVector<std::pair<int, int>> sel = selection_;
    // Highest indexes first: with object 4 removed before object 2, the 2 still names the right
    // one. A band's own pair has -1 and so comes after its objects.
    std::sort(sel.begin(), sel.end(), std::greater<>());
    bool bandGone = false;
    for (const auto &[b, o] : sel) {
        if (o >= 0) {
            t.bands[b].objects.removeAt(o);
        } else {
            // An empty band goes without a question. A refusal leaves everything as it was, since
            // so far only the copy t has been changed.
            if (!t.bands[b].objects.isEmpty() &&
                !ui::questionBox(this, QStringLiteral("提示"),
                                 QStringLiteral("确定删除区域“%1”及其中的全部对象吗？").arg(bandKindCaption(t.bands[b].kind))))
                return;
            t.bands.removeAt(b);
            bandGone = true;
        }
    }
    // The old indexes may now name neighbours, which rebuild() would find valid and select.
    selection_.clear();
    change(t, bandGone ? QStringLiteral("删除区域") : QStringLiteral("删除"));
}

// Puts the expression at the cursor of the text open in the panel; when there is none, it becomes
// a new object of 40 x 6 mm in the target band.
void DesignerWindow::insertField(const QString &expr)
{
    if (panel_->insertIntoText(expr))
        return;
    const int band = targetBand();
    if (band < 0)
        return;
    Template t = templ_;
    ReportObject o;
    o.text = expr;
    o.rect = QRectF(2, 1, 40, 6);
    t.bands[band].objects.append(o);
    selection_ = {{band, int(t.bands[band].objects.size()) - 1}};
    change(t, QStringLiteral("插入字段"));
}

void DesignerWindow::preview()
{
    // The preview shows the template as it stands in the window, saved or not. The pages are
    // prepared anew each time, as the last ones may come from an older state.
    report_.setTemplate(templ_);
    report_.prepare();
    showPreview(report_.pages(), this, QFileInfo(path_).fileName());
}

bool DesignerWindow::save()
{
    QString error;
    if (!templ_.save(path_, &error)) {
        ui::informationBox(this, QStringLiteral("提示"), error);
        return false;
    }
    // Reached only after a good write: a failed one leaves the template marked as modified, so
    // closing asks again.
    undo_->setClean();
    // A misspelt field prints as written: name what the print data does not have.
    QString message = QStringLiteral("保存成功！");
    // Without datasets there is nothing to compare the fields with, so the test is left out.
    const QStringList unknown =
        report_.datasetNames().isEmpty() ? QStringList() : report_.unknownExpressions(templ_);
    if (!unknown.isEmpty())
        message += QStringLiteral("\n\n以下内容在打印数据中找不到，打印时会原样印出，请检查拼写：\n")
                   + unknown.join(QLatin1Char('\n'));
    // A text that does not fit even at the smallest size is cut on paper.
    const QStringList tooLong = report_.textsThatDoNotFit(templ_);
    if (!tooLong.isEmpty())
        message += QStringLiteral("\n\n以下文本在框内放不下，打印时会被截断，请加大文本框或勾选自动换行：\n")
                   + tooLong.join(QLatin1Char('\n'));
    ui::informationBox(this, QStringLiteral("提示"), message);
    // The warnings do not undo the save: the file is written, and the caller may close.
    return true;
}

void DesignerWindow::closeEvent(QCloseEvent *e)
{
    if (isModified()) {
        // A no closes the window and drops the edits. A yes whose save fails keeps it open, so
        // that the work is not lost.
        if (ui::questionBox(this, QStringLiteral("提示"), QStringLiteral("报表模板已修改，是否保存？")) && !save()) {
            e->ignore();
            return;
        }
    }
    e->accept();
}

// True tells the view that the key is used up. That holds with nothing selected too, so the arrow
// keys do not scroll the view.
bool DesignerWindow::editKey(QKeyEvent *e)
{
    // Arrows move the selection by the snap step; with Shift they resize it.
    const double step = kSnap;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_Delete: deleteSelection(); return true;
    case Qt::Key_Left: shift ? resizeSelection(-step, 0) : moveSelection(-step, 0); return true;
    case Qt::Key_Right: shift ? resizeSelection(step, 0) : moveSelection(step, 0); return true;
    case Qt::Key_Up: shift ? resizeSelection(0, -step) : moveSelection(0, -step); return true;
    case Qt::Key_Down: shift ? resizeSelection(0, step) : moveSelection(0, step); return true;
    default: return false;
    }
}

void DesignerWindow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        // Goes through closeEvent() and thus through the question about unsaved changes.
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool designReport(Report &report, const QString &path, QWidget *parent)
{
    DesignerWindow w(report, path, parent);
    // The constructor has already told the user why the template could not be read.
    if (!w.isLoaded())
        return false;
    w.exec();
    // The report keeps the saved template, as the file now holds it.
    QString error;
    // change() passed each edit to the report as it was made, so edits the user chose not to save
    // are still in it until the file is read again.
    report.loadFromFile(path, &error);
    return true;
}

} // namespace report
