#pragma once
// 打印配置: the modal list of the print styles. The five style types in a tree on the left, the
// styles of the chosen type in the grid, and a column of commands on the right: open a
// template in the designer, add a style (from the type's sample or an imported file), change
// its name and title, export its template, put the sample back, delete styles with their
// files, and preview a template with empty data.
#include <QHash>
#include <functional>

#include "core/families/SimpleModalList.h"

class QTreeWidget;
class TFrm_PR_PrintCfgEdit1;

class TFrm_PR_PrintCfgList : public SimpleModalList
{
    Q_OBJECT
public:
    explicit TFrm_PR_PrintCfgList(QWidget *owner = nullptr);

    int StyleType = 0;
    QString BaseCondition = QStringLiteral(" 1=1");
    QString ListCondition;

    QTreeWidget *TreeView1 = nullptr;
    QWidget *ButtonColumn = nullptr;
    QPushButton *SpBtDesign = nullptr, *SpBtImport = nullptr, *SpBtExport = nullptr, *SpBtRestore = nullptr,
                *SpBtPreview = nullptr;

    void TreeView1Click();
    void SpBtDesignClick();   // 编辑样式
    void SpBtNewClick();      // 新增样式
    void SpBtRetitleClick();  // 修改抬头
    void SpBtImportClick();   // 导入样式
    void SpBtExportClick();   // 导出样式
    void SpBtRestoreClick();  // 恢复默认样式
    void SpBtRemoveClick();   // 删除样式
    void SpBtPreviewClick();  // 预览样式

    // Tests answer the file dialogs and run the editor themselves (both are modal otherwise).
    // ChooseFile(save, proposed) returns the chosen file, "" when cancelled.
    std::function<QString(bool save, const QString &proposed)> ChooseFile;
    std::function<void(TFrm_PR_PrintCfgEdit1 &)> RunEditor;

signals:
    void layoutApplied();

protected:
    void OpenEditor(int editMode) override;
    void showEvent(QShowEvent *e) override;

private:
    void openStyleEditor(int isEditing, const QString &importFile, const QString &presetName);
    bool right(const QString &code, const QString &word) const;
    // The current style's template for 编辑样式 / 预览样式, after the checks and messages.
    bool currentTemplate(const QString &emptyText, int *styleId) const;
    QString currentValue(const QString &field) const;
    void loadLayout();
    void fitColumns();
    bool layoutStarted_ = false;
};

// The right-hand command column and grid columns of the list as shipped.
SimpleListConfig PrintCfgListConfig();
