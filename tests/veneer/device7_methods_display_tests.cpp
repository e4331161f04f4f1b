// The version-7 device's methods and IDirect3D7 of the DirectDraw object: the fixed
// descriptions and formats, the enumerations and their cancelling, the checks of what a game
// passes, state blocks, lights, the viewport and the clip extents, the render target and
// reference counting.
#include "device7_support.h"

#include <cstring>

namespace {

using namespace device7_support;

// Copies the bytes instead of casting the pointer, which would break the aliasing rules. Comparing
// bits demands the exact value, down to the sign of a zero, where a float comparison would let -0
// pass for 0.
uint32_t bitsOf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Holds the values that lines and triangles have in common in both descriptions; the three masks
// that vary come from the caller. The size of 56 is fourteen DWORD fields of 4 bytes. The trace
// carries the caller's label, since a failure in here would otherwise not tell which block was
// wrong.
void expectPrimitiveCaps(const D3DPRIMCAPS &caps, DWORD rasterCaps, DWORD textureCaps, DWORD filterCaps,
                         const char *which)
{
    SCOPED_TRACE(which);
    EXPECT_EQ(caps.dwSize, 56u);
    EXPECT_EQ(caps.dwMiscCaps, 0x70u);
    EXPECT_EQ(caps.dwRasterCaps, rasterCaps);
    EXPECT_EQ(caps.dwZCmpCaps, 0xFFu);
    EXPECT_EQ(caps.dwSrcBlendCaps, 0x1FFFu);
    EXPECT_EQ(caps.dwDestBlendCaps, 0x1FFFu);
    EXPECT_EQ(caps.dwAlphaCmpCaps, 0xFFu);
    EXPECT_EQ(caps.dwShadeCaps, 0x15AAAu);
    EXPECT_EQ(caps.dwTextureCaps, textureCaps);
    EXPECT_EQ(caps.dwTextureFilterCaps, filterCaps);
    EXPECT_EQ(caps.dwTextureBlendCaps, 0x1FFFu);
    EXPECT_EQ(caps.dwTextureAddressCaps, 0xFu);
    EXPECT_EQ(caps.dwStippleWidth, 0u);
    EXPECT_EQ(caps.dwStippleHeight, 0u);
}

// The fields both version-7 descriptions share.
void expectCommonDescription7(const D3DDEVICEDESC7 &desc)
{
    EXPECT_EQ(desc.dwDevCaps, 0xB1FF1u);
    EXPECT_EQ(desc.dwDeviceRenderBitDepth, 0xD00u);
    EXPECT_EQ(desc.dwDeviceZBufferBitDepth, 0x600u);
    EXPECT_EQ(desc.dwMinTextureWidth, 1u);
    EXPECT_EQ(desc.dwMinTextureHeight, 1u);
    EXPECT_EQ(desc.dwMaxTextureWidth, 2048u);
    EXPECT_EQ(desc.dwMaxTextureHeight, 2048u);
    EXPECT_EQ(desc.dwMaxTextureRepeat, 2048u);
    EXPECT_EQ(desc.dwMaxTextureAspectRatio, 2048u);
    EXPECT_EQ(desc.dwMaxAnisotropy, 16u);
    // Left and top differ from right and bottom in the highest bit alone, 0xDD against 0x5D in the
    // first byte. That is the sign bit, so the guard band is symmetric about zero.
    EXPECT_EQ(bitsOf(desc.dvGuardBandLeft), 0xDD5E0B6Bu);
    EXPECT_EQ(bitsOf(desc.dvGuardBandTop), 0xDD5E0B6Bu);
    EXPECT_EQ(bitsOf(desc.dvGuardBandRight), 0x5D5E0B6Bu);
    EXPECT_EQ(bitsOf(desc.dvGuardBandBottom), 0x5D5E0B6Bu);
    EXPECT_EQ(bitsOf(desc.dvExtentsAdjust), 0u);
    EXPECT_EQ(desc.dwStencilCaps, 0xFFu);
    EXPECT_EQ(desc.dwFVFCaps, 0u);
    EXPECT_EQ(desc.wMaxTextureBlendStages, 8);
    EXPECT_EQ(desc.wMaxSimultaneousTextures, 8);
    EXPECT_EQ(desc.dwMaxActiveLights, 8u);
    EXPECT_EQ(bitsOf(desc.dvMaxVertexW), 0x501502F9u);
    EXPECT_TRUE(desc.deviceGUID == IID_IDirect3DTnLHalDevice);
    EXPECT_EQ(desc.wMaxUserClipPlanes, 6);
    EXPECT_EQ(desc.wMaxVertexBlendMatrices, 4);
    EXPECT_EQ(desc.dwVertexProcessingCaps, 0x18u);
    // The OR is zero only if all four reserved fields are zero, so one check covers them.
    EXPECT_EQ(desc.dwReserved1 | desc.dwReserved2 | desc.dwReserved3 | desc.dwReserved4, 0u);
}

// Passed as the context of an enumeration: it keeps a copy of each format offered and decides when
// the callback asks to stop.
struct FormatLog {
    std::vector<DDPIXELFORMAT> formats;
    size_t cancelAt = 0; // 1-based call that answers cancel; 0 never
};

// The format is stored before the count is compared, so cancelAt = 1 stops at the first call with
// one format kept. The size is at least 1 here, which is why a cancelAt of 0 never matches and the
// enumeration runs to its end.
HRESULT CALLBACK logFormat(DDPIXELFORMAT *format, void *context)
{
    auto *log = static_cast<FormatLog *>(context);
    log->formats.push_back(*format);
    return log->formats.size() == log->cancelAt ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

struct DeviceLog {
    int calls = 0;
    std::string description, name;
    D3DDEVICEDESC7 desc = {};
};

// Copies the strings and the description into the log, so the test does not depend on the caller's
// memory after the enumeration returns. It answers cancel at once, so the log describes the first
// device offered.
HRESULT CALLBACK logDevice(char *description, char *name, D3DDEVICEDESC7 *desc, void *context)
{
    auto *log = static_cast<DeviceLog *>(context);
    ++log->calls;
    log->description = description;
    log->name = name;
    log->desc = *desc;
    return D3DENUMRET_CANCEL;
}

using Direct3D7Methods = DeviceFixture;

TEST_F(Direct3D7Methods, EnumDevicesReportsTheOneHalDevice)
{
    DeviceLog log;
    ASSERT_EQ(direct3D->EnumDevices(logDevice, &log), DD_OK);
    ASSERT_EQ(log.calls, 1);
    EXPECT_EQ(log.description, "Direct3D HAL");
    EXPECT_EQ(log.name, "Direct3D HAL");
    expectCommonDescription7(log.desc);
    // These are the masks of the enumeration, and they are not those of GetCaps on a created
    // device: the texture caps are 0x5 here and 0x805 there, the filter caps 0x700073F here and
    // 0x3F there. A change to one description must not be carried over to the other.
    expectPrimitiveCaps(log.desc.dpcLineCaps, 0x330190, 0x5, 0x700073F, "line caps");
    expectPrimitiveCaps(log.desc.dpcTriCaps, 0x330190, 0x5, 0x700073F, "triangle caps");
    EXPECT_EQ(log.desc.dwTextureOpCaps, 0x9FFFFFu);
    EXPECT_EQ(direct3D->EnumDevices(nullptr, &log), E_INVALIDARG);
}

TEST_F(Direct3D7Methods, EnumZBufferFormatsOffersSixteenAndThirtyTwoBits)
{
    struct Case {
        const char *name;
        size_t cancelAt;
        size_t expectedCalls;
    };
    // Cancelling at the second format gives the same two calls as never cancelling, because the
    // second is the last. The case is there to show that a cancel on the final call still counts
    // as success.
    const Case cases[] = {{"never cancelled", 0, 2}, {"cancelled at the first", 1, 1},
                          {"cancelled at the second", 2, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FormatLog log;
        log.cancelAt = c.cancelAt;
        // A cancelled enumeration is not an error: DD_OK is expected in all three cases.
        ASSERT_EQ(direct3D->EnumZBufferFormats(IID_IDirect3DHALDevice, logFormat, &log), DD_OK);
        ASSERT_EQ(log.formats.size(), c.expectedCalls);
        const DDPIXELFORMAT &first = log.formats[0];
        EXPECT_EQ(first.dwSize, 32u);
        EXPECT_EQ(first.dwFlags, DDPF_ZBUFFER);
        EXPECT_EQ(first.dwZBufferBitDepth, 16u);
        EXPECT_EQ(first.dwStencilBitDepth, 0u);
        EXPECT_EQ(first.dwZBitMask, 0xFFFFu);
        EXPECT_EQ(first.dwStencilBitMask, 0u);
        // When the callback cancels at the first format there is no second entry, and reading
        // formats[1] would run past the vector.
        if (log.formats.size() > 1) {
            const DDPIXELFORMAT &second = log.formats[1];
            EXPECT_EQ(second.dwSize, 32u);
            EXPECT_EQ(second.dwFlags, DDPF_ZBUFFER);
            // The depth of 32 counts the stencil bits too: the masks split the pixel into 24 bits
            // of depth, 0xFFFFFF00, and 8 of stencil, 0xFF, without overlap.
            EXPECT_EQ(second.dwZBufferBitDepth, 32u);
            EXPECT_EQ(second.dwStencilBitDepth, 8u);
            EXPECT_EQ(second.dwZBitMask, 0xFFFFFF00u);
            EXPECT_EQ(second.dwStencilBitMask, 0xFFu);
        }
    }
    EXPECT_EQ(direct3D->EnumZBufferFormats(IID_IDirect3DHALDevice, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(Direct3D7Methods, EvictManagedTexturesAndVertexBuffers)
{
    EXPECT_EQ(direct3D->EvictManagedTextures(), DD_OK);
    D3DVERTEXBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFVF = D3DFVF_XYZ;
    desc.dwNumVertices = 3;
    IDirect3DVertexBuffer7 *buffer = nullptr;
    EXPECT_EQ(direct3D->CreateVertexBuffer(&desc, &buffer, 0), DD_OK);
    ASSERT_NE(buffer, nullptr);
    // A count of 0 shows that creation handed out exactly one reference and that nothing else
    // holds the buffer.
    EXPECT_EQ(buffer->Release(), 0u);
}

TEST_F(Direct3D7Methods, CreateDeviceChecksWhatTheGamePasses)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, surface, nullptr), E_INVALIDARG);
    // Memory that only looks like an interface is refused, never looked into.
    void *notASurface[16] = {};
    // The pointer starts as a value that is neither null nor usable, so the check for null below
    // proves that the refused call wrote the answer.
    IDirect3DDevice7 *device = reinterpret_cast<IDirect3DDevice7 *>(1);
    // The array is zeroed, so its first word, where an interface keeps its method table pointer,
    // is null. Calling any method through it would crash, which is why the surface has to be
    // recognised without being called.
    EXPECT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, reinterpret_cast<IDirectDrawSurface7 *>(notASurface),
                                     &device),
              DDERR_INVALIDPARAMS);
    EXPECT_EQ(device, nullptr);
    // Direct3D 9 draws only into a surface made for drawing, and only into a surface.
    IDirectDrawSurface7 *plain = createRenderTarget(width, height, 0);
    ASSERT_NE(plain, nullptr);
    // The cast gives both entries the same type; a bare nullptr beside a surface pointer would
    // leave the element type of the list undeduced.
    for (IDirectDrawSurface7 *refused : {plain, static_cast<IDirectDrawSurface7 *>(nullptr)}) {
        // Set again in each round, because the refusal before it has already nulled the pointer
        // and a missing write would go unnoticed.
        device = reinterpret_cast<IDirect3DDevice7 *>(1);
        EXPECT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, refused, &device), DDERR_INVALIDPARAMS);
        EXPECT_EQ(device, nullptr);
    }
}

// The device holds the DirectDraw object's own IDirect3D7, whose count is the object's, not
// the count of the IDirect3D7 the game asked for.
TEST_F(Direct3D7Methods, DeviceAnswersTheObjectsOwnDirect3D7)
{
    IDirect3DDevice7 *device = createDevice(createRenderTarget());
    ASSERT_NE(device, nullptr);
    IDirect3D7 *owner = nullptr;
    ASSERT_EQ(device->GetDirect3D(&owner), DD_OK);
    ASSERT_NE(owner, nullptr);
    EXPECT_NE(owner, direct3D);
    // An interface has no method that only reads its count, so the value AddRef returns is used
    // and the Release right after it restores the count. Both proxy readings include the temporary
    // reference, so they can be compared directly.
    const ULONG proxyBefore = direct3D->AddRef();
    direct3D->Release();
    const ULONG ownerCount = owner->AddRef();
    EXPECT_GE(ownerCount, 3u); // creation, GetDirect3D and this AddRef
    owner->Release();
    const ULONG proxyAfter = direct3D->AddRef();
    direct3D->Release();
    EXPECT_EQ(proxyBefore, proxyAfter);
    // Gives back the reference that GetDirect3D added; the AddRef above has already been matched
    // by its own Release.
    owner->Release();
    EXPECT_EQ(device->GetDirect3D(nullptr), E_INVALIDARG);
}

using Device7Methods = DeviceFixture;

TEST_F(Device7Methods, GetCapsFillsTheFixedDescription)
{
    IDirect3DDevice7 *device = createDevice(createRenderTarget());
    ASSERT_NE(device, nullptr);
    D3DDEVICEDESC7 desc;
    // Filled with a pattern no field is expected to hold, so a field that GetCaps leaves unwritten
    // fails its check. With zeroed memory the reserved fields, the stipple sizes and the FVF caps
    // would pass untouched.
    memset(&desc, 0xCC, sizeof desc);
    ASSERT_EQ(device->GetCaps(&desc), DD_OK);
    expectCommonDescription7(desc);
    expectPrimitiveCaps(desc.dpcLineCaps, 0x330190, 0x805, 0x3F, "line caps");
    // On a created device the raster caps of triangles are 0x310180 against 0x330190 for lines,
    // while the enumeration gives both the same value.
    expectPrimitiveCaps(desc.dpcTriCaps, 0x310180, 0x805, 0x3F, "triangle caps");
    EXPECT_EQ(desc.dwTextureOpCaps, 0x9FFFFFu) << "the bump-mapping operations are not drawn";
    EXPECT_EQ(device->GetCaps(nullptr), E_INVALIDARG);
}

TEST_F(Device7Methods, EnumTextureFormatsInOrderAndCancelled)
{
    IDirect3DDevice7 *device = createDevice(createRenderTarget());
    ASSERT_NE(device, nullptr);
    FormatLog all;
    ASSERT_EQ(device->EnumTextureFormats(logFormat, &all), DD_OK);
    // Must stop the test on a mismatch, because the loop below indexes all eleven entries.
    ASSERT_EQ(all.formats.size(), 11u);
    struct Expected {
        DWORD flags, fourCC, bits, red, green, blue, alpha;
    };
    // The position in the table is part of what is checked, since entries are compared by index.
    // The rows with flags 0x41 are the ones with an alpha mask: the second and third share the
    // colour masks 0x7C00, 0x03E0 and 0x001F, and the third adds alpha 0x8000. The compressed
    // formats carry only their code, with bit count and masks zero.
    const Expected expected[11] = {
        {0x40, 0, 16, 0xF800, 0x07E0, 0x001F, 0},
        {0x40, 0, 16, 0x7C00, 0x03E0, 0x001F, 0},
        {0x41, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
        {0x41, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
        {0x40, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
        {0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
        {0x04, MAKEFOURCC('D', 'X', 'T', '1'), 0, 0, 0, 0, 0},
        {0x04, MAKEFOURCC('D', 'X', 'T', '2'), 0, 0, 0, 0, 0},
        {0x04, MAKEFOURCC('D', 'X', 'T', '3'), 0, 0, 0, 0, 0},
        {0x04, MAKEFOURCC('D', 'X', 'T', '4'), 0, 0, 0, 0, 0},
        {0x04, MAKEFOURCC('D', 'X', 'T', '5'), 0, 0, 0, 0, 0},
    };
    for (size_t i = 0; i < 11; ++i) {
        // Counts from 1, as cancelAt does, so format 3 in a failure is the one that cancelAt = 3
        // stops at.
        SCOPED_TRACE("format " + std::to_string(i + 1));
        const DDPIXELFORMAT &f = all.formats[i];
        EXPECT_EQ(f.dwSize, 32u);
        EXPECT_EQ(f.dwFlags, expected[i].flags);
        EXPECT_EQ(f.dwFourCC, expected[i].fourCC);
        EXPECT_EQ(f.dwRGBBitCount, expected[i].bits);
        EXPECT_EQ(f.dwRBitMask, expected[i].red);
        EXPECT_EQ(f.dwGBitMask, expected[i].green);
        EXPECT_EQ(f.dwBBitMask, expected[i].blue);
        EXPECT_EQ(f.dwRGBAlphaBitMask, expected[i].alpha);
    }
    FormatLog cancelled;
    cancelled.cancelAt = 3;
    ASSERT_EQ(device->EnumTextureFormats(logFormat, &cancelled), DD_OK);
    // The format on which the callback cancels has already been logged, so three of the eleven
    // remain.
    EXPECT_EQ(cancelled.formats.size(), 3u);
    EXPECT_EQ(device->EnumTextureFormats(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(Device7Methods, QueryInterfaceAndRelease)
{
    // This test brings the count to zero itself, so it takes its device from createLooseDevice
    // rather than createDevice as the other tests do.
    IDirect3DDevice7 *device = createLooseDevice(createRenderTarget());
    ASSERT_NE(device, nullptr);
    void *answer = reinterpret_cast<void *>(1);
    // A refused interface must also null the answer, which starts as 1 to make a missing write
    // visible.
    EXPECT_EQ(device->QueryInterface(IID_IDirect3DDevice3, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(device->QueryInterface(IID_IDirect3DDevice7, nullptr), E_POINTER);
    IDirect3DDevice7 *same = nullptr;
    ASSERT_EQ(device->QueryInterface(IID_IDirect3DDevice7, reinterpret_cast<void **>(&same)), DD_OK);
    // Asking for the interface the device already has answers the same pointer and adds a
    // reference, so the count is now 2. The two releases below therefore answer 1 and then 0, and
    // neither pointer may be used after the second.
    EXPECT_EQ(same, device);
    // A state changed on this device does not outlive it: the next device starts from the
    // defaults.
    ASSERT_EQ(device->SetRenderState(D3DRENDERSTATE_FOGCOLOR, 0x123456), DD_OK);
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(device->Release(), 0u);

    IDirect3DDevice7 *next = createDevice(createRenderTarget());
    ASSERT_NE(next, nullptr);
    // Starts at 1 so that the expected 0 has to come from GetRenderState. The colour 0x123456 here
    // would mean that state had leaked from the device released above.
    DWORD fogColour = 1;
    ASSERT_EQ(next->GetRenderState(D3DRENDERSTATE_FOGCOLOR, &fogColour), DD_OK);
    EXPECT_EQ(fogColour, 0u);
}

TEST_F(Device7Methods, RenderTargetWithoutThreeDCapsIsRefusedButKept)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);
    IDirectDrawSurface7 *answer = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&answer), DD_OK);
    EXPECT_EQ(answer, surface);
    if (answer)
        answer->Release();

    IDirectDrawSurface7 *plain = createRenderTarget(64, 64, 0);
    ASSERT_NE(plain, nullptr);
    // The error does not undo the change: the refused surface is the one GetRenderTarget answers
    // from here on. A caller cannot take the failure to mean that the earlier target is still set.
    EXPECT_EQ(device->SetRenderTarget(plain, 0), DDERR_INVALIDSURFACETYPE);
    answer = nullptr;
    ASSERT_EQ(device->GetRenderTarget(&answer), DD_OK);
    // Each successful GetRenderTarget adds a reference, so the test releases the answer even
    // though it compares it only by address.
    EXPECT_EQ(answer, plain);
    if (answer)
        answer->Release();
    EXPECT_EQ(device->SetRenderTarget(nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(device->GetRenderTarget(nullptr), E_INVALIDARG);
}

// A render target the game has let go is not handed back.
TEST_F(Device7Methods, ReleasedRenderTargetIsNotHandedBack)
{
    // Created directly, not through the fixture's helper, so that the reference given up below is
    // one this test holds itself.
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY | DDSCAPS_3DDEVICE;
    desc.dwWidth = 64;
    desc.dwHeight = 64;
    IDirectDrawSurface7 *surface = nullptr;
    ASSERT_EQ(directDraw->CreateSurface(&desc, &surface, nullptr), DD_OK);
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);
    surface->Release();
    IDirectDrawSurface7 *answer = reinterpret_cast<IDirectDrawSurface7 *>(1);
    // The device does not hand out a surface the game has released: the call fails and nulls the
    // answer, where a stale pointer would lead the game into freed memory.
    EXPECT_EQ(device->GetRenderTarget(&answer), E_INVALIDARG);
    EXPECT_EQ(answer, nullptr);
    // Losing the target does not turn drawing calls into errors; the clear still reports success.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), DD_OK);
}

TEST_F(Device7Methods, ViewportMaterialAndLightsAreReadBack)
{
    IDirect3DDevice7 *device = createDevice(createRenderTarget());
    ASSERT_NE(device, nullptr);
    D3DVIEWPORT7 viewport = {10, 20, 100, 50, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), DD_OK);
    D3DVIEWPORT7 readViewport = {};
    ASSERT_EQ(device->GetViewport(&readViewport), DD_OK);
    // Comparing the whole structure catches a field that is dropped or altered on the way. The
    // values lie within the target, since SetViewport refuses a rectangle that reaches past it.
    EXPECT_EQ(memcmp(&readViewport, &viewport, sizeof viewport), 0);

    D3DMATERIAL7 material = {};
    material.diffuse.r = 0.5f;
    material.power = 3.0f;
    ASSERT_EQ(device->SetMaterial(&material), DD_OK);
    D3DMATERIAL7 readMaterial = {};
    ASSERT_EQ(device->GetMaterial(&readMaterial), DD_OK);
    EXPECT_EQ(memcmp(&readMaterial, &material, sizeof material), 0);

    D3DLIGHT7 light = {};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dcvDiffuse.r = 1.0f;
    light.dvDirection.z = 1.0f;
    // Index 31 is the highest accepted, and 32 is the first refused by all four light methods
    // below.
    ASSERT_EQ(device->SetLight(31, &light), DD_OK);
    D3DLIGHT7 readLight = {};
    ASSERT_EQ(device->GetLight(31, &readLight), DD_OK);
    EXPECT_EQ(memcmp(&readLight, &light, sizeof light), 0);
    EXPECT_EQ(device->SetLight(32, &light), E_INVALIDARG);
    EXPECT_EQ(device->GetLight(32, &readLight), E_INVALIDARG);
    EXPECT_EQ(device->SetLight(0, nullptr), E_INVALIDARG);

    // 5 is neither TRUE nor FALSE, so the answer is right only if GetLightEnable wrote it.
    BOOL enabled = 5;
    ASSERT_EQ(device->LightEnable(31, TRUE), DD_OK);
    ASSERT_EQ(device->GetLightEnable(31, &enabled), DD_OK);
    EXPECT_EQ(enabled, TRUE);
    // A light that was never set answers "off" rather than leaving the answer unwritten.
    enabled = 5;
    ASSERT_EQ(device->GetLightEnable(7, &enabled), DD_OK);
    EXPECT_EQ(enabled, FALSE);
    EXPECT_EQ(device->LightEnable(32, TRUE), E_INVALIDARG);
    EXPECT_EQ(device->GetLightEnable(32, &enabled), E_INVALIDARG);
    EXPECT_EQ(device->GetLightEnable(0, nullptr), E_INVALIDARG);

    // The unary plus turns each lambda into a plain function pointer. Every lambda has a type of
    // its own, and without the conversion the list would have no common element type to loop over.
    for (auto *call : {+[](IDirect3DDevice7 *d) { return d->SetViewport(nullptr); },
                       +[](IDirect3DDevice7 *d) { return d->GetViewport(nullptr); },
                       +[](IDirect3DDevice7 *d) { return d->SetMaterial(nullptr); },
                       +[](IDirect3DDevice7 *d) { return d->GetMaterial(nullptr); },
                       +[](IDirect3DDevice7 *d) { return d->SetClipStatus(nullptr); },
                       +[](IDirect3DDevice7 *d) { return d->GetClipStatus(nullptr); },
                       +[](IDirect3DDevice7 *d) { return d->ValidateDevice(nullptr); }})
        EXPECT_EQ(call(device), E_INVALIDARG);
    DWORD passes = 0;
    EXPECT_EQ(device->ValidateDevice(&passes), DD_OK);
    EXPECT_EQ(passes, 1u);
}

// A viewport narrows what a clear without rectangles reaches; so do clip extents, truncated
// toward zero, while GetViewport keeps the game's viewport.
TEST_F(Device7Methods, ViewportAndClipExtentsBoundTheClear)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(black), 1.0f, 0), DD_OK);

    // Covers columns 200 to 249 and rows 10 to 49: the right and bottom edges, 250 and 50, are
    // outside. The pixels checked below sit on both sides of that corner.
    D3DVIEWPORT7 viewport = {200, 10, 50, 40, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(red), 1.0f, 0), DD_OK);

    D3DCLIPSTATUS status = {};
    status.dwFlags = D3DCLIPSTATUS_EXTENTS2;
    // The corner and the size are truncated separately. The left edge 10.7 becomes 10 and the
    // width 110.9 - 10.7 = 100.2 becomes 100, so column 109 is the last. The top 20.2 becomes 20
    // and the height 220.0 - 20.2 = 199.8 becomes 199, so row 218 is the last and row 219 stays
    // black. Truncating the edges first would give a height of 200 and colour row 219.
    status.minx = 10.7f;
    status.miny = 20.2f;
    status.maxx = 110.9f;
    status.maxy = 220.0f;
    status.maxz = 1.0f;
    ASSERT_EQ(device->SetClipStatus(&status), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(green), 1.0f, 0), DD_OK);

    SurfacePixels pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 200, 10, red);
    EXPECT_PIXEL_COLOUR(pixels, 249, 49, red);
    EXPECT_PIXEL_COLOUR(pixels, 250, 50, black);
    EXPECT_PIXEL_COLOUR(pixels, 10, 20, green);
    EXPECT_PIXEL_COLOUR(pixels, 109, 218, green);
    EXPECT_PIXEL_COLOUR(pixels, 9, 20, black);
    EXPECT_PIXEL_COLOUR(pixels, 110, 100, black);
    EXPECT_PIXEL_COLOUR(pixels, 50, 219, black);

    D3DVIEWPORT7 readViewport = {};
    ASSERT_EQ(device->GetViewport(&readViewport), DD_OK);
    // The extents bound the clear without replacing what the game set, so the left edge is still
    // 200 and not 10.
    EXPECT_EQ(readViewport.dwX, 200u);
    D3DCLIPSTATUS readStatus = {};
    ASSERT_EQ(device->GetClipStatus(&readStatus), DD_OK);
    // The status is also read back as given: the fractions survive, and truncation affects only
    // the rectangle used for drawing.
    EXPECT_EQ(memcmp(&readStatus, &status, sizeof status), 0);

    // Extents that describe no rectangle leave the viewport as it was.
    status.minx = 100.0f;
    // The right edge now lies left of the left edge, a width of -50.
    status.maxx = 50.0f;
    ASSERT_EQ(device->SetClipStatus(&status), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(blue), 1.0f, 0), DD_OK);
    pixels = lockedPixels(surface);
    // The area still in force is that of the earlier valid extents, not the game's viewport: the
    // pixel at (10, 20) turns blue, while (200, 10), inside the viewport, stays red.
    EXPECT_PIXEL_COLOUR(pixels, 10, 20, blue);
    EXPECT_PIXEL_COLOUR(pixels, 200, 10, red);
}

// A recorded block applies a viewport that was set only while recording.
TEST_F(Device7Methods, StateBlocksRecordApplyAndDelete)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);
    D3DVIEWPORT7 whole = {0, 0, width, height, 0.0f, 1.0f};
    D3DVIEWPORT7 corner = {0, 0, 30, 30, 0.0f, 1.0f};
    ASSERT_EQ(device->BeginStateBlock(), DD_OK);
    ASSERT_EQ(device->SetViewport(&corner), DD_OK);
    DWORD recorded = 0;
    ASSERT_EQ(device->EndStateBlock(&recorded), DD_OK);
    ASSERT_NE(recorded, 0u);

    // The whole target has to be the current viewport before the black clear, so that the later
    // yellow square can come only from applying the block.
    ASSERT_EQ(device->SetViewport(&whole), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(black), 1.0f, 0), DD_OK);
    ASSERT_EQ(device->ApplyStateBlock(recorded), DD_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(yellow), 1.0f, 0), DD_OK);
    SurfacePixels pixels = lockedPixels(surface);
    // The recorded viewport is 30 pixels wide and high from the origin, so 29 is its last column
    // and row and (30, 30) is the first pixel past its corner.
    EXPECT_PIXEL_COLOUR(pixels, 29, 29, yellow);
    EXPECT_PIXEL_COLOUR(pixels, 30, 30, black);

    DWORD created = 0;
    ASSERT_EQ(device->CreateStateBlock(D3DSBT_ALL, &created), DD_OK);
    ASSERT_NE(created, 0u);
    EXPECT_EQ(device->CaptureStateBlock(created), DD_OK);
    EXPECT_EQ(device->ApplyStateBlock(created), DD_OK);
    EXPECT_EQ(device->DeleteStateBlock(created), DD_OK);
    EXPECT_EQ(device->DeleteStateBlock(recorded), DD_OK);

    // Handles that name no live block of ours are refused, never used.
    for (DWORD handle : {DWORD(0), created, recorded, DWORD(0x12345678)}) {
        // Zero is what a failed recording answers, two handles were deleted just above, and the
        // last was never handed out. All of them must be refused by each of the three methods.
        SCOPED_TRACE(handle);
        EXPECT_EQ(device->ApplyStateBlock(handle), D3DERR_INVALIDSTATEBLOCK);
        EXPECT_EQ(device->CaptureStateBlock(handle), D3DERR_INVALIDSTATEBLOCK);
        EXPECT_EQ(device->DeleteStateBlock(handle), D3DERR_INVALIDSTATEBLOCK);
    }
    // A null answer pointer gives a different error in each method: the state block error here,
    // and E_INVALIDARG from EndStateBlock.
    EXPECT_EQ(device->CreateStateBlock(D3DSBT_ALL, nullptr), D3DERR_INVALIDSTATEBLOCK);
    // No recording is open at this point, yet the answer is E_INVALIDARG, so the pointer is
    // checked before the recording. The same call with a valid pointer gets the state block error
    // below.
    EXPECT_EQ(device->EndStateBlock(nullptr), E_INVALIDARG);
    // Ending a recording that never began hands out no block.
    DWORD none = 7;
    EXPECT_EQ(device->EndStateBlock(&none), D3DERR_INVALIDSTATEBLOCK);
    // The handle is overwritten with 0 on failure, so a game that ignores the error is not left
    // with the 7 it started from.
    EXPECT_EQ(none, 0u);
}

TEST_F(Device7Methods, MethodsNotServed)
{
    IDirect3DDevice7 *device = createDevice(createRenderTarget());
    ASSERT_NE(device, nullptr);
    D3DMATRIX matrix = {};
    // The matrix here and the plane below are real memory, so the refusal comes from the method
    // itself and not from a null argument.
    EXPECT_EQ(device->MultiplyTransform(D3DTRANSFORMSTATE_WORLD, &matrix), E_NOTIMPL);
    EXPECT_EQ(device->ComputeSphereVisibility(nullptr, nullptr, 0, 0, nullptr), E_NOTIMPL);
    EXPECT_EQ(device->Load(nullptr, nullptr, nullptr, nullptr, 0), E_NOTIMPL);
    float plane[4] = {};
    EXPECT_EQ(device->SetClipPlane(0, plane), E_NOTIMPL);
    EXPECT_EQ(device->GetClipPlane(0, plane), E_NOTIMPL);
    EXPECT_EQ(device->GetInfo(0, nullptr, 0), E_NOTIMPL);
    // The exception among these methods: it reports success, even for a null surface, and a game
    // that asks for preloading carries on.
    EXPECT_EQ(device->PreLoad(nullptr), DD_OK);
}

} // namespace

namespace {

using namespace device7_support;

using Device7RenderTarget = DeviceFixture;

// What the game wrote through Lock reaches the device before a clear of part of the surface,
// so that the rest keeps the game's pixels.
TEST_F(Device7RenderTarget, ClearLandsOnTheGamesLatestPixels)
{
    IDirectDrawSurface7 *surface = createRenderTarget();
    IDirect3DDevice7 *device = createDevice(surface);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, argb(black), 1.0f, 0), DD_OK);
    // Read back once, so that the pixel memory is what the device holds.
    lockedPixels(surface);

    // Lock needs the size of the structure filled in before the call; the pointer, pitch and
    // dimensions used below come back in it.
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        // The pitch is in bytes and can exceed the width times 4, so each row is found through a
        // byte pointer before it is treated as pixels.
        DWORD *row = reinterpret_cast<DWORD *>(static_cast<BYTE *>(desc.lpSurface) + y * desc.lPitch);
        for (DWORD x = 0; x < desc.dwWidth; ++x)
            row[x] = red.rgb;
    }
    ASSERT_EQ(surface->Unlock(nullptr), DD_OK);

    // The right and bottom edges are exclusive: columns and rows 0 to 39 are cleared.
    D3DRECT rect = {0, 0, 40, 40};
    ASSERT_EQ(device->Clear(1, &rect, D3DCLEAR_TARGET, argb(blue), 1.0f, 0), DD_OK);
    SurfacePixels pixels = lockedPixels(surface);
    EXPECT_PIXEL_COLOUR(pixels, 10, 10, blue);
    // Red here means that the locked pixels reached the device before the clear. If the clear had
    // run on the device's older contents, the pixels outside the rectangle would read back black.
    EXPECT_PIXEL_COLOUR(pixels, 100, 100, red);
    EXPECT_PIXEL_COLOUR(pixels, 319, 239, red);
}

// A device holds no reference on the DirectDraw object that made it: once the game has
// released that object, GetDirect3D answers an error instead of handing out freed memory.
TEST(Device7Owner, GetDirect3DAfterTheDirectDrawObjectIsGone)
{
    // Everything is set up by hand instead of by the fixture, because the DirectDraw object has to
    // be destroyed in the middle of the test while its device lives on.
    game_window::SettingsFile file{{L"presentation", L"windowed"}, {L"display", L"application"}};
    HWND window = game_window::makeGameWindow();
    IDirectDraw7 *directDraw = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void **>(&directDraw), IID_IDirectDraw7, nullptr), DD_OK);
    ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    ASSERT_EQ(directDraw->SetDisplayMode(320, 240, 32, 0, 0), DD_OK);
    DDSURFACEDESC2 desc = {};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    desc.dwWidth = desc.dwHeight = 64;
    IDirectDrawSurface7 *target = nullptr;
    ASSERT_EQ(directDraw->CreateSurface(&desc, &target, nullptr), DD_OK);
    IDirect3D7 *direct3D = nullptr;
    ASSERT_EQ(directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void **>(&direct3D)), S_OK);
    IDirect3DDevice7 *device = nullptr;
    ASSERT_EQ(direct3D->CreateDevice(IID_IDirect3DHALDevice, target, &device), DD_OK);

    IDirect3D7 *owner = nullptr;
    ASSERT_EQ(device->GetDirect3D(&owner), DD_OK);
    ASSERT_NE(owner, nullptr);
    // Returned at once, so that this reference does not keep the object alive when its final
    // Release is checked.
    owner->Release();

    // The test's references on the Direct3D interface and the surface go first, so that the
    // DirectDraw object can reach 0. The device is deliberately still held, and the 0 shows that
    // it adds nothing to the count.
    direct3D->Release();
    target->Release();
    EXPECT_EQ(directDraw->Release(), 0u);
    // Starts as a non-null value so that the null expected below must have been written by the
    // failing call.
    owner = reinterpret_cast<IDirect3D7 *>(1);
    EXPECT_EQ(device->GetDirect3D(&owner), E_INVALIDARG);
    EXPECT_EQ(owner, nullptr);
    // The device must still release properly after its maker is gone; the window is destroyed
    // last.
    device->Release();
    DestroyWindow(window);
}

} // namespace
