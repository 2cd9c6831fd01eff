/*
 * Builds and runs a modal form that edits one database record, together with the SQL text and
 * form-building helpers its subclasses use. The first show starts the loads on workers, and once
 * the record has arrived the subclass fills its boxes from FDM_Edit1. A save validates and reads
 * the boxes on the UI thread, runs the returned job on a worker, then takes the saved row back
 * into FDM_Edit1 and from there into the caller's table. Worker callbacks hold a QPointer, because
 * the dialog may be gone when they run. Setup must be called before the first show, which reads
 * the rights, key and source from it.
 */
#include "RecordEditDialog.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QGridLayout>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

#include "core/globals.h"
#include "core/info_box.h"
#include "core/grid/label_cfg.h"
#include "core/grid/grid_helpers.h"
#include "core/list_load_result.h"
#include "core/load_dataset.h"
#include "core/record_writers.h"
#include "core/rights.h"
#include "core/text_routines.h"
#include "core/pickers/picker_hooks.h"
#include "core/wait_step.h"
#include "family_logic.h"
#include "list_look.h"
#include "platform/ui/busy_indicator.h"
#include "platform/ui/grid/data_grid.h"
#include "platform/worker/worker.h"
#include "platform/ui/dialog_parts.h"

QString SqlText(const QString &text) { return "'" + SqlQuote(text) + "'"; }

// Format 'g' drops trailing zeros and hides binary noise: 0.1 + 0.2 gives 0.3. From 1e15 upwards
// the text switches to exponent form, 1e+15.
QString SqlNumber(double value) { return QString::number(value, 'g', 15); }

QString NowStamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

QString TodayStamp() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

void InsertLists::text(const QString &column, const QString &value, bool always)
{
    if (value.isEmpty() && !always)
        return;
    sql(column, SqlText(value));
}

void InsertLists::sql(const QString &column, const QString &sqlValue)
{
    // The comma goes before every part but the first, and both strings grow together, so the n-th
    // field always matches the n-th value. sql("a","1") followed by sql("b","NULL") gives "a,b"
    // and "1,NULL".
    if (!fields.isEmpty()) {
        fields += QLatin1Char(',');
        values += QLatin1Char(',');
    }
    fields += column;
    values += sqlValue;
}

void InsertLists::codeOrNumbered(const QString &column, const QString &code)
{
    // An empty code leaves fields one name longer than values, for example "a,code" against "1". A
    // part added after that would pair its value with the code column, so this call has to come
    // last. The comma is written without a test, so at least one part must already be there.
    if (code.isEmpty())
        fields += QLatin1Char(',') + column;
    else
        text(column, code);
}

QLabel *EditorLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(64);
    return l;
}

QLabel *EditorLabel(const QString &text, const QString &name, QWidget *parent)
{
    QLabel *l = EditorLabel(text, parent);
    l->setObjectName(name);
    return l;
}

void MarkRequired(QWidget *w)
{
    w->setStyleSheet(QStringLiteral("color: #c0392b;"));
}

QLineEdit *EditorLineEdit(const QString &name, int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->setMinimumHeight(26);
    return e;
}

QGridLayout *EditorGrid(QWidget *panel, int left, int top, int right, int bottom, int vSpacing)
{
    auto *g = new QGridLayout(panel);
    g->setContentsMargins(left, top, right, bottom);
    g->setHorizontalSpacing(8);
    g->setVerticalSpacing(vSpacing);
    return g;
}

int AddEditorCells(QGridLayout *grid, QWidget *parent, std::initializer_list<std::initializer_list<EditorCell>> rows,
                   int row, int minHeight)
{
    for (const auto &line : rows) {
        int c = 0;
        for (const EditorCell &cell : line) {
            // Pair c takes grid columns 2c and 2c + 1, so the third pair lands in columns 4 and 5.
            // A null field adds no widgets but still advances c, which keeps the pairs after it
            // aligned with the other rows.
            if (cell.field) {
                grid->addWidget(EditorLabel(QString::fromUtf8(cell.label), parent), row, c * 2);
                if (minHeight > 0)
                    cell.field->setMinimumHeight(minHeight);
                grid->addWidget(cell.field, row, c * 2 + 1);
            }
            ++c;
        }
        ++row;
    }
    return row;
}

void AddFormRows(QGridLayout *grid, std::initializer_list<std::pair<QLabel *, QWidget *>> rows, QWidget *last)
{
    int r = 0;
    for (const auto &[label, field] : rows) {
        grid->addWidget(label, r, 0);
        grid->addWidget(field, r, 1);
        ++r;
    }
    grid->addWidget(last, r, 1);
    grid->setColumnStretch(1, 1);
    // Row r holds the last widget, so r + 1 is the first empty row. With three pairs the last
    // widget sits in row 3 and row 4 takes up the spare height, which keeps the form packed at the
    // top.
    grid->setRowStretch(r + 1, 1);
}

QTextEdit *EditorMemo(int height, int maxChars, QWidget *parent)
{
    auto *memo = new QTextEdit(parent);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setAcceptRichText(false);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setFixedHeight(height);
    if (maxChars > 0)
        QObject::connect(memo, &QTextEdit::textChanged, memo, [memo, maxChars] {
            // setPlainText raises textChanged again from inside this handler. The nested call
            // finds exactly maxChars characters and does nothing, so the recursion ends after one
            // step.
            const QString t = memo->toPlainText();
            if (t.size() > maxChars) // the column holds no more
                memo->setPlainText(t.left(maxChars));
        });
    return memo;
}

void AddEditorMemoRow(QGridLayout *grid, int row, QTextEdit *memo, int span)
{
    auto *label = EditorLabel(QStringLiteral("备注："), memo->parentWidget());
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(label, row, 0);
    grid->addWidget(memo, row, 1, 1, span);
}

QLabel *EditorUpdateLog(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("LB_UpdateLog"));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("color: #8a96a3;"));
    return l;
}

QTabWidget *EditorPages(QWidget *body)
{
    auto *pages = new QTabWidget(body);
    pages->setObjectName(QStringLiteral("PageControl1"));
    return pages;
}

void AddEditorPages(QVBoxLayout *bodyLayout, QTabWidget *pages)
{
    // The frame is created on the widget that owns bodyLayout, so that layout must already be
    // installed. Adding pages to the frame's layout moves it from its first parent into the frame.
    auto *wrap = new QWidget(bodyLayout->parentWidget());
    auto *v = new QVBoxLayout(wrap);
    v->setContentsMargins(12, 0, 12, 10);
    v->addWidget(pages);
    bodyLayout->addWidget(wrap, 1);
}

RecordEditDialog::RecordEditDialog(QWidget *owner) : QDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setStyleSheet(QStringLiteral("QDialog { background: #ffffff; }"));
    // The outer column holds a single row with the body and the button panel. It exists so that
    // ShowHeader can put a band above both of them.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *lay = new QHBoxLayout;
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    outer->addLayout(lay, 1);
    Body = new QWidget(this);
    Body->setObjectName(QStringLiteral("Body"));
    lay->addWidget(Body, 1);

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    ButtonPanel->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the panel by its object name, so the background and border do not spread
    // to the buttons inside it.
    ButtonPanel->setStyleSheet(
        QStringLiteral("QWidget#ButtonPanel { background: #eef2f7; border-left: 1px solid #d5dde8; }"));
    auto *bl = new QVBoxLayout(ButtonPanel);
    bl->setContentsMargins(14, 16, 14, 14);
    bl->setSpacing(10);
    BitBtn1 = EditorButton(QStringLiteral("BitBtn1"), QStringLiteral("保存新增(&S)"), ButtonPanel, true);
    BitBtn2 = EditorButton(QStringLiteral("BitBtn2"), QStringLiteral("保存退出(&A)"), ButtonPanel, true);
    BitBtn3 = EditorButton(QStringLiteral("BitBtn3"), QStringLiteral("取消退出(&C)"), ButtonPanel, false);
    bl->addWidget(BitBtn1);
    bl->addWidget(BitBtn2);
    bl->addWidget(BitBtn3);
    bl->addStretch(1);
    AID_Label = new ui::BusyIndicator(ButtonPanel);
    AID_Label->setObjectName(QStringLiteral("AID_Label"));
    AID_Label->setIndicatorSize(22);
    AID_Label->setColor(QColor(0x2f, 0x6c, 0xb8));
    AID_Label->hide();
    bl->addWidget(AID_Label, 0, Qt::AlignHCenter);
    lay->addWidget(ButtonPanel);

    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
}

RecordEditDialog::~RecordEditDialog()
{
    // The boxes lose the focus as the base hides them, after this dialog's members are gone.
    if (nameBox_) {
        // BindNameAndMnemonic sets both pointers together, so the test of the name box covers the
        // mnemonic box too. Boxes that are children of the dialog still exist here, because the
        // QWidget base destructor deletes them after this body.
        nameBox_->disconnect(this);
        mnemonicBox_->disconnect(this);
    }
}

void RecordEditDialog::Setup(const EditSetup &setup) { setup_ = setup; }

void RecordEditDialog::ShowHeader(const QString &icon, const QString &title, const QString &subtitle)
{
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout()))
        outer->insertWidget(0, MakeDialogHeader(this, icon, title, subtitle));
}

void RecordEditDialog::SetCallerGrid(ui::DataGrid *grid)
{
    // The row is taken once, at the time of the call, so moving the selection later does not
    // change which record is edited. A null grid leaves no table and row -1, and showEvent then
    // keeps RecordId at 0.
    CallerGrid = grid;
    CallerTable = grid ? grid->table() : nullptr;
    CallerRow = grid ? grid->currentTableRow() : -1;
}

QVariant RecordEditDialog::Loaded(const QString &field) const
{
    // Without a loaded row the invalid QVariant converts to an empty text or 0. The Changed
    // functions therefore compare a record that has no row against blank values.
    return LoadedRow() < 0 ? QVariant() : FDM_Edit1.value(0, field);
}

bool RecordEditDialog::ChangedText(QString &set, const QString &column, const QString &value) const
{
    // A loaded NULL reads as an empty text, so an empty box over it is no change. Each part ends
    // in a comma, which UpdateChangedRow removes from the end: "A" changed to "B" adds
    // "name='B',".
    if (value == Loaded(column).toString())
        return false;
    set += column + "=" + SqlText(value) + ",";
    return true;
}

bool RecordEditDialog::ChangedNumber(QString &set, const QString &column, double value) const
{
    // The tolerance keeps floating-point rounding from counting as an edit: 0.1 + 0.2 against a
    // stored 0.3 differs by far less than 1e-9 and adds nothing.
    if (qAbs(value - Loaded(column).toDouble()) <= 1e-9)
        return false;
    set += column + "=" + SqlNumber(value) + ",";
    return true;
}

bool RecordEditDialog::ChangedFlag(QString &set, const QString &column, bool value) const
{
    // Any stored value other than 0 counts as set, so a ticked box over a stored 2 is no change
    // and the 2 stays.
    if (value == (Loaded(column).toInt() != 0))
        return false;
    set += column + (value ? QStringLiteral("=1,") : QStringLiteral("=0,"));
    return true;
}

// ---- show and load ----

void RecordEditDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A dialog that is hidden and shown again gets another show event. Loading again then would
    // overwrite what the operator has typed.
    if (shown_)
        return;
    shown_ = true;
    BitBtn1->setEnabled(HasRight(setup_.rightAdd));
    BitBtn2->setEnabled(HasRight(setup_.rightEdit));
    RecordId = 0;
    // CallerRow is a plain public field, so its range is checked before the table is read. A new
    // record, or a row out of range, leaves RecordId at 0.
    if (EditMode != 0 && CallerTable && CallerRow >= 0 && CallerRow < CallerTable->rowCount())
        RecordId = CallerTable->value(CallerRow, setup_.keyColumn).toInt();
    // RecordId has to be settled before this point, because loadRecord copies it into the worker's
    // query.
    StartShowLoads();
    loadLabels();
    loadRecord();
}

void RecordEditDialog::loadRecord()
{
    // With no source the fill and the recordLoaded signal happen inside the show event itself, so
    // a listener must be connected before the dialog is shown.
    if (setup_.loadSource.isEmpty()) {
        fillControls(EditMode);
        FocusNameEdit();
        emit recordLoaded();
        return;
    }
    // The worker fills its own table, kept alive by both closures, and gets the setup and key as
    // copies. FDM_Edit1 and the other members are touched only on the UI thread. A new record runs
    // the same query with key 0.
    auto rec = std::make_shared<db::MemTable>(QStringLiteral("FDM_Edit1"));
    const EditSetup s = setup_;
    const int id = RecordId;
    QPointer<RecordEditDialog> self(this);
    RunWindowWorker(
        this, WaitTextLoading,
        [rec, s, id] {
            LoadDataSet(*rec, 0, s.loadSource, s.loadFields, s.keyColumn + " asc", 1,
                        s.keyColumn + "=" + QString::number(id));
            return QString();
        },
        [self, rec](const QString &) {
            if (!self)
                return;
            // A closed table is a failed read (logged); no row is a record deleted meanwhile.
            self->NoteLoad(rec->isActive());
            // The flag may have been set by another load that failed first, even though this one
            // succeeded. The dialog is closing in that case, so the boxes are not filled.
            if (self->loadFailed_)
                return;
            self->FDM_Edit1.copyFrom(*rec);
            self->fillControls(self->EditMode);
            self->FocusNameEdit();
            emit self->recordLoaded();
        });
}

void RecordEditDialog::NoteLoad(bool ok)
{
    if (ok || loadFailed_)
        return;
    // Set at once although the message waits for the event loop, so a save started in between is
    // already refused by SaveRecord. Later failures return above, which keeps it to one message
    // and one reject.
    loadFailed_ = true;
    // Told after the worker's step that reported it: the message is modal.
    QTimer::singleShot(0, this, [this] {
        ShowInfo(ListLoadFailedText);
        reject();
    });
}

void RecordEditDialog::loadLabels()
{
    if (setup_.labelGridName.isEmpty())
        return;
    // Runs independently of the record load and does not report to NoteLoad, so labelsApplied may
    // come before or after recordLoaded.
    ShowActivityIndicator(AID_Label, true);
    auto cfg = std::make_shared<db::MemTable>(QStringLiteral("FDM_LabelCfg"));
    const QString grid = setup_.labelGridName;
    QPointer<RecordEditDialog> self(this);
    runWorker([self, cfg, grid] {
        LoadLabelCfgInto(*cfg, grid);
        // The captions are read on the worker, but widgets may only be touched on the UI thread.
        // The check of self belongs in here as well, because the dialog can be destroyed while the
        // configuration is being read.
        runOnUi([self, cfg] {
            if (!self)
                return;
            for (QWidget *c : self->LabelContainers())
                ApplyLabelCaptionsFrom(*cfg, c);
            ShowActivityIndicator(self->AID_Label, false);
            emit self->labelsApplied();
        });
    });
}

void RecordEditDialog::FocusNameEdit()
{
    QWidget *w = NameEdit();
    if (!w)
        return;
    // This focus reason does not select the text as tabbing into a line edit does. With the cursor
    // at the end, typing continues a preset name instead of replacing it.
    w->setFocus(Qt::OtherFocusReason);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setCursorPosition(int(e->text().size()));
}

// ---- save ----

void RecordEditDialog::SaveRecord(int saveKind)
{
    if (loadFailed_) // closing: nothing of a partly loaded dialog is written
        return;
    SaveKind = saveKind;
    // A save by its shortcut leaves no box: the name is finished here as leaving it would.
    nameFinished();
    // Comes after the name is finished, so that ValidateSave and PrepareWrite both see the
    // upper-cased name and its final mnemonic.
    if (!ValidateSave(saveKind))
        return;
    // The job runs on the worker, so it must carry the box values with it and not read widgets. An
    // empty job cancels the save quietly: the dialog stays open and saveFinished is not emitted.
    WriteJob job = PrepareWrite(saveKind);
    if (!job)
        return;
    auto saved = std::make_shared<db::MemTable>(QStringLiteral("FDM_Edit1"));
    QPointer<RecordEditDialog> self(this);
    RunWindowWorker(
        this, WaitTextSaving, [job, saved] { return job(*saved); },
        [self, saved, saveKind](const QString &result) {
            if (!self)
                return;
            if (!result.isEmpty() && result != QLatin1String("no")) {
                // The message was shown; the dialog keeps its contents.
                self->FocusNameEdit();
                emit self->saveFinished(result);
                return;
            }
            // After "no", or when no row was read back, FDM_Edit1 keeps what it held. For an edit
            // that is the loaded row, and the caller gets that one.
            if (result.isEmpty() && saved->isActive() && saved->rowCount() > 0)
                self->FDM_Edit1.copyFrom(*saved);
            self->CopyRowToCaller();
            if (saveKind != 0) {
                emit self->saveFinished(result);
                self->accept();
                return;
            }
            // Ready for the next new record; an edit dialog goes on as a new-record dialog.
            self->EditMode = 0;
            // In a dialog opened for editing, BitBtn2 has meant 1 + 1 = 2, an update. With
            // EditMode now 0 it means 0 + 1 = 1, an insert, so the old key and row must be
            // forgotten too.
            self->RecordId = 0;
            self->CallerRow = -1;
            self->FDM_Edit1.setFields(self->FDM_Edit1.fields());
            self->fillControls(0);
            self->FocusNameEdit();
            emit self->saveFinished(result);
        });
}

void RecordEditDialog::ChangedCategory(QString &set, const QString &column, int id) const
{
    // A loaded NULL converts to 0, so id 0 over NULL is no change. Loaded 5 with id 0 adds
    // "column=NULL,", and loaded 5 with id 7 adds "column=7,".
    if (id != Loaded(column).toInt())
        set += id != 0 ? column + QLatin1Char('=') + QString::number(id) + QLatin1Char(',') : column + QStringLiteral("=NULL,");
}

bool RecordEditDialog::RequireText(QLineEdit *box, const QLabel *caption)
{
    // The trimming serves only this test. A box with " A " passes and keeps its blanks for whoever
    // reads it next.
    if (!box->text().trimmed().isEmpty())
        return true;
    // The last character of the caption is dropped whatever it is, so the caption must end in its
    // colon.
    ShowInfo(DropLastChar(caption->text()) + "不能为空，请重新输入！");
    box->setFocus();
    return false;
}

RecordEditDialog::WriteJob RecordEditDialog::UpdateChangedRow(QString set, bool renamed,
                                                              const QString &duplicateIfRenamed,
                                                              const QString &table, qint64 id) const
{
    // Even with nothing to write a job is returned, so the save takes its normal course and the
    // dialog closes or resets as after a real write.
    if (set.isEmpty())
        return [](db::MemTable &) { return QStringLiteral("no"); };
    // Removes the comma after the last part: "a='x',b=1," becomes "a='x',b=1".
    set.chop(1);
    const QString key = setup_.keyColumn;
    // Without a rename the duplicate condition is key<0, which matches no row as long as keys are
    // not negative. An unchanged name therefore cannot block the update.
    const QString duplicate = renamed ? duplicateIfRenamed : key + QStringLiteral("<0");
    const QString cond = key + QLatin1Char('=') + QString::number(id);
    // Everything is captured by value, because the job runs on the worker and must not read setup_
    // or the dialog.
    return [set, duplicate, cond, table, key, source = setup_.loadSource, fields = setup_.loadFields](db::MemTable &saved) {
        return UpdateRecord(1, &saved, table, set, cond, duplicate, cond, source, key, fields);
    };
}

QVBoxLayout *RecordEditDialog::BodyLayout()
{
    // Call this once and keep the pointer: Qt does not install a second layout on a widget that
    // already has one.
    auto *lay = new QVBoxLayout(Body);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    return lay;
}

void RecordEditDialog::CopyRowToCaller()
{
    if (!CallerTable || LoadedRow() < 0)
        return;
    // Only an update writes over the caller's row. 保存新增 in an edit dialog arrives here with
    // CallerRow still on the edited record, and kind 0 turns the target into -1 so that this row
    // is left alone.
    const int target = SaveKind == 2 ? CallerRow : -1;
    const int written = CopyRecordInto(FDM_Edit1, 0, *CallerTable, target);
    // The grid may have been destroyed, which clears the QPointer, or may show a different table
    // by now. Since written counts rows of the table, it has to be translated into a view row,
    // which is negative when the grid does not show it.
    if (written >= 0 && CallerGrid && CallerGrid->table() == CallerTable) {
        const int v = CallerGrid->viewRow(written);
        if (v >= 0)
            CallerGrid->view()->selectRow(v);
    }
}

void ExecForPicker(RecordEditDialog &dialog, const PickerEntryRequest &request)
{
    // These fields must be set before exec, because the show event reads them. The list has to
    // outlive the call, and even a cancelled dialog may have added rows to it through 保存新增.
    dialog.EditMode = 0;
    dialog.CallerTable = request.list;
    dialog.CallerRow = -1;
    dialog.PresetName = request.initialName;
    dialog.exec();
}

// ---- keys ----

void RecordEditDialog::SetEnterOrder(const QList<QWidget *> &chain)
{
    // A second call replaces the chain. Widgets of the old one keep the filter, but eventFilter no
    // longer finds them and lets their keys through.
    enterChain_ = chain;
    for (QWidget *w : chain)
        w->installEventFilter(this);
}

void RecordEditDialog::BindNameAndMnemonic(QLineEdit *name, QLineEdit *mnemonic, bool upper)
{
    // Neither box may be null, since the handlers use both once the name box is set. Filling the
    // name with setText does not raise textEdited, so loading a record does not touch the mnemonic
    // through that signal.
    nameBox_ = name;
    mnemonicBox_ = mnemonic;
    upperName_ = upper;
    connect(name, &QLineEdit::editingFinished, this, [this] { nameFinished(); });
    // The made mnemonic follows the name as it is typed, not only once the box is left.
    connect(name, &QLineEdit::textEdited, this, [this] { mnemonicFollowsName(); });
    connect(mnemonic, &QLineEdit::editingFinished, this, [this] {
        if (mnemonicBox_->text().isEmpty() && !nameBox_->text().isEmpty()) {
            madeMnemonic_ = MakeNameCode(nameBox_->text());
            mnemonicBox_->setText(madeMnemonic_);
        }
    });
}

void RecordEditDialog::nameFinished()
{
    if (!nameBox_)
        return;
    if (upperName_ && Lower2Upper) {
        const QString up = nameBox_->text().toUpper();
        // setText clears the undo history and moves the cursor, so it is called only when the case
        // really changes.
        if (up != nameBox_->text())
            nameBox_->setText(up);
    }
    // Follows the upper-casing, so the mnemonic is made from the name as it will be stored.
    mnemonicFollowsName();
}

void RecordEditDialog::mnemonicFollowsName()
{
    // If the last made mnemonic was "AB" and the box still shows "AB", it is replaced when the
    // name changes. Once the operator types "XY" it stays, and clearing the box lets it follow the
    // name again.
    const QString m = mnemonicBox_->text();
    if (!m.isEmpty() && m != madeMnemonic_)
        return; // typed by the operator: never overwritten
    madeMnemonic_ = MakeNameCode(nameBox_->text());
    if (m != madeMnemonic_)
        mnemonicBox_->setText(madeMnemonic_);
}

void RecordEditDialog::fillControls(int mode)
{
    // The subclass fills the boxes first, because the value remembered below is computed from the
    // name it puts there. Both the load and the reset after 保存新增 go through this wrapper, so the
    // remembered mnemonic never belongs to an earlier record.
    FillControls(mode);
    // A loaded mnemonic that is the name's own was made, not typed: it follows a rename.
    madeMnemonic_ = nameBox_ ? MakeNameCode(nameBox_->text()) : QString();
}

bool RecordEditDialog::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        const int i = enterChain_.indexOf(static_cast<QWidget *>(o));
        if (i >= 0 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            QWidget *next = nullptr;
            // Skips boxes that are disabled or hidden: with the chain A, B, C and B disabled,
            // Enter in A goes to C.
            for (int j = i + 1; j < enterChain_.size() && !next; ++j)
                if (enterChain_[j]->isEnabled() && enterChain_[j]->isVisibleTo(this))
                    next = enterChain_[j];
            // At the end of the chain, with neither save button enabled, the focus goes to the
            // cancel button.
            if (!next)
                next = BitBtn1->isEnabled() ? BitBtn1 : BitBtn2->isEnabled() ? static_cast<QWidget *>(BitBtn2) : BitBtn3;
            next->setFocus(Qt::TabFocusReason);
            // The key is consumed here, so neither the box nor keyPressEvent sees it. A multi-line
            // box in the chain therefore gets no line break from Enter.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void RecordEditDialog::keyPressEvent(QKeyEvent *e)
{
    // Enter on a save button presses it; elsewhere it never closes the dialog.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // The base class is not called for Enter, because QDialog would click its default button
        // from any box. A click on a disabled button has no effect.
        if (auto *b = qobject_cast<QPushButton *>(focusWidget()))
            b->click();
        return;
    }
    QDialog::keyPressEvent(e); // Esc rejects
}
