/*
 * Transforms and lights vertices on the CPU along two paths that share the point transform, the
 * fog and the screen extent. processVertices lights in the vertex's own space and takes separate
 * strides; processSceneVertices works on 32-byte records, lights in world space, and also stores a
 * clip position and a place code for later clipping. The viewport functions prepare the mapping
 * that the second path applies. The extent is widened and not reset here, so its caller sets the
 * starting values before the first call.
 */
#include "core/vertex_processing.h"

#include <cmath>
#include <cstring>

namespace {

// The point's W is taken as 1, which is why the fourth row is added unscaled.
void transformPoint(const Matrix4 &m, const float p[3], float out[4])
{
    for (int column = 0; column < 4; ++column)
        out[column] = p[0] * m.m[0][column] + p[1] * m.m[1][column] + p[2] * m.m[2][column] +
                      m.m[3][column];
}

// Minimum and maximum are tested separately, so an extent that starts inverted takes both from its
// first point. A NaN fails the comparisons and changes nothing.
void widen(ScreenExtent &extent, float x, float y)
{
    if (x < extent.minX) extent.minX = x;
    if (x > extent.maxX) extent.maxX = x;
    if (y < extent.minY) extent.minY = y;
    if (y > extent.maxY) extent.maxY = y;
}

} // namespace

Matrix4 multiplyMatrices(const Matrix4 &a, const Matrix4 &b)
{
    // Building the result apart from the operands lets a caller assign it over one of them.
    Matrix4 product = {};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[row][k] * b.m[k][column];
            product.m[row][column] = sum;
        }
    return product;
}

bool vertexBufferBytes(uint32_t vertexCount, uint32_t stride, uint32_t &bytes)
{
    // One factor is widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits. On
    // failure `bytes` keeps its old value.
    uint64_t total = uint64_t(vertexCount) * stride;
    if (total > UINT32_MAX)
        return false;
    bytes = uint32_t(total);
    return true;
}

bool vertexRangeInside(uint32_t first, uint32_t count, uint32_t total)
{
    // The first test keeps the subtraction from wrapping. Adding instead could wrap: first 1 and
    // count 0xFFFFFFFF would sum to 0. An empty range at first == total is accepted.
    return first <= total && count <= total - first;
}

ScreenPoint transformToScreen(const Matrix4 &m, const float p[3], const ScreenViewport *viewport)
{
    float v[4];
    transformPoint(m, p, v);
    const float x = v[0], y = v[1], z = v[2], w = v[3];
    // These comparisons hold only for W >= 0, and a NaN fails them. A point with X, Y, Z and W all
    // 0 passes, hence the separate test of W before dividing.
    const bool inside = -w <= x && x <= w && -w <= y && y <= w && 0 <= z && z <= w;
    if (inside && viewport && w != 0) {
        const float halfWidth = viewport->width / 2.0f, halfHeight = viewport->height / 2.0f;
        // On a 640 x 480 viewport at 0,0, X/W = Y/W = 0.5 gives sx = 320 + 160 = 480 and sy = 240
        // - 120 = 120, as screen Y runs downwards.
        return {viewport->x + halfWidth + (x / w) * halfWidth,
                viewport->y + halfHeight - (y / w) * halfHeight,
                viewport->minZ + (viewport->maxZ - viewport->minZ) * z / w, 1.0f / w};
    }
    // A vertex at W = 0 has no projection; zeros keep infinities out of the buffer.
    if (w == 0)
        return {0, 0, 0, 0};
    return {x / w, -y / w, z / w, w};
}

uint32_t lightVertex(const float p[3], const float n[3], const ProcessingLight *lights,
                     unsigned lightCount)
{
    int sum[3] = {0, 0, 0};
    for (unsigned i = 0; i < lightCount; ++i) {
        const ProcessingLight &light = lights[i];
        if (!light.point)
            continue;
        const float l[3] = {light.position[0] - p[0], light.position[1] - p[1],
                            light.position[2] - p[2]};
        const float dist = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        // A light at the vertex itself has no direction to shine from.
        if (dist == 0)
            continue;
        // `a` falls from 1 at the light to 0 at its range: range 10 and distance 4 give 0.6. From
        // the range outwards it is 0, which leaves just the constant attenuation term, as does a
        // range of 0.
        float a = light.range != 0 ? (light.range - dist) / light.range : 0;
        if (a < 0)
            a = 0;
        const float attenuation =
            light.attenuation[0] + a * light.attenuation[1] + a * a * light.attenuation[2];
        // l is not unit length, so dividing by the distance makes this the cosine of the angle,
        // given a unit normal. Light from behind the surface counts as 0.
        float c = (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) / dist;
        if (c < 0)
            c = 0;
        for (int channel = 0; channel < 3; ++channel) {
            float value = attenuation * light.colour[channel] * c * 255.0f;
            // Keeps the conversion defined for huge or negative light values.
            if (value > 255.0f * 8)
                value = 255.0f * 8;
            if (value < -255.0f * 8)
                value = -255.0f * 8;
            // The fraction is dropped per light, before adding, so two shares of 0.5 add 0.
            sum[channel] += int(value);
        }
    }
    uint32_t colour = opaqueBlack;
    for (int channel = 0; channel < 3; ++channel) {
        // Clamping waits until the lights are summed, so a negative light can take from a bright
        // one: 300 and -100 give 200.
        int value = sum[channel] < 0 ? 0 : sum[channel] > 255 ? 255 : sum[channel];
        colour |= uint32_t(value) << (16 - 8 * channel);
    }
    return colour;
}

uint32_t fogSpecular(const FogParameters &fog, float z)
{
    // f is the share of the vertex's own colour that shows through: 1 means no fog, 0 means full
    // fog.
    float f;
    switch (fog.mode) {
    case FogMode::Linear:
        // Equal start and end would divide by zero below; such a setup counts as no fog.
        if (fog.end == fog.start)
            return opaqueBlack;
        // With start 10, end 20 and z 15, f is 0.5, and 127.5 is cut to an alpha of 127.
        f = (fog.end - z) / (fog.end - fog.start);
        break;
    case FogMode::Exp:
        f = 1.0f / std::exp(fog.density * z);
        break;
    case FogMode::Exp2: {
        const float dz = fog.density * z;
        f = 1.0f / std::exp(dz * dz);
        break;
    }
    default:
        return opaqueBlack;
    }
    if (!(f >= 0)) // also catches NaN
        f = 0;
    if (f > 1)
        f = 1;
    return uint32_t(f * 255.0f) << 24;
}

// A vertex is read whole into locals before its output is written, so it may be processed in place
// when both strides match. 32 bytes are read and written per vertex; a smaller destination stride
// would let one vertex overwrite part of the one before it.
void processVertices(const ProcessingSetup &setup, const uint8_t *source, uint32_t sourceStride,
                     uint8_t *destination, uint32_t destinationStride, uint32_t count,
                     ScreenExtent &extent)
{
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t *in = source + size_t(k) * sourceStride;
        uint8_t *out = destination + size_t(k) * destinationStride;
        float position[3], normal[3], texture[2];
        std::memcpy(position, in, sizeof position);
        std::memcpy(normal, in + 12, sizeof normal);
        std::memcpy(texture, in + 24, sizeof texture);

        const ScreenPoint screen = transformToScreen(setup.combined, position, setup.viewport);
        uint32_t diffuse = opaqueBlack, specular = opaqueBlack;
        if (setup.light) {
            diffuse = lightVertex(position, normal, setup.lights, setup.lightCount);
            // Fog takes the depth just computed, so it is viewport depth for a mapped point and
            // plain Z/W for one outside the clip volume.
            specular = fogSpecular(setup.fog, screen.sz);
        }
        std::memcpy(out, &screen, 16);
        std::memcpy(out + 16, &diffuse, 4);
        std::memcpy(out + 20, &specular, 4);
        std::memcpy(out + 24, texture, sizeof texture);
        if (setup.extents)
            widen(extent, screen.sx, screen.sy);
    }
}

// ---- The vertex processing of execute buffers ----------------------------------------

namespace {

bool usableScale(float scale)
{
    // NaN fails the first comparison, infinity the second.
    return scale > 0 && std::isfinite(scale);
}

bool usableExtent(float extent)
{
    // Negative sizes pass here, unlike negative scales; NaN differs from 0, so the second test has
    // to catch it.
    return extent != 0 && std::isfinite(extent);
}

float dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Scales v to unit length; false (v unchanged) for a vector of no length.
bool normalise(float v[3])
{
    const float length = std::sqrt(dot3(v, v));
    // The negated comparison also catches a NaN length, and the second test a length that
    // overflowed.
    if (!(length > 0) || !std::isfinite(length))
        return false;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
    return true;
}

uint32_t colourByte(float value)
{
    // NaN and negative values end as 0, and infinity as 255 below, so the conversion stays in
    // range. Unlike the fog alpha, the result is rounded: 0.5 gives 128.
    if (!(value > 0))
        return 0;
    if (value >= 1)
        return 255;
    return uint32_t(value * 255.0f + 0.5f);
}

// What one light adds to the diffuse term, before the material's diffuse colour.
float lightShare(const SceneLight &light, const float position[3], const float normal[3])
{
    float toLight[3];
    float attenuation = 1;
    if (light.type == SceneLightType::Directional) {
        // The light's direction points away from it, so it is reversed to point from the vertex to
        // the light.
        for (int i = 0; i < 3; ++i)
            toLight[i] = -light.direction[i];
        if (!normalise(toLight))
            return 0;
    } else if (light.type == SceneLightType::Point || light.type == SceneLightType::Spot) {
        for (int i = 0; i < 3; ++i)
            toLight[i] = light.position[i] - position[i];
        const float distance = std::sqrt(dot3(toLight, toLight));
        // A vertex at the light would divide by zero below; one beyond the range gets nothing.
        if (!(distance > 0) || distance > light.range)
            return 0;
        for (int i = 0; i < 3; ++i)
            toLight[i] /= distance;
        const float denominator = light.attenuation[0] + light.attenuation[1] * distance +
                                  light.attenuation[2] * distance * distance;
        // A denominator of 0 or less leaves the attenuation at 1.
        if (denominator > 0)
            attenuation = 1 / denominator;
        if (light.type == SceneLightType::Spot) {
            float axis[3] = {light.direction[0], light.direction[1], light.direction[2]};
            if (!normalise(axis))
                return 0;
            // rho is the cosine of the angle between the spot's axis and the ray to the vertex.
            // Cosines shrink as angles grow, so the inner cone has the larger limit.
            const float rho = -dot3(toLight, axis);
            const float inner = std::cos(light.theta / 2), outer = std::cos(light.phi / 2);
            if (rho <= outer)
                return 0;
            // Between the cones the light fades: inner 0.9, outer 0.5 and rho 0.7 give 0.5 raised
            // to the falloff. Requiring inner > outer avoids a zero divisor; without a gap the
            // cone has a hard edge.
            if (rho <= inner && inner > outer)
                attenuation *= std::pow((rho - outer) / (inner - outer), light.falloff);
        }
    } else {
        return 0;
    }
    const float facing = dot3(normal, toLight);
    if (!(facing > 0))
        return 0;
    const float share = attenuation * facing;
    return std::isfinite(share) ? share : 0;
}

} // namespace

ViewportClipVolume clipVolumeFromScales(uint32_t width, uint32_t height, const ViewportScales &scales)
{
    // A width of 640 with scale 320 gives a clip width of 2, starting at x = -1. The volume is
    // centred on 0, and maxX and maxY are not consulted.
    const float clipWidth = usableScale(scales.scaleX) ? float(double(width) / scales.scaleX) : 2.0f;
    const float clipHeight = usableScale(scales.scaleY) ? float(double(height) / scales.scaleY) : 2.0f;
    return {-clipWidth / 2, clipHeight / 2, clipWidth, clipHeight};
}

ViewportScales scalesFromClipVolume(uint32_t width, uint32_t height, const ViewportClipVolume &clip)
{
    // The sign is dropped because clipVolumeFromScales takes a negative scale as unusable. The
    // corner is not read, so an off-centre volume comes back centred.
    const float clipWidth = usableExtent(clip.width) ? std::fabs(clip.width) : 2.0f;
    const float clipHeight = usableExtent(clip.height) ? std::fabs(clip.height) : 2.0f;
    return {float(double(width) / clipWidth), float(double(height) / clipHeight), clipWidth / 2,
            clipHeight / 2};
}

ViewportMapping viewportMapping(const ScreenViewport &rectangle, const ViewportClipVolume &clip)
{
    ViewportClipVolume volume = clip;
    // One unusable value replaces the whole volume, so that corner and size still belong together.
    if (!usableExtent(volume.width) || !usableExtent(volume.height) || !std::isfinite(volume.x) ||
        !std::isfinite(volume.y))
        volume = {-1, 1, 2, 2};
    // For 640 pixels and the usual volume, scaleX is 320 and offsetX is 0 + 1 x 320, so X/W = -1
    // lands on 0 and 1 on 640. A negative size is kept and mirrors the image.
    const float scaleX = float(double(rectangle.width) / volume.width);
    const float scaleY = float(double(rectangle.height) / volume.height);
    return {float(rectangle.x - double(volume.x) * scaleX), float(rectangle.y + double(volume.y) * scaleY),
            scaleX, scaleY, rectangle.minZ, rectangle.maxZ};
}

uint32_t lightSceneVertex(const float position[3], const float normal[3], const SceneLight *lights,
                          unsigned lightCount, const SceneMaterial &material,
                          const float ambientLight[3])
{
    // Light is summed unclamped and meets the material afterwards, so clamping happens once per
    // channel, in colourByte.
    float diffuse[3] = {0, 0, 0};
    for (unsigned i = 0; i < lightCount; ++i) {
        const float share = lightShare(lights[i], position, normal);
        for (int c = 0; c < 3; ++c)
            diffuse[c] += share * lights[i].colour[c];
    }
    uint32_t colour = colourByte(material.diffuse[3]) << 24;
    for (int c = 0; c < 3; ++c) {
        const float value = material.emissive[c] + material.ambient[c] * ambientLight[c] +
                            material.diffuse[c] * diffuse[c];
        colour |= colourByte(value) << (16 - 8 * c);
    }
    return colour;
}

Matrix4 normalMatrix(const Matrix4 &m)
{
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    // Doubling x alone gives cofactor 1 and determinant 2 for the first entry, so a normal's x is
    // halved and stays perpendicular to the stretched surface.
    const float cofactors[3][3] = {{e * i - f * h, f * g - d * i, d * h - e * g},
                                   {c * h - b * i, a * i - c * g, b * g - a * h},
                                   {b * f - c * e, c * d - a * f, a * e - b * d}};
    const float determinant = a * cofactors[0][0] + b * cofactors[0][1] + c * cofactors[0][2];
    Matrix4 out = {};
    out.m[3][3] = 1;
    // The negated test also catches NaN. The translation is left out of the result, as normals are
    // directions.
    if (!(std::fabs(determinant) > 0) || !std::isfinite(determinant)) {
        out.m[0][0] = out.m[1][1] = out.m[2][2] = 1;
        return out;
    }
    // (M^-1)^T is the cofactor matrix over the determinant.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            out.m[row][column] = cofactors[row][column] / determinant;
    return out;
}

bool mapToScreen(const ViewportMapping &v, const ClipPosition &clip, float screen[4])
{
    // W is tested before dividing: a W of 0 has no reciprocal, and a negative one would mirror the
    // point onto the screen.
    if (!(clip.w > 0) || !std::isfinite(clip.w))
        return false;
    const float rhw = 1 / clip.w;
    screen[0] = v.offsetX + clip.x * rhw * v.scaleX;
    screen[1] = v.offsetY - clip.y * rhw * v.scaleY;
    screen[2] = v.minZ + (v.maxZ - v.minZ) * clip.z * rhw;
    screen[3] = rhw;
    // `screen` is already written when this fails, so a caller must not use it after false.
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(screen[i]))
            return false;
    // The reciprocal of a huge W can come out as 0 where denormals are flushed; that is refused as
    // well.
    return rhw > 0;
}

void processSceneVertices(const SceneProcessing &setup, SceneRecord kind, const uint8_t *source,
                          uint8_t *destination, uint8_t *places, ClipPosition *clipOut, uint32_t count,
                          ScreenExtent &extent)
{
    // Computed once per call, since the world matrix is the same for the whole batch.
    const Matrix4 normals = normalMatrix(setup.world);
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t *in = source + size_t(k) * sceneRecordBytes;
        uint8_t *out = destination + size_t(k) * sceneRecordBytes;
        if (kind == SceneRecord::TransformedVertex) {
            // memmove permits the two slots to overlap, as when a record is copied onto itself.
            std::memmove(out, in, sceneRecordBytes);
            places[k] = VertexPlace::Given;
            clipOut[k] = {0, 0, 0, 0};
            if (setup.extents) {
                float xy[2];
                std::memcpy(xy, out, sizeof xy);
                widen(extent, xy[0], xy[1]);
            }
            continue;
        }
        float position[3], texture[2];
        std::memcpy(position, in, sizeof position);
        std::memcpy(texture, in + 24, sizeof texture);
        float clip[4];
        transformPoint(setup.combined, position, clip);
        const ClipPosition at = {clip[0], clip[1], clip[2], clip[3]};
        float screen[4] = {0, 0, 0, 0};
        const bool finite = std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z) &&
                            std::isfinite(at.w);
        const bool mapped = finite && mapToScreen(setup.mapping, at, screen);
        // A failed mapping may have left partial results in `screen`.
        if (!mapped)
            std::memset(screen, 0, sizeof screen);
        // Order matters: a position that is not finite, or that overflows despite W > 0, must be
        // ruled out before the remaining failures can be read as W <= 0. So W = -1 gives BehindEye
        // and a NaN gives None.
        if (!finite || (at.w > 0 && !mapped))
            places[k] = VertexPlace::None;
        else if (!mapped)
            places[k] = VertexPlace::BehindEye;
        else
            places[k] = at.z >= 0 ? VertexPlace::InFront : VertexPlace::BeforeNear;
        clipOut[k] = finite ? at : ClipPosition{0, 0, 0, 0};

        uint32_t diffuse, specular;
        // The colours are fetched before the output is written, so a record processed in place
        // does not lose them.
        if (kind == SceneRecord::LitVertex) {
            std::memcpy(&diffuse, in + 16, 4);
            std::memcpy(&specular, in + 20, 4);
        } else if (setup.material) {
            float normal[3], world[4], worldNormal[3] = {0, 0, 0};
            std::memcpy(normal, in + 12, sizeof normal);
            transformPoint(setup.world, position, world);
            // The normal is a row vector here too, so it runs over the rows of the matrix for each
            // column.
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row)
                    worldNormal[column] += normal[row] * normals.m[row][column];
            // A zero normal stays zero; it faces no light, leaving emissive and ambient colour.
            normalise(worldNormal);
            diffuse = lightSceneVertex(world, worldNormal, setup.lights, setup.lightCount,
                                       *setup.material, setup.ambientLight);
            // An unmapped vertex has depth 0 here, since `screen` was cleared.
            specular = fogSpecular(setup.fog, screen[2]);
        } else {
            diffuse = 0xFFFFFFFFu;
            specular = opaqueBlack;
        }
        std::memcpy(out, screen, sizeof screen);
        if (!setup.keepColours) {
            std::memcpy(out + 16, &diffuse, 4);
            std::memcpy(out + 20, &specular, 4);
        }
        std::memcpy(out + 24, texture, sizeof texture);
        // Unmapped vertices are left out, as their zeros would drag the extent to the screen's
        // origin.
        if (setup.extents && mapped)
            widen(extent, screen[0], screen[1]);
    }
}
