/*
 * Finds differences between two copies of the same memory, at two grains. findChangedPages lists
 * differing pages and refreshes the old copy as it goes, while findChangedPixelRun changes neither
 * copy and is called repeatedly, with the previous end as from, to step through the runs.
 */
#include "core/page_compare.h"

#include <cstring>

namespace {

bool differs(const std::uint8_t *a, const std::uint8_t *b, std::size_t length)
{
    // Four words at a time with one test: the common case is an unchanged page.
    std::size_t i = 0;
    for (; i + 32 <= length; i += 32) {
        std::uint64_t words[4];
        std::uint64_t others[4];
        std::memcpy(words, a + i, 32);
        std::memcpy(others, b + i, 32);
        const std::uint64_t difference = (words[0] ^ others[0]) | (words[1] ^ others[1]) |
                                         (words[2] ^ others[2]) | (words[3] ^ others[3]);
        if (difference)
            return true;
    }
    // Compares the last 0 to 31 bytes; a length of 0 counts as equal.
    return std::memcmp(a + i, b + i, length - i) != 0;
}

} // namespace

std::size_t findChangedPages(const std::uint8_t *now, std::uint8_t *was, std::size_t bytes,
                             std::size_t pageSize, bool stale, const void **pages,
                             std::size_t capacity)
{
    if (!now || !was || pageSize == 0)
        return 0;
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < bytes && count < capacity; offset += pageSize) {
        // With 10000 bytes and 4096-byte pages the lengths are 4096, 4096 and 1808.
        const std::size_t length = bytes - offset < pageSize ? bytes - offset : pageSize;
        if (!stale && !differs(now + offset, was + offset, length))
            continue;
        // Copying and listing go together: a page refreshed without being listed would lose its
        // change, since the next comparison would find it equal.
        std::memcpy(was + offset, now + offset, length);
        pages[count++] = now + offset;
    }
    return count;
}

std::size_t findChangedPixelRun(const std::uint8_t *now, const std::uint8_t *was, std::size_t count,
                                std::size_t bytesPerPixel, std::size_t from, std::size_t &end)
{
    end = count;
    if (!now || !was || bytesPerPixel == 0)
        return count;
    std::size_t first = from;
    while (first < count &&
           std::memcmp(now + first * bytesPerPixel, was + first * bytesPerPixel, bytesPerPixel) == 0)
        ++first;
    if (first == count)
        return count;
    // Pixel first is already known to differ. A single equal pixel ends the run, so changes on
    // either side of it come back as separate runs.
    std::size_t past = first + 1;
    while (past < count &&
           std::memcmp(now + past * bytesPerPixel, was + past * bytesPerPixel, bytesPerPixel) != 0)
        ++past;
    end = past;
    return first;
}
