#pragma once
// The changed pages of a surface found by comparison instead of the write watch: the pixels
// now against a copy of them as they were last converted. Under Wine the write watch costs a
// page-protection fault on the first write to each page after every reset, which makes a
// game's writes into locked memory many times slower than into plain memory; comparing a
// whole surface costs a fraction of that, and what it finds is exactly what differs.
#include <cstddef>
#include <cstdint>

// Compares now with was page by page (pageSize bytes; the last page may be shorter) over
// bytes bytes. Every page that differs, or every page when stale, is copied into was and its
// address in now is appended to pages, up to capacity pages; pages beyond that are left as
// they are, so that a later call finds them again. Returns the number of pages listed.
std::size_t findChangedPages(const std::uint8_t *now, std::uint8_t *was, std::size_t bytes,
                             std::size_t pageSize, bool stale, const void **pages,
                             std::size_t capacity);

// The first run of whole pixels, at pixel index from or later and before count, in which now
// and was differ pixel by pixel: returns its first pixel (count when there is none) and sets
// end to the pixel past its last. The game's writes through a pointer it kept, found beside
// what the device drew since, are the pixels of such runs.
std::size_t findChangedPixelRun(const std::uint8_t *now, const std::uint8_t *was, std::size_t count,
                                std::size_t bytesPerPixel, std::size_t from, std::size_t &end);
