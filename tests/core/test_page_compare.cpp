// The comparison that finds a surface's changed pages: every differing byte is found, wherever
// it lies in its page; found pages are brought up to date in the copy; a stale copy lists
// every page; the capacity leaves the rest for the next call.
#include <gtest/gtest.h>

#include <vector>

#include "core/page_compare.h"

namespace {

constexpr std::size_t page = 4096;

struct Pages {
    explicit Pages(std::size_t bytes) : now(bytes, 0x5A), was(bytes, 0x5A), listed(64) {}
    std::size_t find(bool stale = false, std::size_t capacity = 64)
    {
        return findChangedPages(now.data(), was.data(), now.size(), page, stale, listed.data(), capacity);
    }
    std::size_t pageOf(std::size_t i) const
    {
        return std::size_t(static_cast<const std::uint8_t *>(listed[i]) - now.data()) / page;
    }
    std::vector<std::uint8_t> now, was;
    std::vector<const void *> listed;
};

TEST(PageCompare, EveryChangedByteIsFoundInItsPage)
{
    // A surface that ends inside its last page, with changes at the edges of pages and words.
    const std::size_t bytes = 5 * page + 123;
    for (std::size_t at : {std::size_t(0), page - 1, page, 2 * page + 31, 2 * page + 32, 3 * page + 4000,
                           5 * page + 122}) {
        SCOPED_TRACE(at);
        Pages pages(bytes);
        pages.now[at] ^= 1;
        ASSERT_EQ(pages.find(), 1u);
        EXPECT_EQ(pages.pageOf(0), at / page);
        EXPECT_EQ(pages.was, pages.now) << "the found page is copied";
        EXPECT_EQ(pages.find(), 0u) << "nothing differs any more";
    }
}

TEST(PageCompare, AStaleCopyListsEveryPageAndTheCapacityLeavesTheRest)
{
    Pages pages(4 * page);
    EXPECT_EQ(pages.find(true), 4u);

    for (std::size_t p = 0; p < 4; ++p)
        pages.now[p * page + 7] = 1;
    ASSERT_EQ(pages.find(false, 3), 3u);
    EXPECT_EQ(pages.pageOf(2), 2u);
    ASSERT_EQ(pages.find(false, 3), 1u) << "the page beyond the capacity is found next time";
    EXPECT_EQ(pages.pageOf(0), 3u);
    EXPECT_EQ(findChangedPages(nullptr, pages.was.data(), page, page, true, pages.listed.data(), 64), 0u);
}

// Runs are whole pixels: a change in any byte of a pixel takes the pixel, neighbouring
// changed pixels make one run, and an unchanged pixel ends it.
TEST(PageCompare, ChangedPixelRunsAreWholePixels)
{
    constexpr std::size_t bpp = 2, count = 10;
    std::vector<std::uint8_t> now(count * bpp, 7), was(count * bpp, 7);
    now[1 * bpp + 1] = 0;  // pixel 1, high byte
    now[2 * bpp] = 0;      // pixel 2, low byte
    now[9 * bpp + 1] = 0;  // the last pixel
    std::size_t end = 0;
    EXPECT_EQ(findChangedPixelRun(now.data(), was.data(), count, bpp, 0, end), 1u);
    EXPECT_EQ(end, 3u);
    EXPECT_EQ(findChangedPixelRun(now.data(), was.data(), count, bpp, end, end), 9u);
    EXPECT_EQ(end, 10u);
    EXPECT_EQ(findChangedPixelRun(now.data(), was.data(), count, bpp, 10, end), count) << "none left";
    EXPECT_EQ(findChangedPixelRun(now.data(), was.data(), count, 0, 0, end), count);
}

} // namespace
