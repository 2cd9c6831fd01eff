#pragma once
// Table model over a db::MemTable for grids. The table reports its changes on the thread that
// made them; the model turns them into model signals on its own (user-interface) thread:
// directly when they happen there, otherwise queued, and a structural change from a worker
// (load, insert, delete, filter) arrives as one model reset. The model keeps its own copy of
// the columns and of the visible rows (those that pass the table's filter, plus the row being
// edited), so the view always sees counts that match the signals it got.
// The table must outlive the model, or the model must be detached first.
#include <QAbstractTableModel>
#include <QHash>
#include <QVector>
#include <memory>

#include "platform/db/mem_table.h"

namespace ui {

class MemTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit MemTableModel(db::MemTable *table, QObject *parent = nullptr);
    ~MemTableModel() override;

    db::MemTable *table() const { return table_; }
    void detach(); // stops watching the table and shows nothing

    // Captions follow the field across reloads; the default caption is the field name.
    void setHeaderCaption(const QString &field, const QString &caption);
    void setHeaderCaption(int column, const QString &caption);
    QString headerCaption(int column) const;
    QString fieldName(int column) const;
    int columnOf(const QString &field) const; // case-insensitive, -1 when absent

    void setEditable(bool on) { editable_ = on; }
    bool isEditable() const { return editable_; }

    int tableRow(int viewRow) const; // -1 when out of range
    int viewRow(int tableRow) const; // -1 when hidden or out of range

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Re-reads structure and rows (a model reset).
    void reload();

private:
    struct Pending;
    void onEvent(db::MemTable::Event e, int row); // on the model's thread
    void flushPending();
    bool isVisibleRow(int tableRow) const;
    int position(int tableRow) const;             // index in rows_, -1 when absent
    void rowInserted(int r);
    void rowsRemoved(const QVector<int> &gone); // ascending, numbered as before the removal
    void rowChanged(int r);

    db::MemTable *table_ = nullptr;
    int observerId_ = 0;
    std::shared_ptr<Pending> pending_;
    QVector<db::Field> fields_;
    QVector<int> rows_; // table rows shown, ascending
    QHash<QString, QString> captions_; // by lower-case field name
    bool editable_ = false;
};

} // namespace ui
