#pragma once
// 工程目录: the paged list of projects by project category, from which projects are added,
// edited, deleted, moved to another category, given an area, a price policy or the stop flag
// in batches, and exported.
#include "core/families/PagedCategoryList.h"

class TFrm_AA_CompanyList : public PagedCategoryList
{
    Q_OBJECT
public:
    explicit TFrm_AA_CompanyList(QWidget *owner = nullptr);

    QAction *N20 = nullptr, *N3 = nullptr, *N4 = nullptr, *N2 = nullptr;

    // Tests may run the edit dialog themselves (it is shown modally otherwise).
    std::function<void(class TFrm_AA_CompanyEdit1 &)> RunEditor;

protected:
    void OpenEditor(int editMode) override;
    QVector<ui::GridColumn> GridColumns(const QVector<GridColumnCfg> &cols) const override;
};

PagedListConfig CompanyListConfig();
// Planned volume, delivered volume and number of deliveries: blue and bold, grey when "0".
void DrawCompanyCell(const ui::DataGrid &grid, int tableRow, const QString &field, const QVariant &value,
                     ui::CellStyle &style);
