#pragma once
// The reading of a version-1 execute buffer: the vertex range and the instruction stream
// that a game hands to IDirect3DDevice::Execute, turned into a list of steps that the device
// carries out in order.
//
// Pure computation: no Windows or Direct3D header. The records below are the published
// layouts, byte for byte, and are only ever copied out of the game's memory with memcpy
// (the game may place them at any alignment). Typical use by the device side:
//
//     ExecuteProgram &program = ...one kept per device, so that its storage is reused;
//     ExecuteData data;  memcpy(&data, &buffer->data, sizeof data);
//     ExecuteResult r = decodeExecuteBuffer(buffer->memory, buffer->size, data, program);
//     for (const ExecuteStep &step : program.steps) ...carry it out;
//     memcpy(&buffer->data.dsStatus, &program.status, sizeof program.status);
//     return r == ExecuteResult::Ok ? DD_OK
//          : r == ExecuteResult::OutOfMemory ? E_OUTOFMEMORY : DDERR_INVALIDPARAMS;
//
// The steps before a fault are kept, so that a buffer that goes wrong part of the way
// draws what it asked for up to the faulty instruction and nothing from there on. Every
// offset and count is checked in 64-bit arithmetic before anything is read, nothing outside
// the given byte range is ever read, and the walk only ever moves forward, so that it ends.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/device_state_tables.h"
#include "core/stage_shader.h"

// ---- Published records --------------------------------------------------------------

struct ExecuteInstruction { // D3DINSTRUCTION
    uint8_t opcode;
    uint8_t size;   // bytes of one record that follows
    uint16_t count; // records that follow
};
struct ExecutePoint { // D3DPOINT
    uint16_t count;
    uint16_t first;
};
struct ExecuteLine { // D3DLINE
    uint16_t v1;
    uint16_t v2;
};
struct ExecuteTriangle { // D3DTRIANGLE
    uint16_t v1;
    uint16_t v2;
    uint16_t v3;
    uint16_t flags;
};
struct ExecuteMatrixLoad { // D3DMATRIXLOAD
    uint32_t destMatrix;
    uint32_t srcMatrix;
};
struct ExecuteMatrixMultiply { // D3DMATRIXMULTIPLY
    uint32_t destMatrix;
    uint32_t srcMatrix1;
    uint32_t srcMatrix2;
};
struct ExecuteState { // D3DSTATE: a state number and its value (a DWORD or the bits of a float)
    uint32_t state;
    uint32_t value;
};
struct ExecuteProcessVertices { // D3DPROCESSVERTICES
    uint32_t flags;
    uint16_t start;
    uint16_t dest;
    uint32_t count;
    uint32_t reserved;
};
struct ExecuteTextureLoad { // D3DTEXTURELOAD
    uint32_t destTexture;
    uint32_t srcTexture;
};
struct ExecuteBranch { // D3DBRANCH
    uint32_t mask;
    uint32_t value;
    uint32_t negate; // a BOOL
    uint32_t offset; // bytes from the start of this instruction
};
struct ExecuteSpan { // D3DSPAN
    uint16_t count;
    uint16_t first;
};
struct ExecuteRect { // D3DRECT
    int32_t x1;
    int32_t y1;
    int32_t x2;
    int32_t y2;
};
struct ExecuteStatus { // D3DSTATUS
    uint32_t flags;
    uint32_t status;
    ExecuteRect extent;
};
struct ExecuteData { // D3DEXECUTEDATA
    uint32_t size;
    uint32_t vertexOffset;
    uint32_t vertexCount;
    uint32_t instructionOffset;
    uint32_t instructionLength;
    uint32_t hVertexOffset;
    ExecuteStatus status;
};
struct TlVertex { // D3DTLVERTEX
    float sx;
    float sy;
    float sz;
    float rhw;
    uint32_t color;
    uint32_t specular;
    float tu;
    float tv;
};

static_assert(sizeof(ExecuteInstruction) == 4, "D3DINSTRUCTION is 4 bytes");
static_assert(sizeof(ExecutePoint) == 4, "D3DPOINT is 4 bytes");
static_assert(sizeof(ExecuteLine) == 4, "D3DLINE is 4 bytes");
static_assert(sizeof(ExecuteTriangle) == 8, "D3DTRIANGLE is 8 bytes");
static_assert(sizeof(ExecuteMatrixLoad) == 8, "D3DMATRIXLOAD is 8 bytes");
static_assert(sizeof(ExecuteMatrixMultiply) == 12, "D3DMATRIXMULTIPLY is 12 bytes");
static_assert(sizeof(ExecuteState) == 8, "D3DSTATE is 8 bytes");
static_assert(sizeof(ExecuteProcessVertices) == 16, "D3DPROCESSVERTICES is 16 bytes");
static_assert(sizeof(ExecuteTextureLoad) == 8, "D3DTEXTURELOAD is 8 bytes");
static_assert(sizeof(ExecuteBranch) == 16, "D3DBRANCH is 16 bytes");
static_assert(sizeof(ExecuteSpan) == 4, "D3DSPAN is 4 bytes");
static_assert(sizeof(ExecuteStatus) == 24, "D3DSTATUS is 24 bytes");
static_assert(sizeof(ExecuteData) == 48, "D3DEXECUTEDATA is 48 bytes");
static_assert(sizeof(TlVertex) == 32, "D3DTLVERTEX is 32 bytes");

// D3DOPCODE values.
namespace ExecuteOp {
constexpr uint8_t Point = 1;
constexpr uint8_t Line = 2;
constexpr uint8_t Triangle = 3;
constexpr uint8_t MatrixLoad = 4;
constexpr uint8_t MatrixMultiply = 5;
constexpr uint8_t StateTransform = 6;
constexpr uint8_t StateLight = 7;
constexpr uint8_t StateRender = 8;
constexpr uint8_t ProcessVertices = 9;
constexpr uint8_t TextureLoad = 10;
constexpr uint8_t Exit = 11;
constexpr uint8_t BranchForward = 12;
constexpr uint8_t Span = 13;
constexpr uint8_t SetStatus = 14;
} // namespace ExecuteOp

// Vertex numbers of lines and triangles are 16-bit, so no instruction can name a vertex
// past this many, whatever the vertex count says.
constexpr uint32_t executeVertexLimit = 65536;

// ---- What the reading gives ---------------------------------------------------------

enum class ExecuteStepKind : uint8_t {
    Points,         // one POINT record: `count` points from vertex `first` on
    Lines,          // `count` lines, vertex numbers in pairs from indices[first]
    Triangles,      // `count` triangles, vertex numbers in threes from indices[first]
                    // (their D3DTRIFLAG bits are not kept: nothing is drawn by them)
    RenderState,    // one STATERENDER record: `state`, `value`
    LightState,     // one STATELIGHT record: `state` the light state, `value`
    TransformState, // one STATETRANSFORM record: `state` the transform, `value` a matrix handle
    MatrixLoad,     // one MATRIXLOAD record: matrix `state` = matrix `value`
    MatrixMultiply, // one MATRIXMULTIPLY record: matrix `state` = `value` x `operand`
    ProcessVertices,// one PROCESSVERTICES record: `state` its flags, `count` records from
                    // vertex `first` into transformed slots from `operand` on (both ranges
                    // lie among the copied vertices)
    TextureLoad,    // one TEXTURELOAD record: texture handle `state` loaded from handle `value`
    SetStatus,      // one SETSTATUS record: ExecuteProgram::statuses[first]
    Branch,         // a BRANCHFORWARD: `state` 1 when a record was taken, `value` then
                    // the byte offset in the buffer it leads to; the walk ended there when
                    // that is the instruction itself (dwOffset 0) or at or past the end
    Exit,           // EXIT: the walk ended here
};

struct ExecuteStep {
    ExecuteStepKind kind;
    uint64_t instructionOffset; // byte offset in the buffer of the instruction it came from
    uint32_t first;             // draws: first entry of ExecuteProgram::indices
    uint32_t count;             // draws: lines or triangles
    uint32_t state;
    uint32_t value;
    uint32_t operand;
    uint16_t lowestVertex;      // draws: the range of vertex numbers they use
    uint16_t highestVertex;
};

// D3DPROCESSVERTICES_* flags: the operation in the low three bits, then two modifiers.
namespace ProcessVerticesFlag {
constexpr uint32_t TransformLight = 0;
constexpr uint32_t Transform = 1;
constexpr uint32_t Copy = 2;
constexpr uint32_t OperationMask = 7;
constexpr uint32_t UpdateExtents = 8;
constexpr uint32_t NoColor = 16;
} // namespace ProcessVerticesFlag

enum class ExecuteResult : uint8_t {
    Ok,
    VertexRangeOutside,      // the vertex range does not lie inside the buffer
    InstructionRangeOutside, // the instruction range does not lie inside the buffer
    HeaderOutside,           // fewer than 4 bytes left for an instruction header
    RecordsOutside,          // an instruction's records run past the instruction range
    RecordTooSmall,          // bSize below the published record size of a read opcode
    VertexNumberOutside,     // a draw or PROCESSVERTICES names a vertex at or past the count
    UnknownOperation,        // a PROCESSVERTICES operation other than the three published
    OutOfMemory,
};

struct ExecuteProgram {
    // The vertex range as records, at most executeVertexLimit of them: the ones an
    // instruction can name. PROCESSVERTICES reads them (as D3DVERTEX, D3DLVERTEX or
    // D3DTLVERTEX, all 32 bytes); the draws index the transformed copies the device makes
    // of them.
    std::vector<TlVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<ExecuteStep> steps;
    // The records of the SETSTATUS steps, in order.
    std::vector<ExecuteStatus> statuses;
    // The buffer's status as the walk left it (SETSTATUS replaces it, BRANCHFORWARD reads it).
    ExecuteStatus status;
    ExecuteResult result = ExecuteResult::Ok;
    // Byte offset in the buffer of what was refused (the range start for the two range
    // faults, else the faulty instruction).
    uint64_t faultOffset = 0;
};

// Reads the buffer's bytes [buffer, buffer + bufferSize) as `data` describes them, the
// current status being data.status. Fills `program` (its old contents are dropped, its
// storage kept) and answers program.result. Never throws.
ExecuteResult decodeExecuteBuffer(const uint8_t *buffer, size_t bufferSize,
                                  const ExecuteData &data, ExecuteProgram &program);

// ---- Drawing lines as quads ---------------------------------------------------------

// A line of pre-transformed vertices as two triangles one pixel wide that cover exactly its
// pixels: Q1 Q2 Q3 Q2 Q3 Q4, from the end with the smaller sy, widened across its minor
// axis by half a pixel each way. A depth of 1.0 or more is drawn just in front of the far
// plane so that the line is not clipped away.
std::array<TlVertex, 6> lineQuadVertices(const TlVertex &v1, const TlVertex &v2);
constexpr uint32_t lineFarDepthBits = 0x3F7FFEF4; // 0.999984f

// ---- Render states inside an execute buffer -----------------------------------------

// How a STATERENDER record reaches Direct3D 9: as SetRenderState of the later devices
// for the states up to FOGTABLEEND (37); every state from 38 on (FOGDENSITY, COLORKEYENABLE,
// TEXTUREFACTOR ...) is only stored. TEXTUREMAPBLEND takes its stage-0 values from
// findExecuteBlend, never from findLegacyBlend.
namespace stateTableDetail {
constexpr std::array<RenderStateTranslation, renderStateShadowSize> makeExecuteRenderStateTable() {
    std::array<RenderStateTranslation, renderStateShadowSize> t = renderStateTranslations;
    for (uint32_t s = RenderState7::FogEnd + 1; s < renderStateShadowSize; ++s) t[s] = shadowOnly(s);
    return t;
}
} // namespace stateTableDetail

// Indexed by the state number; entry 0 is Unused.
inline constexpr std::array<RenderStateTranslation, renderStateShadowSize>
    executeRenderStateTranslations = stateTableDetail::makeExecuteRenderStateTable();

// What one STATERENDER record sends and mirrors, besides storing the value in the shadow
// (which the device does for every state it can hold, translated or not).
RenderStatePlan planExecuteRenderState(uint32_t state, uint32_t value, bool anisotropicEnabled);

// TEXTUREMAPBLEND inside an execute buffer: stage 0's six values, the same whether or not a
// texture is bound (MODULATE modulates the alpha too). NULL for the values that leave
// stage 0 as it is.
struct ExecuteBlend {
    uint32_t blend;
    StageState stage0;
};
const ExecuteBlend *findExecuteBlend(uint32_t textureMapBlend);
