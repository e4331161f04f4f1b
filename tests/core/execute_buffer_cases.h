/*
 * Each case pairs a buffer and its description with the result and the steps that reading it must
 * yield. ExecuteBufferBuilder collects vertices and instruction bytes in two separate lists;
 * buffer() joins them and data() describes the same layout, so both can be taken at any point.
 * executeBufferCases builds the table through two helpers: one uses the builder's own description,
 * the other takes a description that the case has altered. Bad buffers are made either that way or
 * by writing headers and raw bytes that do not agree.
 */
#pragma once
// Execute buffers as a game builds them, good and bad, with what reading them must give.
// Shared by the unit tests and the writer of the fuzzers' seed corpus.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/execute_buffer.h"

// Vertices first, then the instruction stream, as games lay them out.
class ExecuteBufferBuilder {
public:
    ExecuteBufferBuilder &vertex(float x, float y, float z = 0.5f, uint32_t color = 0xFFFFFFFF) {
        vertices_.push_back({x, y, z, 1.0f, color, 0, 0.0f, 0.0f});
        return *this;
    }
    // Writes the header alone and checks nothing against it, so a case can claim records that do
    // not follow or a record size that is too small.
    ExecuteBufferBuilder &header(uint8_t opcode, uint8_t size, uint16_t count) {
        return raw(ExecuteInstruction{opcode, size, count});
    }
    // One instruction whose records are `size` bytes apart (the published size by default).
    template <typename Record>
    ExecuteBufferBuilder &op(uint8_t opcode, std::initializer_list<Record> records,
                             uint8_t size = sizeof(Record)) {
        header(opcode, size, static_cast<uint16_t>(records.size()));
        for (const Record &r : records) {
            // The scratch buffer is never shorter than the record, so the copy below fits even
            // when size is smaller; only the first size bytes are then kept. A larger size pads:
            // an 8-byte triangle at size 12 is followed by four bytes of 0xEE, which a reader must
            // step over.
            std::vector<uint8_t> bytes(size < sizeof r ? sizeof r : size, 0xEE);
            std::memcpy(bytes.data(), &r, sizeof r);
            instructions_.insert(instructions_.end(), bytes.begin(), bytes.begin() + size);
        }
        return *this;
    }
    // Copies the value's bytes as they lie in memory and adds no alignment, so the following
    // instruction can start at any address.
    template <typename T>
    ExecuteBufferBuilder &raw(const T &value) {
        const auto *p = reinterpret_cast<const uint8_t *>(&value);
        instructions_.insert(instructions_.end(), p, p + sizeof value);
        return *this;
    }
    ExecuteBufferBuilder &exit() { return header(ExecuteOp::Exit, 0, 0); }
    // Where the next instruction starts, from the start of the stream.
    uint32_t here() const { return static_cast<uint32_t>(instructions_.size()); }
    // The vertex range is placed `vertexOffset` bytes into the buffer.
    ExecuteBufferBuilder &startVerticesAt(uint32_t offset) {
        // The gap in front is filled with zeros, and the instruction stream moves along with the
        // vertices.
        vertexOffset_ = offset;
        return *this;
    }

    // The order of gap, vertices and instructions must agree with the offsets in data(); a change
    // to one needs the same change in the other. Without vertices the middle part is simply empty.
    std::vector<uint8_t> buffer() const {
        std::vector<uint8_t> b(vertexOffset_, 0);
        const auto *v = reinterpret_cast<const uint8_t *>(vertices_.data());
        b.insert(b.end(), v, v + vertices_.size() * sizeof(TlVertex));
        b.insert(b.end(), instructions_.begin(), instructions_.end());
        return b;
    }
    ExecuteData data() const {
        ExecuteData d{};
        d.size = sizeof d;
        d.vertexOffset = vertexOffset_;
        d.vertexCount = static_cast<uint32_t>(vertices_.size());
        // With four vertices of 32 bytes and no gap the stream starts at byte 128. A gap of 3
        // moves it to 131.
        d.instructionOffset = vertexOffset_ + d.vertexCount * static_cast<uint32_t>(sizeof(TlVertex));
        d.instructionLength = here();
        return d;
    }

private:
    uint32_t vertexOffset_ = 0;
    std::vector<TlVertex> vertices_;
    std::vector<uint8_t> instructions_;
};

// buffer and data are what a reader is given, result and steps what it must answer. For a bad
// buffer, steps holds what came out before the fault, which may be nothing.
struct ExecuteCase {
    std::string name;
    std::vector<uint8_t> buffer;
    ExecuteData data;
    ExecuteResult result;
    std::vector<ExecuteStepKind> steps;
};

// Valid vertex numbers are 0 to 3 in the cases built on this, so 4 is the first one outside.
inline ExecuteBufferBuilder fourVertices() {
    ExecuteBufferBuilder b;
    b.vertex(10, 20).vertex(30, 20).vertex(10, 40).vertex(30, 40);
    return b;
}

inline std::vector<ExecuteCase> executeBufferCases() {
    using K = ExecuteStepKind;
    using R = ExecuteResult;
    std::vector<ExecuteCase> cases;
    // Takes the description from the builder, so any fault lies in the instruction stream itself.
    auto add = [&](std::string name, const ExecuteBufferBuilder &b, R result,
                   std::vector<K> steps) {
        cases.push_back({std::move(name), b.buffer(), b.data(), result, std::move(steps)});
    };
    // Keeps the buffer intact and lets the description disagree with it; the caller starts from
    // b.data() and changes the fields under test.
    auto addWithData = [&](std::string name, const ExecuteBufferBuilder &b, ExecuteData d,
                           R result, std::vector<K> steps) {
        cases.push_back({std::move(name), b.buffer(), d, result, std::move(steps)});
    };
    const ExecuteTriangle t012{0, 1, 2, 0}, t123{1, 2, 3, 0};
    const ExecuteState cullNone{RenderState7::CullMode, 1};

    // ---- Good buffers
    {
        auto b = fourVertices();
        // A state instruction gives one step per record, while a triangle or line instruction
        // gives a single step for all its records. Two states, two triangles and two lines thus
        // make four steps before EXIT.
        b.op<ExecuteState>(ExecuteOp::StateRender, {cullNone, {RenderState7::ZEnable, 0}})
            .op<ExecuteTriangle>(ExecuteOp::Triangle, {t012, t123})
            .op<ExecuteLine>(ExecuteOp::Line, {{0, 3}, {1, 2}})
            .exit();
        add("states, two triangles, two lines", b, R::Ok,
            {K::RenderState, K::RenderState, K::Triangles, K::Lines, K::Exit});
    }
    {
        auto b = fourVertices();
        b.op<ExecuteTriangle>(ExecuteOp::Triangle, {t012});
        add("stream ends without EXIT", b, R::Ok, {K::Triangles});
    }
    {
        auto b = fourVertices();
        // Every record here is followed by padding, so a reader that advances by its own idea of
        // the record size would take 0xEE bytes for the next record or header.
        b.op<ExecuteTriangle>(ExecuteOp::Triangle, {t012, t123}, 12)
            .op<ExecuteLine>(ExecuteOp::Line, {{0, 1}}, 8)
            .op<ExecuteState>(ExecuteOp::StateRender, {cullNone}, 16)
            .exit();
        add("records larger than published", b, R::Ok,
            {K::Triangles, K::Lines, K::RenderState, K::Exit});
    }
    {
        auto b = fourVertices();
        // SPAN and opcode 200 leave no step, yet their bytes must be skipped exactly or the points
        // after them are misread. The point records are a count and a first vertex; the one with
        // count 0 gives no step, so three records yield two.
        b.op<ExecuteMatrixLoad>(ExecuteOp::MatrixLoad, {{1, 2}})
            .op<ExecuteMatrixMultiply>(ExecuteOp::MatrixMultiply, {{1, 2, 3}})
            .op<ExecuteProcessVertices>(ExecuteOp::ProcessVertices, {{0, 0, 0, 4, 0}})
            .op<ExecuteTextureLoad>(ExecuteOp::TextureLoad, {{1, 2}})
            .op<ExecuteSpan>(ExecuteOp::Span, {{1, 0}})
            .op<ExecuteMatrixLoad>(200, {{1, 2}, {3, 4}}, 5)
            .op<ExecutePoint>(ExecuteOp::Point, {{1, 0}, {0, 3}, {2, 2}})
            .op<ExecuteState>(ExecuteOp::StateLight, {{1, 2}})
            .op<ExecuteState>(ExecuteOp::StateTransform, {{1, 2}, {3, 4}})
            .op<ExecuteTriangle>(ExecuteOp::Triangle, {t123})
            .exit();
        add("every opcode, SPAN and unknown ones skipped by bSize as given", b, R::Ok,
            {K::MatrixLoad, K::MatrixMultiply, K::ProcessVertices, K::TextureLoad, K::Points,
             K::Points, K::LightState, K::TransformState, K::TransformState, K::Triangles, K::Exit});
    }
    {
        // A D3D 1 frame: vertices transformed and lit into the slots after them, copied
        // back, drawn from both.
        ExecuteBufferBuilder b;
        for (int i = 0; i < 8; ++i) b.vertex(float(i), 1.0f);
        const uint32_t transformLight = ProcessVerticesFlag::TransformLight;
        const uint32_t transform = ProcessVerticesFlag::Transform | ProcessVerticesFlag::UpdateExtents;
        const uint32_t copy = ProcessVerticesFlag::Copy | ProcessVerticesFlag::NoColor;
        // Each process record gives its own step: four vertices go from slot 0 to slot 4, two from
        // slot 4 back to slot 0, and two are copied at slot 2. The draws then name vertices up to
        // 7, the last of the eight.
        b.op<ExecuteState>(ExecuteOp::StateTransform, {{1, 1}, {2, 2}, {3, 3}})
            .op<ExecuteState>(ExecuteOp::StateLight, {{1, 0x1234}, {2, 0x404040}})
            .op<ExecuteProcessVertices>(ExecuteOp::ProcessVertices,
                                        {{transformLight, 0, 4, 4, 0}, {transform, 4, 0, 2, 0}})
            .op<ExecuteProcessVertices>(ExecuteOp::ProcessVertices, {{copy, 2, 2, 2, 0}})
            .op<ExecuteTriangle>(ExecuteOp::Triangle, {t012, {4, 5, 7, 0}})
            .op<ExecutePoint>(ExecuteOp::Point, {{8, 0}})
            .exit();
        add("transform light copy and draw", b, R::Ok,
            {K::TransformState, K::TransformState, K::TransformState, K::LightState,
             K::LightState, K::ProcessVertices, K::ProcessVertices, K::ProcessVertices,
             K::Triangles, K::Points, K::Exit});
    }
    {
        auto b = fourVertices();
        // With a count of 0 the record size is not judged, so sizes of 0 and 1 pass. A branch
        // without records still gives a step; the line, triangle, render state and status
        // instructions give none.
        b.header(ExecuteOp::Line, 0, 0).header(ExecuteOp::Triangle, 1, 0)
            .header(ExecuteOp::StateRender, 0, 0).header(ExecuteOp::BranchForward, 0, 0)
            .header(ExecuteOp::SetStatus, 0, 0).exit();
        add("instructions with no records", b, R::Ok, {K::Branch, K::Exit});
    }
    {
        auto b = fourVertices();
        // The last header claims nine triangles with no bytes behind it, and would fail if the
        // walk went on past EXIT.
        b.op<ExecuteTriangle>(ExecuteOp::Triangle, {t012}).exit().header(ExecuteOp::Triangle, 8, 9);
        add("EXIT ends the walk before a bad instruction", b, R::Ok, {K::Triangles, K::Exit});
    }
    {
        // SETSTATUS 1, then a branch on bit 0 over the first triangle instruction.
        auto b = fourVertices();
        b.op<ExecuteStatus>(ExecuteOp::SetStatus, {{0, 1, {0, 0, 0, 0}}});
        const uint32_t branchAt = b.here();
        // The offset counts from the branch's own header: 4 bytes of header and 16 of record, then
        // 4 and 8 for the triangle instruction, 32 in all, which lands on the line instruction.
        const uint32_t target = branchAt + 4 + 16 + 4 + 8;
        b.op<ExecuteBranch>(ExecuteOp::BranchForward, {{1, 1, 0, target - branchAt}})
            .op<ExecuteTriangle>(ExecuteOp::Triangle, {t012})
            .op<ExecuteLine>(ExecuteOp::Line, {{0, 1}})
            .exit();
        add("status set, branch taken", b, R::Ok, {K::SetStatus, K::Branch, K::Lines, K::Exit});
    }
    {
        auto b = fourVertices();
        // Status, mask and value are those of the taken branch above; only the third field
        // differs, and it turns the outcome round.
        b.op<ExecuteStatus>(ExecuteOp::SetStatus, {{0, 1, {0, 0, 0, 0}}})
            .op<ExecuteBranch>(ExecuteOp::BranchForward, {{1, 1, 1, 28}})
            .op<ExecuteTriangle>(ExecuteOp::Triangle, {t012})
            .op<ExecuteLine>(ExecuteOp::Line, {{0, 1}})
            .exit();
        add("status set, negated branch falls through", b, R::Ok,
            {K::SetStatus, K::Branch, K::Triangles, K::Lines, K::Exit});
    }
    {
        auto b = fourVertices();
        // A mask and value of 0 match any status, so this branch is taken. Offset 0 has to end the
        // walk, since following it would return to the same branch for ever.
        b.op<ExecuteBranch>(ExecuteOp::BranchForward, {{0, 0, 0, 0}})
            .op<ExecuteTriangle>(ExecuteOp::Triangle, {t012});
        add("branch with offset 0 ends the walk", b, R::Ok, {K::Branch});
    }
    {
        auto b = fourVertices();
        // Leaving the stream through a branch is an ordinary end, so the result is still Ok and
        // the triangle is not reached.
        b.op<ExecuteBranch>(ExecuteOp::BranchForward, {{0, 0, 0, 0xFFFFFFFF}})
            .op<ExecuteTriangle>(ExecuteOp::Triangle, {t012});
        add("branch past the end ends the walk", b, R::Ok, {K::Branch});
    }
    {
        auto b = fourVertices();
        // The stream starts at the odd byte 131. The line's record is written byte by byte and
        // reads, low byte first, as vertices 0 and 3.
        b.startVerticesAt(3)
            .op<ExecuteTriangle>(ExecuteOp::Triangle, {t012})
            .header(ExecuteOp::Line, 4, 1).raw(uint8_t{0}).raw(uint8_t{0}).raw(uint8_t{3}).raw(uint8_t{0})
            .exit();
        add("unaligned vertices and records", b, R::Ok, {K::Triangles, K::Lines, K::Exit});
    }

    // ---- Bad buffers: what precedes the fault is kept, nothing after it
    {
        auto b = fourVertices();
        b.op<ExecuteTriangle>(ExecuteOp::Triangle, {t012}).exit();
        // The buffer has 128 bytes of vertices and 16 of instructions, 144 in all. Five vertices
        // would need 160. Each later variant starts again from b.data(), so it carries one fault
        // at a time.
        ExecuteData d = b.data();
        d.vertexCount = 5;
        addWithData("vertex range one past the end", b, d, R::VertexRangeOutside, {});
        d = b.data();
        // In 32 bits the product with a 32-byte vertex wraps to 0x20, and adding the offset gives
        // 0x10, which would look like a range inside the buffer.
        d.vertexOffset = 0xFFFFFFF0;
        d.vertexCount = 0x08000001; // the 32-bit product and sum wrap to small numbers
        addWithData("vertex range wrapping 32 bits", b, d, R::VertexRangeOutside, {});
        d = b.data();
        d.instructionLength += 1;
        addWithData("instruction range one past the end", b, d, R::InstructionRangeOutside, {});
        d = b.data();
        d.instructionOffset = 0xFFFFFFFF;
        d.instructionLength = 2; // wraps to 1
        addWithData("instruction range wrapping 32 bits", b, d, R::InstructionRangeOutside, {});
        d = b.data();
        // The header's 4 bytes fit, but its 8-byte record needs the stream to reach 12.
        d.instructionLength = 10; // inside the buffer, but the triangle's record runs past it
        addWithData("records past the instruction range", b, d, R::RecordsOutside, {});
    }
    {
        auto b = fourVertices();
        // Two bytes remain where a header takes four; the triangle instruction before them still
        // counts.
        b.op<ExecuteTriangle>(ExecuteOp::Triangle, {t012}).raw(uint16_t{0x0208});
        add("half a header at the end", b, R::HeaderOutside, {K::Triangles});
    }
    {
        auto b = fourVertices();
        // The header asks for 16 bytes of records and 8 follow. The one complete record yields
        // nothing, because the instruction is refused as a whole.
        b.op<ExecuteTriangle>(ExecuteOp::Triangle, {t012}).header(ExecuteOp::Triangle, 8, 2).raw(t123);
        add("fewer records than the count", b, R::RecordsOutside, {K::Triangles});
    }
    {
        auto b = fourVertices();
        // The records would take 255 times 65535, or 16711425 bytes, while only the 4 bytes of
        // EXIT follow.
        b.header(ExecuteOp::MatrixLoad, 255, 65535).exit();
        add("largest record count past the end", b, R::RecordsOutside, {});
    }
    struct Small {
        const char *name;
        uint8_t opcode;
        uint8_t size;
    };
    // Each size is smaller than the record its opcode needs, in contrast to the oversized records
    // above, which are accepted.
    for (const Small &s : {Small{"LINE", ExecuteOp::Line, 3}, Small{"TRIANGLE", ExecuteOp::Triangle, 6},
                           Small{"STATERENDER", ExecuteOp::StateRender, 4},
                           Small{"STATELIGHT", ExecuteOp::StateLight, 7},
                           Small{"STATETRANSFORM", ExecuteOp::StateTransform, 4},
                           Small{"BRANCHFORWARD", ExecuteOp::BranchForward, 12},
                           Small{"SETSTATUS", ExecuteOp::SetStatus, 16},
                           Small{"POINT", ExecuteOp::Point, 2},
                           Small{"MATRIXLOAD", ExecuteOp::MatrixLoad, 4},
                           Small{"MATRIXMULTIPLY", ExecuteOp::MatrixMultiply, 8},
                           Small{"PROCESSVERTICES", ExecuteOp::ProcessVertices, 12},
                           Small{"TEXTURELOAD", ExecuteOp::TextureLoad, 4}}) {
        auto b = fourVertices();
        b.op<ExecuteLine>(ExecuteOp::Line, {{0, 1}}).header(s.opcode, s.size, 2);
        // The two records are really there at the stated size, 6 bytes for LINE, so the size is
        // the only thing left to refuse.
        for (int i = 0; i < 2 * s.size; ++i) b.raw(uint8_t{0});
        b.exit();
        add(std::string(s.name) + " with bSize below its record", b, R::RecordTooSmall, {K::Lines});
    }
    {
        auto b = fourVertices();
        b.op<ExecuteState>(ExecuteOp::StateRender, {cullNone})
            .op<ExecuteTriangle>(ExecuteOp::Triangle, {t012, {1, 4, 2, 0}})
            .op<ExecuteLine>(ExecuteOp::Line, {{0, 1}})
            .exit();
        add("triangle naming the vertex count", b, R::VertexNumberOutside, {K::RenderState});
    }
    {
        auto b = fourVertices();
        b.op<ExecuteLine>(ExecuteOp::Line, {{0, 1}, {3, 0xFFFF}}).exit();
        add("line naming vertex 65535", b, R::VertexNumberOutside, {});
    }
    {
        // With no vertices at all even number 0 is outside.
        ExecuteBufferBuilder b;
        b.op<ExecuteLine>(ExecuteOp::Line, {{0, 0}}).exit();
        add("line with no vertices", b, R::VertexNumberOutside, {});
    }
    struct Range {
        const char *name;
        ExecuteProcessVertices record;
        R result;
    };
    // A record holds the operation, the first vertex read, the first written and the count.
    // Reading 3 from vertex 2 and writing 4 from vertex 1 both end at 5, one past the four
    // vertices. In the wrapping case 0xFFFF plus 0x10001 is 0x20000, whose low 16 bits are 0 and
    // would seem to fit.
    for (const Range &r : {Range{"PROCESSVERTICES reading past the vertices", {1, 2, 0, 3, 0}, R::VertexNumberOutside},
                           Range{"PROCESSVERTICES writing past the vertices", {0, 0, 1, 4, 0}, R::VertexNumberOutside},
                           Range{"PROCESSVERTICES of a count wrapping 16 bits", {2, 0xFFFF, 0, 0x10001, 0},
                                 R::VertexNumberOutside},
                           Range{"PROCESSVERTICES of the largest count", {2, 0, 0, 0xFFFFFFFF, 0},
                                 R::VertexNumberOutside},
                           Range{"PROCESSVERTICES of an unknown operation", {3, 0, 0, 1, 0}, R::UnknownOperation}}) {
        auto b = fourVertices();
        // The faulty record comes second in its instruction, behind a valid one. Only the
        // instruction before it may leave a step, which shows that the valid neighbour is dropped
        // too.
        b.op<ExecuteProcessVertices>(ExecuteOp::ProcessVertices, {{2, 0, 0, 4, 0}})
            .op<ExecuteProcessVertices>(ExecuteOp::ProcessVertices, {{2, 0, 0, 1, 0}, r.record})
            .op<ExecuteTriangle>(ExecuteOp::Triangle, {t012})
            .exit();
        add(r.name, b, r.result, {K::ProcessVertices});
    }
    {
        auto b = fourVertices();
        // The first record covers vertices 0 to 3 and is valid; the second wants two from vertex 3
        // and so reaches 4.
        b.op<ExecutePoint>(ExecuteOp::Point, {{4, 0}, {2, 3}}).exit();
        add("POINT naming past the vertices", b, R::VertexNumberOutside, {});
        auto c = fourVertices();
        // A count of 0xFFFF from vertex 0xFFFF is outside whatever becomes of the empty record
        // before it.
        c.op<ExecutePoint>(ExecuteOp::Point, {{0, 4}, {0xFFFF, 0xFFFF}}).exit();
        add("POINT of an empty range past the vertices", c, R::VertexNumberOutside, {});
    }
    return cases;
}
