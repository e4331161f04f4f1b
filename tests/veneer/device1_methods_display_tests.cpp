// The version-1 device's own methods: how a surface hands it out, its description and texture
// formats, matrix handles, and execute buffers with their defaults and execute data.
#include "device1_support.h"

namespace {

using namespace device1_support;

// Checks the version-1 device through its public interface, mainly by return codes and by what is
// written to the caller's structures. Each test makes its own render target and queries a device
// from it, and the fixture releases the devices when the test ends. Output variables are often
// filled with 0xCC or a non-null pointer first, so that a value left unwritten can be told from
// one set to zero.
class Device1Methods : public Device1Fixture {};

TEST_F(Device1Methods, EverySurfaceAskedHandsOutANewDeviceOfItsOwn)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    ASSERT_NE(surface, nullptr);
    IDirect3DDevice *first = queryDevice(surface);
    IDirect3DDevice *second = queryDevice(surface);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Asking the same surface twice must not return a cached device.
    EXPECT_NE(first, second);

    IUnknown *unknown = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown)), DD_OK);
    // IUnknown has to be the same pointer as the device interface, and the query added a reference
    // that is given back at once.
    EXPECT_EQ(unknown, static_cast<IUnknown *>(first));
    unknown->Release();
    void *other = reinterpret_cast<void *>(1);
    // Version 2 is refused, and the pointer, which started as 1, must be cleared by the failing
    // call.
    EXPECT_EQ(first->QueryInterface(IID_IDirect3DDevice2, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(first->QueryInterface(IID_IDirect3DDevice, nullptr), E_POINTER);
}

TEST_F(Device1Methods, GetCapsDescribesTheDirectX3LayoutAndZeroesTheSoftwareOne)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice *device = queryDevice(surface);
    ASSERT_NE(device, nullptr);

    D3DDEVICEDESC hal, hel;
    // The fill pattern shows exactly which bytes GetCaps writes, which the checks on byte 172
    // depend on.
    memset(&hal, 0xCC, sizeof hal);
    memset(&hel, 0xCC, sizeof hel);
    EXPECT_EQ(device->GetCaps(nullptr, &hel), E_INVALIDARG);
    ASSERT_EQ(device->GetCaps(&hal, &hel), DD_OK);
    EXPECT_EQ(hal.dwSize, 172u);
    EXPECT_EQ(hal.dwFlags, 0x7FFu);
    EXPECT_EQ(hal.dwDevCaps, 0x1FF1u);
    EXPECT_EQ(hal.dpcTriCaps.dwRasterCaps, 0x100u);
    EXPECT_EQ(hal.dpcLineCaps.dwTextureCaps, 5u);
    EXPECT_EQ(hal.dwDeviceZBufferBitDepth, DWORD(DDBD_16));
    EXPECT_EQ(hal.dwMaxVertexCount, 65535u);
    // Nothing past the 172 bytes of that layout is written.
    const BYTE *past = reinterpret_cast<const BYTE *>(&hal) + 172;
    EXPECT_EQ(past[0], 0xCC);
    // The software description is zeroed over its full 172 bytes, dwSize included, and byte 172
    // keeps the fill pattern.
    const BYTE *software = reinterpret_cast<const BYTE *>(&hel);
    for (unsigned i = 0; i < 172; ++i)
        ASSERT_EQ(software[i], 0) << "byte " << i;
    EXPECT_EQ(software[172], 0xCC);
}

HRESULT CALLBACK collectFormat(LPDDSURFACEDESC desc, LPVOID context)
{
    auto *formats = static_cast<std::vector<DDSURFACEDESC> *>(context);
    // The description is copied, so the entries can be checked once the enumeration has ended.
    formats->push_back(*desc);
    return formats->size() == 3 && formats->capacity() == 3 ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

TEST_F(Device1Methods, EnumTextureFormatsOffersTheSixUncompressedFormatsUntilCancelled)
{
    IDirect3DDevice *device = queryDevice(createRenderTarget());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->EnumTextureFormats(nullptr, nullptr), E_INVALIDARG);

    std::vector<DDSURFACEDESC> formats;
    ASSERT_EQ(device->EnumTextureFormats(collectFormat, &formats), DD_OK);
    ASSERT_EQ(formats.size(), 6u);
    EXPECT_EQ(formats[0].dwSize, sizeof(DDSURFACEDESC));
    EXPECT_EQ(formats[0].dwFlags, DWORD(DDSD_CAPS | DDSD_PIXELFORMAT));
    EXPECT_EQ(formats[0].ddsCaps.dwCaps, DWORD(DDSCAPS_TEXTURE));
    // The formats are checked by position, so their order is part of what is tested: entry 0 has a
    // 565 red mask, entry 3 has four alpha bits at the top of 16, and entry 5 is 32 bits with
    // eight alpha bits.
    EXPECT_EQ(formats[0].ddpfPixelFormat.dwRBitMask, 0xF800u);
    EXPECT_EQ(formats[3].ddpfPixelFormat.dwRGBAlphaBitMask, 0xF000u);
    EXPECT_EQ(formats[5].ddpfPixelFormat.dwRGBBitCount, 32u);
    EXPECT_EQ(formats[5].ddpfPixelFormat.dwRGBAlphaBitMask, 0xFF000000u);

    std::vector<DDSURFACEDESC> cancelled;
    cancelled.reserve(3);
    // The third entry fills the room reserved above, which makes collectFormat return
    // D3DENUMRET_CANCEL. The enumeration stops there with three entries, and stopping early still
    // counts as DD_OK.
    ASSERT_EQ(device->EnumTextureFormats(collectFormat, &cancelled), DD_OK);
    EXPECT_EQ(cancelled.size(), 3u);
}

TEST_F(Device1Methods, MatrixHandlesRunOutAfter500AndComeBackAsTheIdentity)
{
    IDirect3DDevice *device = queryDevice(createRenderTarget());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->CreateMatrix(nullptr), E_INVALIDARG);

    // Handles are handed out in order from 1, which leaves 0 free to mean no matrix.
    for (DWORD expected = 1; expected <= 500; ++expected) {
        D3DMATRIXHANDLE handle = 0;
        ASSERT_EQ(device->CreateMatrix(&handle), DD_OK);
        ASSERT_EQ(handle, expected);
    }
    D3DMATRIXHANDLE none = 0;
    // All 500 handles are in use at this point, so the next request has none to give.
    EXPECT_EQ(device->CreateMatrix(&none), E_OUTOFMEMORY);

    // The values differ from the identity, so the later check on the reused handle can tell old
    // contents from fresh ones.
    D3DMATRIX scaled = {};
    scaled._11 = 2.0f;
    scaled._22 = 3.0f;
    scaled._44 = 1.0f;
    scaled._41 = 7.0f;
    ASSERT_EQ(device->SetMatrix(7, &scaled), DD_OK);
    D3DMATRIX back = {};
    ASSERT_EQ(device->GetMatrix(7, &back), DD_OK);
    EXPECT_EQ(memcmp(&back, &scaled, sizeof back), 0);

    ASSERT_EQ(device->DeleteMatrix(7), DD_OK);
    // Once deleted, the handle is refused by all three methods, and a second delete is an error
    // rather than a silent success.
    EXPECT_EQ(device->SetMatrix(7, &scaled), E_INVALIDARG);
    EXPECT_EQ(device->GetMatrix(7, &back), E_INVALIDARG);
    EXPECT_EQ(device->DeleteMatrix(7), E_INVALIDARG);
    D3DMATRIXHANDLE reused = 0;
    ASSERT_EQ(device->CreateMatrix(&reused), DD_OK);
    // With the other 499 handles still taken, 7 is the one free handle, so this does not show
    // which of several free handles would be picked.
    EXPECT_EQ(reused, 7u);
    ASSERT_EQ(device->GetMatrix(7, &back), DD_OK);
    const D3DMATRIX identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(memcmp(&back, &identity, sizeof back), 0) << "a reused handle keeps no old values";

    // The bad handles are the one below the first, the one just past the last, and the largest
    // DWORD.
    for (D3DMATRIXHANDLE bad : {D3DMATRIXHANDLE(0), D3DMATRIXHANDLE(501), D3DMATRIXHANDLE(0xFFFFFFFF)}) {
        EXPECT_EQ(device->SetMatrix(bad, &scaled), E_INVALIDARG) << bad;
        EXPECT_EQ(device->GetMatrix(bad, &back), E_INVALIDARG) << bad;
        EXPECT_EQ(device->DeleteMatrix(bad), E_INVALIDARG) << bad;
    }
    EXPECT_EQ(device->SetMatrix(1, nullptr), E_INVALIDARG);
    EXPECT_EQ(device->GetMatrix(1, nullptr), E_INVALIDARG);
}

TEST_F(Device1Methods, AnExecuteBufferWithoutSizeOrCapsGetsTheDefaultsAndItsOwnMemory)
{
    IDirect3DDevice *device = queryDevice(createRenderTarget());
    ASSERT_NE(device, nullptr);
    D3DEXECUTEBUFFERDESC request = {};
    // dwFlags stays 0, so neither a size nor a data pointer is declared valid, and the lpData set
    // below must be ignored.
    request.dwSize = sizeof request;
    BYTE ignored[16];
    request.lpData = ignored;
    IDirect3DExecuteBuffer *buffer = nullptr;
    EXPECT_EQ(device->CreateExecuteBuffer(nullptr, &buffer, nullptr), E_INVALIDARG);
    EXPECT_EQ(device->CreateExecuteBuffer(&request, nullptr, nullptr), E_INVALIDARG);
    ASSERT_EQ(device->CreateExecuteBuffer(&request, &buffer, nullptr), DD_OK);
    ASSERT_NE(buffer, nullptr);
    // The buffer comes straight from the device and not from createBuffer(), so it is added by
    // hand for TearDown to release.
    buffers.push_back(buffer);

    D3DEXECUTEBUFFERDESC locked = {};
    locked.dwSize = sizeof locked;
    EXPECT_EQ(buffer->Lock(nullptr), E_INVALIDARG);
    ASSERT_EQ(buffer->Lock(&locked), DD_OK);
    // Five fields of 4 bytes make 20 in a 32-bit build.
    EXPECT_EQ(locked.dwSize, 20u);
    EXPECT_EQ(locked.dwFlags, DWORD(D3DDEB_BUFSIZE | D3DDEB_CAPS | D3DDEB_LPDATA));
    EXPECT_EQ(locked.dwCaps, DWORD(D3DDEBCAPS_SYSTEMMEMORY));
    // The default size is 64 KB, as the request gave none.
    EXPECT_EQ(locked.dwBufferSize, 65536u);
    ASSERT_NE(locked.lpData, nullptr);
    EXPECT_NE(locked.lpData, static_cast<void *>(ignored));
    // The whole buffer is the game's to write.
    memset(locked.lpData, 0x5A, locked.dwBufferSize);
    EXPECT_EQ(buffer->Unlock(), DD_OK);

    D3DEXECUTEDATA data = {};
    data.dwSize = sizeof data;
    // These values only have to come back unchanged. Every field gets looked at by the comparison,
    // including the status and its extent, and they need not describe a stream that could run.
    data.dwVertexOffset = 12;
    data.dwVertexCount = 3;
    data.dwInstructionOffset = 200;
    data.dwInstructionLength = 44;
    data.dwHVertexOffset = 9;
    data.dsStatus.dwStatus = 0x1234;
    data.dsStatus.drExtent.x2 = 77;
    D3DEXECUTEDATA back;
    memset(&back, 0xCC, sizeof back);
    ASSERT_EQ(buffer->GetExecuteData(&back), DD_OK);
    D3DEXECUTEDATA zero = {};
    // Even dwSize is 0 until the first SetExecuteData. The structure holds nothing but 4-byte
    // fields, so there is no padding to upset memcmp.
    EXPECT_EQ(memcmp(&back, &zero, sizeof back), 0) << "new execute data is all zero";
    EXPECT_EQ(buffer->SetExecuteData(nullptr), E_INVALIDARG);
    EXPECT_EQ(buffer->GetExecuteData(nullptr), E_INVALIDARG);
    ASSERT_EQ(buffer->SetExecuteData(&data), DD_OK);
    ASSERT_EQ(buffer->GetExecuteData(&back), DD_OK);
    EXPECT_EQ(memcmp(&back, &data, sizeof back), 0);
}

TEST_F(Device1Methods, AnExecuteBufferTooBigForMemoryIsRefused)
{
    IDirect3DDevice *device = queryDevice(createRenderTarget());
    ASSERT_NE(device, nullptr);
    D3DEXECUTEBUFFERDESC request = {};
    request.dwSize = sizeof request;
    request.dwFlags = D3DDEB_BUFSIZE;
    // This is 16 bytes short of 4 GB, more than a 32-bit process can allocate in one block.
    request.dwBufferSize = 0xFFFFFFF0;
    IDirect3DExecuteBuffer *buffer = reinterpret_cast<IDirect3DExecuteBuffer *>(1);
    EXPECT_EQ(device->CreateExecuteBuffer(&request, &buffer, nullptr), E_OUTOFMEMORY);
    // The pointer began as 1, so null here means the failing call cleared it.
    EXPECT_EQ(buffer, nullptr);
}

TEST_F(Device1Methods, TheRemainingMethodsAnswerAsDocumented)
{
    IDirect3DDevice *device = queryDevice(createRenderTarget());
    ASSERT_NE(device, nullptr);
    D3DSTATS stats;
    memset(&stats, 0xCC, sizeof stats);
    EXPECT_EQ(device->GetStats(nullptr), E_INVALIDARG);
    ASSERT_EQ(device->GetStats(&stats), DD_OK);
    EXPECT_EQ(stats.dwSize, sizeof stats);
    // This test draws nothing, yet one triangle is reported.
    EXPECT_EQ(stats.dwTrianglesDrawn, 1u);
    EXPECT_EQ(stats.dwSpansDrawn, 0u);
    // The two viewport calls treat null differently: adding it is an error, deleting it succeeds.
    EXPECT_EQ(device->AddViewport(nullptr), DDERR_INVALIDOBJECT);
    EXPECT_EQ(device->DeleteViewport(nullptr), DD_OK);
    EXPECT_EQ(device->Execute(nullptr, nullptr, 0), E_INVALIDARG);
    // A pointer the library never handed out is not looked into.
    BYTE fake[64] = {};
    // DDERR_INVALIDPARAMS is DirectDraw's name for E_INVALIDARG, so this call and the one with a
    // null buffer return the same code.
    EXPECT_EQ(device->Execute(reinterpret_cast<IDirect3DExecuteBuffer *>(fake), nullptr, 0), DDERR_INVALIDPARAMS);
    EXPECT_EQ(device->Initialize(nullptr, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(device->SwapTextureHandles(nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(device->GetDirect3D(nullptr), E_NOTIMPL);
    EXPECT_EQ(device->BeginScene(), DD_OK);
    EXPECT_EQ(device->EndScene(), DD_OK);
}

} // namespace
