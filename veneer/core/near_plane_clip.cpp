/*
 * Cuts a triangle or line in clip space at z = 0 and turns what survives into screen vertices.
 * Corners are checked first, then gathered in a local array, where crossing supplies a new corner
 * for an edge whose ends lie on opposite sides, and mapped to the screen last. The cut has to come
 * first, because a corner behind the plane may have no screen position to interpolate from.
 */
#include "core/near_plane_clip.h"

#include <cmath>

namespace {

// Blends the four bytes separately, rounding to nearest: 0 to 255 at t = 0.5 gives 127.5 + 0.5,
// stored as 128.
uint32_t mixColour(uint32_t from, uint32_t to, float t)
{
    uint32_t mixed = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = float((from >> shift) & 0xFF), b = float((to >> shift) & 0xFF);
        float value = a + (b - a) * t + 0.5f;
        // Written as a negation so that NaN also becomes 0 before the integer conversion.
        if (!(value >= 0))
            value = 0;
        if (value > 255)
            value = 255;
        mixed |= uint32_t(value) << shift;
    }
    return mixed;
}

// The point where the edge from `inside` (z >= 0) to `outside` (z < 0) crosses z = 0.
ClipCorner crossing(const ClipCorner &inside, const ClipCorner &outside)
{
    // The divisor is above zero because the two z values differ in sign class: z = 3 and z = -1
    // give t = 3 / 4.
    const float t = inside.position.z / (inside.position.z - outside.position.z);
    auto mix = [t](float a, float b) { return a + (b - a) * t; };
    ClipCorner corner = inside;
    // z is set to 0 outright, so rounding cannot leave the new corner behind the plane.
    corner.position = {mix(inside.position.x, outside.position.x), mix(inside.position.y, outside.position.y),
                       0.0f, mix(inside.position.w, outside.position.w)};
    corner.record.color = mixColour(inside.record.color, outside.record.color, t);
    corner.record.specular = mixColour(inside.record.specular, outside.record.specular, t);
    corner.record.tu = mix(inside.record.tu, outside.record.tu);
    corner.record.tv = mix(inside.record.tv, outside.record.tv);
    return corner;
}

bool inFront(const ClipCorner &corner)
{
    return corner.position.z >= 0;
}

} // namespace

unsigned clipAtNearPlane(const ClipCorner *corners, unsigned count, const ViewportMapping &mapping,
                         TlVertex (&out)[clippedCornerRoom])
{
    if (count != 2 && count != 3)
        return 0;
    for (unsigned i = 0; i < count; ++i) {
        const ClipPosition &p = corners[i].position;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.w))
            return 0;
    }
    ClipCorner kept[clippedCornerRoom];
    unsigned keptCount = 0;
    if (count == 2) {
        const ClipCorner &a = corners[0], &b = corners[1];
        if (!inFront(a) && !inFront(b))
            return 0;
        kept[0] = inFront(a) ? a : crossing(b, a);
        kept[1] = inFront(b) ? b : crossing(a, b);
        keptCount = 2;
    } else {
        // Sutherland-Hodgman against the one plane: each edge gives its start when that lies
        // in front, and its crossing when it cuts the plane.
        for (unsigned i = 0; i < 3; ++i) {
            const ClipCorner &from = corners[i], &to = corners[(i + 1) % 3];
            if (inFront(from))
                kept[keptCount++] = from;
            // The inside corner goes first whichever way the edge runs, so two triangles sharing
            // an edge get the same crossing point.
            if (inFront(from) != inFront(to))
                kept[keptCount++] = inFront(from) ? crossing(from, to) : crossing(to, from);
        }
        // One corner in front gives 1 + 2 corners, two give 2 + 2, so fewer than 3 means none.
        if (keptCount < 3)
            return 0;
    }
    for (unsigned i = 0; i < keptCount; ++i) {
        float screen[4];
        // A refusal here may come after some of out is written; its contents count only when the
        // result is not 0.
        if (!mapToScreen(mapping, kept[i].position, screen))
            return 0;
        out[i] = kept[i].record;
        out[i].sx = screen[0];
        out[i].sy = screen[1];
        out[i].sz = screen[2];
        out[i].rhw = screen[3];
    }
    return keptCount;
}
