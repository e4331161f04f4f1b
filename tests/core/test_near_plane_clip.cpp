// The clipping of execute-buffer triangles and lines at the near plane: what is left in front
// of it, where it lands on the screen, and what the cut corners carry.
#include "core/near_plane_clip.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// sx = 320 + 320 x/W, sy = 240 - 240 y/W, sz = z/W.
const ViewportMapping screen = viewportMapping({0, 0, 640, 480, 0.0f, 1.0f}, {-1, 1, 2, 2});

ClipCorner corner(float x, float y, float z, float w, uint32_t colour = 0xFF000000, float tu = 0)
{
    ClipCorner c = {};
    c.position = {x, y, z, w};
    c.record.color = colour;
    c.record.specular = colour;
    c.record.tu = tu;
    c.record.tv = 1 - tu;
    return c;
}

TEST(NearPlaneClip, ATriangleInFrontIsMappedAsItIs)
{
    const ClipCorner t[3] = {corner(0, 0, 0.5f, 1), corner(1, 0, 0.5f, 2), corner(0, -1, 0, 1)};
    TlVertex out[clippedCornerRoom];
    ASSERT_EQ(clipAtNearPlane(t, 3, screen, out), 3u);
    EXPECT_FLOAT_EQ(out[0].sx, 320);
    EXPECT_FLOAT_EQ(out[1].sx, 480);
    EXPECT_FLOAT_EQ(out[1].sz, 0.25f);
    EXPECT_FLOAT_EQ(out[1].rhw, 0.5f);
    EXPECT_FLOAT_EQ(out[2].sy, 480);
    EXPECT_FLOAT_EQ(out[2].sz, 0) << "a corner on the plane stays";
}

// A perspective projection: W is the distance along the view, z = W - 1 (the near plane
// one unit in front of the eye). A floor reaching from 3 units in front to 1 behind the eye.
TEST(NearPlaneClip, ACornerBehindTheEyeIsCutAtTheNearPlaneWithItsColoursAndTextureMidway)
{
    const ClipCorner t[3] = {corner(-2, -1, 2, 3, 0xFF0000FF, 0), corner(2, -1, 2, 3, 0xFF0000FF, 0),
                             corner(0, -1, -2, -1, 0x800000FF + 0x00FF0000, 1)};
    TlVertex out[clippedCornerRoom];
    ASSERT_EQ(clipAtNearPlane(t, 3, screen, out), 4u) << "a triangle with one corner cut is a quadrilateral";
    // The kept corners in their order, then the two crossings: at t = 2 / 4 along each edge
    // the position is W = 1, z = 0.
    EXPECT_FLOAT_EQ(out[0].sx, 320 - 640.0f / 3);
    EXPECT_FLOAT_EQ(out[1].sx, 320 + 640.0f / 3);
    for (int k : {2, 3}) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(out[k].sz, 0);
        EXPECT_FLOAT_EQ(out[k].rhw, 1);
        EXPECT_FLOAT_EQ(out[k].sy, 480);
        EXPECT_FLOAT_EQ(out[k].tu, 0.5f);
        EXPECT_FLOAT_EQ(out[k].tv, 0.5f);
        EXPECT_EQ(out[k].color, 0xC08000FFu) << std::hex << out[k].color;
        EXPECT_EQ(out[k].specular, out[k].color);
    }
    EXPECT_FLOAT_EQ(out[2].sx, 320 + 320);
    EXPECT_FLOAT_EQ(out[3].sx, 320 - 320);
}

TEST(NearPlaneClip, TwoCornersBehindLeaveATriangleAndThreeLeaveNothing)
{
    const ClipCorner two[3] = {corner(0, 0, 1, 2), corner(1, 0, -1, 0), corner(0, 1, -1, 0)};
    TlVertex out[clippedCornerRoom];
    ASSERT_EQ(clipAtNearPlane(two, 3, screen, out), 3u);
    for (int k : {1, 2})
        EXPECT_FLOAT_EQ(out[k].sz, 0);
    EXPECT_FLOAT_EQ(out[1].rhw, 1);
    const ClipCorner none[3] = {corner(0, 0, -1, 0), corner(1, 0, -1, 2), corner(0, 1, -0.5f, -1)};
    EXPECT_EQ(clipAtNearPlane(none, 3, screen, out), 0u);
}

TEST(NearPlaneClip, LinesKeepTheirPartInFront)
{
    const ClipCorner line[2] = {corner(0, 0, -2, -1, 0xFF000000, 1), corner(2, 0, 2, 3, 0xFFFFFFFF, 0)};
    TlVertex out[clippedCornerRoom];
    ASSERT_EQ(clipAtNearPlane(line, 2, screen, out), 2u);
    EXPECT_FLOAT_EQ(out[0].sz, 0) << "the end behind moves to the plane";
    EXPECT_FLOAT_EQ(out[0].sx, 320 + 320);
    EXPECT_FLOAT_EQ(out[0].tu, 0.5f);
    EXPECT_EQ(out[0].color, 0xFF808080u);
    EXPECT_FLOAT_EQ(out[1].sx, 320 + 640.0f / 3);
    const ClipCorner behind[2] = {corner(0, 0, -2, -1), corner(2, 0, -1, 1)};
    EXPECT_EQ(clipAtNearPlane(behind, 2, screen, out), 0u);
}

// A projection with no near distance can leave W at 0 or below where z is not below 0, and
// positions may overflow: such a polygon has no place on the screen.
TEST(NearPlaneClip, CornersWithNoPlaceOnTheScreenLeaveNothing)
{
    TlVertex out[clippedCornerRoom];
    const ClipCorner atTheEye[3] = {corner(0, 0, 0, 0), corner(1, 0, 1, 1), corner(0, 1, 1, 1)};
    EXPECT_EQ(clipAtNearPlane(atTheEye, 3, screen, out), 0u);
    const ClipCorner negativeW[3] = {corner(0, 0, 1, -1), corner(1, 0, 1, 1), corner(0, 1, -1, 1)};
    EXPECT_EQ(clipAtNearPlane(negativeW, 3, screen, out), 0u);
    const float inf = std::numeric_limits<float>::infinity();
    const ClipCorner overflowing[3] = {corner(inf, 0, 1, 1), corner(1, 0, 1, 1), corner(0, 1, -1, 1)};
    EXPECT_EQ(clipAtNearPlane(overflowing, 3, screen, out), 0u);
    const ClipCorner notANumber[2] = {corner(0, 0, -1, 1), corner(1, 0, inf - inf, 1)};
    EXPECT_EQ(clipAtNearPlane(notANumber, 2, screen, out), 0u);
}

} // namespace
