#pragma once
// What the bill host windows know of the entry frame they embed: which bill it holds, whether
// a stored bill was saved, its (re)initialisation and whether it may close. The delivery-note
// frame is one; the stock-in frame plugs in through PurchaseFrameFactory.
#include <QFont>
#include <QWidget>
#include <functional>

class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;
namespace ui { class PopupEdit; class PopupHost; }

class BillEntryFrame : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    int BillId = 0;      // key of the bill, 0 for a new one
    int EditMode = 0;    // 0 new bill, otherwise a stored one
    int BillChanged = 0; // 1 after a stored bill was saved

    // InitSaleBill / InitPurchaseBill
    virtual void InitBill() = 0;
    // A save is running: the host must not close meanwhile.
    bool isSaving() const { return saving_; }
    // Workers of the frame still running (initialisation, labels, save).
    bool isLoading() const { return running_ > 0; }
    // Asked by the host before it closes: true when nothing typed would be lost, or when the
    // operator agrees to lose it ("当前单据尚未保存，是否确定关闭？").
    bool confirmClose();
    // The same before the bill in the frame is replaced by another one (a copy opened over it):
    // true when nothing typed would be lost, or when the operator agrees to lose it
    // ("当前单据尚未保存，是否确定放弃当前单据？").
    bool confirmDiscard();
    // The operator changed the bill since it was proposed, opened or saved.
    bool hasUnsavedInput() const;

    // The input that Enter on `from` moves to (nullptr when `from` is not in the chain or ends
    // it); by default the next one of the chain.
    virtual QWidget *nextInChain(QWidget *from) const;

    // The pop-up pickers of the frame's boxes: one-column dictionaries and two-column records.
    ui::PopupHost *PL_OneQuery = nullptr, *PL_TwoQuery = nullptr;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1 = nullptr;
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1 = nullptr;

    // The code the frame proposed for its new bill ("" for a stored one).
    QString ProposedCode;
    // The code box still holds the proposal: the save may move the bill to the next free code
    // when another save took this one meanwhile.
    bool CodeIsProposal(const QString &boxText) const { return !ProposedCode.isEmpty() && boxText == ProposedCode; }

signals:
    void workFinished(); // after the closing step of every worker

protected:
    // Every worker of the frame is counted from its start to its closing step on the
    // user-interface thread.
    void workerStarted() { ++running_; }
    void workerEnded();
    // The last running worker has ended (before workFinished).
    virtual void workersIdle() {}
    bool saving_ = false;

    // Runs the frame's save behind its wait box (RunWindowWorker). The frame counts as saving
    // until the save's data part is over, not until `done`, which waits while the program is
    // locked: an exit chosen from the lock finds the frame no longer saving, and a bill that
    // was stored has nothing to lose from then on. `done` ends the worker (workerEnded).
    void RunSaveWorker(const QString &waitText, std::function<QString()> save,
                       std::function<void(const QString &result)> done);

    // Creates the two pickers in their pop-up hosts.
    void MakePickers();
    // A dictionary box: its pop-up lists `table` by its key column `key`.
    void WireDictionaryBox(ui::PopupEdit *box, const QString &table, const QString &key);

    // The Enter chain: its tab order follows it, and the frame watches each input of it and
    // the parts inside them (a pop-up box's line, a date box's editor).
    void SetEnterChain(const QVector<QWidget *> &chain);
    // The chain's keys, for the frame's event filter: Down in a pop-up box opens it; Enter
    // clicks a button of the chain or moves to the next input. True when the key was taken.
    bool HandleChainKey(QObject *watched, QEvent *event);

    // The loads of an initialisation: one that failed is noted (ok false) and, once the
    // initialisation is over, ReportFailedLoads says so and closes the host instead of leaving
    // an empty bill (no code, no print style) that looks like one ready for input. True when
    // it did.
    void NoteLoad(bool ok) { loadFailed_ = loadFailed_ || !ok; }
    bool ReportFailedLoads();
    // The reads of an initialisation on one worker behind the wait box, which says why while a
    // read waits for the data file (it waits as long as another program holds the file, up to
    // the held limit): `read` there (what it throws fails it); then on the user-interface
    // thread, only while the frame lives, the outcome noted (NoteLoad) and `done` called with
    // it, which fills the frame and takes the hide step (HideWaitStep). The frame counts the
    // worker until done has returned.
    void RunInitReads(std::function<bool()> read, std::function<void(bool ok)> done);

    // The inputs as they stand have nothing to lose: after the initialisation, after a save.
    void MarkInputPristine() { pristine_ = inputSnapshot(); }
    // An initialisation starts: nothing is judged until it marks the inputs again.
    void ForgetPristine()
    {
        pristine_.clear();
        loadFailed_ = false;
    }
    // What the operator can change: by default each input of the Enter chain.
    virtual QStringList inputSnapshot() const;
    // One input of the chain as the snapshot holds it: texts, picked keys, figures by value
    // (their text depends on the focus) and dates.
    virtual QString chainInputValue(const QWidget *w) const;
    // The 保存 button: a bill that cannot be saved (voided) has nothing to lose.
    virtual const QWidget *saveButton() const { return nullptr; }
    // Takes in what an editor still holds (a grid cell being typed) before the judgement.
    virtual void commitPendingInput() {}

    QVector<QWidget *> chainWidgets_;

private:
    QStringList pristine_; // the inputs as the initialisation left them; empty until it ends
    bool loadFailed_ = false;
    int running_ = 0;
};

// Builds the stock-in entry frame (kind 1) for a host; empty until that frame exists.
extern std::function<BillEntryFrame *(QWidget *host)> PurchaseFrameFactory;

class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
namespace ui { class BusyIndicator; }

// Parts of an entry frame's header, alike in every frame: a right-aligned caption, a line box
// (maxLen 0: no limit), a read-only pick box opened by its pop-up, a date box with a calendar
// and a hidden busy indicator.
QLabel *BillCaption(QWidget *parent, const QString &text, const char *name);
QLineEdit *BillLine(QWidget *parent, const char *name, int maxLen);
ui::PopupEdit *BillPickBox(QWidget *parent, const char *name);
QDateEdit *BillDateBox(QWidget *parent, const char *name);
ui::BusyIndicator *BillBusyIndicator(QWidget *parent, const char *name);
// The header's grid ("GridPanel1" in `parent`): four caption/box pairs a row and a narrow last
// column, the boxes wider than their captions.
QGridLayout *BillHeaderGrid(QWidget *parent, QWidget *&panel, int verticalSpacing);

// Closes the form that holds an entry frame: its MDI sub-window, or the dialog.
void CloseBillHost(QWidget *frame);
// The styles of a type (pr_printcfg.flag) a print-style box offers, default styles first.
struct PrintStyleChoice
{
    QString name;
    int printcfgId = 0;
};
// Reads them, on a worker; false when they could not be read (out is then empty).
bool ReadPrintStyles(int styleType, QVector<PrintStyleChoice> &out);
// Fills the box with them, each item's data its printcfgid, and selects the first.
void FillPrintStyleBox(QComboBox *box, const QVector<PrintStyleChoice> &styles);
// The type of a bill's title line.
QFont BillTitleFont(int pointSize);
