#pragma once
// Record edit dialog: the modal dialog that adds or edits one master record (project,
// supplier, vehicle, product, staff, department, dictionary entry, category node). It loads
// its record on a worker, saves on a worker through InsertRecord/UpdateRecord (or a save
// request) behind the wait box, and copies the saved row into its caller's table field by
// field by name, so the caller never reloads. Buttons 保存新增(&S) (enabled by the new right),
// 保存退出(&A) (by the edit right) and 取消退出(&C); Esc cancels.
//
// A member dialog builds its form in Body and gives its differences:
//
//   class TFrm_AA_CarEdit1 : public RecordEditDialog {
//   public:
//       explicit TFrm_AA_CarEdit1(QWidget *owner = nullptr) : RecordEditDialog(owner) {
//           Setup({"carnoid", "aa_carno", "*", "0100203", "0100204", ""}); // key, load source and
//           ...build Edit1... in Body                                       // fields, rights, labels grid
//           SetEnterOrder({Edit1, Edit5, Edit2, Edit4, Edit_Frate, Edit3});
//           BindNameAndMnemonic(Edit1, Edit5, false);
//       }
//   protected:
//       QWidget *NameEdit() const override { return Edit1; }
//       void FillControls(int mode) override;         // 0 new (PresetName once), else FDM_Edit1 row 0
//       bool ValidateSave(int saveKind) override;     // messages, focus; false stops the save
//       WriteJob PrepareWrite(int saveKind) override; // reads the boxes now (UI thread) and returns
//   };                                                // the writer call run on the worker
//
// The caller: dlg.EditMode = 0 or 1; dlg.SetCallerGrid(grid) (or CallerTable/CallerRow for a
// picker's list); dlg.PresetTypeId/PresetTypeName/PresetName as needed; dlg.exec().
// Saving: 保存新增 is SaveKind 0 (insert, stay open for the next record), 保存退出 is EditMode + 1
// (1 insert, 2 update, then close). A writer answering "no" (nothing changed) counts as saved.
// After 保存新增 in edit mode the dialog continues as a new-record dialog, so a following
// 保存退出 inserts again and never overwrites the record it was opened on.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>
#include <initializer_list>
#include <utility>

#include "platform/db/mem_table.h"

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QVBoxLayout;
struct PickerEntryRequest;
namespace ui { class DataGrid; class BusyIndicator; }

class RecordEditDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RecordEditDialog(QWidget *owner = nullptr);
    ~RecordEditDialog() override;

    // Caller values
    int EditMode = 0;                    // 0 new record, 1 edit CallerRow
    db::MemTable *CallerTable = nullptr; // receives every saved row
    int CallerRow = -1;                  // the edited row of CallerTable
    QPointer<ui::DataGrid> CallerGrid;   // optional: the grid showing CallerTable
    int PresetTypeId = 0;                // category of a new record (0 none)
    QString PresetTypeName;
    QString PresetName;                  // name of the first new record, spent once used

    // Own values
    int RecordId = 0;                    // key of the edited record, 0 for a new one
    int SaveKind = 0;                    // 0 保存新增, 1 insert and close, 2 update and close
    db::MemTable FDM_Edit1{QStringLiteral("FDM_Edit1")}; // loaded record, then the saved row

    // Components
    QWidget *Body = nullptr;             // the member's form
    QWidget *ButtonPanel = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;
    ui::BusyIndicator *AID_Label = nullptr;

    // CallerTable = the grid's table, CallerRow = its current row.
    void SetCallerGrid(ui::DataGrid *grid);

    void BitBtn1Click() { SaveRecord(0); }
    void BitBtn2Click() { SaveRecord(EditMode + 1); }
    void BitBtn3Click() { reject(); }
    // Validates, reads the boxes and runs the write on a worker (a member with its own save
    // rules may replace it).
    virtual void SaveRecord(int saveKind);

signals:
    void recordLoaded();
    void labelsApplied();
    void saveFinished(const QString &result); // "" or "no" saved, else the message shown

protected:
    using WriteJob = std::function<QString(db::MemTable &saved)>;

    struct EditSetup
    {
        QString keyColumn;     // "companyid"
        QString loadSource;    // source of the record load ("aa_carno", CompanyListFrom); "" loads
                               // nothing (the opener fills the boxes)
        QString loadFields;    // select list ("*", CompanyListFields)
        QString rightAdd;      // enables 保存新增
        QString rightEdit;     // enables 保存退出
        QString labelGridName; // labels follow this grid's captions ("" none)
    };
    void Setup(const EditSetup &setup);
    // A header band across the dialog: an icon (resource path), a title and a line of help.
    void ShowHeader(const QString &icon, const QString &title, const QString &subtitle);
    const EditSetup &setup() const { return setup_; }

    virtual QWidget *NameEdit() const = 0;
    virtual void FillControls(int mode) = 0;
    virtual bool ValidateSave(int saveKind)
    {
        Q_UNUSED(saveKind);
        return true;
    }
    // Reads the boxes (UI thread) and returns the writer call, run on the worker. It answers
    // "" (saved; `saved` holds the saved row as the database returns it), "no" (nothing to
    // write) or the message for the operator.
    virtual WriteJob PrepareWrite(int saveKind) = 0;
    // Containers whose labels follow the grid captions.
    virtual QList<QWidget *> LabelContainers() const { return {Body}; }
    // More loads at show (category trees); the record load and the labels start anyway. Each
    // one tells its outcome through NoteLoad.
    virtual void StartShowLoads() {}
    // A load the dialog needs ended; a failed one (the first only) is told as "数据加载失败！"
    // and the dialog closes unsaved instead of offering empty or partial fields.
    void NoteLoad(bool ok);

    void FocusNameEdit();
    void CopyRowToCaller();
    // Enter moves along the chain; from its last box to the first enabled save button.
    void SetEnterOrder(const QList<QWidget *> &chain);
    // Leaving the name: upper case when `upper` and the setting say so, then the mnemonic made
    // from it unless the operator typed one of his own; leaving an empty mnemonic while the name
    // is not empty fills it. A save does the same first, so the stored mnemonic always follows
    // the stored name.
    void BindNameAndMnemonic(QLineEdit *name, QLineEdit *mnemonic, bool upper);
    // Parts of an update's SET text ("column='text',", "column=number,", "column=1," / "=0,")
    // for a value that differs from the loaded row's; true when a part was added.
    bool ChangedText(QString &set, const QString &column, const QString &value) const;
    bool ChangedNumber(QString &set, const QString &column, double value) const;
    bool ChangedFlag(QString &set, const QString &column, bool value) const;
    // A category column: "column=id," or "column=NULL," (id 0) when it differs from the loaded.
    void ChangedCategory(QString &set, const QString &column, int id) const;
    // Required box: empty (blanks only) shows "<caption without its colon>不能为空，请重新输入！",
    // focuses the box and answers false.
    static bool RequireText(QLineEdit *box, const QLabel *caption);
    // A small form's closing piece of an update: "no" when nothing changed, else the update of
    // row `id` (the setup's key), refused when duplicateIfRenamed matches another row after a
    // rename; the saved row is read back from the setup's load source.
    WriteJob UpdateChangedRow(QString set, bool renamed, const QString &duplicateIfRenamed, const QString &table,
                              qint64 id) const;
    // Body's column layout (no margins, no spacing): header panel, then the pages.
    QVBoxLayout *BodyLayout();
    // The first row of the loaded record, -1 when there is none.
    int LoadedRow() const { return FDM_Edit1.rowCount() > 0 ? 0 : -1; }
    QVariant Loaded(const QString &field) const;

    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void loadRecord();
    void loadLabels();
    void fillControls(int mode);
    void nameFinished();
    void mnemonicFollowsName(); // a made (or no) mnemonic becomes the name's own

    // The bound name and mnemonic boxes, and the mnemonic last made from the name: a mnemonic
    // still equal to it (or empty) was not typed, so it follows a changed name.
    QLineEdit *nameBox_ = nullptr, *mnemonicBox_ = nullptr;
    bool upperName_ = false;
    QString madeMnemonic_;

    EditSetup setup_;
    QList<QWidget *> enterChain_;
    bool shown_ = false;
    bool loadFailed_ = false;
};

// A picker's 新增: runs dialog modally over request.owner as a new-record dialog named as the
// operator typed; every saved record is appended to the picker's list.
void ExecForPicker(RecordEditDialog &dialog, const PickerEntryRequest &request);

// Field and value lists of an insert, built part by part in the order of the calls.
struct InsertLists
{
    QString fields, values;
    // A text column; an empty text is left out unless `always` (the column default stays).
    void text(const QString &column, const QString &value, bool always = false);
    // A column with its SQL value as written ("1", "NULL", a number).
    void sql(const QString &column, const QString &sqlValue);
    // A code column put last: the typed code, or only the column name when empty, so the
    // insert appends the next number of the numbering rule.
    void codeOrNumbered(const QString &column, const QString &code);
};

// Form parts of the member dialogs, so every editor looks alike: a right-aligned field
// label, and a named line edit with its length limit.
QLabel *EditorLabel(const QString &text, QWidget *parent);
QLabel *EditorLabel(const QString &text, const QString &name, QWidget *parent);
// The red of what must be filled in (a label, or the box itself).
void MarkRequired(QWidget *w);
QLineEdit *EditorLineEdit(const QString &name, int maxLength, QWidget *parent);
// A form grid on panel: margins, 8 between columns, vSpacing between rows.
QGridLayout *EditorGrid(QWidget *panel, int left, int top, int right, int bottom, int vSpacing);
// Label and field pairs laid out from `row`, two grid columns a pair; a null field leaves its
// cell empty; minHeight > 0 is given to every field. Answers the row after the last.
struct EditorCell
{
    const char *label;
    QWidget *field;
};
int AddEditorCells(QGridLayout *grid, QWidget *parent, std::initializer_list<std::initializer_list<EditorCell>> rows,
                   int row = 0, int minHeight = 0);
// The remark box "Memo1": plain text, a scroll bar always shown; maxChars > 0 cuts longer text.
QTextEdit *EditorMemo(int height, int maxChars, QWidget *parent);
// A one-column form: label and field a row, then `last` (a check box) under the fields; the
// rows below take the spare height.
void AddFormRows(QGridLayout *grid, std::initializer_list<std::pair<QLabel *, QWidget *>> rows, QWidget *last);
// 备注： at column 0 of `row` (aligned to the top) and the memo over `span` columns.
void AddEditorMemoRow(QGridLayout *grid, int row, QTextEdit *memo, int span);
// "LB_UpdateLog": who saved last and when, right-aligned in grey.
QLabel *EditorUpdateLog(QWidget *parent);
// The "PageControl1" tab control and its frame below the header, stretched in bodyLayout.
QTabWidget *EditorPages(QWidget *body);
void AddEditorPages(QVBoxLayout *bodyLayout, QTabWidget *pages);

// Audit stamps as master records store them: now "yyyy-mm-dd hh:mm:ss", today "yyyy-mm-dd".
QString NowStamp();
QString TodayStamp();

// Quoted SQL text literal of a box's text: "'" + text with quotes doubled + "'".
QString SqlText(const QString &text);
// A number as the writers put it into SQL (up to 15 significant digits).
QString SqlNumber(double value);
