// IDirectDrawGammaControl with a device: what SetGammaRamp sends to it, bent by the gamma
// setting and looked up in the desktop's ramp, caught on its way into the device.
#include <cmath>
#include <cstring>
#include <string>

#include "device_method_hook.h"
#include "device_state_test_device.h"
#include "directdraw/settings.h"
#include "directdraw/surface.h"

namespace {

int sentCount = 0;
d9::D3DGAMMARAMP sentRamp;
DWORD sentFlags = 0xFFFFFFFF;
UINT sentSwapChain = 0xFFFFFFFF;

void STDMETHODCALLTYPE recordGammaRamp(d9::IDirect3DDevice9 *, UINT swapChain, DWORD flags,
                                       const d9::D3DGAMMARAMP *ramp)
{
    sentCount++;
    sentSwapChain = swapChain;
    sentFlags = flags;
    sentRamp = *ramp;
}

DDGAMMARAMP identityRamp()
{
    DDGAMMARAMP ramp;
    for (int i = 0; i < 256; i++)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(257 * i);
    return ramp;
}

// A desktop ramp whose every entry tells where it came from: colour c, index j.
void setMarkedDesktopRamp()
{
    for (int j = 0; j < 256; j++) {
        deviceRecord.desktopGammaRamp.red[j] = WORD(0x1000 + j);
        deviceRecord.desktopGammaRamp.green[j] = WORD(0x2000 + j);
        deviceRecord.desktopGammaRamp.blue[j] = WORD(0x3000 + j);
    }
}

WORD marked(int colour, int j) { return WORD(0x1000 * (colour + 1) + j); }

const WORD *row(const d9::D3DGAMMARAMP &ramp, int colour)
{
    return colour == 0 ? ramp.red : colour == 1 ? ramp.green : ramp.blue;
}

class GammaWithDevice : public testdevice::Direct3D9TestDevice {
protected:
    void SetUp() override
    {
        Direct3D9TestDevice::SetUp();
        ASSERT_NE(deviceRecord.direct3DDevice9, nullptr);
        hook = new MethodHook(deviceRecord.direct3DDevice9, deviceSetGammaRampIndex,
                              reinterpret_cast<void *>(&recordGammaRamp), deviceMethodCount);
        sentCount = 0;
        savedSettings = settings;
        savedDesktop = deviceRecord.desktopGammaRamp;
        setMarkedDesktopRamp();
        DDSURFACEDESC2 desc = {};
        desc.dwSize = sizeof(desc);
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        ApiLockGuard lock;
        HRESULT created = SurfaceObject::create(nullptr, nullptr, desc, 8, 8, 32, &surface);
        lock.unlock();
        ASSERT_EQ(created, DD_OK);
        ASSERT_EQ(static_cast<IDirectDrawSurface *>(surface)->QueryInterface(
                      IID_IDirectDrawGammaControl, reinterpret_cast<void **>(&gamma)),
                  S_OK);
    }
    void TearDown() override
    {
        if (gamma)
            gamma->Release();
        if (surface)
            static_cast<IDirectDrawSurface *>(surface)->Release();
        delete hook;
        settings = savedSettings;
        deviceRecord.desktopGammaRamp = savedDesktop;
        Direct3D9TestDevice::TearDown();
    }

    // Sends the ramp with the setting and checks the device got it once, in the form the
    // device expects.
    void send(DDGAMMARAMP ramp, float gammaSetting)
    {
        settings.gammaSetting = gammaSetting;
        sentCount = 0;
        ASSERT_EQ(gamma->SetGammaRamp(0, &ramp), DD_OK);
        ASSERT_EQ(sentCount, 1);
        EXPECT_EQ(sentSwapChain, 0u);
        EXPECT_EQ(sentFlags, DWORD(D3DSGR_NO_CALIBRATION));
        DDGAMMARAMP kept;
        ASSERT_EQ(gamma->GetGammaRamp(0, &kept), DD_OK);
        EXPECT_EQ(memcmp(&kept, &ramp, sizeof(kept)), 0) << "the game's ramp is kept, not the adjusted one";
    }

    // Every entry the device received is the desktop's entry at the expected index.
    template <typename ExpectedIndex>
    void expectDesktopEntries(ExpectedIndex expectedIndex)
    {
        for (int c = 0; c < 3; c++) {
            for (int i = 0; i < 256; i++) {
                const int j = expectedIndex(c, i);
                ASSERT_EQ(row(sentRamp, c)[i], marked(c, j))
                    << "colour " << c << " entry " << i << ": expected desktop index " << j
                    << ", got " << (row(sentRamp, c)[i] & 0xFFF);
            }
        }
    }

    MethodHook *hook = nullptr;
    SurfaceObject *surface = nullptr;
    IDirectDrawGammaControl *gamma = nullptr;
    Settings savedSettings = {};
    GammaRamp savedDesktop = {};
};

TEST_F(GammaWithDevice, IdentityAtSettingOneSendsTheDesktopRamp)
{
    send(identityRamp(), 1.0f);
    expectDesktopEntries([](int, int i) { return i; });
}

TEST_F(GammaWithDevice, SettingBendsTheIdentity)
{
    const struct {
        const char *name;
        float setting;
        double exponent;
    } cases[] = {
        {"darker, 0.5: the square", 0.5f, 2.0},
        {"0.8", 0.8f, 1.0 / 0.8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        send(identityRamp(), c.setting);
        // Far enough from a whole number that the estimate's rounding cannot move it.
        expectDesktopEntries([&](int, int i) {
            double j = 255.0 * std::pow(i / 255.0, c.exponent);
            return int(j);
        });
        EXPECT_EQ(sentRamp.red[1], marked(0, 0));
        EXPECT_EQ(sentRamp.blue[255], marked(2, 255));
    }
}

TEST_F(GammaWithDevice, TheSentRampIsTheComputedOne)
{
    DDGAMMARAMP game = identityRamp();
    // A game that dimmed its red more than green and blue: only red entry 127 sets the
    // exponent for all three.
    for (int i = 0; i < 256; i++) {
        game.red[i] = WORD(65535.0 * std::pow(i / 255.0, 1.8));
        game.green[i] = WORD(std::min(65535, 300 * i));
    }
    for (float setting : {0.5f, 0.7f, 1.0f, 1.2f, 1.5f}) {
        SCOPED_TRACE(setting);
        send(game, setting);
        GammaRamp gameRamp;
        memcpy(&gameRamp, &game, sizeof(gameRamp));
        const GammaRamp expected = adjustedGammaRamp(gameRamp, setting, &deviceRecord.desktopGammaRamp);
        EXPECT_EQ(memcmp(&sentRamp, &expected, sizeof(expected)), 0);
    }
}

// Where the game's ramp leaves no usable exponent, the exponent is 1: each entry looks up the
// desktop at the entry's own place, and no index leaves the table.
TEST_F(GammaWithDevice, DegenerateExponentsFallBackToOne)
{
    const struct {
        const char *name;
        WORD red127;
        float setting;
    } cases[] = {
        {"red 127 black", 0, 1.0f},
        {"red 127 at full white", 65535, 1.0f},
        {"a fade to black with a darkening setting", 2000, 0.5f},
        {"a game gamma that the setting takes below zero", 10000, 0.5f},
        {"setting zero, as before any settings are read", 32639, 0.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DDGAMMARAMP game = identityRamp();
        game.red[127] = c.red127;
        game.green[200] = 65535;
        send(game, c.setting);
        expectDesktopEntries([&](int colour, int i) {
            const WORD *entries = colour == 0 ? game.red : colour == 1 ? game.green : game.blue;
            return entries[i] / 257;
        });
    }
}

TEST_F(GammaWithDevice, ADesktopRampNeverReadIsTheIdentity)
{
    memset(&deviceRecord.desktopGammaRamp, 0, sizeof(deviceRecord.desktopGammaRamp));
    send(identityRamp(), 0.5f);
    for (int i = 0; i < 256; i++) {
        const WORD expected = WORD(257 * int(255.0 * std::pow(i / 255.0, 2.0)));
        ASSERT_EQ(sentRamp.red[i], expected) << i;
        ASSERT_EQ(sentRamp.blue[i], expected) << i;
    }
}

TEST_F(GammaWithDevice, NothingIsSentForNoRampOrWithoutADevice)
{
    DDGAMMARAMP before;
    ASSERT_EQ(gamma->GetGammaRamp(0, &before), DD_OK);
    EXPECT_EQ(gamma->SetGammaRamp(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(gamma->GetGammaRamp(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(sentCount, 0);

    // Without the device the ramp is only kept.
    d9::IDirect3DDevice9 *device = deviceRecord.direct3DDevice9;
    deviceRecord.direct3DDevice9 = nullptr;
    DDGAMMARAMP dark = identityRamp();
    dark.red[10] = 5;
    // DDSGR_CALIBRATE, which mingw's ddraw.h does not name.
    constexpr DWORD calibrate = 1;
    EXPECT_EQ(gamma->SetGammaRamp(calibrate, &dark), DD_OK);
    deviceRecord.direct3DDevice9 = device;
    EXPECT_EQ(sentCount, 0);
    DDGAMMARAMP kept;
    ASSERT_EQ(gamma->GetGammaRamp(0, &kept), DD_OK);
    EXPECT_EQ(kept.red[10], 5u);
}

} // namespace
