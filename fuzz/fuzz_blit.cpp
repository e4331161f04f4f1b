// libFuzzer target: the software blitter as Blt drives it with a game's rectangles. Two
// surfaces of 1 to 48 pixels a side, 1 to 4 bytes a pixel and rows packed or padded (a game's
// own buffer), or one surface copied onto itself; the rectangles clamped or clipped, then a
// fill, a copy by whole rows or a copy pixel by pixel with mirrors and keys. Each surface
// takes exactly the bytes its rows need, so a read or write outside them is a sanitizer
// report. Checked as well: the bytes between rows and the destination's pixels outside the
// rectangle are never written.
//
// Input: the bytes below in order; what is missing reads as 0.
//   bytes per pixel, then for the source and the destination: width, height, row padding;
//   the operation (fill, copy, copy pixel by pixel, copy within one surface); the effects
//   (bit 0 mirror left-right, 1 up-down, 2 source key, 3 destination key, 4 override key,
//   5 wide rectangles); the source and destination rectangles (16-bit values, or 32-bit
//   with bit 5); the three keys and the fill colour (32-bit); the pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/blit.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data(data), size(size) {}
    uint8_t byte() { return at < size ? data[at++] : 0; }
    uint32_t u32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= uint32_t(byte()) << (8 * i);
        return value;
    }
    int32_t i16() { return int16_t(uint16_t(byte() | (byte() << 8))); }
    int32_t coordinate(bool wide) { return wide ? int32_t(u32()) : i16(); }

private:
    const uint8_t *data;
    size_t size;
    size_t at = 0;
};

constexpr uint8_t canary = 0xA5;

struct Surface {
    uint32_t width, height, bytes;
    size_t pitch;
    std::vector<uint8_t> memory;

    Surface(Reader &in, uint32_t bytesPerPixel) : bytes(bytesPerPixel) {
        width = 1 + in.byte() % 48;
        height = 1 + in.byte() % 48;
        pitch = size_t(width) * bytes + in.byte() % 9;
        // Exactly the rows: the last one ends the block.
        memory.assign((height - 1) * pitch + size_t(width) * bytes, canary);
    }
    size_t rowBytes() const { return size_t(width) * bytes; }
    BlitSurface blit() { return {memory.data(), width, height, bytes, pitch}; }
    void fill(Reader &in) {
        for (uint32_t y = 0; y < height; ++y)
            for (size_t x = 0; x < rowBytes(); ++x) memory[y * pitch + x] = in.byte();
    }
    bool inside(const BlitRect &r, uint32_t x, uint32_t y) const {
        return int64_t(x) >= r.left && int64_t(x) < r.right && int64_t(y) >= r.top && int64_t(y) < r.bottom;
    }
};

BlitRect rectangle(Reader &in, bool wide) {
    BlitRect r;
    r.left = in.coordinate(wide);
    r.top = in.coordinate(wide);
    r.right = in.coordinate(wide);
    r.bottom = in.coordinate(wide);
    return r;
}

BlitKey key(bool active, uint32_t low, uint32_t high) { return {active, low, high}; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    Reader in(input, size);
    const uint32_t bytes = 1 + in.byte() % 4;
    Surface source(in, bytes), destination(in, bytes);
    const uint8_t operation = in.byte() % 4;
    const uint8_t effectBits = in.byte();
    const bool wide = effectBits & 0x20;
    BlitRect sourceRect = rectangle(in, wide), destinationRect = rectangle(in, wide);
    BlitEffects effects = {};
    effects.mirrorLeftRight = effectBits & 1;
    effects.mirrorUpDown = effectBits & 2;
    const uint32_t k0 = in.u32(), k1 = in.u32(), k2 = in.u32(), color = in.u32();
    effects.sourceKey = key(effectBits & 4, k0, k0 | k1);
    effects.destinationKey = key(effectBits & 8, k1, k1 | k2);
    effects.overrideKey = key(effectBits & 0x10, k2, k2 | k0);
    source.fill(in);
    destination.fill(in);

    const bool withinOne = operation == 3;
    Surface &from = withinOne ? destination : source;
    const std::vector<uint8_t> before = destination.memory;

    if (operation == 0) {
        if (!clampBlitRect(destinationRect, destination.width, destination.height)) return 0;
        check(destinationRect.left >= 0 && destinationRect.top >= 0 &&
              uint32_t(destinationRect.right) <= destination.width &&
              uint32_t(destinationRect.bottom) <= destination.height);
        fillBlitRect(destination.blit(), destinationRect, color);
    } else {
        if (!clipBlitRects(sourceRect, from.width, from.height, destinationRect, destination.width,
                           destination.height, effects.mirrorLeftRight, effects.mirrorUpDown))
            return 0;
        check(sourceRect.left >= 0 && sourceRect.top >= 0 && sourceRect.left < sourceRect.right &&
              sourceRect.top < sourceRect.bottom && uint32_t(sourceRect.right) <= from.width &&
              uint32_t(sourceRect.bottom) <= from.height);
        check(destinationRect.left >= 0 && destinationRect.top >= 0 &&
              destinationRect.left < destinationRect.right && destinationRect.top < destinationRect.bottom &&
              uint32_t(destinationRect.right) <= destination.width &&
              uint32_t(destinationRect.bottom) <= destination.height);
        const bool sameSize = sourceRect.right - sourceRect.left == destinationRect.right - destinationRect.left &&
                              sourceRect.bottom - sourceRect.top == destinationRect.bottom - destinationRect.top;
        const bool perPixel = operation == 2 || effectBits & 0x1F;
        if (!perPixel && sameSize)
            check(copyBlitRows(from.blit(), sourceRect, destination.blit(), destinationRect));
        else
            check(copyBlitPixels(from.blit(), sourceRect, destination.blit(), destinationRect, effects));
    }

    // Nothing outside the rectangle's pixels changed, not even the bytes between rows.
    for (uint32_t y = 0; y < destination.height; ++y) {
        const size_t row = y * destination.pitch;
        for (uint32_t x = 0; x < destination.width; ++x)
            if (!destination.inside(destinationRect, x, y))
                check(std::memcmp(&destination.memory[row + x * bytes], &before[row + x * bytes], bytes) == 0);
        if (y + 1 < destination.height)
            for (size_t gap = destination.rowBytes(); gap < destination.pitch; ++gap)
                check(destination.memory[row + gap] == canary);
    }
    // A fill writes its colour's low bytes into every pixel of the rectangle.
    if (operation == 0)
        for (int32_t y = destinationRect.top; y < destinationRect.bottom; ++y)
            for (int32_t x = destinationRect.left; x < destinationRect.right; ++x)
                check(std::memcmp(&destination.memory[y * destination.pitch + size_t(x) * bytes], &color, bytes) == 0);
    return 0;
}
