#pragma once
// The state blocks of IDirect3DDevice7, kept in Direct3D 7 terms rather than as Direct3D 9
// state blocks. A block is applied through the device's own setters, so the shadow and
// Direct3D 9 stay one, the library's own shader, vertex format and constants never enter
// a block, and a block outlives the Direct3D 9 device it was made on (a display-mode change
// makes a new one). Handles are numbers of our own, counted up and never reused.
// Everything here runs with apiLock held.
#include "common/platform.h"

class Direct3DDevice7Object;
struct StateBlock;

namespace stateBlocks {

// The block the device is recording into between BeginStateBlock and EndStateBlock, or
// nullptr.
StateBlock *recordingFor(const Direct3DDevice7Object &device);

HRESULT beginRecording(Direct3DDevice7Object &device);
HRESULT endRecording(Direct3DDevice7Object &device, DWORD *handle);
HRESULT create(Direct3DDevice7Object &device, DWORD type, DWORD *handle);
HRESULT capture(Direct3DDevice7Object &device, DWORD handle);
HRESULT apply(Direct3DDevice7Object &device, DWORD handle);
HRESULT remove(Direct3DDevice7Object &device, DWORD handle);
// The device goes away with its blocks.
void forgetDevice(const Direct3DDevice7Object &device);

// What a setter called while recording stores instead of applying.
void recordRenderState(StateBlock &block, DWORD state, DWORD value);
void recordStageState(StateBlock &block, DWORD stage, DWORD state, DWORD value);
void recordTransform(StateBlock &block, DWORD type, const D3DMATRIX &matrix);
void recordMaterial(StateBlock &block, const D3DMATERIAL7 &material);
void recordViewport(StateBlock &block, const D3DVIEWPORT7 &viewport);
void recordLight(StateBlock &block, DWORD index, const D3DLIGHT7 &light);
void recordLightEnable(StateBlock &block, DWORD index, bool enable);
void recordTexture(StateBlock &block, DWORD stage, IDirectDrawSurface7 *texture);

} // namespace stateBlocks
