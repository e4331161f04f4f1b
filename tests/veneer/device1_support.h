/*
 * Builds execute buffers in memory and runs them on a version-1 device. A test chains calls on
 * ExecuteBufferWriter, which gathers vertices and instruction bytes in two separate vectors, and
 * then passes it to Device1Fixture::execute(). That makes a buffer, has the writer copy both parts
 * into it and set the matching execute data, and runs it inside a scene. The fixture records each
 * device and buffer it creates and releases them in TearDown, so tests must not release them too.
 */
#pragma once
// What the version-1 device tests share: a device asked of a surface with
// QueryInterface(IID_IDirect3DDevice), execute buffers built as a game builds them (vertices,
// then instructions), and the surface's pixels read back through Lock.
#include "device7_support.h"

#include <cstring>
#include <initializer_list>

namespace device1_support {

using namespace device7_support;

// Vertices first, then the instruction stream, in the published record layouts.
class ExecuteBufferWriter {
public:
    ExecuteBufferWriter &vertex(float x, float y, DWORD colour, float z = 0.5f, float u = 0.0f, float v = 0.0f)
    {
        D3DTLVERTEX vertex = {};
        vertex.sx = x;
        vertex.sy = y;
        vertex.sz = z;
        // The position is already in screen space, and an rhw of 1 leaves it without perspective.
        // Specular stays 0 from the initialiser.
        vertex.rhw = 1.0f;
        vertex.color = colour;
        vertex.tu = u;
        vertex.tv = v;
        vertices.push_back(vertex);
        return *this;
    }
    // A rectangle as four vertices (top left, top right, bottom left, bottom right); returns
    // the number of the first.
    WORD rectangle(float x0, float y0, float x1, float y1, DWORD colour)
    {
        // The count is taken before the four vertices are added, so it equals the index of the top
        // left one.
        const WORD first = WORD(vertices.size());
        vertex(x0, y0, colour, 0.5f, 0, 0).vertex(x1, y0, colour, 0.5f, 1, 0);
        vertex(x0, y1, colour, 0.5f, 0, 1).vertex(x1, y1, colour, 0.5f, 1, 1);
        return first;
    }
    template <typename Record>
    ExecuteBufferWriter &op(BYTE opcode, std::initializer_list<Record> records)
    {
        return op(opcode, std::vector<Record>(records));
    }
    // The header keeps the record size in a byte and the count in a word, so a record may be at
    // most 255 bytes and one instruction holds at most 65535 of them. Two triangles give a header
    // of {D3DOP_TRIANGLE, 8, 2} and 16 bytes of records, 20 bytes in all.
    template <typename Record>
    ExecuteBufferWriter &op(BYTE opcode, const std::vector<Record> &records)
    {
        D3DINSTRUCTION header = {opcode, BYTE(sizeof(Record)), WORD(records.size())};
        append(header);
        for (const Record &record : records)
            append(record);
        return *this;
    }
    // The two clockwise triangles of a rectangle made by rectangle().
    ExecuteBufferWriter &rectangleTriangles(WORD first)
    {
        // For first = 4 the triangles are (4, 5, 6) and (5, 7, 6). They share the diagonal from
        // top right to bottom left and turn the same way, so culling treats both alike.
        D3DTRIANGLE a = {}, b = {};
        a.v1 = first;
        a.v2 = WORD(first + 1);
        a.v3 = WORD(first + 2);
        b.v1 = WORD(first + 1);
        b.v2 = WORD(first + 3);
        b.v3 = WORD(first + 2);
        return op<D3DTRIANGLE>(D3DOP_TRIANGLE, {a, b});
    }
    ExecuteBufferWriter &renderStates(std::initializer_list<std::pair<DWORD, DWORD>> states)
    {
        D3DINSTRUCTION header = {D3DOP_STATERENDER, BYTE(sizeof(D3DSTATE)), WORD(states.size())};
        append(header);
        for (const auto &state : states) {
            D3DSTATE record = {};
            record.drstRenderStateType = D3DRENDERSTATETYPE(state.first);
            record.dwArg[0] = state.second;
            append(record);
        }
        return *this;
    }
    ExecuteBufferWriter &setStatus(DWORD status)
    {
        D3DSTATUS record = {};
        // Only the status is flagged as being set; the extent in the record stays zero.
        record.dwFlags = D3DSETSTATUS_STATUS;
        record.dwStatus = status;
        return op<D3DSTATUS>(D3DOP_SETSTATUS, {record});
    }
    // A BRANCHFORWARD whose target is filled in later by branchLandsHere(); returns its
    // handle.
    size_t branch(DWORD mask, DWORD value, BOOL negate)
    {
        // The handle is the byte position of the branch's header. A pointer would not do, since
        // the vector may move its storage as more instructions are added.
        const size_t at = instructions.size();
        D3DBRANCH record = {};
        record.dwMask = mask;
        record.dwValue = value;
        record.bNegate = negate;
        op<D3DBRANCH>(D3DOP_BRANCHFORWARD, {record});
        return at;
    }
    void branchLandsHere(size_t branchAt)
    {
        // The distance counts from the branch's own header, not from the instruction after it. For
        // a branch at byte 40 with 12 bytes following it, the stream is 40 + 20 + 12 = 72 long and
        // the offset is 32. It is written at 40 + 4 + 12 = 56, where dwOffset lies. Until this
        // call it stays 0.
        const DWORD offset = DWORD(instructions.size() - branchAt);
        memcpy(&instructions[branchAt + sizeof(D3DINSTRUCTION) + offsetof(D3DBRANCH, dwOffset)], &offset,
               sizeof offset);
    }
    ExecuteBufferWriter &exit()
    {
        // EXIT has no records, so its size and count are both 0.
        D3DINSTRUCTION header = {D3DOP_EXIT, 0, 0};
        append(header);
        return *this;
    }

    // Writes the buffer's memory and its execute data; false when it does not fit.
    bool writeInto(IDirect3DExecuteBuffer *buffer) const
    {
        D3DEXECUTEBUFFERDESC desc = {};
        desc.dwSize = sizeof desc;
        // Lock supplies the address and size of the buffer's memory, which the size check and the
        // copies below rely on.
        if (buffer->Lock(&desc) != DD_OK)
            return false;
        const size_t vertexBytes = vertices.size() * sizeof(D3DTLVERTEX);
        if (vertexBytes + instructions.size() > desc.dwBufferSize)
            return false;
        BYTE *memory = static_cast<BYTE *>(desc.lpData);
        memcpy(memory, vertices.data(), vertexBytes);
        // The instructions follow the vertices without a gap, and executeData() must name the same
        // place: four vertices take 128 bytes, so both put the stream at 128.
        memcpy(memory + vertexBytes, instructions.data(), instructions.size());
        buffer->Unlock();
        D3DEXECUTEDATA data = executeData();
        return buffer->SetExecuteData(&data) == DD_OK;
    }
    // Derived from the vectors as they are now, so a result taken before further records are added
    // no longer matches.
    D3DEXECUTEDATA executeData() const
    {
        D3DEXECUTEDATA data = {};
        data.dwSize = sizeof data;
        data.dwVertexOffset = 0;
        data.dwVertexCount = DWORD(vertices.size());
        data.dwInstructionOffset = DWORD(vertices.size() * sizeof(D3DTLVERTEX));
        data.dwInstructionLength = DWORD(instructions.size());
        return data;
    }

    std::vector<D3DTLVERTEX> vertices;
    std::vector<BYTE> instructions;

private:
    // Copies the raw bytes of the value, so it suits plain records without pointers or padding
    // that matters.
    template <typename T>
    void append(const T &value)
    {
        const BYTE *bytes = reinterpret_cast<const BYTE *>(&value);
        instructions.insert(instructions.end(), bytes, bytes + sizeof value);
    }
};

class Device1Fixture : public DeviceFixture {
protected:
    void TearDown() override
    {
        // Buffers go before the devices that made them, each list in reverse order of creation,
        // and both before the base class cleans up.
        for (auto it = buffers.rbegin(); it != buffers.rend(); ++it)
            (*it)->Release();
        buffers.clear();
        for (auto it = devices1.rbegin(); it != devices1.rend(); ++it)
            (*it)->Release();
        devices1.clear();
        DeviceFixture::TearDown();
    }

    // The version-1 device of a surface, as a game of that version asks for it.
    IDirect3DDevice *queryDevice(IDirectDrawSurface7 *surface)
    {
        IDirect3DDevice *device = nullptr;
        EXPECT_EQ(surface->QueryInterface(IID_IDirect3DDevice, reinterpret_cast<void **>(&device)), S_OK);
        // The list takes over the reference from the query. A failed query records a test failure
        // and returns null, which the caller has to check.
        if (device)
            devices1.push_back(device);
        return device;
    }
    IDirect3DExecuteBuffer *createBuffer(IDirect3DDevice *device, DWORD size = 4096)
    {
        D3DEXECUTEBUFFERDESC desc = {};
        desc.dwSize = sizeof desc;
        desc.dwFlags = D3DDEB_BUFSIZE;
        desc.dwBufferSize = size;
        IDirect3DExecuteBuffer *buffer = nullptr;
        EXPECT_EQ(device->CreateExecuteBuffer(&desc, &buffer, nullptr), DD_OK);
        if (buffer)
            buffers.push_back(buffer);
        return buffer;
    }
    // Runs what the writer holds through a buffer of its own.
    HRESULT execute(IDirect3DDevice *device, const ExecuteBufferWriter &writer)
    {
        // The buffer has the default 4096 bytes, so a larger writer ends in E_FAIL without
        // reaching Execute.
        IDirect3DExecuteBuffer *buffer = createBuffer(device);
        if (!buffer || !writer.writeInto(buffer))
            return E_FAIL;
        return executeScene(device, buffer);
    }
    HRESULT executeScene(IDirect3DDevice *device, IDirect3DExecuteBuffer *buffer)
    {
        device->BeginScene();
        // The scene is closed even when Execute fails, and its result is the one returned. Those
        // of BeginScene and EndScene are dropped.
        HRESULT result = device->Execute(buffer, nullptr, D3DEXECUTE_UNCLIPPED);
        device->EndScene();
        return result;
    }
    void fill(IDirectDrawSurface7 *surface, const NamedColour &colour)
    {
        DDBLTFX fx = {};
        fx.dwSize = sizeof fx;
        // The fill colour is written as a raw pixel value, so it has to suit the surface's own
        // format.
        fx.dwFillColor = colour.rgb;
        ASSERT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    }

    std::vector<IDirect3DDevice *> devices1;
    std::vector<IDirect3DExecuteBuffer *> buffers;
};

} // namespace device1_support
