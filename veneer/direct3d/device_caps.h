#pragma once
// The one fixed device that every Direct3D version describes to the game: its capability
// records and the pixel formats it offers for textures and depth buffers.
#include "common/platform.h"

// What IDirect3DDevice7::GetCaps answers.
D3DDEVICEDESC7 deviceCapsDescription7();
// What IDirect3D7::EnumDevices hands its callback; it differs from GetCaps in the texture
// capabilities and texture operations.
D3DDEVICEDESC7 enumeratedDeviceDescription7();

// The texture formats of EnumTextureFormats and the depth formats of EnumZBufferFormats, in
// the order they are offered.
constexpr unsigned textureFormatCount = 11;
DDPIXELFORMAT textureFormat(unsigned index);
constexpr unsigned depthFormatCount = 2;
DDPIXELFORMAT depthFormat(unsigned index);
