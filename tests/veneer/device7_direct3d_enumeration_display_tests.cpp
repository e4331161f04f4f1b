// IDirect3D to IDirect3D3 of the DirectDraw object describe the same one device: EnumDevices
// with the list and description size of the version last asked for, FindDevice with one
// answer to every search, and the depth formats.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the bytes with memcpy, because reading a float through an integer pointer breaks the
// aliasing rules. The guard band checks use it to compare exact bit patterns with no rounding
// tolerance.
uint32_t bitsOf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One callback's arguments, copied in full, so the tests can look at them after EnumDevices has
// returned and need not keep the callback's pointers.
struct SeenDevice {
    GUID guid;
    std::string description, name;
    D3DDEVICEDESC hardware, emulation;
};

struct DeviceLog {
    std::vector<SeenDevice> devices;
    size_t cancelAt = 0; // 1-based call that answers cancel; 0 never
};

// Runs once per device, with the DeviceLog travelling through the context pointer. The GUID, both
// strings and both descriptions are read without a null check, so each must be present.
HRESULT CALLBACK logDevice(GUID *guid, char *description, char *name, D3DDEVICEDESC *hardware,
                           D3DDEVICEDESC *emulation, void *context)
{
    auto *log = static_cast<DeviceLog *>(context);
    SeenDevice seen;
    seen.guid = *guid;
    seen.description = description;
    seen.name = name;
    // Only the size each description names is read, as a game of that version does.
    memset(&seen.hardware, 0xEE, sizeof seen.hardware);
    // The 0xEE fill marks what the copies below leave alone. After a description of 172 bytes,
    // everything from offset 172 on is still 0xEE, so a check that strays past the announced size
    // fails instead of finding a plausible zero.
    memset(&seen.emulation, 0xEE, sizeof seen.emulation);
    // A size larger than the structure copies nothing. dwSize then stays 0xEEEEEEEE and the size
    // check fails, instead of memcpy running over the end of the record.
    memcpy(&seen.hardware, hardware, hardware->dwSize <= sizeof seen.hardware ? hardware->dwSize : 0);
    memcpy(&seen.emulation, emulation, emulation->dwSize <= sizeof seen.emulation ? emulation->dwSize : 0);
    log->devices.push_back(seen);
    // The device is stored before the count is compared, so cancelAt = 1 cancels on the first call
    // with one device logged. The count is at least 1 here, which is why 0 can't match.
    return log->devices.size() == log->cancelAt ? D3DENUMRET_CANCEL : D3DENUMRET_OK;
}

// Texture and filter caps are parameters because the two callers expect different ones: 0xD and
// 0x700073F from EnumDevices, 0x5 and 0x3F from FindDevice. The other fields must be the same for
// both.
void expectPrimitiveCaps(const D3DPRIMCAPS &caps, DWORD textureCaps, DWORD filterCaps)
{
    EXPECT_EQ(caps.dwSize, 56u);
    EXPECT_EQ(caps.dwMiscCaps, 0x70u);
    EXPECT_EQ(caps.dwRasterCaps, 0x110180u);
    EXPECT_EQ(caps.dwZCmpCaps, 0xFFu);
    EXPECT_EQ(caps.dwSrcBlendCaps, 0x1FFFu);
    EXPECT_EQ(caps.dwDestBlendCaps, 0x1FFFu);
    EXPECT_EQ(caps.dwAlphaCmpCaps, 0xFFu);
    EXPECT_EQ(caps.dwShadeCaps, 0x15AAAu);
    EXPECT_EQ(caps.dwTextureCaps, textureCaps);
    EXPECT_EQ(caps.dwTextureFilterCaps, filterCaps);
    EXPECT_EQ(caps.dwTextureBlendCaps, 0x1FFFu);
    EXPECT_EQ(caps.dwTextureAddressCaps, 0xFu);
    // The OR of two values is zero only when both are, so one line checks the pair.
    EXPECT_EQ(caps.dwStippleWidth | caps.dwStippleHeight, 0u);
}

// The fields of the DirectX 3 layout of the filled description.
void expectFilledBeginning(const D3DDEVICEDESC &desc, DWORD depthBitDepths)
{
    EXPECT_EQ(desc.dwFlags, 0x7FFu);
    EXPECT_EQ(desc.dcmColorModel, D3DCOLOR_RGB);
    EXPECT_EQ(desc.dwDevCaps, 0x1FF1u);
    EXPECT_EQ(desc.dtcTransformCaps.dwSize, 8u);
    EXPECT_EQ(desc.dtcTransformCaps.dwCaps, 0u);
    EXPECT_EQ(desc.bClipping, FALSE);
    EXPECT_EQ(desc.dlcLightingCaps.dwSize, 16u);
    EXPECT_EQ(desc.dlcLightingCaps.dwCaps, 7u);
    EXPECT_EQ(desc.dlcLightingCaps.dwLightingModel, DWORD(D3DLIGHTINGMODEL_RGB));
    EXPECT_EQ(desc.dlcLightingCaps.dwNumLights, 8u);
    expectPrimitiveCaps(desc.dpcLineCaps, 0xD, 0x700073F);
    expectPrimitiveCaps(desc.dpcTriCaps, 0xD, 0x700073F);
    EXPECT_EQ(desc.dwDeviceRenderBitDepth, 0xD00u);
    EXPECT_EQ(desc.dwDeviceZBufferBitDepth, depthBitDepths);
    EXPECT_EQ(desc.dwMaxBufferSize, 0u);
    EXPECT_EQ(desc.dwMaxVertexCount, 0xFFFFu);
}

// Starts behind dwSize, the one field an empty description fills in, and stops at size, since the
// bytes after that hold logDevice's 0xEE. The ASSERT leaves only this helper at the first bad
// byte; the calling test goes on.
void expectEmpty(const D3DDEVICEDESC &desc, DWORD size)
{
    EXPECT_EQ(desc.dwSize, size);
    const BYTE *bytes = reinterpret_cast<const BYTE *>(&desc);
    for (DWORD i = sizeof desc.dwSize; i < size; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

class Direct3DEnumeration : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK); }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT in SetUp, when there may be no object to
        // release.
        if (directDraw)
            directDraw->Release();
    }
    // The caller owns the returned reference and must release it. A failed query is only recorded
    // by EXPECT, so callers assert that the pointer isn't null before using it.
    template <typename Interface>
    Interface *direct3D(REFIID iid)
    {
        Interface *answer = nullptr;
        EXPECT_EQ(directDraw->QueryInterface(iid, reinterpret_cast<void **>(&answer)), S_OK);
        return answer;
    }
    IDirectDraw *directDraw = nullptr;
};

// The hardware flag says which of the two descriptions must be filled; the other must be empty.
struct ExpectedDevice {
    const GUID *guid;
    const char *name;
    bool hardware;
};

TEST_F(Direct3DEnumeration, EachVersionListsItsDevices)
{
    // size is the dwSize expected in both descriptions, and depths the Z buffer bit depths of the
    // filled one. Devices are compared by index, so their order in the table matters.
    struct Case {
        const char *name;
        const IID *iid;
        DWORD size;
        DWORD depths;
        std::vector<ExpectedDevice> devices;
    };
    const Case cases[] = {
        {"IDirect3D", &IID_IDirect3D, 172, 0x400, {{&IID_IDirect3DDevice, "Direct3D HAL", true}}},
        {"IDirect3D2", &IID_IDirect3D2, 204, 0x400,
         {{&IID_IDirect3DRGBDevice, "RGB Emulation", false},
          {&IID_IDirect3DHALDevice, "Direct3D HAL", true},
          {&IID_IDirect3DMMXDevice, "MMX Emulation", false}}},
        {"IDirect3D3", &IID_IDirect3D3, 252, 0x600,
         {{&IID_IDirect3DRGBDevice, "RGB Emulation", false},
          {&IID_IDirect3DHALDevice, "Direct3D HAL", true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // IUnknown serves only as a common pointer type for the three versions. The pointer really
        // is the interface that was asked for, so it must be cast back to that one before
        // EnumDevices is called through its method table.
        IUnknown *answer = direct3D<IUnknown>(*c.iid);
        ASSERT_NE(answer, nullptr);
        DeviceLog log;
        HRESULT hr = E_FAIL;
        // Comparing addresses is enough, because the table stores the addresses of these same
        // constants.
        if (c.iid == &IID_IDirect3D)
            hr = reinterpret_cast<IDirect3D *>(answer)->EnumDevices(logDevice, &log);
        else if (c.iid == &IID_IDirect3D2)
            hr = reinterpret_cast<IDirect3D2 *>(answer)->EnumDevices(logDevice, &log);
        else
            hr = reinterpret_cast<IDirect3D3 *>(answer)->EnumDevices(logDevice, &log);
        EXPECT_EQ(hr, DD_OK);
        // Stops here on a different count, because the loop below indexes both lists.
        ASSERT_EQ(log.devices.size(), c.devices.size());
        for (size_t i = 0; i < c.devices.size(); ++i) {
            SCOPED_TRACE(c.devices[i].name);
            const SeenDevice &seen = log.devices[i];
            EXPECT_TRUE(seen.guid == *c.devices[i].guid);
            EXPECT_EQ(seen.description, c.devices[i].name);
            EXPECT_EQ(seen.name, c.devices[i].name);
            const D3DDEVICEDESC &filled = c.devices[i].hardware ? seen.hardware : seen.emulation;
            const D3DDEVICEDESC &empty = c.devices[i].hardware ? seen.emulation : seen.hardware;
            EXPECT_EQ(filled.dwSize, c.size);
            expectFilledBeginning(filled, c.depths);
            expectEmpty(empty, c.size);
            // These fields lie beyond the 172 bytes of the IDirect3D description, where the copy
            // still holds 0xEE. Sizes 204 and 252 both reach them.
            if (c.size >= 204) {
                EXPECT_EQ(filled.dwMinTextureWidth, 1u);
                EXPECT_EQ(filled.dwMaxTextureHeight, 2048u);
                EXPECT_EQ(filled.dwMinStippleWidth | filled.dwMaxStippleHeight, 0u);
            }
            if (c.size == 252) {
                EXPECT_EQ(filled.dwMaxTextureRepeat, 2048u);
                EXPECT_EQ(filled.dwMaxTextureAspectRatio, 2048u);
                EXPECT_EQ(filled.dwMaxAnisotropy, 0u);
                // The two patterns differ only in the sign bit, so the left and bottom limits are
                // the same magnitude, about 1e18, negative and positive.
                EXPECT_EQ(bitsOf(filled.dvGuardBandLeft), 0xDD5E0B6Bu);
                EXPECT_EQ(bitsOf(filled.dvGuardBandBottom), 0x5D5E0B6Bu);
                EXPECT_EQ(filled.dwStencilCaps, 0xFFu);
                EXPECT_EQ(filled.dwFVFCaps, 0u);
                EXPECT_EQ(filled.dwTextureOpCaps, 0x9FFFFFu); // no bump mapping
                EXPECT_EQ(filled.wMaxTextureBlendStages, 8);
                EXPECT_EQ(filled.wMaxSimultaneousTextures, 8);
            }
        }
        answer->Release();
    }
}

TEST_F(Direct3DEnumeration, CancelEndsTheList)
{
    IDirect3D2 *d3d2 = direct3D<IDirect3D2>(IID_IDirect3D2);
    ASSERT_NE(d3d2, nullptr);
    DeviceLog log;
    log.cancelAt = 1;
    // Cancelling is not an error: the call still answers DD_OK, with one of the three IDirect3D2
    // devices logged.
    EXPECT_EQ(d3d2->EnumDevices(logDevice, &log), DD_OK);
    ASSERT_EQ(log.devices.size(), 1u);
    EXPECT_EQ(log.devices[0].name, "RGB Emulation");
    EXPECT_EQ(d3d2->EnumDevices(nullptr, &log), E_INVALIDARG);
    d3d2->Release();
}

TEST_F(Direct3DEnumeration, FindDeviceAnswersOneRecordToEverySearch)
{
    IDirect3D *d3d = direct3D<IDirect3D>(IID_IDirect3D);
    ASSERT_NE(d3d, nullptr);
    D3DFINDDEVICESEARCH searches[2] = {};
    searches[0].dwSize = sizeof searches[0];
    searches[0].dwFlags = D3DFDS_GUID;
    searches[0].guid = IID_IDirect3DRGBDevice;
    // The second search is garbage, even its dwSize, and the first names the RGB device. Both must
    // get the HAL device.
    memset(&searches[1], 0xAB, sizeof searches[1]);
    for (D3DFINDDEVICESEARCH &search : searches) {
        BYTE result[600];
        memset(result, 0xCC, sizeof result);
        ASSERT_EQ(d3d->FindDevice(&search, reinterpret_cast<D3DFINDDEVICERESULT *>(result)), DD_OK);
        DWORD size;
        memcpy(&size, result, sizeof size);
        // 364 is 4 for the size, 16 for the GUID and twice 172 for the descriptions, which
        // therefore start at 20 and 192.
        EXPECT_EQ(size, 364u);
        GUID guid;
        memcpy(&guid, result + 4, sizeof guid);
        EXPECT_TRUE(guid == IID_IDirect3DHALDevice);
        for (DWORD offset : {20u, 192u}) {
            SCOPED_TRACE(offset);
            D3DDEVICEDESC desc = {};
            memcpy(&desc, result + offset, 172);
            EXPECT_EQ(desc.dwSize, 172u);
            EXPECT_EQ(desc.dwFlags, 0x7FFu);
            EXPECT_EQ(desc.dwDevCaps, 0x1FF1u);
            // EnumDevices reports 8 lights where this record has 0, so expectFilledBeginning can't
            // be used here.
            EXPECT_EQ(desc.dlcLightingCaps.dwNumLights, 0u);
            expectPrimitiveCaps(desc.dpcTriCaps, 0x5, 0x3F);
            EXPECT_EQ(desc.dwDeviceZBufferBitDepth, 0x400u);
            EXPECT_EQ(desc.dwMaxVertexCount, 0xFFFFu);
        }
        // Nothing past the record is written.
        for (size_t i = 364; i < sizeof result; ++i)
            ASSERT_EQ(result[i], 0xCC) << "byte " << i;
    }
    D3DFINDDEVICERESULT result = {};
    EXPECT_EQ(d3d->FindDevice(nullptr, &result), E_INVALIDARG);
    // This search succeeded above, so only the null result can be what is refused.
    EXPECT_EQ(d3d->FindDevice(&searches[0], nullptr), E_INVALIDARG);
    d3d->Release();
}

// Collects the depth of each format in the order of the calls, so the test can compare values and
// order as well as their number.
HRESULT CALLBACK countFormat(DDPIXELFORMAT *format, void *context)
{
    auto *bits = static_cast<std::vector<DWORD> *>(context);
    bits->push_back(format->dwZBufferBitDepth);
    return D3DENUMRET_OK;
}

TEST_F(Direct3DEnumeration, Direct3D3DepthFormatsAndEviction)
{
    IDirect3D3 *d3d3 = direct3D<IDirect3D3>(IID_IDirect3D3);
    ASSERT_NE(d3d3, nullptr);
    std::vector<DWORD> bits;
    EXPECT_EQ(d3d3->EnumZBufferFormats(IID_IDirect3DRGBDevice, countFormat, &bits), DD_OK);
    EXPECT_EQ(bits, (std::vector<DWORD>{16, 32}));
    EXPECT_EQ(d3d3->EnumZBufferFormats(IID_IDirect3DHALDevice, nullptr, &bits), E_INVALIDARG);
    EXPECT_EQ(d3d3->EvictManagedTextures(), DD_OK);
    d3d3->Release();
}

} // namespace
