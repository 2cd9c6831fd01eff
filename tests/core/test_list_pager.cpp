#include <gtest/gtest.h>

#include <functional>

#include "core/globals.h"
#include "core/list_pager.h"

namespace {

// Buttons as a text: 首页 上一页 下一页 尾页 全部, E enabled, D disabled.
std::string buttons(const ListPager &p)
{
    std::string s;
    for (bool b : {p.first, p.prior, p.next, p.last, p.all})
        s += b ? 'E' : 'D';
    return s;
}

TEST(ListPager, ButtonsFollowTheLoads)
{
    struct Step { ListPageAction click; int pageCount; int pageNo; const char *buttons; int mode; };
    // One browsing session over a list of 3 pages, then a list shrinking to 1 page.
    const Step steps[] = {
        {PageActionFirst, 3, 1, "DDEEE", 1},
        {PageActionNext, 3, 2, "EEEEE", 1},
        {PageActionNext, 3, 3, "EEDDE", 1},
        {PageActionPrior, 3, 2, "EEEEE", 1},
        {PageActionPrior, 3, 1, "DDEEE", 1},
        {PageActionLast, 3, 3, "EEDDE", 1},
        {PageActionFirst, 3, 1, "DDEEE", 1},
        {PageActionAll, 3, 1, "DDDDD", 0},
        {PageActionFirst, 1, 1, "DDDDD", 1},   // a single page: 全部 too is disabled
        {PageActionFirst, 0, 1, "DDDDD", 1},
    };
    ListPager p;
    for (const Step &s : steps) {
        PagerClick(p, s.click);
        PagerAfterLoad(p, s.pageCount);
        EXPECT_EQ(p.pageNo, s.pageNo) << "click " << s.click;
        EXPECT_EQ(buttons(p), s.buttons) << "click " << s.click << " page " << p.pageNo;
        EXPECT_EQ(p.pagedMode, s.mode);
    }
}

TEST(ListPager, PageCountOfARecordTotal)
{
    const int saved = PageSize;
    PageSize = 30;
    const struct { int records, mode, pages; } cases[] = {
        {0, 1, 0}, {1, 1, 1}, {30, 1, 1}, {31, 1, 2}, {0, 0, 0}, {31, 0, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PagerPageCount(c.records, c.mode), c.pages) << c.records << " rows, mode " << c.mode;
    PageSize = 0; // an unset size counts one row a page rather than dividing by zero
    EXPECT_EQ(PagerPageCount(3, 1), 3);
    PageSize = saved;
}

TEST(ListPager, NextPastAShrunkListComesBackToItsLastPage)
{
    ListPager p;
    PagerClick(p, PageActionFirst);
    PagerAfterLoad(p, 3);
    PagerClick(p, PageActionNext);
    PagerAfterLoad(p, 3);
    PagerClick(p, PageActionNext); // meanwhile the list shrank to one page
    EXPECT_EQ(p.pageNo, 3);
    PagerAfterLoad(p, 1);
    EXPECT_EQ(p.pageNo, 1);
    EXPECT_EQ(buttons(p), "DDDDE"); // 全部 keeps its state: the rule names it only on page 1
}

TEST(ListPager, PageTurnsKeepTheSearchsCountNewSearchesAndChangesDropIt)
{
    struct Step { const char *what; std::function<void(ListPager &)> act; bool kept; int pageNo; };
    const Step steps[] = {
        {"首页", [](ListPager &p) { PagerClick(p, PageActionFirst); }, true, 1},
        {"下一页", [](ListPager &p) { PagerClick(p, PageActionNext); }, true, 4},
        {"尾页", [](ListPager &p) { PagerClick(p, PageActionLast); }, true, 5},
        {"上一页", [](ListPager &p) { PagerClick(p, PageActionPrior); }, true, 2},
        {"全部", [](ListPager &p) { PagerClick(p, PageActionAll); }, true, 1},
        {"new search", [](ListPager &p) { PagerNewSearch(p); }, false, 1},
        {"data changed", [](ListPager &p) { PagerDataChanged(p); }, false, 3},
    };
    for (const Step &s : steps) {
        ListPager p;
        p.pageNo = 3;
        p.pageCount = 5;
        p.pages.search = "search";
        p.pages.counted = true;
        p.pages.recordCount = 140;
        p.pages.edges.insert(3, {});
        s.act(p);
        EXPECT_EQ(p.pages.counted, s.kept) << s.what;
        EXPECT_EQ(p.pages.edges.isEmpty(), !s.kept) << s.what;
        EXPECT_EQ(p.pageNo, s.pageNo) << s.what;
    }
    ListPager p;
    PagerNewSearch(p);
    EXPECT_EQ(p.action, PageActionFirst);
    EXPECT_EQ(p.pagedMode, 1);
}

} // namespace
