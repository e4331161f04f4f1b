#pragma once
// The clipping of the triangles and lines of an execute buffer at the near plane of
// Direct3D's clip volume (z = 0 of 0 <= z <= W), so that a polygon that reaches behind the
// eye is drawn in its part in front of the eye rather than left out. The other planes are
// left to the rasteriser.
//
// Pure computation: no Windows or Direct3D header.
#include <cstdint>

#include "core/execute_buffer.h"
#include "core/vertex_processing.h"

// A corner of a triangle or an end of a line as PROCESSVERTICES left it: its clip-space
// position, and the record whose colours and texture coordinates it carries (its screen
// fields are not read).
struct ClipCorner {
    ClipPosition position;
    TlVertex record;
};

// A triangle cut by one plane keeps at most four corners.
constexpr unsigned clippedCornerRoom = 4;

// Clips the triangle (`count` 3) or line (`count` 2) `corners` at z = 0, interpolating the
// colours (each channel of the diffuse and specular colours) and texture coordinates along
// every edge it cuts, and maps what is left onto the screen through `mapping`. Writes the
// corners of the part in front to `out` in their order (a triangle gives 3 or 4, drawn as a
// fan from the first; a line gives its 2 ends) and returns their number: 0 when nothing lies
// in front, and 0 too when a corner left has no place on the screen (W not above 0 though z
// is not below it, or positions that are not finite).
unsigned clipAtNearPlane(const ClipCorner *corners, unsigned count, const ViewportMapping &mapping,
                         TlVertex (&out)[clippedCornerRoom]);
