#include "mem_table_model.h"

#include <QSet>
#include <QThread>
#include <algorithm>
#include <mutex>

namespace ui {

using Event = db::MemTable::Event;

// What workers reported and the user-interface thread has not handled yet. Shared with the
// observer so that a notification racing the model's destruction finds it gone.
struct MemTableModel::Pending
{
    std::mutex m;
    MemTableModel *model = nullptr;
    bool queued = false;     // a flush is posted
    bool structural = false; // a reset is due
    QSet<int> changed;       // rows whose values changed
};

MemTableModel::MemTableModel(db::MemTable *table, QObject *parent)
    : QAbstractTableModel(parent), table_(table), pending_(std::make_shared<Pending>())
{
    pending_->model = this;
    if (!table_)
        return;
    std::weak_ptr<Pending> weak = pending_;
    QThread *home = thread();
    observerId_ = table_->addObserver([weak, home](Event e, int row) {
        auto p = weak.lock();
        if (!p)
            return;
        if (QThread::currentThread() == home) {
            // Same thread as the model: its destructor cannot run concurrently.
            if (p->model)
                p->model->onEvent(e, row);
            return;
        }
        if (e == Event::Destroyed)
            return; // tables are freed on the thread of their window
        std::lock_guard<std::mutex> l(p->m);
        if (!p->model)
            return;
        if (e == Event::RowChanged)
            p->changed.insert(row);
        else
            p->structural = true;
        if (!p->queued) {
            p->queued = true;
            MemTableModel *m = p->model;
            QMetaObject::invokeMethod(m, [m] { m->flushPending(); }, Qt::QueuedConnection);
        }
    });
    reload();
}

MemTableModel::~MemTableModel()
{
    {
        std::lock_guard<std::mutex> l(pending_->m);
        pending_->model = nullptr;
    }
    if (table_)
        table_->removeObserver(observerId_);
}

void MemTableModel::detach()
{
    if (!table_)
        return;
    table_->removeObserver(observerId_);
    beginResetModel();
    table_ = nullptr;
    fields_.clear();
    rows_.clear();
    endResetModel();
}

void MemTableModel::reload()
{
    {
        std::lock_guard<std::mutex> l(pending_->m);
        pending_->structural = false;
        pending_->changed.clear();
    }
    beginResetModel();
    fields_.clear();
    rows_.clear();
    if (table_) {
        fields_ = table_->fields();
        const int n = table_->rowCount();
        rows_.reserve(n);
        for (int r = 0; r < n; ++r)
            if (isVisibleRow(r))
                rows_.push_back(r);
    }
    endResetModel();
}

void MemTableModel::flushPending()
{
    bool structural;
    QSet<int> changed;
    {
        std::lock_guard<std::mutex> l(pending_->m);
        pending_->queued = false;
        structural = pending_->structural;
        changed.swap(pending_->changed);
    }
    if (structural) {
        reload();
        return;
    }
    for (int r : changed)
        rowChanged(r);
}

void MemTableModel::onEvent(Event e, int row)
{
    if (!table_)
        return;
    bool stale;
    {
        std::lock_guard<std::mutex> l(pending_->m);
        stale = pending_->structural;
    }
    // Row-wise updates need rows_ to match the table before this change; after an unhandled
    // structural change from a worker it does not, so everything is re-read.
    if (e == Event::Destroyed) {
        // The table goes first (a window member freed before its child model): show nothing.
        beginResetModel();
        table_ = nullptr;
        fields_.clear();
        rows_.clear();
        endResetModel();
        return;
    }
    if (stale || e == Event::Reset) {
        reload();
        return;
    }
    switch (e) {
    case Event::RowInserted: rowInserted(row); break;
    case Event::RowRemoved: rowsRemoved({row}); break;
    case Event::RowsRemoved: rowsRemoved(table_->removedRows()); break;
    case Event::RowChanged: rowChanged(row); break;
    case Event::Reset:
    case Event::Destroyed: break;
    }
}

bool MemTableModel::isVisibleRow(int r) const
{
    if (!table_)
        return false;
    // The row being edited stays in sight until it is posted, as in any filtered data set.
    if (table_->editState() != db::MemTable::EditState::Browse && table_->currentRow() == r)
        return true;
    return table_->rowPassesFilter(r);
}

int MemTableModel::position(int tableRow) const
{
    auto it = std::lower_bound(rows_.cbegin(), rows_.cend(), tableRow);
    return (it != rows_.cend() && *it == tableRow) ? int(it - rows_.cbegin()) : -1;
}

void MemTableModel::rowInserted(int r)
{
    // Rows at and after r moved down by one in the table; the view's rows keep their data.
    for (int &x : rows_)
        if (x >= r)
            ++x;
    if (r < 0 || r >= table_->rowCount() || !isVisibleRow(r))
        return;
    const int pos = int(std::lower_bound(rows_.cbegin(), rows_.cend(), r) - rows_.cbegin());
    beginInsertRows({}, pos, pos);
    rows_.insert(pos, r);
    endInsertRows();
}

void MemTableModel::rowsRemoved(const QVector<int> &gone)
{
    // Where each shown row goes: its new table row, or out (-1); one pass, as both are sorted.
    QVector<int> shown;
    shown.reserve(rows_.size());
    QVector<int> newPos(rows_.size(), -1);
    QVector<std::pair<int, int>> runs; // [first, last] positions dropped, top down
    int g = 0;
    for (int pos = 0; pos < rows_.size(); ++pos) {
        const int r = rows_[pos];
        while (g < gone.size() && gone[g] < r)
            ++g;
        if (g < gone.size() && gone[g] == r) {
            if (!runs.isEmpty() && runs.back().second == pos - 1)
                runs.back().second = pos;
            else
                runs.push_back({pos, pos});
            continue;
        }
        newPos[pos] = int(shown.size());
        shown.push_back(r - g);
    }
    if (runs.isEmpty()) {
        rows_ = std::move(shown);
        return;
    }
    if (runs.size() <= 4) {
        // A few blocks (a whole selection is mostly one): announced as removals, bottom up, the
        // rows that stay already numbered as the table now has them, so that the neighbours read
        // their own data while a removal is announced.
        for (int pos = 0; pos < rows_.size(); ++pos)
            if (newPos[pos] >= 0)
                rows_[pos] = shown[newPos[pos]];
        for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
            beginRemoveRows({}, it->first, it->second);
            rows_.remove(it->first, it->second - it->first + 1);
            endRemoveRows();
        }
        return;
    }
    // Scattered rows: one change of layout that moves every held index once, where a removal
    // per block would move them all again for each block.
    emit layoutAboutToBeChanged();
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &i : from) {
        const int p = (i.row() >= 0 && i.row() < newPos.size()) ? newPos[i.row()] : -1;
        to << (p < 0 ? QModelIndex() : index(p, i.column()));
    }
    rows_ = std::move(shown);
    changePersistentIndexList(from, to);
    emit layoutChanged();
}

void MemTableModel::rowChanged(int r)
{
    if (r < 0 || r >= table_->rowCount())
        return;
    const int pos = position(r);
    const bool visible = isVisibleRow(r);
    if (pos >= 0 && visible) {
        if (!fields_.isEmpty())
            emit dataChanged(index(pos, 0), index(pos, int(fields_.size()) - 1));
    } else if (pos >= 0) {
        beginRemoveRows({}, pos, pos);
        rows_.remove(pos);
        endRemoveRows();
    } else if (visible) {
        const int at = int(std::lower_bound(rows_.cbegin(), rows_.cend(), r) - rows_.cbegin());
        beginInsertRows({}, at, at);
        rows_.insert(at, r);
        endInsertRows();
    }
}

void MemTableModel::setHeaderCaption(const QString &field, const QString &caption)
{
    captions_.insert(field.toLower(), caption);
    const int c = columnOf(field);
    if (c >= 0)
        emit headerDataChanged(Qt::Horizontal, c, c);
}

void MemTableModel::setHeaderCaption(int column, const QString &caption)
{
    if (column >= 0 && column < fields_.size())
        setHeaderCaption(fields_[column].name, caption);
}

QString MemTableModel::fieldName(int column) const
{
    return (column >= 0 && column < fields_.size()) ? fields_[column].name : QString();
}

QString MemTableModel::headerCaption(int column) const
{
    const QString name = fieldName(column);
    return captions_.value(name.toLower(), name);
}

int MemTableModel::columnOf(const QString &field) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int MemTableModel::tableRow(int viewRow) const
{
    return (viewRow >= 0 && viewRow < rows_.size()) ? rows_[viewRow] : -1;
}

int MemTableModel::viewRow(int tableRow) const { return position(tableRow); }

int MemTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int MemTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(fields_.size());
}

QVariant MemTableModel::data(const QModelIndex &index, int role) const
{
    if (!table_ || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // A worker may have reloaded the table since rows_ was built; MemTable answers an
    // out-of-range read with an empty value until the queued reset arrives.
    return table_->value(rows_[index.row()], index.column());
}

bool MemTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!table_ || !editable_ || role != Qt::EditRole
        || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const int r = rows_[index.row()];
    const int c = index.column();
    QVariant v = value;
    const auto type = fields_[c].type;
    if (type != QMetaType::QString && type != QMetaType::UnknownType && v.typeId() != type) {
        if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
            v = QVariant();                     // an emptied cell of a non-text field is null
        else if (!v.isNull() && !v.convert(QMetaType(type)))
            return false;                       // not a value of this field
    }
    if (table_->value(r, c) == v && table_->value(r, c).isNull() == v.isNull())
        return true;                            // unchanged: no change-log entry
    table_->setValue(r, c, v);                  // the table's notice updates the view
    return true;
}

QVariant MemTableModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
        return headerCaption(section);
    return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags MemTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && editable_)
        f |= Qt::ItemIsEditable;
    return f;
}

} // namespace ui
