#pragma once
// Pager of the paged bill lists: what each button asks to load, and which buttons are
// enabled after the load.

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
};

// 首页, 上一页, 下一页, 尾页, 全部 (and a new search, tree click or 显示全部 as PageActionFirst):
// the page, mode and action of the load that follows.
void PagerClick(ListPager &p, ListPageAction button);

// After a load that left pageCount: the buttons' states; after 上一页 a page below 1 becomes 1,
// after 下一页 a page beyond the last becomes the last. Buttons the rule does not name keep
// their state.
void PagerAfterLoad(ListPager &p, int pageCount);
