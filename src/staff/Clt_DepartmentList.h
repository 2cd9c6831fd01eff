#pragma once
// 部门目录: the modal list of every department (stopped ones too), from which departments are
// added, edited, deleted and exported.
#include "core/families/SimpleModalList.h"

class TFrm_Clt_DepartmentEdit1;

class TFrm_Clt_DepartmentList : public SimpleModalList
{
    Q_OBJECT
public:
    explicit TFrm_Clt_DepartmentList(QWidget *owner = nullptr);

    // Tests may run the edit dialog themselves (it is shown modally otherwise).
    std::function<void(TFrm_Clt_DepartmentEdit1 &)> RunEditor;

protected:
    void OpenEditor(int editMode) override;
};

SimpleListConfig DepartmentListConfig();
