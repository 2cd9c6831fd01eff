/*
 * Keeps a list's page state around each load: a click picks the page and mode, the load runs with
 * them, and its page count then goes to PagerAfterLoad, which sets the buttons and pulls an
 * overshot page back into range. A new search or changed data also drops the cached count and page
 * edges.
 */
#include "list_pager.h"

#include <QtGlobal>

#include "core/globals.h"

void PagerClick(ListPager &p, ListPageAction button)
{
    p.action = button;
    p.pagedMode = button == PageActionAll ? 0 : 1;
    switch (button) {
    case PageActionFirst:
    case PageActionAll:
        p.pageNo = 1;
        break;
    case PageActionPrior:
        --p.pageNo;
        // This can reach 0 for the load; PagerAfterLoad then brings it back to 1.
        break;
    case PageActionNext:
        ++p.pageNo;
        break;
    case PageActionLast:
        p.pageNo = p.pageCount;
        break;
    }
}

void PagerNewSearch(ListPager &p)
{
    PagerClick(p, PageActionFirst);
    p.pages.reset();
}

void PagerDataChanged(ListPager &p)
{
    p.pages.reset();
}

void PagerAfterLoad(ListPager &p, int pageCount)
{
    p.pageCount = pageCount;
    if (p.pageNo == 1) {
        // 全部 is enabled only here, on page 1, and its own case below turns it off again.
        p.next = p.last = p.all = pageCount > 1;
        p.first = p.prior = false;
    }
    switch (p.action) {
    case PageActionFirst:
        p.first = p.prior = false;
        p.next = p.last = pageCount > p.pageNo;
        break;
    case PageActionPrior:
        if (p.pageNo <= 1) {
            p.first = p.prior = false;
            if (p.pageNo < 1)
                p.pageNo = 1;
        }
        p.next = p.last = pageCount > p.pageNo;
        break;
    case PageActionNext:
        if (p.pageNo >= pageCount) {
            p.next = p.last = false;
            if (p.pageNo > pageCount)
                p.pageNo = pageCount;
        }
        p.first = p.prior = p.pageNo > 1;
        break;
    case PageActionLast:
        p.next = p.last = false;
        p.first = p.prior = p.pageNo > 1;
        break;
    case PageActionAll:
        p.first = p.prior = p.next = p.last = p.all = false;
        break;
    }
}

int PagerPageCount(int recordCount, int pagedMode)
{
    if (recordCount <= 0)
        return 0;
    const int size = qMax(1, PageSize);
    // Rounds up: with 20 rows a page, 41 records give (41 + 19) / 20 = 3 pages.
    return pagedMode == 1 ? (recordCount + size - 1) / size : 1;
}
