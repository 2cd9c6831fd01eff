#pragma once
// 车辆目录: the modal list of every vehicle, from which vehicles are added, edited, deleted
// and exported.
#include "core/families/SimpleModalList.h"

class TFrm_AA_CarEdit1;

class TFrm_AA_CarList : public SimpleModalList
{
    Q_OBJECT
public:
    explicit TFrm_AA_CarList(QWidget *owner = nullptr);

    // Tests may run the edit dialog themselves (it is shown modally otherwise).
    std::function<void(TFrm_AA_CarEdit1 &)> RunEditor;

protected:
    void OpenEditor(int editMode) override;
};

SimpleListConfig CarListConfig();
