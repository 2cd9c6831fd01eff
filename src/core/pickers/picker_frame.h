#pragma once
// What the one-column and the two-column record pickers share: the search box, the paged
// list, the pager, the busy mark, the keyboard and the buttons, and the load whose query runs
// on a worker between the busy mark's steps on the user-interface thread.
// The pickers themselves (AA_OneQuery.h, AA_TwoQuery.h) add what to list, how to search it
// and what a pick writes back.
#include <QFrame>
#include <QPointer>
#include <functional>

#include "platform/db/mem_table.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class PickerListView;
class TFrm_WaitLoading1;
struct LoadCounts;
namespace ui { class BusyIndicator; class PopupEdit; class PopupHost; }

class PickerFrame : public QFrame
{
    Q_OBJECT
public:
    explicit PickerFrame(QWidget *parent = nullptr);
    ~PickerFrame() override;

    // Components
    QLineEdit *Edit1 = nullptr;
    QPushButton *SpBtSearch = nullptr, *SpBtClear = nullptr, *SpBtAdd = nullptr, *SpBtClose = nullptr;
    QPushButton *SpBtFirst = nullptr, *SpBtPrior = nullptr, *SpBtNext = nullptr, *SpBtLast = nullptr,
                *SpBtAll = nullptr;
    QLabel *LB_Total = nullptr;
    PickerListView *cxGDBTV_Q = nullptr;
    ui::BusyIndicator *AID_PopData = nullptr;
    db::MemTable FDM_Pop{"FDM_Pop"};

    // State, configured anew by every show
    int PickerMode = 0; // 0 a pop-up edit box, 1 a field of the current row of a host grid
    QPointer<ui::PopupEdit> PopupEdit;
    QPointer<ui::PopupHost> PopupPanel;
    db::MemTable *TargetDataSet = nullptr;
    QPointer<QTableView> TargetGrid; // grid and its view
    QString PickerTargetField, PickerTable, PickerKeyField, PickerSelectList, PickerOrderField,
        PickerExtraCondition, PickerCondition;
    QString PickedName;
    qint64 PickedKey = 0;
    bool PickerConfiguring = false;
    int PagedLoad = 1;
    int CurrentPage = 1;
    int ListRecordCount = 0, ListPageCount = 0;
    int LastPagerAction = 0; // 0 first page / new search, 1 previous, 2 next, 3 last, 4 all

    // Starts one load of the current page and search.
    void RefreshQuery();
    bool isLoading() const { return loadsRunning_ > 0; }

    // Handlers
    void SpBtSearchClick();
    void SpBtClearClick();
    void SpBtCloseClick();
    void SpBtAddClick();
    void PagerClick(int action); // 0 首页, 1 上一页, 2 下一页, 3 尾页, 4 全部
    void ApplyPick();

    // The part of a show that both pickers share (called by ShowOneQuery/ShowTwoQuery).
    void configureCommon(int mode, db::MemTable *targetTable, QTableView *targetView, const QString &targetField,
                         ui::PopupHost *popupPanel, ui::PopupEdit *popupEdit, const QString &table,
                         const QString &keyField, const QString &fields, const QString &orderField,
                         const QString &extraCondition);

signals:
    void loadFinished(); // after the closing busy step of every load

protected:
    // Search condition for the typed search text, searched literally (never empty text).
    virtual QString searchCondition(const QString &text) const = 0;
    virtual void applyPick() = 0;
    virtual void clearTarget();
    virtual void addRecord() = 0;

    // Pick helpers shared by both pickers
    void finishBoxPick();                  // mode 0: text, tag, close, caret
    void moveTargetGridOn();               // mode 1: focus the grid, next column or next row
    bool currentPopRow() const;            // a row of the list is current
    QVariant popValue(const QString &field) const;
    // 新增: with the add right of the list window `moduleWord`, the editor registered for key,
    // modal with the pop-up standing aside; its saved records end the list, the last one current.
    void openEntryEditor(const QString &key, const QString &right, const QString &moduleWord,
                         const QString &keyField, const QString &entryCaption = QString(),
                         const QString &categoryCaption = QString());
    // Runs a modal dialog (owner: the window under the pop-up) with the pop-up hidden meanwhile.
    void standAside(const std::function<void(QWidget *owner)> &modal);

    bool eventFilter(QObject *watched, QEvent *event) override;

    // One read of the data file for the picker: `read` runs on a worker, waiting out a lock
    // another program holds while the wait box says why, between the busy mark's steps on the
    // user-interface thread; `done` gets there whether it threw (ok false), before the closing
    // busy step, and not once the frame is gone. The read counts as a load (isLoading).
    void runRead(std::function<void()> read, std::function<void(bool ok)> done);

private:
    void busyStep(bool on);
    void loadDone(int load, bool ok, const db::MemTable &rows, const LoadCounts &counts);
    void readEnded();
    void pagerStep();
    void moveRow(int delta);

    int loadsRunning_ = 0;
    int loadsStarted_ = 0;
    TFrm_WaitLoading1 *waitBox_ = nullptr; // says why a load waits for the data file
    int busyDepth_ = 0;
};

// Writes a value into a field of the current row of t, converted to the field's type; a field
// t does not have is left out.
void PutPickField(db::MemTable &t, const QString &field, const QVariant &v);
// Host edits that a pick fills: text boxes, spin boxes or any widget with text/value properties.
void SetPickEditText(QWidget *edit, const QString &text);
void SetPickEditNumber(QWidget *edit, double value); // value and the same number as text
void SetPickEditHint(QWidget *edit, const QString &hint);
QString DecimalText(double v);
