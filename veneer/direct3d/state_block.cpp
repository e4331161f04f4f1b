/*
 * Saves chosen parts of a device's state and sets them again later. A block starts either in
 * beginRecording, where the record functions fill it until endRecording, or in create, which marks
 * entries by type and captures them at once; both ways end in keepBlock, which numbers the block
 * and links it into one list shared by all devices. capture refreshes the marked entries and apply
 * sends them through the device's setters. While a device is recording, create, capture, apply and
 * remove refuse to run for it. forgetDevice must be called before the device's address can be
 * reused, because blocks are matched to devices by address.
 */
#include "direct3d/state_block.h"

#include <new>

#include "core/device_state_tables.h"
#include "direct3d/device7.h"
#include "direct3d/device_state.h"
#include "directdraw/process_state.h"

namespace {

// Lights from index 32 up are outside every block: the record functions drop them and captureInto
// does not look at them.
constexpr unsigned lightSlots = 32;

// The state types of CreateStateBlock (the same numbers in both versions).
constexpr DWORD blockAll = 1;
constexpr DWORD blockPixelState = 2;
constexpr DWORD blockVertexState = 3;

// The render states of a pixel-state and of a vertex-state block.
constexpr uint32_t pixelRenderStates[] = {
    7,  8,  9,  10, 14, 15, 16, 19, 20, 23, 24, 25, 26, 27, 33, 36, 37, 38, 40, 47, 52, 53,
    54, 55, 56, 57, 58, 59, 60, 128, 129, 130, 131, 132, 133, 134, 135,
};
// States 9, 36, 37 and 38 stand in both tables. Marking sets a flag, so a state marked twice does
// no harm.
constexpr uint32_t vertexRenderStates[] = {
    9,   22,  28,  29,  34,  35,  36,  37,  38,  48,  136, 137,
    139, 140, 141, 142, 143, 145, 146, 147, 148, 151, 152,
};
// Of the texture-stage states only these two belong to the vertex state.
bool stageStateIsVertexState(uint32_t state)
{
    return state == StageState7::TexCoordIndex || state == StageState7::TextureTransformFlags;
}

} // namespace

// Each value has a flag beside it that says whether the block holds it. A value whose flag is
// clear is ignored by capture and apply, so zero can be stored as a real value.
struct StateBlock {
    // Stays 0 until keepBlock links the block; a block still being recorded has no handle and
    // cannot be found by one.
    DWORD handle = 0;
    // Compared as an address, not read through.
    const Direct3DDevice7Object *device = nullptr;
    StateBlock *next = nullptr;

    bool renderStateSet[renderStateShadowSize] = {};
    DWORD renderStates[renderStateShadowSize] = {};
    bool stageStateSet[stageCount][stageStateShadowSize] = {};
    DWORD stageStates[stageCount][stageStateShadowSize] = {};
    bool transformSet[transformShadowSize] = {};
    D3DMATRIX transforms[transformShadowSize] = {};
    bool materialSet = false;
    D3DMATERIAL7 material = {};
    bool viewportSet = false;
    D3DVIEWPORT7 viewport = {};
    bool lightSet[lightSlots] = {};
    D3DLIGHT7 lights[lightSlots] = {};
    bool lightEnableSet[lightSlots] = {};
    bool lightEnabled[lightSlots] = {};
    bool textureSet[stageCount] = {};
    // Plain pointers without a reference: a block does not keep a surface alive.
    IDirectDrawSurface7 *textures[stageCount] = {};
};

namespace {

// Newest first. The list owns its blocks; unlinkAndDelete and forgetDevice free them.
StateBlock *firstBlock = nullptr;
// Handles count up from 1 and are never given out twice.
DWORD lastHandle = 0;

// One recording at a time per device; a device has few.
struct Recording {
    const Direct3DDevice7Object *device;
    // Owned by the slot until endRecording takes it over or forgetDevice deletes it. A null block
    // marks the slot as free.
    StateBlock *block;
};
// Eight devices can record at the same time; a ninth gets DDERR_OUTOFMEMORY from beginRecording.
constexpr unsigned recordingRoom = 8;
Recording recordings[recordingRoom] = {};

Recording *recordingSlot(const Direct3DDevice7Object &device)
{
    for (Recording &recording : recordings)
        if (recording.block && recording.device == &device)
            return &recording;
    return nullptr;
}

// Both the number and the device must match, so a handle made on another device is treated like an
// unknown one.
StateBlock *findBlock(const Direct3DDevice7Object &device, DWORD handle)
{
    if (handle == 0)
        return nullptr;
    for (StateBlock *block = firstBlock; block; block = block->next)
        if (block->handle == handle && block->device == &device)
            return block;
    return nullptr;
}

// Gives the block its handle and keeps it; false when the handles have run out.
bool keepBlock(StateBlock *block)
{
    // Counting on would wrap to 0, which findBlock takes as no block, and then repeat old handles.
    // On false the caller still owns the block and has to delete it.
    if (lastHandle == 0xFFFFFFFF)
        return false;
    block->handle = ++lastHandle;
    block->next = firstBlock;
    firstBlock = block;
    return true;
}

void unlinkAndDelete(StateBlock *doomed)
{
    // Walks the links rather than the blocks, so removing the first block needs no case of its
    // own.
    for (StateBlock **link = &firstBlock; *link; link = &(*link)->next) {
        if (*link == doomed) {
            *link = doomed->next;
            delete doomed;
            return;
        }
    }
}

// Fills the entries the block holds with the state in force now.
void captureInto(StateBlock &block, Direct3DDevice7Object &device)
{
    // State 0 is not a render state, so this loop and the stage-state loop start at 1. Transforms
    // start at 0.
    for (unsigned state = 1; state < renderStateShadowSize; ++state)
        if (block.renderStateSet[state])
            block.renderStates[state] = deviceShadow.renderStateShadow[state];
    for (unsigned stage = 0; stage < stageCount; ++stage)
        for (unsigned state = 1; state < stageStateShadowSize; ++state)
            if (block.stageStateSet[stage][state])
                block.stageStates[stage][state] = deviceShadow.textureStageShadow[stage][state];
    for (unsigned type = 0; type < transformShadowSize; ++type)
        if (block.transformSet[type])
            block.transforms[type] = deviceShadow.transformShadow[type];
    if (block.materialSet)
        block.material = deviceShadow.materialShadow;
    // Viewport, lights and textures come from the device object, unlike the states above, which
    // come from the shadow.
    if (block.viewportSet)
        block.viewport = device.viewport;
    for (unsigned i = 0; i < lightSlots; ++i) {
        if (block.lightSet[i])
            block.lights[i] = device.lights[i];
        if (block.lightEnableSet[i]) {
            // Starts as FALSE so that a light the device cannot report is saved as off.
            WINBOOL enabled = FALSE;
            device.GetLightEnable(i, &enabled);
            block.lightEnabled[i] = enabled != FALSE;
        }
    }
    for (unsigned stage = 0; stage < stageCount; ++stage)
        if (block.textureSet[stage])
            block.textures[stage] = device.stageTextures[stage];
}

// Writes without a range check: every number in the tables must be below renderStateShadowSize.
void markRenderStates(StateBlock &block, const uint32_t *states, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        block.renderStateSet[states[i]] = true;
}

// Sets flags and no values; create calls captureInto afterwards to fill them. Type 2, for example,
// marks the pixel table and the stage states outside the vertex pair, while type 3 marks the
// vertex table, that pair on every stage and all 32 lights.
void markForType(StateBlock &block, DWORD type)
{
    const bool pixel = type == blockAll || type == blockPixelState;
    const bool vertex = type == blockAll || type == blockVertexState;
    // Transforms, material, viewport and texture bindings are marked for this type alone.
    if (type == blockAll) {
        markRenderStates(block, replayRenderStates, replayRenderStateCount);
        // After the stage states it was derived from, so that a legacy blend stays in force.
        block.renderStateSet[RenderState7::TextureMapBlend] = true;
        for (uint32_t transform : replayTransforms)
            block.transformSet[transform] = true;
        block.materialSet = block.viewportSet = true;
        for (bool &set : block.textureSet)
            set = true;
    }
    if (pixel)
        markRenderStates(block, pixelRenderStates, sizeof pixelRenderStates / sizeof pixelRenderStates[0]);
    if (vertex) {
        markRenderStates(block, vertexRenderStates, sizeof vertexRenderStates / sizeof vertexRenderStates[0]);
        for (unsigned i = 0; i < lightSlots; ++i)
            block.lightSet[i] = block.lightEnableSet[i] = true;
    }
    for (unsigned stage = 0; stage < stageCount; ++stage)
        for (unsigned state = 1; state < stageStateShadowSize; ++state)
            if (stageStateIsVertexState(state) ? vertex : pixel)
                block.stageStateSet[stage][state] = true;
}

} // namespace

namespace stateBlocks {

StateBlock *recordingFor(const Direct3DDevice7Object &device)
{
    Recording *recording = recordingSlot(device);
    return recording ? recording->block : nullptr;
}

HRESULT beginRecording(Direct3DDevice7Object &device)
{
    // The recording already under way is left as it was.
    if (recordingSlot(device))
        return D3DERR_INBEGINSTATEBLOCK;
    for (Recording &recording : recordings) {
        if (recording.block)
            continue;
        StateBlock *block = new (std::nothrow) StateBlock;
        if (!block)
            return DDERR_OUTOFMEMORY;
        block->device = &device;
        // The slot is filled after the allocation has succeeded, so a failure leaves the device
        // not recording.
        recording = {&device, block};
        return DD_OK;
    }
    return DDERR_OUTOFMEMORY;
}

HRESULT endRecording(Direct3DDevice7Object &device, DWORD *handle)
{
    Recording *recording = recordingSlot(device);
    *handle = 0;
    if (!recording)
        return D3DERR_INVALIDSTATEBLOCK;
    // The block is taken out before the slot is cleared, and the slot is cleared before keepBlock
    // can fail: the device stops recording either way.
    StateBlock *block = recording->block;
    *recording = {};
    if (!keepBlock(block)) {
        delete block;
        return D3DERR_INVALIDSTATEBLOCK;
    }
    *handle = block->handle;
    return DD_OK;
}

// handle must not be null. It is set to 0 first, so each failure leaves the caller with no block.
HRESULT create(Direct3DDevice7Object &device, DWORD type, DWORD *handle)
{
    *handle = 0;
    if (recordingSlot(device))
        return D3DERR_INBEGINSTATEBLOCK;
    if (type != blockAll && type != blockPixelState && type != blockVertexState)
        return DDERR_INVALIDPARAMS;
    StateBlock *block = new (std::nothrow) StateBlock;
    if (!block)
        return DDERR_OUTOFMEMORY;
    block->device = &device;
    markForType(*block, type);
    captureInto(*block, device);
    // Linked last, so the list holds the block only once its values are filled in.
    if (!keepBlock(block)) {
        delete block;
        return D3DERR_INVALIDSTATEBLOCK;
    }
    *handle = block->handle;
    return DD_OK;
}

// Replaces the values but not the selection: a block that recorded two states still holds those
// two afterwards.
HRESULT capture(Direct3DDevice7Object &device, DWORD handle)
{
    if (recordingSlot(device))
        return D3DERR_INBEGINSTATEBLOCK;
    StateBlock *block = findBlock(device, handle);
    if (!block)
        return D3DERR_INVALIDSTATEBLOCK;
    captureInto(*block, device);
    return DD_OK;
}

HRESULT apply(Direct3DDevice7Object &device, DWORD handle)
{
    // The setters below store into the running recording instead of applying, so applying a block
    // now would only copy it into that recording.
    if (recordingSlot(device))
        return D3DERR_INBEGINSTATEBLOCK;
    StateBlock *found = findBlock(device, handle);
    if (!found)
        return D3DERR_INVALIDSTATEBLOCK;
    const StateBlock &block = *found;
    // Stage states go first because setting one can clear TEXTUREMAPBLEND in the shadow.
    for (unsigned stage = 0; stage < stageCount; ++stage)
        for (unsigned state = 1; state < stageStateShadowSize; ++state)
            if (block.stageStateSet[stage][state])
                device.SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(state),
                                            block.stageStates[stage][state]);
    for (unsigned state = 1; state < renderStateShadowSize; ++state)
        if (block.renderStateSet[state] && state != RenderState7::TextureMapBlend)
            device.SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), block.renderStates[state]);
    // Held back until now: a legacy blend writes stage 0's operations itself, and those have to
    // win over the single values set above.
    if (block.renderStateSet[RenderState7::TextureMapBlend])
        device.SetRenderState(static_cast<D3DRENDERSTATETYPE>(RenderState7::TextureMapBlend),
                              block.renderStates[RenderState7::TextureMapBlend]);
    for (unsigned type = 0; type < transformShadowSize; ++type) {
        if (!block.transformSet[type])
            continue;
        // The setters take pointers to non-const data, so they get copies and the block stays
        // unchanged.
        D3DMATRIX matrix = block.transforms[type];
        device.SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), &matrix);
    }
    if (block.materialSet) {
        D3DMATERIAL7 material = block.material;
        device.SetMaterial(&material);
    }
    for (unsigned i = 0; i < lightSlots; ++i) {
        if (block.lightSet[i]) {
            D3DLIGHT7 light = block.lights[i];
            // A slot the game never filled holds no light type Direct3D 9 takes.
            if (light.dltType != 0)
                device.SetLight(i, &light);
        }
        // Follows SetLight so that the slot has its parameters before it is switched on.
        if (block.lightEnableSet[i])
            device.LightEnable(i, block.lightEnabled[i]);
    }
    if (block.viewportSet) {
        D3DVIEWPORT7 viewport = block.viewport;
        // A viewport never set (all zero) is left alone.
        if (viewport.dwWidth && viewport.dwHeight)
            device.SetViewport(&viewport);
    }
    for (unsigned stage = 0; stage < stageCount; ++stage)
        if (block.textureSet[stage]) // a texture released since is refused by SetTexture
            device.SetTexture(stage, block.textures[stage]);
    return DD_OK;
}

HRESULT remove(Direct3DDevice7Object &device, DWORD handle)
{
    if (recordingSlot(device))
        return D3DERR_INBEGINSTATEBLOCK;
    StateBlock *block = findBlock(device, handle);
    if (!block)
        return D3DERR_INVALIDSTATEBLOCK;
    unlinkAndDelete(block);
    return DD_OK;
}

void forgetDevice(const Direct3DDevice7Object &device)
{
    // A block being recorded is not in the list yet, so the walk below would miss it.
    if (Recording *recording = recordingSlot(device)) {
        delete recording->block;
        *recording = {};
    }
    for (StateBlock **link = &firstBlock; *link;) {
        StateBlock *block = *link;
        if (block->device == &device) {
            *link = block->next;
            delete block;
        } else {
            // Moves on only past a block that stays; after a removal the link already points to
            // the next one.
            link = &block->next;
        }
    }
}

// Numbers without room in the block are dropped silently. A state recorded twice keeps the later
// value.
void recordRenderState(StateBlock &block, DWORD state, DWORD value)
{
    if (state == 0 || state >= renderStateShadowSize)
        return;
    block.renderStateSet[state] = true;
    block.renderStates[state] = value;
}

void recordStageState(StateBlock &block, DWORD stage, DWORD state, DWORD value)
{
    if (stage >= stageCount || state == 0 || state >= stageStateShadowSize)
        return;
    block.stageStateSet[stage][state] = true;
    block.stageStates[stage][state] = value;
}

// Unlike the render and stage states, type 0 is accepted here.
void recordTransform(StateBlock &block, DWORD type, const D3DMATRIX &matrix)
{
    if (type >= transformShadowSize)
        return;
    block.transformSet[type] = true;
    block.transforms[type] = matrix;
}

void recordMaterial(StateBlock &block, const D3DMATERIAL7 &material)
{
    block.materialSet = true;
    block.material = material;
}

void recordViewport(StateBlock &block, const D3DVIEWPORT7 &viewport)
{
    block.viewportSet = true;
    block.viewport = viewport;
}

void recordLight(StateBlock &block, DWORD index, const D3DLIGHT7 &light)
{
    if (index >= lightSlots)
        return;
    block.lightSet[index] = true;
    block.lights[index] = light;
}

void recordLightEnable(StateBlock &block, DWORD index, bool enable)
{
    if (index >= lightSlots)
        return;
    block.lightEnableSet[index] = true;
    block.lightEnabled[index] = enable;
}

// A null texture is recorded as well: the flag, not the pointer, makes apply call SetTexture,
// which then clears the stage.
void recordTexture(StateBlock &block, DWORD stage, IDirectDrawSurface7 *texture)
{
    if (stage >= stageCount)
        return;
    block.textureSet[stage] = true;
    block.textures[stage] = texture;
}

} // namespace stateBlocks
