#pragma once
// 批量更新: the small dialog in which the operator chooses the one value a list then writes
// into every ticked row: a stop flag, a project's price policy, a product's unit or a
// project's area. The caller sets PatchMode, runs it and reads Confirmed, ChosenValue,
// ChosenText and NameColumn; the list runs the update itself.
#include <QDialog>

#include "platform/db/mem_table.h"

class QComboBox;
class QLabel;
class QPushButton;
struct PatchChoice;

class TFrm_AA_PatchEdit1 : public QDialog
{
    Q_OBJECT
public:
    explicit TFrm_AA_PatchEdit1(QWidget *owner = nullptr);

    // Modes: -10 product stop flag, -11 project stop flag, -13 supplier stop flag, -12 project
    // price policy, 2 product unit (aa_unit), 8 project area (aa_carea).
    int PatchMode = 0;
    int Confirmed = 0;
    int ChosenValue = -1;
    QString ChosenText;
    QString NameColumn;                       // pick-list modes: the list column of the name
    QString PickTable, PickKeyColumn, PickCond;
    db::MemTable FDM_Master1{QStringLiteral("FDM_Master1")};

    QLabel *Label4 = nullptr;
    QComboBox *BoxGoodsFlag = nullptr;
    QPushButton *BitBtn2 = nullptr, *BitBtn3 = nullptr;

    void BitBtn2Click();

signals:
    void itemsLoaded();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void fillFixed(const QString &label, const QStringList &items, int selected);
    bool shown_ = false;
};

// Runs the dialog in `mode` owned by `owner`; true with the choice when it was confirmed.
bool RunPatchDialog(QWidget *owner, int mode, PatchChoice *choice);
