#pragma once
// The software transformation and lighting of ProcessVertices, and the size and range
// arithmetic of vertex buffers.
//
// Pure computation: no Windows or Direct3D header. Matrices are row-major and points are row
// vectors (p x M), as Direct3D's are.
#include <cstddef>
#include <cstdint>

struct Matrix4 {
    float m[4][4];
};

// a x b.
Matrix4 multiplyMatrices(const Matrix4 &a, const Matrix4 &b);

// Bytes of `vertexCount` vertices of `stride` bytes; false when the product does not fit in
// 32 bits.
bool vertexBufferBytes(uint32_t vertexCount, uint32_t stride, uint32_t &bytes);

// Vertices first .. first + count - 1 all lie among `total` vertices (no wrap-around).
bool vertexRangeInside(uint32_t first, uint32_t count, uint32_t total);

// The screen rectangle and depth range vertices are mapped into.
struct ScreenViewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

// A light that ProcessVertices lights with; only point lights give light.
struct ProcessingLight {
    bool point;
    float position[3];
    float range;
    float attenuation[3]; // constant, linear, quadratic
    float colour[3];      // red, green, blue
};

// D3DFOG_* modes.
namespace FogMode {
constexpr uint32_t None = 0;
constexpr uint32_t Exp = 1;
constexpr uint32_t Exp2 = 2;
constexpr uint32_t Linear = 3;
} // namespace FogMode

struct FogParameters {
    uint32_t mode;
    float start, end, density;
};

constexpr uint32_t opaqueBlack = 0xFF000000u;

// Transforms the untransformed point by `combined` (world x view x projection). A point
// inside the clip volume is mapped onto `viewport` when there is one; any other keeps its
// projected coordinates (X/W, -Y/W, Z/W) with W as its rhw.
struct ScreenPoint {
    float sx, sy, sz, rhw;
};
ScreenPoint transformToScreen(const Matrix4 &combined, const float position[3],
                              const ScreenViewport *viewport);

// The diffuse colour that the lights give a vertex at `position` with `normal`, both in the
// vertex's own space, as 0xFFRRGGBB.
uint32_t lightVertex(const float position[3], const float normal[3], const ProcessingLight *lights,
                     unsigned lightCount);

// The specular colour carrying fog in its alpha for depth `z`; opaque black for no fog.
uint32_t fogSpecular(const FogParameters &fog, float z);

// What one ProcessVertices call works with besides the vertices.
struct ProcessingSetup {
    Matrix4 combined;
    const ScreenViewport *viewport; // nullptr: no screen mapping
    bool light;                     // light and fog the vertices
    const ProcessingLight *lights;
    unsigned lightCount;
    FogParameters fog;
    bool extents; // widen `extent` to take in every vertex written
};

struct ScreenExtent {
    float minX, maxX, minY, maxY;
};

// Reads `count` vertices of the XYZ|NORMAL|TEX1 layout (x y z, normal, tu tv at the front of
// each) from `source` and writes them transformed into the XYZRHW|DIFFUSE|SPECULAR|TEX1
// layout at the front of each vertex of `destination`. Both ranges must lie inside their
// buffers.
void processVertices(const ProcessingSetup &setup, const uint8_t *source, uint32_t sourceStride,
                     uint8_t *destination, uint32_t destinationStride, uint32_t count,
                     ScreenExtent &extent);

// ---- The vertex processing of execute buffers ----------------------------------------

// The two forms of one viewport of the object-based interfaces: D3DVIEWPORT gives the
// scales from projected coordinates to pixels and the visible range [-maxX, maxX] x
// [-maxY, maxY]; D3DVIEWPORT2 gives the clip volume (its top-left corner and its size) that
// the rectangle shows. Each converts to the other; scales that are 0 or not finite, and a
// clip volume of no size, stand for the usual volume of width and height 2.
struct ViewportScales {
    float scaleX, scaleY, maxX, maxY;
};
struct ViewportClipVolume {
    float x, y, width, height;
};
ViewportClipVolume clipVolumeFromScales(uint32_t width, uint32_t height, const ViewportScales &scales);
ViewportScales scalesFromClipVolume(uint32_t width, uint32_t height, const ViewportClipVolume &clip);

// Projected coordinates to the screen: sx = offsetX + X/W x scaleX, sy = offsetY - Y/W x
// scaleY, sz = minZ + (maxZ - minZ) x Z/W.
struct ViewportMapping {
    float offsetX, offsetY, scaleX, scaleY, minZ, maxZ;
};
ViewportMapping viewportMapping(const ScreenViewport &rectangle, const ViewportClipVolume &clip);

// D3DLIGHTTYPE values.
namespace SceneLightType {
constexpr uint32_t Point = 1;
constexpr uint32_t Spot = 2;
constexpr uint32_t Directional = 3;
} // namespace SceneLightType

// A light of the object-based interfaces, in world space, as Direct3D 9 lights with it:
// only its colour reaches the diffuse term (these lights have no ambient or specular part).
struct SceneLight {
    uint32_t type;
    float colour[3];
    float position[3];
    float direction[3];
    float range;
    float falloff;
    float attenuation[3]; // constant, linear, quadratic: 1 / (a0 + a1 d + a2 d^2)
    float theta, phi;     // spot cone angles
};

struct SceneMaterial {
    float diffuse[4], ambient[4], emissive[4]; // red, green, blue, alpha
};

// The lit diffuse colour 0xAARRGGBB of a vertex at `position` with `normal` (unit length),
// both in world space: emissive + ambient x `ambientLight` + the lights' diffuse terms, each
// channel clamped, the alpha the material's diffuse alpha.
uint32_t lightSceneVertex(const float position[3], const float normal[3], const SceneLight *lights,
                          unsigned lightCount, const SceneMaterial &material,
                          const float ambientLight[3]);

// The records PROCESSVERTICES reads, all 32 bytes: D3DVERTEX (x y z, normal, tu tv), lit
// here; D3DLVERTEX (x y z, a reserved word, colour, specular, tu tv), which brings its own
// colours; D3DTLVERTEX, copied as it is.
enum class SceneRecord : uint8_t { Vertex, LitVertex, TransformedVertex };
constexpr uint32_t sceneRecordBytes = 32;

struct SceneProcessing {
    Matrix4 world;    // to light in world space
    Matrix4 combined; // world x view x projection
    ViewportMapping mapping;
    const SceneLight *lights;
    unsigned lightCount;
    // nullptr: the vertices are not lit and come out opaque white.
    const SceneMaterial *material;
    float ambientLight[3];
    FogParameters fog; // carried in the specular alpha of lit vertices
    bool keepColours;  // NOCOLOR: the colours the destination slots hold stay as they are
    bool extents;      // widen `extent` to take in every vertex written
};

// Where a record PROCESSVERTICES wrote stands: what the draws that use it can do with it.
namespace VertexPlace {
constexpr uint8_t None = 0;        // its position is not finite: nothing that uses it is drawn
constexpr uint8_t Given = 1;       // a D3DTLVERTEX as the game gave it (or copied it)
constexpr uint8_t InFront = 2;     // transformed here, inside the near plane: 0 <= z, W > 0
constexpr uint8_t BeforeNear = 3;  // transformed here, W > 0 but z < 0: short of the near plane
constexpr uint8_t BehindEye = 4;   // transformed here, W <= 0: no place on the screen at all
} // namespace VertexPlace

// A transformed vertex in clip space, before the division by W.
struct ClipPosition {
    float x, y, z, w;
};

// The screen position (sx, sy, sz, rhw) of a clip-space position through `mapping`; false
// when W is not above 0 or a result is not finite.
bool mapToScreen(const ViewportMapping &mapping, const ClipPosition &clip, float screen[4]);

// Processes `count` records of `kind` into D3DTLVERTEX records at `destination`; both ranges
// hold `count` records of 32 bytes. places[k] tells where record k stands (VertexPlace) and
// clip[k] receives its clip-space position (zeros for a copied record), from which a
// triangle that reaches past the near plane is clipped. A vertex outside the other planes
// of the clip volume is mapped all the same, so that the triangles it belongs to reach past
// the edge of the viewport; so is one short of the near plane, whose screen position is left
// to the rasteriser when the game draws unclipped. One behind the eye has zeros there.
void processSceneVertices(const SceneProcessing &setup, SceneRecord kind, const uint8_t *source,
                          uint8_t *destination, uint8_t *places, ClipPosition *clip, uint32_t count,
                          ScreenExtent &extent);

// The inverse of the upper 3 x 3 part of `m`, transposed, as a 4 x 4 matrix (the identity
// for a singular one): normals go through it.
Matrix4 normalMatrix(const Matrix4 &m);
