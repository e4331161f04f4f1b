/*
 * Transforms, lights and fogs vertices on the CPU, and offers the size and range checks that go
 * with vertex buffers. processVertices drives the work: each vertex goes through transformToScreen
 * first, because the resulting depth feeds fogSpecular, while lightVertex works on the
 * untransformed position and normal. processVertices checks no bounds itself, so a caller has to
 * establish the ranges beforehand. No state is kept between calls.
 */
#include "core/vertex_processing.h"

#include <cmath>
#include <cstring>

// With row vectors the left matrix acts first, so a chain is multiplied in the order world, view,
// projection.
Matrix4 multiplyMatrices(const Matrix4 &a, const Matrix4 &b)
{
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
    // One factor is widened before multiplying, so the product cannot wrap: 65536 vertices of
    // 65536 bytes give 4294967296, one past the limit, and are refused with `bytes` left
    // untouched.
    uint64_t total = uint64_t(vertexCount) * stride;
    if (total > UINT32_MAX)
        return false;
    bytes = uint32_t(total);
    return true;
}

bool vertexRangeInside(uint32_t first, uint32_t count, uint32_t total)
{
    // The first test keeps the subtraction from wrapping. Adding instead would let first 10 and
    // count 0xFFFFFFFF wrap to 9 and pass for a total of 100. An empty range at the very end is
    // accepted.
    return first <= total && count <= total - first;
}

ScreenPoint transformToScreen(const Matrix4 &m, const float p[3], const ScreenViewport *viewport)
{
    float v[4];
    // The point's fourth coordinate is taken as 1, so the last row is added unscaled.
    for (int column = 0; column < 4; ++column)
        v[column] = p[0] * m.m[0][column] + p[1] * m.m[1][column] + p[2] * m.m[2][column] +
                    m.m[3][column];
    const float x = v[0], y = v[1], z = v[2], w = v[3];
    // Tested before the division by w. A negative w can never pass, since no x is both at least -w
    // and at most w.
    const bool inside = -w <= x && x <= w && -w <= y && y <= w && 0 <= z && z <= w;
    if (inside && viewport && w != 0) {
        // Clip-space y points up and screen y down, hence the minus. In a 640 x 480 viewport at
        // the origin, x/w = 0.5 and y/w = 0.5 land on 480 and 120.
        const float halfWidth = viewport->width / 2.0f, halfHeight = viewport->height / 2.0f;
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
    // The sums are signed and clamped only after the last light, so a light with negative colour
    // can darken what others gave.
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
        // Falls from 1 at the light to 0 at its range: with range 10 and distance 4 it is 0.6,
        // which weighs the linear term by 0.6 and the quadratic by 0.36. A range of 0 skips the
        // division and leaves the constant term alone.
        float a = light.range != 0 ? (light.range - dist) / light.range : 0;
        if (a < 0)
            a = 0;
        const float attenuation =
            light.attenuation[0] + a * light.attenuation[1] + a * a * light.attenuation[2];
        // Dividing by the distance normalises the light direction only; the normal is used at the
        // length it has. A surface facing away gets 0.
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
            sum[channel] += int(value);
        }
    }
    uint32_t colour = opaqueBlack;
    for (int channel = 0; channel < 3; ++channel) {
        int value = sum[channel] < 0 ? 0 : sum[channel] > 255 ? 255 : sum[channel];
        // Red, green and blue go to bits 16, 8 and 0; the alpha comes from opaqueBlack.
        colour |= uint32_t(value) << (16 - 8 * channel);
    }
    return colour;
}

uint32_t fogSpecular(const FogParameters &fog, float z)
{
    float f;
    switch (fog.mode) {
    case FogMode::Linear:
        // Equal ends would divide by zero, so they count as no fog.
        if (fog.end == fog.start)
            return opaqueBlack;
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
    // Full alpha means unfogged. Linear fog from 10 to 20 at depth 15 gives 0.5, which truncates
    // to 127, so the result is 0x7F000000.
    return uint32_t(f * 255.0f) << 24;
}

namespace {

// Edges only move outward, so the caller's starting extent always stays covered and several calls
// can share one extent.
void widen(ScreenExtent &extent, float x, float y)
{
    if (x < extent.minX) extent.minX = x;
    if (x > extent.maxX) extent.maxX = x;
    if (y < extent.minY) extent.minY = y;
    if (y > extent.maxY) extent.maxY = y;
}

} // namespace

void processVertices(const ProcessingSetup &setup, const uint8_t *source, uint32_t sourceStride,
                     uint8_t *destination, uint32_t destinationStride, uint32_t count,
                     ScreenExtent &extent)
{
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t *in = source + size_t(k) * sourceStride;
        uint8_t *out = destination + size_t(k) * destinationStride;
        // A vertex is read completely into locals before any of it is written, and memcpy asks no
        // alignment of the buffers. Both layouts take 32 bytes, so each stride has to be at least
        // that.
        float position[3], normal[3], texture[2];
        std::memcpy(position, in, sizeof position);
        std::memcpy(normal, in + 12, sizeof normal);
        std::memcpy(texture, in + 24, sizeof texture);

        const ScreenPoint screen = transformToScreen(setup.combined, position, setup.viewport);
        uint32_t diffuse = opaqueBlack, specular = opaqueBlack;
        if (setup.light) {
            diffuse = lightVertex(position, normal, setup.lights, setup.lightCount);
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
