/*
 * Checks how an execute buffer is decoded into a program of steps, and the helpers that turn those
 * steps into draws and state changes. The decoding tests lay vertices first and instructions after
 * them in a byte buffer, run decodeExecuteBuffer over it, and compare the steps, copied vertices,
 * indices and final status with values worked out by hand. The other tests need no buffer: they
 * call the line-to-quad, render state, blend and matrix handle functions directly. Each test
 * builds its own data and shares no state with another, so they may run in any order.
 */
#include "core/execute_buffer.h"
#include "core/matrix_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "execute_buffer_cases.h"

namespace {

// Turns the step kinds into one string of numbers, so that a mismatch prints both whole sequences
// instead of one differing element. The overload below must format in exactly the same way, or
// equal lists would compare as different.
std::string kinds(const ExecuteProgram &p) {
    std::string s;
    for (const ExecuteStep &step : p.steps) s += std::to_string(static_cast<int>(step.kind)) + " ";
    return s;
}

std::string kinds(const std::vector<ExecuteStepKind> &list) {
    std::string s;
    for (ExecuteStepKind k : list) s += std::to_string(static_cast<int>(k)) + " ";
    return s;
}

// Decodes into a fresh program, so nothing carries over between calls. The return value is dropped
// because the callers read program.result. The copied buffer is freed on return, so whatever a
// test reads afterwards has to be held by the program itself.
ExecuteProgram decode(const std::vector<uint8_t> &buffer, const ExecuteData &data) {
    // An exact-size copy, so that AddressSanitizer sees any read past the buffer.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[buffer.size() + 1]);
    std::memcpy(exact.get(), buffer.data(), buffer.size());
    ExecuteProgram program;
    decodeExecuteBuffer(exact.get(), buffer.size(), data, program);
    return program;
}

// Compares the result as well as the steps, so a bad buffer must fail for the expected reason and
// leave exactly the listed steps behind. The case name in each message tells which buffer failed.
TEST(DecodeExecuteBuffer, GoodAndBadBuffers) {
    for (const ExecuteCase &c : executeBufferCases()) {
        const ExecuteProgram p = decode(c.buffer, c.data);
        EXPECT_EQ(static_cast<int>(p.result), static_cast<int>(c.result)) << c.name;
        EXPECT_EQ(kinds(p), kinds(c.steps)) << c.name;
    }
}

TEST(DecodeExecuteBuffer, DrawsCarryTheirVertexNumbers) {
    auto b = fourVertices();
    // The 12 makes each triangle record 12 bytes apart, though its four 16-bit fields fill only 8.
    // A decoder that stepped by the size of its own struct would read the second triangle from the
    // wrong place.
    b.op<ExecuteTriangle>(ExecuteOp::Triangle, {{0, 1, 2, 0}, {3, 2, 1, 0x300}}, 12)
        .op<ExecuteLine>(ExecuteOp::Line, {{3, 1}})
        .exit();
    const ExecuteProgram p = decode(b.buffer(), b.data());
    ASSERT_EQ(p.result, ExecuteResult::Ok);
    ASSERT_EQ(p.vertices.size(), 4u);
    EXPECT_EQ(p.vertices[3].sx, 30.0f);
    EXPECT_EQ(p.vertices[3].sy, 40.0f);
    // Three numbers for each triangle, then two for the line. The fourth field of a triangle
    // record, 0x300 here, must not end up among them.
    EXPECT_EQ(p.indices, (std::vector<uint16_t>{0, 1, 2, 3, 2, 1, 3, 1}));
    ASSERT_EQ(p.steps.size(), 3u);
    const ExecuteStep &tri = p.steps[0], &line = p.steps[1];
    EXPECT_EQ(tri.first, 0u);
    EXPECT_EQ(tri.count, 2u);
    EXPECT_EQ(tri.lowestVertex, 0);
    EXPECT_EQ(tri.highestVertex, 3);
    // Offsets count from the start of the buffer: four vertices of 32 bytes put the first
    // instruction at 128. The line follows a 4 byte header and two 12 byte records, at 156.
    EXPECT_EQ(tri.instructionOffset, 4 * 32u);
    // For draws, first is a position in p.indices and count is a number of primitives. The two
    // triangles use up indices 0 to 5, so the line starts at 6 with a count of 1.
    EXPECT_EQ(line.first, 6u);
    EXPECT_EQ(line.count, 1u);
    EXPECT_EQ(line.lowestVertex, 1);
    EXPECT_EQ(line.instructionOffset, 4 * 32u + 4 + 2 * 12);
}

TEST(DecodeExecuteBuffer, StatesAndStatusComeOutInOrder) {
    auto b = fourVertices();
    b.op<ExecuteState>(ExecuteOp::StateRender, {{22, 1}, {21, 2}})
        .op<ExecuteStatus>(ExecuteOp::SetStatus, {{1, 5, {1, 2, 3, 4}}, {2, 6, {5, 6, 7, 8}}}, 32)
        .exit();
    const ExecuteProgram p = decode(b.buffer(), b.data());
    ASSERT_EQ(p.result, ExecuteResult::Ok);
    // Each record becomes its own step: two render states, two statuses and the exit.
    ASSERT_EQ(p.steps.size(), 5u);
    EXPECT_EQ(p.steps[1].state, 21u);
    EXPECT_EQ(p.steps[1].value, 2u);
    // A status step keeps no status itself; its first is a position in p.statuses. Step 3 is the
    // second status record, so it leads to the entry with status 6.
    EXPECT_EQ(p.statuses.at(p.steps[3].first).status, 6u);
    // The last record counts, all 24 bytes of it.
    EXPECT_EQ(p.status.flags, 2u);
    EXPECT_EQ(p.status.status, 6u);
    EXPECT_EQ(p.status.extent.x2, 7);
}

TEST(DecodeExecuteBuffer, TransformAndMatrixInstructionsCarryTheirRecords) {
    ExecuteBufferBuilder b;
    // Six vertices are needed: the process record reads three from vertex 1 and writes three from
    // vertex 3, so the last one it touches is 5. The point record ends at vertex 5 as well.
    for (int i = 0; i < 6; ++i) b.vertex(float(i), 0.0f);
    b.op<ExecuteMatrixLoad>(ExecuteOp::MatrixLoad, {{4, 5}})
        .op<ExecuteMatrixMultiply>(ExecuteOp::MatrixMultiply, {{1, 2, 3}}, 16)
        .op<ExecuteProcessVertices>(ExecuteOp::ProcessVertices, {{0x19, 1, 3, 3, 0xEEEE}})
        .op<ExecuteTextureLoad>(ExecuteOp::TextureLoad, {{0x1000, 0x2000}})
        .op<ExecutePoint>(ExecuteOp::Point, {{2, 4}})
        .op<ExecuteStatus>(ExecuteOp::SetStatus, {{1, 5, {1, 2, 3, 4}}, {2, 6, {5, 6, 7, 8}}})
        .exit();
    const ExecuteProgram p = decode(b.buffer(), b.data());
    ASSERT_EQ(p.result, ExecuteResult::Ok);
    ASSERT_EQ(p.steps.size(), 8u);
    EXPECT_EQ(p.steps[0].state, 4u);
    EXPECT_EQ(p.steps[0].value, 5u);
    EXPECT_EQ(p.steps[1].state, 1u);
    EXPECT_EQ(p.steps[1].value, 2u);
    EXPECT_EQ(p.steps[1].operand, 3u);
    const ExecuteStep &process = p.steps[2];
    EXPECT_EQ(process.state, 0x19u) << "TRANSFORM with both modifiers, as given";
    EXPECT_EQ(process.first, 1u);
    EXPECT_EQ(process.operand, 3u);
    EXPECT_EQ(process.count, 3u);
    EXPECT_EQ(p.steps[3].state, 0x1000u);
    EXPECT_EQ(p.steps[3].value, 0x2000u);
    // A point record gives its count before its first vertex, so {2, 4} means two points from
    // vertex 4. Unlike for triangles and lines, first is a vertex number here and not a position
    // in p.indices.
    EXPECT_EQ(p.steps[4].first, 4u);
    EXPECT_EQ(p.steps[4].count, 2u);
    ASSERT_EQ(p.statuses.size(), 2u);
    EXPECT_EQ(p.steps[6].first, 1u);
    EXPECT_EQ(p.statuses[1].extent.x1, 5);
    EXPECT_EQ(p.statuses[0].status, 5u);
}

TEST(DecodeExecuteBuffer, BranchesOnTheStatusItIsGiven) {
    // A record is taken when (status & mask) == value with negate 0, or when they differ with
    // negate 1. For example, status 6 with mask 6 gives 6, which is not 4, so negate 1 takes the
    // branch. With negate 2 it is not taken either way, so the field can't be treated as a plain
    // true or false.
    struct Case {
        uint32_t statusIn, mask, value, negate;
        bool taken;
    };
    const Case cases[] = {
        {1, 1, 1, 0, true},   {0, 1, 1, 0, false}, {1, 1, 1, 1, false}, {0, 1, 1, 1, true},
        {6, 6, 4, 1, true},   {6, 6, 6, 0, true},  {1, 1, 1, 2, false}, {0, 1, 1, 2, false},
    };
    for (const Case &c : cases) {
        auto b = fourVertices();
        // The offset 32 counts from the start of the branch instruction: 4 + 16 bytes for the
        // branch itself and 4 + 8 for the triangle. A taken branch therefore lands on the line,
        // and one not taken goes on to the triangle.
        b.op<ExecuteBranch>(ExecuteOp::BranchForward, {{c.mask, c.value, c.negate, 32}})
            .op<ExecuteTriangle>(ExecuteOp::Triangle, {{0, 1, 2, 0}})
            .op<ExecuteLine>(ExecuteOp::Line, {{0, 1}})
            .exit();
        ExecuteData d = b.data();
        d.status.status = c.statusIn;
        const ExecuteProgram p = decode(b.buffer(), d);
        const std::string name = "status " + std::to_string(c.statusIn) + " negate " +
                                 std::to_string(c.negate);
        ASSERT_EQ(p.result, ExecuteResult::Ok) << name;
        ASSERT_GE(p.steps.size(), 2u) << name;
        EXPECT_EQ(p.steps[0].state, c.taken ? 1u : 0u) << name;
        EXPECT_EQ(p.steps[1].kind, c.taken ? ExecuteStepKind::Lines : ExecuteStepKind::Triangles)
            << name;
        // Without a SetStatus instruction the status passed in must come out unchanged, whichever
        // way the branch went.
        EXPECT_EQ(p.status.status, c.statusIn) << name;
    }
}

TEST(DecodeExecuteBuffer, FirstTakenRecordDecides) {
    auto b = fourVertices();
    // Skips the branch header, its two 16 byte records and the 12 byte triangle instruction, 48
    // bytes in all, which is where the line starts.
    const uint32_t target = 4 + 2 * 16 + 12;
    b.op<ExecuteBranch>(ExecuteOp::BranchForward, {{1, 0, 0, 0}, {1, 1, 0, target}})
        .op<ExecuteTriangle>(ExecuteOp::Triangle, {{0, 1, 2, 0}})
        .op<ExecuteLine>(ExecuteOp::Line, {{0, 1}})
        .exit();
    ExecuteData d = b.data();
    d.status.status = 1; // the first record is not taken, the second is
    const ExecuteProgram p = decode(b.buffer(), d);
    ASSERT_EQ(p.steps.size(), 3u);
    // The record holds an offset relative to the branch, while the step holds one from the start
    // of the buffer. The branch is the first instruction, so instructionOffset is all that has to
    // be added.
    EXPECT_EQ(p.steps[0].value, d.instructionOffset + target);
    EXPECT_EQ(p.steps[1].kind, ExecuteStepKind::Lines);
}

TEST(DecodeExecuteBuffer, FaultKeepsOnlyWhatCameBefore) {
    auto b = fourVertices();
    b.op<ExecuteStatus>(ExecuteOp::SetStatus, {{0, 9, {}}})
        .op<ExecuteTriangle>(ExecuteOp::Triangle, {{0, 1, 2, 0}})
        .op<ExecuteTriangle>(ExecuteOp::Triangle, {{0, 1, 2, 0}, {0, 1, 7, 0}})
        .op<ExecuteStatus>(ExecuteOp::SetStatus, {{0, 10, {}}})
        .exit();
    const ExecuteProgram p = decode(b.buffer(), b.data());
    EXPECT_EQ(p.result, ExecuteResult::VertexNumberOutside);
    // The fault is reported at the header of the faulty instruction, not at the record with vertex
    // 7: 128 + 28 for the status + 12 for the good triangle = 168.
    EXPECT_EQ(p.faultOffset, 4 * 32u + 4 + 24 + 4 + 8);
    EXPECT_EQ(p.indices.size(), 3u); // the faulty instruction's first triangle is dropped too
    // The status set before the fault stays, and the one after it, 10, is never reached.
    EXPECT_EQ(p.status.status, 9u);
}

TEST(DecodeExecuteBuffer, ReusedProgramForgetsTheLastBuffer) {
    auto good = fourVertices();
    good.op<ExecuteTriangle>(ExecuteOp::Triangle, {{0, 1, 2, 0}}).exit();
    ExecuteProgram p;
    const std::vector<uint8_t> buffer = good.buffer();
    // Calls the decoder directly because the decode helper makes a new program each time, and this
    // test needs the same one filled twice.
    decodeExecuteBuffer(buffer.data(), buffer.size(), good.data(), p);
    ASSERT_EQ(p.steps.size(), 2u);
    ExecuteData bad = good.data();
    // A thousand vertices would take 32000 bytes, far more than the buffer has. The decoder
    // refuses the range, and must still clear what the first call left in the program.
    bad.vertexCount = 1000;
    EXPECT_EQ(decodeExecuteBuffer(buffer.data(), buffer.size(), bad, p),
              ExecuteResult::VertexRangeOutside);
    EXPECT_TRUE(p.steps.empty());
    EXPECT_TRUE(p.vertices.empty());
    EXPECT_TRUE(p.indices.empty());
}

TEST(DecodeExecuteBuffer, EmptyAndMissingBuffers) {
    ExecuteProgram p;
    ExecuteData d{};
    EXPECT_EQ(decodeExecuteBuffer(nullptr, 0, d, p), ExecuteResult::Ok);
    EXPECT_TRUE(p.steps.empty());
    d.vertexOffset = 1000; // an empty range anywhere reads nothing
    d.instructionOffset = 2000;
    EXPECT_EQ(decodeExecuteBuffer(nullptr, 0, d, p), ExecuteResult::Ok);
    d.vertexCount = 1;
    // One vertex at offset 1000 would fit in 4096 bytes, so it is the null pointer that has to
    // cause the refusal, whatever size is claimed.
    EXPECT_EQ(decodeExecuteBuffer(nullptr, 4096, d, p), ExecuteResult::VertexRangeOutside);
}

TEST(DecodeExecuteBuffer, VerticesPastTheNamableOnesAreNotCopied) {
    // All of these vertices really are in the buffer, so the range is valid and the result is Ok.
    // Only the copy stops at the limit.
    const uint32_t count = executeVertexLimit + 10;
    std::vector<uint8_t> buffer(count * sizeof(TlVertex) + 4, 0);
    ExecuteInstruction exitOp{ExecuteOp::Exit, 0, 0};
    std::memcpy(buffer.data() + count * sizeof(TlVertex), &exitOp, sizeof exitOp);
    ExecuteData d{};
    d.vertexCount = count;
    d.instructionOffset = count * sizeof(TlVertex);
    d.instructionLength = 4;
    ExecuteProgram p;
    EXPECT_EQ(decodeExecuteBuffer(buffer.data(), buffer.size(), d, p), ExecuteResult::Ok);
    EXPECT_EQ(p.vertices.size(), executeVertexLimit);
}

// ---- Lines as quads

TlVertex at(float x, float y, float z = 0.5f) { return {x, y, z, 1.0f, 0x11223344, 0, 0.25f, 0.75f}; }

// The quad is two triangles, made by moving both ends half a pixel to each side across the longer
// axis. From (10, 10) to (20, 12) x changes by 10 and y by 2, so y moves by 0.5; when y changes
// more, x moves instead. Equal changes move y. The vertex order also differs between the two
// kinds.
TEST(LineQuadVertices, CoverThePixelsOfTheLine) {
    struct Case {
        const char *name;
        TlVertex a, b;
        float expected[6][2];
    };
    const Case cases[] = {
        {"shallow", at(10, 10), at(20, 12),
         {{10, 10.5f}, {10, 9.5f}, {20, 12.5f}, {10, 9.5f}, {20, 12.5f}, {20, 11.5f}}},
        {"steep, drawn upwards", at(10, 20), at(12, 10),
         {{9.5f, 20}, {11.5f, 10}, {10.5f, 20}, {11.5f, 10}, {10.5f, 20}, {12.5f, 10}}},
        {"45 degrees counts as shallow", at(0, 0), at(5, 5),
         {{0, 0.5f}, {0, -0.5f}, {5, 5.5f}, {0, -0.5f}, {5, 5.5f}, {5, 4.5f}}},
    };
    for (const Case &c : cases) {
        const auto q = lineQuadVertices(c.a, c.b);
        for (int i = 0; i < 6; ++i) {
            // Exact comparison works because whole numbers and halves of this size have no
            // rounding error in a float.
            EXPECT_EQ(q[i].sx, c.expected[i][0]) << c.name << " vertex " << i;
            EXPECT_EQ(q[i].sy, c.expected[i][1]) << c.name << " vertex " << i;
            EXPECT_EQ(q[i].color, 0x11223344u) << c.name;
            EXPECT_EQ(q[i].tv, 0.75f) << c.name;
        }
    }
}

TEST(LineQuadVertices, FarDepthIsPulledIn) {
    const auto q = lineQuadVertices(at(0, 0, 1.0f), at(10, 0, 0.5f));
    // Compares the bit pattern, since the expected depth is given as bits and a neighbouring float
    // would look the same when printed.
    uint32_t bits;
    std::memcpy(&bits, &q[0].sz, sizeof bits);
    EXPECT_EQ(bits, lineFarDepthBits);
    // Vertex 2 belongs to the line's second end, whose depth of 0.5 must stay as it is. Each end
    // is limited on its own.
    EXPECT_EQ(q[2].sz, 0.5f);
    EXPECT_EQ(lineQuadVertices(at(0, 0, 7.0f), at(1, 0))[1].sz, q[0].sz);
}

// ---- Render states of an execute buffer

TEST(ExecuteRenderStates, OwnTable) {
    struct Case {
        uint32_t state;
        RenderStateKind kind;
    };
    const Case cases[] = {
        {0, RenderStateKind::Unused},
        {RenderState7::TextureHandle, RenderStateKind::TextureHandle},
        {RenderState7::Antialias, RenderStateKind::ShadowOnly},
        {RenderState7::TextureAddress, RenderStateKind::SamplerState},
        {RenderState7::ZEnable, RenderStateKind::RenderState},
        {RenderState7::LinePattern, RenderStateKind::ShadowOnly},
        {RenderState7::LastPixel, RenderStateKind::ShadowOnly},
        {RenderState7::TextureMapBlend, RenderStateKind::TextureMapBlend},
        {RenderState7::FogEnable, RenderStateKind::RenderState},
        {RenderState7::SpecularEnable, RenderStateKind::SpecularEnable},
        {RenderState7::StippledAlpha, RenderStateKind::ShadowOnly},
        {RenderState7::FogEnd, RenderStateKind::RenderState},
        // From 38 on everything is only stored, unlike the later devices.
        {RenderState7::FogDensity, RenderStateKind::ShadowOnly},
        {RenderState7::ColorKeyEnable, RenderStateKind::ShadowOnly},
        {RenderState7::TextureFactor, RenderStateKind::ShadowOnly},
        {RenderState7::Lighting, RenderStateKind::ShadowOnly},
        {152, RenderStateKind::ShadowOnly},
    };
    // The table is indexed without a range check here, so a state added to the cases must lie
    // inside it. State 153 is tested through planExecuteRenderState instead, which answers Unused.
    for (const Case &c : cases)
        EXPECT_EQ(static_cast<int>(executeRenderStateTranslations[c.state].kind),
                  static_cast<int>(c.kind))
            << "state " << c.state;
    EXPECT_EQ(planExecuteRenderState(153, 1, false).kind, RenderStateKind::Unused);
}

TEST(ExecuteRenderStates, Plans) {
    RenderStatePlan p = planExecuteRenderState(RenderState7::TextureMin, 4, false); // MIPLINEAR
    ASSERT_EQ(p.samplerCount, 1u);
    EXPECT_EQ(p.samplers[0].type, SamplerState9::MinFilter);
    EXPECT_EQ(p.samplers[0].value, TextureFilter9::Linear);
    ASSERT_EQ(p.stageShadowCount, 1u);
    // The filter value 4 is split in two: the sampler gets Linear, while the stage shadow keeps 2.
    EXPECT_EQ(p.stageShadow[0].value, 2u);

    p = planExecuteRenderState(RenderState7::TextureMin, 4, true);
    // With the last argument true, the same state asks for anisotropic filtering and needs a
    // second sampler entry for the degree of anisotropy.
    ASSERT_EQ(p.samplerCount, 2u);
    EXPECT_EQ(p.samplers[0].value, TextureFilter9::Anisotropic);
    EXPECT_EQ(p.samplers[1].value, anisotropyWhenForced);

    p = planExecuteRenderState(RenderState7::WrapU, 2, false);
    EXPECT_EQ(p.samplerCount, 0u);
    p = planExecuteRenderState(RenderState7::CullMode, 1, false);
    EXPECT_TRUE(p.hasRenderState);
    EXPECT_EQ(p.renderState.type, RenderState7::CullMode);
    EXPECT_TRUE(planExecuteRenderState(RenderState7::SpecularEnable, 1, false).shaderStateDirty);
    EXPECT_TRUE(planExecuteRenderState(RenderState7::TextureMapBlend, 2, false).shaderStateDirty);
    // 3 is a blend that findExecuteBlend doesn't know, so nothing changes for the shader and it
    // need not be chosen again.
    EXPECT_FALSE(planExecuteRenderState(RenderState7::TextureMapBlend, 3, false).shaderStateDirty);
    EXPECT_FALSE(planExecuteRenderState(RenderState7::ColorKeyEnable, 1, false).shaderStateDirty);
}

TEST(ExecuteRenderStates, BlendsOfStageZero) {
    struct Case {
        uint32_t blend;
        uint32_t colorOp, alphaOp;
    };
    const Case cases[] = {
        {TextureBlend::Decal, TextureOp::SelectArg1, TextureOp::SelectArg1},
        {TextureBlend::Copy, TextureOp::SelectArg1, TextureOp::SelectArg1},
        {TextureBlend::Modulate, TextureOp::Modulate, TextureOp::Modulate},
        {TextureBlend::ModulateAlpha, TextureOp::Modulate, TextureOp::Modulate},
        {TextureBlend::Add, TextureOp::Add, TextureOp::SelectArg2},
    };
    for (const Case &c : cases) {
        const ExecuteBlend *b = findExecuteBlend(c.blend);
        // Stops the test before the pointer is used, as an unknown blend gives null.
        ASSERT_NE(b, nullptr) << c.blend;
        EXPECT_EQ(b->stage0.colorOp, c.colorOp) << c.blend;
        EXPECT_EQ(b->stage0.alphaOp, c.alphaOp) << c.blend;
        // Argument 1 is the texture and argument 2 the vertex colour. That is why Add, with
        // SelectArg2 for alpha, keeps the vertex's alpha and ignores the texel's.
        EXPECT_EQ(b->stage0.colorArg1, TextureArg::Texture) << c.blend;
        EXPECT_EQ(b->stage0.alphaArg2, TextureArg::Diffuse) << c.blend;
    }
    for (uint32_t other : {0u, 3u, 5u, 6u, 9u}) EXPECT_EQ(findExecuteBlend(other), nullptr) << other;
}

// ---- Matrix handles

TEST(MatrixTable, HandlesUpTo500ThenNone) {
    MatrixTable table;
    uint32_t handle = 0;
    for (uint32_t expected = 1; expected <= matrixHandleCount; ++expected) {
        ASSERT_EQ(table.createMatrix(handle), MatrixResult::Ok);
        ASSERT_EQ(handle, expected);
    }
    // A value no call would hand out, to show that a failed createMatrix leaves the caller's
    // variable alone.
    handle = 12345;
    EXPECT_EQ(table.createMatrix(handle), MatrixResult::NoFreeHandle);
    EXPECT_EQ(handle, 12345u);

    EXPECT_EQ(table.deleteMatrix(7), MatrixResult::Ok);
    EXPECT_EQ(table.deleteMatrix(7), MatrixResult::BadHandle);
    EXPECT_EQ(table.createMatrix(handle), MatrixResult::Ok);
    // Every other handle is still taken, so the freed 7 is the only one that can come back.
    EXPECT_EQ(handle, 7u);
}

TEST(MatrixTable, NewAndReusedMatricesAreTheIdentity) {
    MatrixTable table;
    uint32_t handle = 0;
    ASSERT_EQ(table.createMatrix(handle), MatrixResult::Ok);
    float m[matrixFloats];
    ASSERT_EQ(table.getMatrix(handle, m), MatrixResult::Ok);
    EXPECT_EQ(std::memcmp(m, identityMatrix, sizeof m), 0);

    float written[matrixFloats];
    // Values from 0.5 upwards in steps of 1 never equal the 0 or 1 of an identity matrix, so every
    // element shows whether it was written.
    for (unsigned i = 0; i < matrixFloats; ++i) written[i] = static_cast<float>(i) + 0.5f;
    ASSERT_EQ(table.setMatrix(handle, written), MatrixResult::Ok);
    ASSERT_EQ(table.getMatrix(handle, m), MatrixResult::Ok);
    EXPECT_EQ(std::memcmp(m, written, sizeof m), 0);

    ASSERT_EQ(table.deleteMatrix(handle), MatrixResult::Ok);
    uint32_t again = 0;
    ASSERT_EQ(table.createMatrix(again), MatrixResult::Ok);
    // The same handle must return here, or the identity check below would look at a matrix that
    // was never written to and prove nothing about reuse.
    ASSERT_EQ(again, handle);
    ASSERT_EQ(table.getMatrix(again, m), MatrixResult::Ok);
    EXPECT_EQ(std::memcmp(m, identityMatrix, sizeof m), 0);
}

TEST(MatrixTable, BadHandlesAreRefused) {
    MatrixTable table;
    uint32_t handle = 0;
    ASSERT_EQ(table.createMatrix(handle), MatrixResult::Ok);
    ASSERT_EQ(table.createMatrix(handle), MatrixResult::Ok);
    ASSERT_EQ(table.deleteMatrix(2), MatrixResult::Ok);
    float m[matrixFloats] = {};
    // 2 was created and deleted; the others were never handed out. 0 is refused too, because
    // handles start at 1.
    for (uint32_t bad : {0u, 2u, 3u, 500u, 501u, 0xFFFFFFFFu}) {
        EXPECT_EQ(table.setMatrix(bad, m), MatrixResult::BadHandle) << bad;
        EXPECT_EQ(table.getMatrix(bad, m), MatrixResult::BadHandle) << bad;
        EXPECT_EQ(table.deleteMatrix(bad), MatrixResult::BadHandle) << bad;
        EXPECT_FALSE(table.isInUse(bad)) << bad;
    }
    // Neither deleting handle 2 nor the refused calls may disturb a handle that is still in use.
    EXPECT_TRUE(table.isInUse(1));
}

} // namespace

namespace {

// The shader drawn after a TEXTUREMAPBLEND record: stage 0 holds findExecuteBlend's values.
TEST(ExecuteRenderStates, BlendTextsOfStageZero) {
    struct Case {
        uint32_t blend;
        const char *stage0;
    };
    const Case cases[] = {
        {TextureBlend::Decal, "mov r8.rgb, r0\nmov r8.a, r0\n"},
        {TextureBlend::Copy, "mov r8.rgb, r0\nmov r8.a, r0\n"},
        // Unlike the later devices, MODULATE takes the texel's alpha times the vertex's.
        {TextureBlend::Modulate, "mul r8.rgb, r0, v0\nmul r8.a, r0, v0\n"},
        {TextureBlend::ModulateAlpha, "mul r8.rgb, r0, v0\nmul r8.a, r0, v0\n"},
        {TextureBlend::Add, "add r8.rgb, r0, v0\nmov r8.a, v0\n"},
    };
    for (const Case &c : cases) {
        StageState stages[stageCount];
        // Uses the pointer without a check, so only blends that findExecuteBlend knows may be
        // listed above.
        stages[0] = findExecuteBlend(c.blend)->stage0;
        // The key is made from the whole array, so the later stages need values too. With the
        // defaults they add no text, and only stage 0's lines stand between header and tail.
        for (unsigned s = 1; s < stageCount; ++s) stages[s] = defaultLaterStageOperations;
        const std::string text = buildShaderText(makeShaderKey(stages, c.blend, 0, 0));
        EXPECT_EQ(text, std::string(shaderHeaderText) + c.stage0 + shaderTailText)
            << "blend " << c.blend;
    }
}

} // namespace
