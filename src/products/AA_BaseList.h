#pragma once
// 系统字典: the modal list of the thirteen small lists that bills and master data choose from
// (areas, units, site parts, ...). A fixed tree of the lists on the left; clicking one loads its
// entries into the grid, where they are added, edited, deleted and exported.
#include <QVector>

#include "core/families/SimpleModalList.h"

class QTreeWidget;
class TFrm_AA_BaseEdit1;

// One list of the dictionary: its tree caption, table, key, the caption of one entry and the
// condition that selects its rows (the two remark lists share aa_remark).
struct DictionaryList
{
    QString categoryCaption, table, keyColumn, itemCaption, condition;
};
const QVector<DictionaryList> &DictionaryLists();
// The list of a tree caption, or of a table without a condition; nullptr when none.
const DictionaryList *FindDictionaryList(const QString &categoryCaption);
const DictionaryList *FindDictionaryTable(const QString &table);

class TFrm_AA_BaseList : public SimpleModalList
{
    Q_OBJECT
public:
    explicit TFrm_AA_BaseList(QWidget *owner = nullptr);

    QTreeWidget *TreeView1 = nullptr;
    // The selected list (工程区域 at first).
    QString TableName, KeyColumn, ItemCaption, CategoryCaption, ListCond;

    void TreeView1Click();

    // Tests may run the edit dialog themselves (it is shown modally otherwise).
    std::function<void(TFrm_AA_BaseEdit1 &)> RunEditor;

protected:
    void OpenEditor(int editMode) override;
    void showEvent(QShowEvent *e) override;

private:
    void selectList(const DictionaryList &l);
};
