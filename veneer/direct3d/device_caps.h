#pragma once
// The one fixed device that every Direct3D version describes to the game: its capability
// records and the pixel formats it offers for textures and depth buffers.
#include "common/platform.h"

// What IDirect3DDevice7::GetCaps answers.
D3DDEVICEDESC7 deviceCapsDescription7();
// What IDirect3D7::EnumDevices hands its callback; it differs from GetCaps in the texture
// capabilities and texture operations.
D3DDEVICEDESC7 enumeratedDeviceDescription7();

// The sizes of D3DDEVICEDESC that Direct3D 1, 2 and 3 read (the DirectX 3, 5 and 6 layouts).
constexpr DWORD deviceDescriptionSize1 = 172;
constexpr DWORD deviceDescriptionSize2 = 204;
constexpr DWORD deviceDescriptionSize3 = 252;
// The size of the DirectX 3 D3DFINDDEVICERESULT that FindDevice writes.
constexpr DWORD findDeviceResultSize = 4 + sizeof(GUID) + 2 * deviceDescriptionSize1;

// What EnumDevices of IDirect3D to IDirect3D3 describes: the filled description (every field
// of the largest layout written, dwSize the one of the version asking) and the empty one.
D3DDEVICEDESC filledDeviceDescription(DWORD direct3DVersion);
D3DDEVICEDESC emptyDeviceDescription(DWORD direct3DVersion);
// What IDirect3DDevice::GetCaps answers, in the DirectX 3 layout (nothing past it is set).
D3DDEVICEDESC deviceCapsDescription1();
// The description FindDevice answers in both halves of its result, in the DirectX 3 layout.
D3DDEVICEDESC foundDeviceDescription();

// The texture formats of EnumTextureFormats and the depth formats of EnumZBufferFormats, in
// the order they are offered.
constexpr unsigned textureFormatCount = 11;
DDPIXELFORMAT textureFormat(unsigned index);
constexpr unsigned depthFormatCount = 2;
DDPIXELFORMAT depthFormat(unsigned index);
