#pragma once
// Pager of the paged bill lists: what each button asks to load, which buttons are enabled
// after the load, and what the list keeps of its search between loads.
#include "core/load_dataset.h"

// What led to a load (the list's PageAction).
enum ListPageAction { PageActionFirst = 0, PageActionPrior = 1, PageActionNext = 2, PageActionLast = 3,
                      PageActionAll = 4 };

struct ListPager
{
    int pageNo = 1;     // 1-based page to load and shown
    int pagedMode = 1;  // 1 one page of PageSize rows, 0 all rows
    int action = PageActionFirst;
    int pageCount = 0;  // ListPageCount after the last load
    // Enabled state of 首页, 上一页, 下一页, 尾页, 全部
    bool first = false, prior = false, next = false, last = false, all = false;
    // The count and page edges of the current search: kept while the operator turns pages.
    ListPageCache pages;
};

// 首页, 上一页, 下一页, 尾页, 全部: the page, mode and action of the load that follows. The
// search's count is kept.
void PagerClick(ListPager &p, ListPageAction button);

// A new search (查询, a tree click, 显示全部): page 1, counted afresh.
void PagerNewSearch(ListPager &p);

// The list's data changed (a save, void or delete) or the operator refreshes: the page stays
// and its next load counts afresh.
void PagerDataChanged(ListPager &p);

// After a load that left pageCount: the buttons' states; after 上一页 a page below 1 becomes 1,
// after 下一页 a page beyond the last becomes the last. Buttons the rule does not name keep
// their state.
void PagerAfterLoad(ListPager &p, int pageCount);

// Pages of `recordCount` rows shown in `pagedMode` (1 PageSize rows a page, 0 all on one).
int PagerPageCount(int recordCount, int pagedMode);
