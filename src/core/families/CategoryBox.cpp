/*
 * An edit field whose popup offers a category tree, with the chosen id kept in the tag and the
 * name in the text. LoadTree fetches the rows on a worker and builds the tree back on the UI
 * thread. Double click and Return in the tree both end in ChooseCurrentNode, and all changes to
 * the value go through SetCategory. MakeDropDownBox gives other popup edits the same clearing and
 * opening gestures through an event filter.
 */
#include "CategoryBox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

#include "core/category_tree.h"
#include "core/grid/grid_helpers.h"
#include "core/load_dataset.h"
#include "list_look.h"
#include "platform/db/mem_table.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/popup_host.h"
#include "platform/worker/worker.h"

CategoryBox::CategoryBox(QWidget *parent) : ui::PopupEdit(parent)
{
    setReadOnly(true);
    setPlaceholderText(QStringLiteral("下拉选择或双击删除"));
    setToolTip(QStringLiteral("双击选择类别......"));

    PL_TreeView = new ui::PopupHost(this);
    PL_TreeView->setObjectName(QStringLiteral("PL_TreeView"));
    auto *content = new QWidget;
    auto *lay = new QVBoxLayout(content);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->setSpacing(4);
    TreeView1 = new QTreeWidget(content);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setToolTip(QStringLiteral("双击或回车选择类别......"));
    // Lets eventFilter below see Return and Enter before the tree does.
    TreeView1->installEventFilter(this);
    lay->addWidget(TreeView1, 1);
    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    SpBtClear = ListBarButton(QStringLiteral("SpBtClear"), QStringLiteral("清空数据"), content);
    SpBtClear->setToolTip(QStringLiteral("清空已选数据"));
    SpBtClose = ListBarButton(QStringLiteral("SpBtClose"), QStringLiteral("退出"), content);
    bar->addWidget(SpBtClear);
    bar->addWidget(SpBtClose);
    lay->addLayout(bar);
    PL_TreeView->setContent(content);
    PL_TreeView->setPopupHeight(300);
    setPopupHost(PL_TreeView);
    // Worked out on each signal because the field may have been resized: a field 180 wide gets a
    // popup of 260, one 400 wide gets 400.
    connect(this, &ui::PopupEdit::initPopup, this, [this] { PL_TreeView->setPopupWidth(qMax(width(), 260)); });

    AID_Tree = new ui::BusyIndicator(this);
    AID_Tree->setIndicatorSize(16);
    AID_Tree->setColor(QColor(0x2f, 0x6c, 0xb8));
    AID_Tree->hide();

    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { ChooseCurrentNode(); });
    // Clearing here does not emit chosen, whereas picking the root node clears the value and does
    // emit it.
    connect(SpBtClear, &QPushButton::clicked, this, [this] {
        SetCategory(0, QString());
        closePopup();
    });
    connect(SpBtClose, &QPushButton::clicked, this, [this] {
        closePopup();
        setFocus();
        setCursorPosition(int(text().size()));
    });
}

void CategoryBox::LoadTree(const QString &table, const QString &keyColumn)
{
    // Placed anew for each load to follow the current size. The 16 pixel indicator ends 4 pixels
    // from the right edge, and in a field 26 high it sits at y = 5.
    AID_Tree->move(width() - 20, (height() - 16) / 2);
    ShowActivityIndicator(AID_Tree, true);
    // Both lambdas share ownership, so the rows outlive this function and last until the tree has
    // been built from them.
    auto rows = std::make_shared<db::MemTable>(QStringLiteral("FDM_Treeview"));
    // The box may be destroyed while the rows load. The worker part only passes the pointer on; it
    // is tested and used in the UI part.
    QPointer<CategoryBox> self(this);
    runWorker([self, rows, table, keyColumn] {
        LoadDataSet(*rows, 0, table, QStringLiteral("*"), QStringLiteral("tablecode asc"), 1, QString());
        runOnUi([self, rows, keyColumn] {
            if (!self)
                return;
            BuildCategoryTree(*rows, true, self->TreeView1, keyColumn);
            ShowActivityIndicator(self->AID_Tree, false);
            // If the load left the table inactive, the tree holds just the root and listeners
            // receive false.
            emit self->treeLoaded(rows->isActive());
        });
    });
}

// Keeps tag and text in step: an id of 0 or below stores tag 0 and an empty text, whatever name
// was passed.
void CategoryBox::SetCategory(int id, const QString &name)
{
    setTag(id > 0 ? id : 0);
    setText(id > 0 ? name : QString());
}

void CategoryBox::ChooseCurrentNode()
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    const NODEDATA d = NodeData(node);
    SetCategory(d.id, d.name); // the root (id -1) clears
    closePopup();
    // Emitted last, so listeners find the new tag and text already set.
    emit chosen();
}

void CategoryBox::keyPressEvent(QKeyEvent *e)
{
    // Down with a modifier is left to the base class.
    if (e->key() == Qt::Key_Down && e->modifiers() == Qt::NoModifier) {
        showPopup();
        return;
    }
    ui::PopupEdit::keyPressEvent(e);
}

void CategoryBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Empties the value without emitting chosen.
    SetCategory(0, QString());
    ui::PopupEdit::mouseDoubleClickEvent(e);
}

bool CategoryBox::eventFilter(QObject *o, QEvent *e)
{
    if (o == TreeView1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ChooseCurrentNode();
            // Consumes the key so that the tree does not act on it as well; other keys pass
            // through.
            return true;
        }
    }
    return ui::PopupEdit::eventFilter(o, e);
}

namespace {
// Holds no state of its own and acts on whichever popup edit the event was sent to; objects of
// other types fail the cast and are passed over.
class DropDownBoxKeys : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        auto *box = qobject_cast<ui::PopupEdit *>(o);
        // The double click is not consumed, so the box still handles it after being cleared.
        if (box && e->type() == QEvent::MouseButtonDblClick) {
            box->clear();
            box->setTag(0);
        } else if (box && e->type() == QEvent::KeyPress) {
            const auto *k = static_cast<QKeyEvent *>(e);
            if (k->key() == Qt::Key_Down && k->modifiers() == Qt::NoModifier) {
                box->showPopup();
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }
};
} // namespace

// The box becomes the parent of the filter and deletes it along with itself. A null box is
// ignored.
void MakeDropDownBox(ui::PopupEdit *box)
{
    if (box)
        box->installEventFilter(new DropDownBoxKeys(box));
}
