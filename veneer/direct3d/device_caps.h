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
// What GetCaps of the version 3 and 2 devices answers (the DirectX 6 and 5 layouts).
D3DDEVICEDESC deviceCapsDescription3();
D3DDEVICEDESC deviceCapsDescription2();
// GetCaps of the version 1 to 3 devices: `description` into the hardware record and zeros
// into the emulation record, each as far as the caller's dwSize says and no further than
// `size`. DDERR_INVALIDPARAMS, with nothing written, for a record smaller than the DirectX 3
// layout.
HRESULT writeDeviceCaps(const D3DDEVICEDESC &description, DWORD size, D3DDEVICEDESC *hardware,
                        D3DDEVICEDESC *emulation);

// The description FindDevice answers in both halves of its result, in the DirectX 3 layout.
D3DDEVICEDESC foundDeviceDescription();

// The texture formats of EnumTextureFormats and the depth formats of EnumZBufferFormats, in
// the order they are offered.
constexpr unsigned textureFormatCount = 11;
DDPIXELFORMAT textureFormat(unsigned index);
// EnumTextureFormats of the version 1 and 2 devices: the six uncompressed formats of that
// list, each in a surface description of its own, until the callback answers CANCEL.
HRESULT enumerateUncompressedTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void *context);
constexpr unsigned depthFormatCount = 2;
DDPIXELFORMAT depthFormat(unsigned index);
