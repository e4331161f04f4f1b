/*
 * Turns an execute buffer into an ExecuteProgram: a copy of its vertices plus a flat list of
 * steps. decodeExecuteBuffer resets the program, proves both byte ranges lie in the buffer, copies
 * the vertices and only then lets a Decoder walk the instructions. The Decoder checks records
 * against those vertices and appends to the program's lists, undoing a faulty instruction before
 * it stops. The functions after it are separate helpers that share no state with the walk: one
 * widens a line into two triangles, the others map texture blends and render states.
 */
#include "core/execute_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Copies the record out with memcpy because instruction offsets can put it at any alignment, where
// reading through a cast pointer would be undefined. It checks no bounds, so the caller must know
// that sizeof(Record) bytes are there.
template <typename Record>
Record readRecord(const uint8_t *at) {
    Record r;
    std::memcpy(&r, at, sizeof r);
    return r;
}

// One walk over the instruction range. Positions are 64-bit so that no sum of a game's
// offsets and counts can wrap.
class Decoder {
public:
    // Nothing here knows the buffer's size, so the instruction range must be checked before
    // construction. The program's vertices must also be in place before the walk, since namable
    // measures against their number.
    Decoder(const uint8_t *buffer, const ExecuteData &data, ExecuteProgram &program)
        : buffer_(buffer), vertexCount_(data.vertexCount), program_(program),
          end_(uint64_t{data.instructionOffset} + data.instructionLength),
          position_(data.instructionOffset) {}

    // Reaching the end of the range is as good a finish as an Exit instruction; the difference is
    // that Exit leaves a step behind. On a fault, the steps of earlier instructions stay in the
    // program and faultOffset tells where the bad one starts.
    ExecuteResult walk() {
        while (position_ < end_) {
            const uint64_t at = position_;
            if (end_ - at < sizeof(ExecuteInstruction)) return fault(ExecuteResult::HeaderOutside, at);
            const auto header = readRecord<ExecuteInstruction>(buffer_ + at);
            // Exit is handled before the record check, so its size and count fields are ignored.
            if (header.opcode == ExecuteOp::Exit) {
                addStep(ExecuteStepKind::Exit, at);
                return ExecuteResult::Ok;
            }
            // Widened before multiplying, so the product of the two header fields is computed in
            // 64 bits.
            const uint64_t recordBytes = uint64_t{header.size} * header.count;
            // Subtracting is sound here because the header check above left at least
            // sizeof(ExecuteInstruction) bytes before end_.
            if (recordBytes > end_ - at - sizeof(ExecuteInstruction))
                return fault(ExecuteResult::RecordsOutside, at);

            // Sizes are noted before the instruction runs, because a handler may fail on a later
            // record after earlier ones have already added steps, indices or statuses.
            const size_t stepsBefore = program_.steps.size();
            const size_t indicesBefore = program_.indices.size();
            const size_t statusesBefore = program_.statuses.size();
            const ExecuteStatus statusBefore = program_.status;
            const ExecuteResult r = instruction(header, at);
            if (r != ExecuteResult::Ok) {
                // Nothing of the faulty instruction is carried out.
                program_.steps.resize(stepsBefore);
                program_.indices.resize(indicesBefore);
                program_.statuses.resize(statusesBefore);
                program_.status = statusBefore;
                return fault(r, at);
            }
            if (ended_) return ExecuteResult::Ok;
            // An unchanged position means no branch was taken, so the walk moves past the header
            // and all its records. A taken branch has already set position_, and adding to it here
            // would overshoot the target.
            if (position_ == at) position_ = at + sizeof(ExecuteInstruction) + recordBytes;
        }
        return ExecuteResult::Ok;
    }

private:
    // Records are spaced by the size given in the header, not by the size of the type read. With a
    // header size of 12 and an 8-byte type, record 2 starts 24 bytes after the header and the last
    // 4 bytes of each record are skipped.
    const uint8_t *record(uint64_t at, const ExecuteInstruction &header, unsigned i) const {
        return buffer_ + at + sizeof(ExecuteInstruction) + uint64_t{header.size} * i;
    }

    // The returned reference points into program_.steps, so fill the step in before adding
    // another, which may move the storage. Fields the caller leaves alone stay zero.
    ExecuteStep &addStep(ExecuteStepKind kind, uint64_t at) {
        ExecuteStep step{};
        step.kind = kind;
        step.instructionOffset = at;
        program_.steps.push_back(step);
        return program_.steps.back();
    }

    ExecuteResult fault(ExecuteResult r, uint64_t at) {
        program_.faultOffset = at;
        return r;
    }

    ExecuteResult instruction(const ExecuteInstruction &header, uint64_t at) {
        switch (header.opcode) {
        case ExecuteOp::Point: return points(header, at);
        case ExecuteOp::Line: return draw<ExecuteLine>(header, at, ExecuteStepKind::Lines);
        case ExecuteOp::Triangle:
            return draw<ExecuteTriangle>(header, at, ExecuteStepKind::Triangles);
        case ExecuteOp::StateRender: return states(header, at, ExecuteStepKind::RenderState);
        case ExecuteOp::StateLight: return states(header, at, ExecuteStepKind::LightState);
        case ExecuteOp::StateTransform: return states(header, at, ExecuteStepKind::TransformState);
        case ExecuteOp::MatrixLoad:
            return each<ExecuteMatrixLoad>(header, at, [&](const ExecuteMatrixLoad &m) {
                ExecuteStep &step = addStep(ExecuteStepKind::MatrixLoad, at);
                step.state = m.destMatrix;
                step.value = m.srcMatrix;
                return ExecuteResult::Ok;
            });
        case ExecuteOp::MatrixMultiply:
            return each<ExecuteMatrixMultiply>(header, at, [&](const ExecuteMatrixMultiply &m) {
                ExecuteStep &step = addStep(ExecuteStepKind::MatrixMultiply, at);
                step.state = m.destMatrix;
                step.value = m.srcMatrix1;
                step.operand = m.srcMatrix2;
                return ExecuteResult::Ok;
            });
        case ExecuteOp::ProcessVertices:
            return each<ExecuteProcessVertices>(header, at, [&](const ExecuteProcessVertices &p) {
                // Only the operation bits are range-checked; the step keeps the flags whole.
                const uint32_t operation = p.flags & ProcessVerticesFlag::OperationMask;
                if (operation > ProcessVerticesFlag::Copy) return ExecuteResult::UnknownOperation;
                // Both the source run and the destination run must lie among the copied vertices,
                // as both use the same count.
                if (!namable(p.start, p.count) || !namable(p.dest, p.count))
                    return ExecuteResult::VertexNumberOutside;
                ExecuteStep &step = addStep(ExecuteStepKind::ProcessVertices, at);
                step.state = p.flags;
                step.first = p.start;
                step.operand = p.dest;
                step.count = p.count;
                return ExecuteResult::Ok;
            });
        case ExecuteOp::TextureLoad:
            return each<ExecuteTextureLoad>(header, at, [&](const ExecuteTextureLoad &t) {
                ExecuteStep &step = addStep(ExecuteStepKind::TextureLoad, at);
                step.state = t.destTexture;
                step.value = t.srcTexture;
                return ExecuteResult::Ok;
            });
        case ExecuteOp::SetStatus:
            return each<ExecuteStatus>(header, at, [&](const ExecuteStatus &s) {
                // The status changes during decoding, not just in the step list, because later
                // branches test it. With several records the last one stands.
                program_.status = s;
                ExecuteStep &step = addStep(ExecuteStepKind::SetStatus, at);
                // Taken before the push_back, so the size is the index the new status is about to
                // get.
                step.first = static_cast<uint32_t>(program_.statuses.size());
                program_.statuses.push_back(s);
                return ExecuteResult::Ok;
            });
        case ExecuteOp::BranchForward:
            if (!fits<ExecuteBranch>(header)) return ExecuteResult::RecordTooSmall;
            branch(header, at);
            return ExecuteResult::Ok;
        default: return ExecuteResult::Ok; // SPAN and unknown: the walk steps over its records
        }
    }

    // Vertices first .. first + count - 1 are all among the copied ones.
    bool namable(uint64_t first, uint64_t count) const {
        // The 64-bit parameters keep the sum from wrapping. With 8 vertices, first 5 and count 3
        // pass, while first 6 and count 3 fail; a count of 0 passes for first up to 8.
        return first + count <= program_.vertices.size();
    }

    // Every record of the instruction in turn, read at its published size.
    template <typename Record, typename Handle>
    ExecuteResult each(const ExecuteInstruction &header, uint64_t at, Handle handle) {
        // Checked once up front, since one size holds for every record. The walk has already shown
        // that size * count bytes are in range, so each read of sizeof(Record) then stays inside
        // too.
        if (!fits<Record>(header)) return ExecuteResult::RecordTooSmall;
        for (unsigned i = 0; i < header.count; ++i) {
            const ExecuteResult r = handle(readRecord<Record>(record(at, header, i)));
            if (r != ExecuteResult::Ok) return r;
        }
        return ExecuteResult::Ok;
    }

    ExecuteResult points(const ExecuteInstruction &header, uint64_t at) {
        return each<ExecutePoint>(header, at, [&](const ExecutePoint &p) {
            if (!namable(p.first, p.count)) return ExecuteResult::VertexNumberOutside;
            // An empty run adds no step, as it has no highest vertex: first 0 would give -1, which
            // the cast below turns into 65535. Its first number has still been checked.
            if (p.count == 0) return ExecuteResult::Ok;
            ExecuteStep &step = addStep(ExecuteStepKind::Points, at);
            step.first = p.first;
            step.count = p.count;
            step.lowestVertex = p.first;
            // For first 10 and count 5 the highest vertex is 14.
            step.highestVertex = static_cast<uint16_t>(p.first + p.count - 1);
            return ExecuteResult::Ok;
        });
    }

    template <typename Record>
    static bool fits(const ExecuteInstruction &header) {
        // Without records the size field is never used, so any value is accepted. A size larger
        // than the type is fine as well.
        return header.count == 0 || header.size >= sizeof(Record);
    }

    static unsigned vertexNumbers(const ExecuteLine &l, uint16_t (&v)[3]) {
        v[0] = l.v1;
        v[1] = l.v2;
        return 2;
    }
    static unsigned vertexNumbers(const ExecuteTriangle &t, uint16_t (&v)[3]) {
        v[0] = t.v1;
        v[1] = t.v2;
        v[2] = t.v3;
        return 3;
    }

    // Makes one step for the whole instruction, unlike points, which makes one per record. The
    // vertex numbers go into the shared index list, and the step holds where they begin.
    template <typename Record>
    ExecuteResult draw(const ExecuteInstruction &header, uint64_t at, ExecuteStepKind kind) {
        if (!fits<Record>(header)) return ExecuteResult::RecordTooSmall;
        if (header.count == 0) return ExecuteResult::Ok;
        const size_t first = program_.indices.size();
        // Starting at the opposite extremes makes the first vertex replace both. Triangles 4,7,5
        // and 7,5,9 end with lowest 4 and highest 9.
        uint16_t lowest = UINT16_MAX, highest = 0;
        for (unsigned i = 0; i < header.count; ++i) {
            uint16_t v[3];
            const unsigned n = vertexNumbers(readRecord<Record>(record(at, header, i)), v);
            for (unsigned k = 0; k < n; ++k) {
                // Indices already pushed for this instruction are left in place here; walk trims
                // them when it sees the error.
                if (v[k] >= vertexCount_) return ExecuteResult::VertexNumberOutside;
                lowest = std::min(lowest, v[k]);
                highest = std::max(highest, v[k]);
                program_.indices.push_back(v[k]);
            }
        }
        ExecuteStep &step = addStep(kind, at);
        step.first = static_cast<uint32_t>(first);
        // Counts lines or triangles, not indices: four triangles give a count of 4 and twelve
        // indices.
        step.count = header.count;
        step.lowestVertex = lowest;
        step.highestVertex = highest;
        return ExecuteResult::Ok;
    }

    ExecuteResult states(const ExecuteInstruction &header, uint64_t at, ExecuteStepKind kind) {
        return each<ExecuteState>(header, at, [&](const ExecuteState &s) {
            ExecuteStep &step = addStep(kind, at);
            step.state = s.state;
            step.value = s.value;
            return ExecuteResult::Ok;
        });
    }

    // With status 5, mask 4 and value 4, the masked status equals the value, so negate 0 takes the
    // branch and negate 1 does not. Any other negate value never branches.
    static bool taken(const ExecuteBranch &b, uint32_t status) {
        const bool equal = (status & b.mask) == b.value;
        return (b.negate == 0 && equal) || (b.negate == 1 && !equal);
    }

    // Tries the records in order and follows the first that matches the current status. The step
    // is added either way; its state stays 0 when no record matches, and the walk goes on after
    // the instruction.
    void branch(const ExecuteInstruction &header, uint64_t at) {
        ExecuteStep &step = addStep(ExecuteStepKind::Branch, at);
        for (unsigned i = 0; i < header.count; ++i) {
            const auto b = readRecord<ExecuteBranch>(record(at, header, i));
            if (!taken(b, program_.status.status)) continue;
            // The offset counts from the branch instruction's own header: a branch at 40 with
            // offset 24 continues at 64.
            const uint64_t target = at + b.offset;
            step.state = 1;
            // The step's field is 32 bits wide, so a larger target is clamped instead of wrapping
            // to a small, plausible offset. The walk itself uses the full value.
            step.value = static_cast<uint32_t>(std::min<uint64_t>(target, UINT32_MAX));
            // An offset of 0 and a target at or past the end both end the walk; any other
            // target lies ahead, so the walk always makes progress.
            if (b.offset == 0 || target >= end_) ended_ = true;
            else position_ = target;
            return;
        }
    }

    const uint8_t *buffer_;
    const uint32_t vertexCount_;
    ExecuteProgram &program_;
    const uint64_t end_;
    uint64_t position_;
    // Set by branch to tell walk to stop, since position_ alone can't express an offset of 0.
    bool ended_ = false;
};

} // namespace

ExecuteResult decodeExecuteBuffer(const uint8_t *buffer, size_t bufferSize,
                                  const ExecuteData &data, ExecuteProgram &program) {
    program.vertices.clear();
    program.indices.clear();
    program.steps.clear();
    program.statuses.clear();
    program.status = data.status;
    program.faultOffset = 0;

    // A null buffer counts as empty, so any range with something in it fails the checks below.
    const uint64_t size = buffer ? bufferSize : 0;
    const uint64_t vertexBytes = uint64_t{data.vertexCount} * sizeof(TlVertex);
    // An empty range reads nothing, so only a range with something in it must lie inside.
    if (vertexBytes != 0 && (data.vertexOffset > size || vertexBytes > size - data.vertexOffset)) {
        program.faultOffset = data.vertexOffset;
        return program.result = ExecuteResult::VertexRangeOutside;
    }
    // Comparing with the space left avoids adding offset and length, which could wrap. For size
    // 100, offset 90 and length 20, only 10 bytes are left, so the range is refused.
    if (data.instructionLength != 0 &&
        (data.instructionOffset > size || data.instructionLength > size - data.instructionOffset)) {
        program.faultOffset = data.instructionOffset;
        return program.result = ExecuteResult::InstructionRangeOutside;
    }

    try {
        // The range check above covered the full declared count, while at most executeVertexLimit
        // vertices are copied.
        const size_t usable = std::min(data.vertexCount, executeVertexLimit);
        program.vertices.resize(usable);
        if (usable) std::memcpy(program.vertices.data(), buffer + data.vertexOffset,
                                usable * sizeof(TlVertex));
        Decoder decoder(buffer, data, program);
        program.result = decoder.walk();
    } catch (const std::bad_alloc &) {
        // A failed allocation can strike halfway through an instruction, so the whole partial
        // program is dropped and the status goes back to its starting value.
        program.vertices.clear();
        program.indices.clear();
        program.steps.clear();
        program.statuses.clear();
        program.status = data.status;
        program.result = ExecuteResult::OutOfMemory;
    }
    return program.result;
}

// ---- Lines --------------------------------------------------------------------------

std::array<TlVertex, 6> lineQuadVertices(const TlVertex &v1, const TlVertex &v2) {
    // Builds a one-pixel-wide quad around the line as two triangles sharing the edge q2-q3. The
    // two wind in opposite directions, so culling by winding would drop one of them. If both ends
    // coincide, the quad has no area.
    float farDepth;
    // The constant holds the float's bit pattern, so its bytes are copied rather than its number
    // converted.
    std::memcpy(&farDepth, &lineFarDepthBits, sizeof farDepth);
    TlVertex a = v1, b = v2;
    if (a.sz >= 1.0f) a.sz = farDepth;
    if (b.sz >= 1.0f) b.sz = farDepth;
    // Orders the ends by sy, so a line gives the same corners whichever way round it is passed,
    // unless both ends have equal sy.
    if (b.sy - a.sy < 0.0f) std::swap(a, b);
    const float dx = b.sx - a.sx, dy = b.sy - a.sy;

    auto shifted = [](TlVertex v, float x, float y) {
        v.sx += x;
        v.sy += y;
        return v;
    };
    TlVertex q1, q2, q3, q4;
    // Widens across the longer direction. A line from (0,0) to (10,2) is mostly horizontal, so its
    // ends move by half a pixel in y: corners (0,0.5), (0,-0.5), (10,2.5) and (10,1.5). Exact
    // diagonals take this path too.
    if (std::abs(dx) >= std::abs(dy)) {
        q1 = shifted(a, 0.0f, 0.5f);
        q2 = shifted(a, 0.0f, -0.5f);
        q3 = shifted(b, 0.0f, 0.5f);
        q4 = shifted(b, 0.0f, -0.5f);
    } else {
        q1 = shifted(b, -0.5f, 0.0f);
        q2 = shifted(a, -0.5f, 0.0f);
        q3 = shifted(b, 0.5f, 0.0f);
        q4 = shifted(a, 0.5f, 0.0f);
    }
    return {q1, q2, q3, q2, q3, q4};
}

// ---- Render states ------------------------------------------------------------------

namespace {

// Colour and alpha both take the texture as first argument and the diffuse colour as second, so
// SelectArg1 means texture alone and SelectArg2 diffuse alone. The Add entry below thus adds
// colours but keeps the diffuse alpha.
constexpr StageState executeState(uint32_t colorOp, uint32_t alphaOp) {
    return {colorOp, TextureArg::Texture, TextureArg::Diffuse,
            alphaOp, TextureArg::Texture, TextureArg::Diffuse};
}

constexpr ExecuteBlend executeBlends[] = {
    {TextureBlend::Decal, executeState(TextureOp::SelectArg1, TextureOp::SelectArg1)},
    {TextureBlend::Copy, executeState(TextureOp::SelectArg1, TextureOp::SelectArg1)},
    {TextureBlend::Modulate, executeState(TextureOp::Modulate, TextureOp::Modulate)},
    {TextureBlend::ModulateAlpha, executeState(TextureOp::Modulate, TextureOp::Modulate)},
    {TextureBlend::Add, executeState(TextureOp::Add, TextureOp::SelectArg2)},
};

} // namespace

// Returns a pointer into the constant table, so it stays valid and must not be freed; null means
// the blend has no entry.
const ExecuteBlend *findExecuteBlend(uint32_t textureMapBlend) {
    for (const ExecuteBlend &blend : executeBlends)
        if (blend.blend == textureMapBlend) return &blend;
    return nullptr;
}

RenderStatePlan planExecuteRenderState(uint32_t state, uint32_t value, bool anisotropicEnabled) {
    // Guards the table index below: state 0 and states from renderStateShadowSize up get a default
    // plan.
    if (state == 0 || state >= renderStateShadowSize) return RenderStatePlan{};
    RenderStatePlan plan =
        planRenderStateFrom(executeRenderStateTranslations[state], value, anisotropicEnabled);
    // Overrides the flag for this one kind: a blend value without a table entry leaves the shader
    // state unmarked.
    if (plan.kind == RenderStateKind::TextureMapBlend)
        plan.shaderStateDirty = findExecuteBlend(value) != nullptr;
    return plan;
}
