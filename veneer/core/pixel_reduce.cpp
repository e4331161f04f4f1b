#include "core/pixel_reduce.h"

namespace {

struct PackedChannel {
    std::uint32_t mask;
    std::uint32_t shift;  // of the mask's lowest bit
    std::uint32_t bits;   // from the lowest to the highest bit of the mask
};

PackedChannel packedChannelOf(std::uint32_t mask)
{
    mask &= 0xFFFFu;
    if (mask == 0)
        return {0, 0, 0};
    const std::uint32_t low = std::uint32_t(__builtin_ctz(mask));
    const std::uint32_t high = 31 - std::uint32_t(__builtin_clz(mask));
    return {mask, low, high - low + 1};
}

// An 8-bit channel into a field of any width: narrower fields keep its top bits, wider ones
// take it at their top.
inline std::uint32_t narrowChannel(std::uint32_t value, const PackedChannel &channel)
{
    if (channel.bits == 0)
        return 0;
    const std::uint32_t field = channel.bits >= 8 ? value << (channel.bits - 8)
                                                  : value >> (8 - channel.bits);
    return (field << channel.shift) & channel.mask;
}

} // namespace

void reduceStagingPixels16(const PackedPixelMasks &masks, const std::uint8_t *staging,
                           std::uint8_t *destination, std::size_t count)
{
    const PackedChannel blue = packedChannelOf(masks.blueMask);
    const PackedChannel green = packedChannelOf(masks.greenMask);
    const PackedChannel red = packedChannelOf(masks.redMask);
    const PackedChannel alpha = packedChannelOf(masks.alphaMask);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *pixel = staging + 4 * i;
        const std::uint32_t packed = narrowChannel(pixel[0], blue) | narrowChannel(pixel[1], green) |
                                     narrowChannel(pixel[2], red) | narrowChannel(pixel[3], alpha);
        destination[2 * i] = std::uint8_t(packed);
        destination[2 * i + 1] = std::uint8_t(packed >> 8);
    }
}
