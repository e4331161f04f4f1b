// EnumDisplayModes inside a Wine virtual desktop, which offers a list of display modes: the
// adapter's modes at 8, 16 and 32 bits, the half-size modes old games look for, the filter,
// the refresh rates and cancelling.
#include <gtest/gtest.h>
#include <windows.h>
#include <ddraw.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Report {
    DWORD size, flags, width, height, refreshRate, bitsPerPixel, formatFlags;
    LONG pitch;
    DWORD red, green, blue, alpha;
};

template <typename Descriptor>
Report reportOf(const Descriptor &d)
{
    return {d.dwSize, d.dwFlags, d.dwWidth, d.dwHeight, d.dwRefreshRate,
            d.ddpfPixelFormat.dwRGBBitCount, d.ddpfPixelFormat.dwFlags, d.lPitch,
            d.ddpfPixelFormat.dwRBitMask, d.ddpfPixelFormat.dwGBitMask,
            d.ddpfPixelFormat.dwBBitMask, d.ddpfPixelFormat.dwRGBAlphaBitMask};
}

struct Record {
    std::vector<Report> reports;
    int cancelAfter = -1;
};

HRESULT WINAPI record1(LPDDSURFACEDESC desc, LPVOID context)
{
    auto *r = static_cast<Record *>(context);
    r->reports.push_back(reportOf(*desc));
    return int(r->reports.size()) == r->cancelAfter ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

HRESULT WINAPI record2(LPDDSURFACEDESC2 desc, LPVOID context)
{
    auto *r = static_cast<Record *>(context);
    r->reports.push_back(reportOf(*desc));
    return int(r->reports.size()) == r->cancelAfter ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

std::string describe(const std::vector<Report> &reports)
{
    std::ostringstream out;
    for (const Report &r : reports)
        out << r.width << "x" << r.height << "x" << r.bitsPerPixel << "@" << r.refreshRate << " ";
    return out.str();
}

// The sizes the screen itself can be set to, as the window system lists them.
std::set<std::pair<DWORD, DWORD>> screenSizes()
{
    std::set<std::pair<DWORD, DWORD>> sizes;
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); i++)
        sizes.insert({mode.dmPelsWidth, mode.dmPelsHeight});
    return sizes;
}

// The sizes reported just before a mode of twice their size.
struct HalfSize {
    DWORD width, height;
};
constexpr HalfSize halfSizes[] = {{320, 240}, {512, 384}};

// A report is a half-size report when the next one is the same depth at twice its size.
bool precedesItsDouble(const std::vector<Report> &reports, size_t i)
{
    if (i + 1 >= reports.size())
        return false;
    const Report &r = reports[i], &next = reports[i + 1];
    for (const HalfSize &half : halfSizes)
        if (r.width == half.width && r.height == half.height && next.width == 2 * half.width &&
            next.height == 2 * half.height && next.bitsPerPixel == r.bitsPerPixel)
            return true;
    return false;
}

class DisplayModes : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void **>(&dd7)), S_OK);
    }
    void TearDown() override
    {
        if (dd7)
            dd7->Release();
        if (dd)
            dd->Release();
    }
    IDirectDraw *dd = nullptr;
    IDirectDraw7 *dd7 = nullptr;
};

void expectWellFormed(const Report &r, DWORD descriptorSize)
{
    SCOPED_TRACE(testing::Message() << r.width << "x" << r.height << "x" << r.bitsPerPixel);
    EXPECT_EQ(r.size, descriptorSize);
    EXPECT_EQ(r.flags, 0x4100Eu);
    EXPECT_EQ(r.pitch, LONG(r.width * r.bitsPerPixel / 8));
    EXPECT_EQ(r.alpha, 0u);
    switch (r.bitsPerPixel) {
    case 8:
        EXPECT_EQ(r.formatFlags, DWORD(DDPF_RGB | DDPF_PALETTEINDEXED8));
        EXPECT_EQ(r.red, 0xE0u);
        EXPECT_EQ(r.green, 0x18u);
        EXPECT_EQ(r.blue, 0x07u);
        break;
    case 16:
        EXPECT_EQ(r.formatFlags, DWORD(DDPF_RGB));
        EXPECT_EQ(r.red, 0xF800u);
        EXPECT_EQ(r.green, 0x07E0u);
        EXPECT_EQ(r.blue, 0x001Fu);
        break;
    case 32:
        EXPECT_EQ(r.formatFlags, DWORD(DDPF_RGB));
        EXPECT_EQ(r.red, 0xFF0000u);
        EXPECT_EQ(r.green, 0xFF00u);
        EXPECT_EQ(r.blue, 0xFFu);
        break;
    default:
        ADD_FAILURE() << "depth " << r.bitsPerPixel;
    }
}

TEST_F(DisplayModes, TheDesktopOffersSeveralModesAtThreeDepths)
{
    Record all;
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &all, record1), DD_OK);
    std::set<std::pair<DWORD, DWORD>> sizes;
    for (const Report &r : all.reports) {
        expectWellFormed(r, sizeof(DDSURFACEDESC));
        EXPECT_EQ(r.refreshRate, 0u) << "without DDEDM_REFRESHRATES";
        sizes.insert({r.width, r.height});
    }
    ASSERT_GT(sizes.size(), 2u) << "modes: " << describe(all.reports);

    // Each 640x480 and 1024x768 report comes right after its half-size report of the same
    // depth; apart from those, each adapter mode is reported at 8, 16 and 32 bits in this
    // order, and each is a size the screen can take.
    std::set<std::pair<DWORD, DWORD>> screen = screenSizes();
    std::vector<Report> adapterModes;
    int halves = 0;
    for (size_t i = 0; i < all.reports.size(); i++) {
        const Report &r = all.reports[i];
        if ((r.width == 640 && r.height == 480) || (r.width == 1024 && r.height == 768)) {
            EXPECT_TRUE(i > 0 && precedesItsDouble(all.reports, i - 1))
                << r.width << "x" << r.height << "x" << r.bitsPerPixel << " without its half size";
        }
        if (precedesItsDouble(all.reports, i)) {
            halves++;
            continue;
        }
        EXPECT_TRUE(screen.count({r.width, r.height})) << r.width << "x" << r.height << " is no screen mode";
        adapterModes.push_back(r);
    }
    ASSERT_EQ(adapterModes.size() % 3, 0u) << describe(adapterModes);
    for (size_t i = 0; i < adapterModes.size(); i += 3) {
        EXPECT_EQ(adapterModes[i].bitsPerPixel, 8u) << describe(adapterModes);
        EXPECT_EQ(adapterModes[i + 1].bitsPerPixel, 16u);
        EXPECT_EQ(adapterModes[i + 2].bitsPerPixel, 32u);
        EXPECT_TRUE(adapterModes[i].width == adapterModes[i + 2].width &&
                    adapterModes[i].height == adapterModes[i + 2].height);
    }
    // The desktop's own size and 640x480 are among them, each with its half size.
    EXPECT_TRUE(sizes.count({1024, 768})) << describe(all.reports);
    EXPECT_TRUE(sizes.count({640, 480})) << describe(all.reports);
    EXPECT_EQ(halves, 6) << describe(all.reports);
}

TEST_F(DisplayModes, RefreshRatesAreReportedWhenAskedFor)
{
    Record plain, rates;
    ASSERT_EQ(dd7->EnumDisplayModes(0, nullptr, &plain, record2), DD_OK);
    ASSERT_EQ(dd7->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &rates, record2), DD_OK);
    ASSERT_FALSE(rates.reports.empty());
    for (const Report &r : rates.reports) {
        expectWellFormed(r, sizeof(DDSURFACEDESC2));
        EXPECT_GT(r.refreshRate, 0u) << r.width << "x" << r.height;
    }
    for (const Report &r : plain.reports)
        EXPECT_EQ(r.refreshRate, 0u);
    // One size per refresh rate: never fewer reports than without the rates.
    EXPECT_GE(rates.reports.size(), plain.reports.size());
}

TEST_F(DisplayModes, TheFilterComparesWithTheAdaptersModes)
{
    auto filtered = [&](DWORD flags, DWORD width, DWORD height, DWORD bits, DWORD refresh) {
        DDSURFACEDESC2 filter = {};
        filter.dwSize = sizeof(filter);
        filter.dwFlags = flags;
        filter.dwWidth = width;
        filter.dwHeight = height;
        filter.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        filter.ddpfPixelFormat.dwRGBBitCount = bits;
        filter.dwRefreshRate = refresh;
        Record r;
        EXPECT_EQ(dd7->EnumDisplayModes(0, &filter, &r, record2), DD_OK);
        return r.reports;
    };

    // 640x480 yields its half size too, at each depth.
    std::vector<Report> vga = filtered(DDSD_WIDTH | DDSD_HEIGHT, 640, 480, 0, 0);
    ASSERT_EQ(vga.size(), 6u) << describe(vga);
    for (size_t i = 0; i < vga.size(); i += 2) {
        EXPECT_EQ(vga[i].width, 320u);
        EXPECT_EQ(vga[i + 1].width, 640u);
        EXPECT_EQ(vga[i].bitsPerPixel, vga[i + 1].bitsPerPixel);
    }
    // A half size is compared as the adapter mode of its own, if the adapter has one: the
    // reports made in front of 640x480 do not pass a 320x240 filter.
    std::set<std::pair<DWORD, DWORD>> screen = screenSizes();
    for (const HalfSize &half : halfSizes) {
        std::vector<Report> got = filtered(DDSD_WIDTH | DDSD_HEIGHT, half.width, half.height, 0, 0);
        EXPECT_EQ(got.size(), screen.count({half.width, half.height}) ? 3u : 0u) << describe(got);
    }
    EXPECT_TRUE(filtered(DDSD_WIDTH | DDSD_HEIGHT, 160, 120, 0, 0).empty());
    // One depth only.
    std::vector<Report> eight = filtered(DDSD_PIXELFORMAT, 0, 0, 8, 0);
    ASSERT_FALSE(eight.empty());
    for (const Report &r : eight)
        EXPECT_EQ(r.bitsPerPixel, 8u);
    EXPECT_TRUE(filtered(DDSD_PIXELFORMAT, 0, 0, 24, 0).empty());
    // A refresh rate no mode has.
    EXPECT_TRUE(filtered(DDSD_REFRESHRATE, 0, 0, 0, 12345).empty());
    // Width alone.
    std::vector<Report> wide = filtered(DDSD_WIDTH, 1024, 0, 0, 0);
    ASSERT_FALSE(wide.empty());
    for (size_t i = 0; i < wide.size(); i++)
        EXPECT_TRUE(wide[i].width == 1024 || precedesItsDouble(wide, i)) << describe(wide);
}

TEST_F(DisplayModes, CancelEndsTheEnumerationAtOnce)
{
    for (int after : {1, 2, 5}) {
        Record r;
        r.cancelAfter = after;
        EXPECT_EQ(dd->EnumDisplayModes(0, nullptr, &r, record1), DD_OK);
        EXPECT_EQ(r.reports.size(), size_t(after));
    }
    // The enumeration left nothing behind that a second one trips over.
    Record again;
    ASSERT_EQ(dd7->EnumDisplayModes(0, nullptr, &again, record2), DD_OK);
    EXPECT_GT(again.reports.size(), 5u);
}

struct Nested {
    IDirectDraw *dd;
    int outer = 0;
    int inner = 0;
    HRESULT innerResult = E_FAIL;
    HRESULT modeResult = E_FAIL;
};

HRESULT WINAPI countInner(LPDDSURFACEDESC, LPVOID context)
{
    static_cast<Nested *>(context)->inner++;
    return DDENUMRET_OK;
}

HRESULT WINAPI callBackIn(LPDDSURFACEDESC, LPVOID context)
{
    auto *n = static_cast<Nested *>(context);
    if (n->outer++ == 0) {
        DDSURFACEDESC mode = {};
        mode.dwSize = sizeof(mode);
        n->modeResult = n->dd->GetDisplayMode(&mode);
        n->innerResult = n->dd->EnumDisplayModes(0, nullptr, n, countInner);
    }
    return DDENUMRET_OK;
}

TEST_F(DisplayModes, TheCallbackMayCallTheLibraryAgain)
{
    Nested n{dd};
    ASSERT_EQ(dd->EnumDisplayModes(0, nullptr, &n, callBackIn), DD_OK);
    EXPECT_EQ(n.modeResult, DD_OK);
    EXPECT_EQ(n.innerResult, DD_OK);
    EXPECT_EQ(n.inner, n.outer);
}

} // namespace
