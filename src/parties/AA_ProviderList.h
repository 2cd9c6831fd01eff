#pragma once
// 厂商目录: the paged list of suppliers by supplier category, from which suppliers are added,
// edited, deleted, moved to another category or stopped and restarted in batches, and exported.
#include "core/families/PagedCategoryList.h"

class TFrm_AA_ProviderEdit1;

class TFrm_AA_ProviderList : public PagedCategoryList
{
    Q_OBJECT
public:
    explicit TFrm_AA_ProviderList(QWidget *owner = nullptr);

    QAction *N20 = nullptr, *N2 = nullptr;

    // Tests may run the edit dialog themselves (it is shown modally otherwise).
    std::function<void(TFrm_AA_ProviderEdit1 &)> RunEditor;

protected:
    void OpenEditor(int editMode) override;
};

PagedListConfig ProviderListConfig();
