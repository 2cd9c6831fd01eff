#pragma once
// Category trees of projects (aa_companytype), products (aa_goodstype) and suppliers
// (aa_providertype): the level codes that number their nodes, the rights of each tree, and
// the insert of a new node.
//
// A node's levelcode is its parent's followed by two characters of
// "0123456789abcdefghijklmnopqrstuvwxyz", a counter from "01" to "zz" under each parent (the
// top level has no parent code); a category and its whole subtree are selected by the prefix.
#include <QString>

namespace db { class MemTable; }

extern const QString LevelCodeAlphabet; // "0123456789abcdefghijklmnopqrstuvwxyz"

// The code after the highest sibling code (empty: no sibling yet). The error is "节点溢出！"
// after "zz", "保存失败！" when the highest code does not belong to the parent.
struct LevelCodeStep
{
    QString code;
    QString error;
};
LevelCodeStep NextLevelCode(const QString &parentCode, const QString &highestSibling);

// The tree of a table: caption ("工程分类"), and the right code of an operation (2 browse,
// 3 new, 4 edit, 5 delete); "" for another table.
QString CategoryTreeCaption(const QString &table);
QString CategoryRightCode(const QString &table, int operation);
// HasRight of the operation, else its refusal (word 浏览/新增/修改/删除) through ShowInfo.
bool CheckCategoryRight(const QString &table, int operation);

// Numbers and inserts a node: the next level code under parentId (-1 top level), then the
// duplicate check of the code that will be stored (`code`, or the level code itself when
// `code` is empty), the parent's existence (parentId > 0), and the insert of
// "name,namecode,parentid,tablecode,levelcode" with `values` (name, mnemonic and parent id,
// quoted) followed by the code and the level code. "" on success, else the message to show.
QString InsertCategoryNode(const QString &table, const QString &values, const QString &keyColumn, int parentId,
                           const QString &code, db::MemTable *target);
