// libFuzzer target: any bytes as an execute buffer with its execute data. The first 48 bytes
// are the D3DEXECUTEDATA, the rest is the buffer, at the end of the fuzzer's own allocation
// so that AddressSanitizer sees any read past it. When the data's dwSize (which the reading
// never looks at) is odd, the ranges are folded to lie near or inside the buffer, so that
// most inputs reach the instruction walk; otherwise they are taken as they are.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/execute_buffer.h"
#include "core/near_plane_clip.h"
#include "core/vertex_processing.h"

namespace {

uint32_t fold(uint32_t value, uint64_t range) {
    return static_cast<uint32_t>(value % (range + 1));
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
    ExecuteData data{};
    if (size >= sizeof data) {
        std::memcpy(&data, input, sizeof data);
        input += sizeof data;
        size -= sizeof data;
    }
    if (data.size & 1) {
        data.vertexOffset = fold(data.vertexOffset, size);
        data.vertexCount = fold(data.vertexCount, (size - data.vertexOffset) / sizeof(TlVertex) + 1);
        data.instructionOffset = fold(data.instructionOffset, size);
        data.instructionLength = fold(data.instructionLength, size - data.instructionOffset + 1);
    }

    static ExecuteProgram program; // reused, as the device reuses its own
    const ExecuteResult result = decodeExecuteBuffer(input, size, data, program);
    check(result == program.result);

    // What the device relies on: every draw's vertex numbers name copied vertices, every
    // step lies inside the stream, and a refused buffer yields nothing past its fault.
    check(program.vertices.size() <= executeVertexLimit);
    // The device's transformed slots, as many as the copied vertices; PROCESSVERTICES writes
    // them and the draws read them.
    static std::vector<TlVertex> transformed;
    static std::vector<uint8_t> places;
    static std::vector<ClipPosition> clip;
    transformed.assign(program.vertices.begin(), program.vertices.end());
    places.assign(program.vertices.size(), VertexPlace::Given);
    clip.assign(program.vertices.size(), ClipPosition{0, 0, 0, 0});
    const float ambient = 0.25f;
    const SceneMaterial material = {{1, 1, 1, 1}, {ambient, ambient, ambient, 1}, {0, 0, 0, 0}};
    const SceneLight light = {SceneLightType::Spot, {1, 1, 1}, {0, 0, -5}, {0, 0, 1}, 100, 1, {1, 0.1f, 0}, 0.5f, 1};
    for (const ExecuteStep &step : program.steps) {
        if (step.kind == ExecuteStepKind::SetStatus) check(step.first < program.statuses.size());
        if (step.kind == ExecuteStepKind::Points) {
            check(step.count > 0 && uint64_t{step.first} + step.count <= program.vertices.size());
            check(step.lowestVertex == step.first && step.highestVertex == step.first + step.count - 1);
        }
        if (step.kind == ExecuteStepKind::ProcessVertices) {
            const uint32_t operation = step.state & ProcessVerticesFlag::OperationMask;
            check(operation <= ProcessVerticesFlag::Copy);
            check(uint64_t{step.first} + step.count <= program.vertices.size());
            check(uint64_t{step.operand} + step.count <= transformed.size());
            SceneProcessing setup{};
            for (int i = 0; i < 4; ++i) setup.world.m[i][i] = setup.combined.m[i][i] = 1;
            setup.combined.m[2][3] = 1; // W = z: vertices behind the eye come too
            setup.mapping = viewportMapping({0, 0, 640, 480, 0, 1}, {-1, 1, 2, 2});
            setup.material = (step.state & 0x20) ? nullptr : &material;
            setup.lights = &light;
            setup.lightCount = 1;
            setup.fog = {step.state >> 8 & 3, 0, 1, 0.5f};
            setup.keepColours = (step.state & ProcessVerticesFlag::NoColor) != 0;
            setup.extents = true;
            ScreenExtent extent{};
            static const SceneRecord kinds[] = {SceneRecord::Vertex, SceneRecord::LitVertex,
                                                SceneRecord::TransformedVertex};
            processSceneVertices(setup, kinds[operation],
                                 reinterpret_cast<const uint8_t *>(program.vertices.data() + step.first),
                                 reinterpret_cast<uint8_t *>(transformed.data() + step.operand),
                                 places.data() + step.operand, clip.data() + step.operand, step.count,
                                 extent);
        }
    }
    for (const ExecuteStep &step : program.steps) {
        check(step.instructionOffset >= data.instructionOffset);
        check(uint64_t{step.instructionOffset} + 4 <=
              uint64_t{data.instructionOffset} + data.instructionLength);
        if (result != ExecuteResult::Ok) check(step.instructionOffset < program.faultOffset);
        if (step.kind != ExecuteStepKind::Lines && step.kind != ExecuteStepKind::Triangles)
            continue;
        const uint64_t per = step.kind == ExecuteStepKind::Lines ? 2 : 3;
        check(step.count > 0);
        check(step.first + per * step.count <= program.indices.size());
        for (uint64_t i = step.first; i < step.first + per * step.count; ++i) {
            const uint16_t v = program.indices[i];
            check(v < program.vertices.size());
            check(v >= step.lowestVertex && v <= step.highestVertex);
        }
        // Triangles and lines that reach past the near plane are clipped as the device does,
        // from the slots' clip-space positions.
        const ViewportMapping mapping = viewportMapping({0, 0, 640, 480, 0, 1}, {-1, 1, 2, 2});
        for (uint32_t i = 0; i < step.count; ++i) {
            ClipCorner corners[3];
            for (uint64_t k = 0; k < per; ++k) {
                const uint16_t v = program.indices[step.first + per * i + k];
                corners[k] = {clip[v], transformed[v]};
            }
            TlVertex out[clippedCornerRoom];
            const unsigned kept = clipAtNearPlane(corners, unsigned(per), mapping, out);
            check(kept == 0 || (per == 2 ? kept == 2 : kept == 3 || kept == 4));
            for (unsigned k = 0; k < kept; ++k)
                check(std::isfinite(out[k].sx) && std::isfinite(out[k].sy) && out[k].rhw > 0);
        }
        if (step.kind == ExecuteStepKind::Lines) {
            volatile float sink = 0.0f;
            for (uint32_t i = 0; i < step.count; ++i) {
                const auto quad = lineQuadVertices(transformed[program.indices[step.first + 2 * i]],
                                                   transformed[program.indices[step.first + 2 * i + 1]]);
                sink = sink + quad[0].sx;
            }
        }
    }
    for (const ExecuteStep &step : program.steps)
        if (step.kind == ExecuteStepKind::RenderState)
            (void)planExecuteRenderState(step.state, step.value, step.value & 1);
    return 0;
}
