#pragma once
// 员工目录: the paged list of staff by department, from which staff members are added, edited
// and deleted, an operator's password is cleared and the grid exported. The tree lists the
// departments in use; the filter below it shows staff in service (在职), those who left (离职)
// or all. The grid loads exactly the configured columns and the key.
#include "core/families/PagedCategoryList.h"

class TFrm_AA_StaffEdit1;

class TFrm_Clt_StaffList : public PagedCategoryList
{
    Q_OBJECT
public:
    explicit TFrm_Clt_StaffList(QWidget *owner = nullptr);

    QAction *N3 = nullptr; // 重置密码
    db::MemTable FDM_Edit1{QStringLiteral("FDM_Edit1")};

    void LoadCategoryTree() override; // the departments in use
    void SpBtDeleteClick() override;
    void ResetPassword();

    // Tests may run the edit dialog themselves (it is shown modally otherwise).
    std::function<void(TFrm_AA_StaffEdit1 &)> RunEditor;

signals:
    void passwordReset(const QString &result);

protected:
    void OpenEditor(int editMode) override;
    QString BuildListCond() const override;
    QString ListFields(const QVector<GridColumnCfg> &cols) const override;
};

PagedListConfig StaffListConfig();

// Condition of a staff list load: the search, the service filter (ListState: 在职 is
// ListStateNormal) and, unless empty, the department by its exact name.
QString StaffListCondition(const QString &searchCondition, int state, const QString &department);
// "staffid" and the fields of the layout (with their companion fields).
QString StaffListFields(const QVector<GridColumnCfg> &cols);
