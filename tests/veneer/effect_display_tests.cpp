// The presentation effect in ddraw.dll's RT_RCDATA 1, loaded with D3DX as the library loads
// it, and drawn onto a render target of the test's own: NoFilter reproduces the texture
// pixel for pixel, Bicubic matches a reference of its kernel whose taps lie on the texel
// centres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effect_support.h"

using namespace effect_test;

namespace {

// The cases below depend on this size: 128x96 is exactly twice it, 96x72 one and a half times, and
// 200x120 stretches the two axes by different factors, 3.125 and 2.5.
constexpr unsigned sourceWidth = 64;
constexpr unsigned sourceHeight = 48;

// Takes the pointer by reference and nulls it, so releasing the same variable twice does nothing
// the second time and a variable can be filled again afterwards.
template <typename T>
void release(T *&p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// Rows are packed without padding, so pixel (x, y) is at y * width + x and at() checks no bounds.
// A picture with a size but an empty pixel vector is how draw() reports failure; check
// pixels.size() before reading one.
struct Image {
    unsigned width = 0, height = 0;
    std::vector<uint32_t> pixels; // A8R8G8B8
    uint32_t at(unsigned x, unsigned y) const { return pixels[y * width + x]; }
};

// Every channel, alpha included, a different pseudo-random byte: any shift of the picture by
// a fraction of a texel changes nearly every pixel.
Image testPattern()
{
    Image image{sourceWidth, sourceHeight, std::vector<uint32_t>(sourceWidth * sourceHeight)};
    // The fixed seed gives the same picture on every call and every run, so a reported difference
    // can be reproduced. The step below relies on unsigned arithmetic wrapping at 32 bits.
    uint32_t seed = 12345;
    for (uint32_t &pixel : image.pixels) {
        seed = seed * 1664525u + 1013904223u;
        pixel = seed;
    }
    return image;
}

// Counts channels from the low byte: 0 is blue, 1 green, 2 red, 3 alpha. For example
// channel(0x11223344, 1) is 0x33.
unsigned channel(uint32_t colour, unsigned c) { return (colour >> (8 * c)) & 0xFF; }

std::string hexColour(uint32_t colour)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(colour));
    return text;
}

// The Keys cubic (a = -0.75) for a tap at distance d.
double kernel(double d)
{
    // Only the distance matters, so the sign is dropped. The curve is 1 at 0 and 0 at 1 and 2, so
    // the pieces meet. Halfway between texels the four weights are -0.09375, 0.59375, 0.59375 and
    // -0.09375; they sum to 1, which is why the reference never divides by a total weight.
    d = std::fabs(d);
    if (d <= 1)
        return 1.25 * d * d * d - 2.25 * d * d + 1;
    if (d < 2)
        return -0.75 * d * d * d + 3.75 * d * d - 6 * d + 3;
    return 0;
}

// The bicubic picture at the destination size, sampled where the quad's interpolation puts
// each pixel (the quad starts 0.49 pixel before the target). With centred taps the texels
// sit at their centres; without, at their corners, which shifts the picture by half a texel.
Image bicubicReference(const Image &source, unsigned width, unsigned height, bool centred)
{
    Image result{width, height, std::vector<uint32_t>(width * height)};
    const double shift = centred ? 0.5 : 0.0;
    for (unsigned y = 0; y < height; ++y) {
        // Maps the pixel to source texels, then moves the origin to the texel centre when the taps
        // are centred. Enlarging 48 rows to 96, row 0 gives 0.49 / 96 * 48 - 0.5 = -0.255.
        double py = (y + 0.49) / height * source.height - shift;
        // Floor, not a plain cast, because the position can be negative: -0.255 must become base
        // -1 with fraction 0.745. A cast would give base 0 and a negative fraction, and so the
        // wrong four taps.
        int by = static_cast<int>(std::floor(py));
        double fy = py - by;
        for (unsigned x = 0; x < width; ++x) {
            double px = (x + 0.49) / width * source.width - shift;
            int bx = static_cast<int>(std::floor(px));
            double fx = px - bx;
            double sum[4] = {};
            for (int r = -1; r <= 2; ++r) {
                // Taps outside the picture repeat the edge texel, as the clamp addressing set in
                // draw() does. With base -1 the four rows -2, -1, 0, 1 become 0, 0, 0, 1.
                int ty = std::min(std::max(by + r, 0), int(source.height) - 1);
                for (int c = -1; c <= 2; ++c) {
                    int tx = std::min(std::max(bx + c, 0), int(source.width) - 1);
                    // The kernel is separable: the weight of a tap is the product of its
                    // horizontal and vertical weights, each taken at the tap's distance from the
                    // sample position.
                    double w = kernel(c - fx) * kernel(r - fy);
                    for (unsigned k = 0; k < 4; ++k)
                        sum[k] += w * channel(source.at(tx, ty), k);
                }
            }
            uint32_t colour = 0;
            for (unsigned k = 0; k < 4; ++k) {
                // The kernel has negative lobes, so a sum can fall below 0 or rise above 255.
                // Without the clamp such a value would spill into the neighbouring channels when
                // it is shifted into place.
                long v = std::lround(std::min(std::max(sum[k], 0.0), 255.0));
                colour |= static_cast<uint32_t>(v) << (8 * k);
            }
            result.pixels[y * width + x] = colour;
        }
    }
    return result;
}

// The largest difference of one channel between the two pictures, and where.
struct Difference {
    // All zeros means that no difference was found; the position and colours are then not those of
    // a real pixel.
    unsigned largest = 0, x = 0, y = 0;
    uint32_t drawn = 0, expected = 0;
};

Difference compare(const Image &drawn, const Image &expected)
{
    // Both pictures must have the same size and filled pixels, since the loops run over the drawn
    // one's size and index both. The strict comparison keeps the first pixel, in row order, among
    // equal differences.
    Difference d;
    for (unsigned y = 0; y < drawn.height; ++y)
        for (unsigned x = 0; x < drawn.width; ++x)
            for (unsigned k = 0; k < 4; ++k) {
                unsigned a = channel(drawn.at(x, y), k), b = channel(expected.at(x, y), k);
                // The smaller value is subtracted from the larger because the operands are
                // unsigned and would otherwise wrap to a huge number.
                unsigned diff = a > b ? a - b : b - a;
                if (diff > d.largest)
                    d = {diff, x, y, drawn.at(x, y), expected.at(x, y)};
            }
    return d;
}

std::string describe(const Difference &d)
{
    return "largest difference " + std::to_string(d.largest) + " at (" + std::to_string(d.x) +
           ", " + std::to_string(d.y) + "): drawn " + hexColour(d.drawn) + ", expected " +
           hexColour(d.expected);
}

// The presentation's vertex: x, y in target pixels, z, rhw, two colours, u, v.
struct QuadVertex {
    // The order and sizes are fixed by two descriptions of the same memory: the FVF code below and
    // the vertex declaration in draw(). The offsets are 0 for the position, 16 and 20 for the
    // colours and 24 for u, v, 32 bytes in all.
    float x, y, z, w;
    D3DCOLOR diffuse, specular;
    float u, v;
};
constexpr DWORD pretransformedFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// How the quad reaches the rasteriser: already in target pixels (as the presentation draws
// it), or in clip space through the passes' vertex shader.
enum class VertexPath { Pretransformed, ThroughVertexShader };

// Gives each test its own window, device and loaded effect. GoogleTest calls TearDown even when an
// assertion in SetUp has failed, so the members start as null and TearDown copes with whatever
// part was created. The tests go through draw() for whole pictures or drive the effect themselves
// when they look at device state.
class EffectOnDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(d3dx().complete());
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "EffectTestWindow";
        // The class stays registered after a test, so this call fails for later tests in the same
        // process. The result is not checked because the window can still be created from the
        // existing class; the assertion on the window catches a real failure.
        RegisterClassA(&wc);
        window = CreateWindowA("EffectTestWindow", "effect", WS_OVERLAPPEDWINDOW, 0, 0, 200, 160,
                               nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNOACTIVATE);
        direct3D = d3dx().direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3D, nullptr);
        D3DPRESENT_PARAMETERS pp = {};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.hDeviceWindow = window;
        pp.Windowed = TRUE;
        // Hardware vertex processing is tried first and software processing second; only the
        // result of the last attempt is asserted.
        HRESULT hr = direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
        if (FAILED(hr))
            hr = direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
        ASSERT_EQ(hr, D3D_OK);
        ID3DXBuffer *errors = nullptr;
        // GetModuleHandleA finds only a module that is already loaded, so ddraw.dll must be in the
        // process before this point.
        hr = d3dx().createEffectFromResource(device, GetModuleHandleA("ddraw.dll"),
                                             MAKEINTRESOURCEA(1), nullptr, nullptr, 0, nullptr,
                                             &effect, &errors);
        // The text is copied out before the buffer is released, because the assertion that prints
        // it comes after the release.
        std::string messages;
        if (errors)
            messages.assign(static_cast<const char *>(errors->GetBufferPointer()),
                            errors->GetBufferSize());
        release(errors);
        ASSERT_EQ(hr, D3D_OK) << messages;
        ASSERT_NE(effect, nullptr);
    }

    void TearDown() override
    {
        // Goes in reverse order of creation: the effect uses the device, the device comes from the
        // Direct3D object, and the window must outlive the device that presents to it.
        release(effect);
        release(device);
        release(direct3D);
        if (window)
            DestroyWindow(window);
    }

    // The caller owns the returned reference and must release it; null means creation failed. The
    // checks are EXPECT because GoogleTest's ASSERT macros cannot be used in a function that
    // returns a value.
    IDirect3DTexture9 *makeTexture(const Image &image)
    {
        IDirect3DTexture9 *texture = nullptr;
        EXPECT_EQ(device->CreateTexture(image.width, image.height, 1, 0, D3DFMT_A8R8G8B8,
                                        D3DPOOL_MANAGED, &texture, nullptr),
                  D3D_OK);
        if (!texture)
            return nullptr;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Copies row by row because the locked pitch may be larger than the width times four
        // bytes.
        for (unsigned y = 0; y < image.height; ++y)
            memcpy(static_cast<BYTE *>(locked.pBits) + y * locked.Pitch, &image.pixels[y * image.width],
                   image.width * 4);
        texture->UnlockRect(0);
        return texture;
    }

    // The presentation's parameters for a texture of the application's size.
    void setParameters(IDirect3DTexture9 *texture, unsigned width, unsigned height)
    {
        const float size[2] = {float(width), float(height)};
        // Sixteen taps, row by row, at texel steps -1 to 2 on each axis and in texture
        // coordinates. For a 64x48 texture, entry 3 (r = 0, c = 3) is (2/64, -1/48). The order and
        // range match the loops of bicubicReference.
        float offsets[16][2];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                offsets[4 * r + c][0] = float(c - 1) / float(width);
                offsets[4 * r + c][1] = float(r - 1) / float(height);
            }
        EXPECT_EQ(effect->SetValue("g_TextureSize", size, sizeof size), D3D_OK);
        EXPECT_EQ(effect->SetValue("g_TexelOffset", offsets, sizeof offsets), D3D_OK);
        EXPECT_EQ(effect->SetTexture("g_Texture", texture), D3D_OK);
    }

    // Draws the texture through the technique as the presentation does, onto a new render
    // target of the given size, and reads the target back.
    Image draw(const char *technique, const Image &source, unsigned width, unsigned height,
               VertexPath path)
    {
        // The pixels stay empty until the read-back succeeds, so every failure before that reaches
        // the caller as a picture of the wrong length.
        Image result{width, height, {}};
        IDirect3DTexture9 *texture = makeTexture(source);
        IDirect3DSurface9 *target = nullptr, *copy = nullptr, *previous = nullptr;
        IDirect3DVertexDeclaration9 *declaration = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(width, height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE,
                                             0, FALSE, &target, nullptr),
                  D3D_OK);
        EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8,
                                                      D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        if (!texture || !target || !copy)
            return result;
        // GetRenderTarget adds a reference, which is why the previous target is released after it
        // has been put back at the end.
        device->GetRenderTarget(0, &previous);
        // Setting the target also resets the viewport to its full size, so pictures larger than
        // the 64x64 back buffer are not cut off. The device was created without an automatic depth
        // buffer, so none has to match the size.
        device->SetRenderTarget(0, target);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 0.0f, 0);
        // With culling and depth testing off, neither the winding of the triangles nor their z
        // value can remove pixels.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        // Without clamping, the taps that reach past an edge would fetch texels from the opposite
        // side and the border would differ from the reference.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        setParameters(texture, source.width, source.height);
        EXPECT_EQ(effect->SetTechnique(technique), D3D_OK);

        // Direct3D 9 has pixel centres at whole coordinates, so pixel 0 samples 0.49 of a pixel
        // into the quad. At equal size that is texel position 0.49, well inside texel 0; a quad
        // starting at 0 would put the samples on the borders between texels, where point sampling
        // could pick either.
        const float x0 = -0.49f, x1 = float(width) - 0.49f;
        const float y0 = -0.49f, y1 = float(height) - 0.49f;
        QuadVertex quad[6] = {
            {x0, y0, 0, 1, 0xFFFFFFFF, 0, 0, 0}, {x1, y0, 0, 1, 0xFFFFFFFF, 0, 1, 0},
            {x0, y1, 0, 1, 0xFFFFFFFF, 0, 0, 1}, {x1, y0, 0, 1, 0xFFFFFFFF, 0, 1, 0},
            {x1, y1, 0, 1, 0xFFFFFFFF, 0, 1, 1}, {x0, y1, 0, 1, 0xFFFFFFFF, 0, 0, 1},
        };
        if (path == VertexPath::ThroughVertexShader) {
            // The same pixels in clip space: the viewport maps -1..1 onto 0..size.
            for (QuadVertex &v : quad) {
                // Direct3D 9 maps clip x = -1 to pixel coordinate 0, so the 0.49 offset survives
                // the conversion: for width 128, -0.49 becomes -1.00766. The y axis is flipped
                // because clip space points up. With w = 1 the perspective division changes
                // nothing.
                v.x = 2 * v.x / float(width) - 1;
                v.y = 1 - 2 * v.y / float(height);
            }
            // The usage is POSITION, not POSITIONT, so these vertices go through the vertex shader
            // of the pass. The byte offsets must follow QuadVertex.
            const D3DVERTEXELEMENT9 elements[] = {
                {0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                {0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                {0, 20, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 1},
                {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                D3DDECL_END()};
            EXPECT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
            device->SetVertexDeclaration(declaration);
        } else {
            // XYZRHW marks the vertices as already transformed, so vertex processing is skipped
            // even though the pass sets a vertex shader.
            device->SetFVF(pretransformedFvf);
        }

        EXPECT_EQ(device->BeginScene(), D3D_OK);
        UINT passes = 0;
        // The technique and parameters are set before Begin and BeginPass, so BeginPass applies
        // them; a parameter changed inside the pass would need CommitChanges before the draw.
        EXPECT_EQ(effect->Begin(&passes, 0), D3D_OK);
        EXPECT_EQ(passes, 1u);
        EXPECT_EQ(effect->BeginPass(0), D3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(QuadVertex)), D3D_OK);
        EXPECT_EQ(effect->EndPass(), D3D_OK);
        EXPECT_EQ(effect->End(), D3D_OK);
        EXPECT_EQ(device->EndScene(), D3D_OK);

        // The target was created as not lockable, so it is read through a system-memory surface,
        // which must have the same size and format.
        EXPECT_EQ(device->GetRenderTargetData(target, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        if (copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            result.pixels.resize(width * height);
            for (unsigned y = 0; y < height; ++y)
                memcpy(&result.pixels[y * width], static_cast<BYTE *>(locked.pBits) + y * locked.Pitch,
                       width * 4);
            copy->UnlockRect();
        }
        device->SetRenderTarget(0, previous);
        device->SetVertexDeclaration(nullptr);
        release(previous);
        release(declaration);
        release(copy);
        release(target);
        release(texture);
        return result;
    }

    HWND window = nullptr;
    IDirect3D9 *direct3D = nullptr;
    IDirect3DDevice9 *device = nullptr;
    ID3DXEffect *effect = nullptr;
};

TEST(EffectResource, IsACompiledEffect)
{
    HMODULE library = GetModuleHandleA("ddraw.dll");
    HRSRC resource = FindResourceA(library, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(10)); // RT_RCDATA
    ASSERT_NE(resource, nullptr);
    // Guarantees that the two words read below lie inside the resource.
    ASSERT_GE(SizeofResource(library, resource), 8u);
    const DWORD *words = static_cast<const DWORD *>(LockResource(LoadResource(library, resource)));
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[0], 0xFEFF0901u) << "not a compiled fx_2_0 effect";
    EXPECT_LT(words[1], SizeofResource(library, resource));
}

TEST_F(EffectOnDevice, HasTheParametersAndTheTwoTechniquesOfOnePass)
{
    D3DXEFFECT_DESC desc;
    ASSERT_EQ(effect->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Parameters, 4u);
    EXPECT_EQ(desc.Techniques, 2u);

    // Elements is 0 for a parameter that is not an array. The bytes follow from the shape: 2
    // floats make 8 bytes, and 16 pairs make 128, the sizes that setParameters passes. For the two
    // object parameters the zeros for rows, columns and bytes are not compared.
    const struct {
        const char *name;
        D3DXPARAMETER_CLASS parameterClass;
        D3DXPARAMETER_TYPE type;
        UINT rows, columns, elements, bytes;
    } parameters[] = {
        {"g_TextureSize", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 2, 0, 8},
        {"g_TexelOffset", D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 2, 16, 128},
        {"g_Texture", D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, 0, 0, 0},
        {"TextureSampler", D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 0, 0, 0, 0},
    };
    for (const auto &p : parameters) {
        D3DXHANDLE handle = effect->GetParameterByName(nullptr, p.name);
        ASSERT_NE(handle, nullptr) << p.name;
        D3DXPARAMETER_DESC pd;
        ASSERT_EQ(effect->GetParameterDesc(handle, &pd), D3D_OK) << p.name;
        EXPECT_STREQ(pd.Name, p.name);
        EXPECT_EQ(pd.Class, p.parameterClass) << p.name;
        EXPECT_EQ(pd.Type, p.type) << p.name;
        EXPECT_EQ(pd.Elements, p.elements) << p.name;
        if (p.parameterClass == D3DXPC_VECTOR) {
            EXPECT_EQ(pd.Rows, p.rows) << p.name;
            EXPECT_EQ(pd.Columns, p.columns) << p.name;
            EXPECT_EQ(pd.Bytes, p.bytes) << p.name;
        }
    }

    for (const char *name : {"NoFilter", "Bicubic"}) {
        D3DXHANDLE technique = effect->GetTechniqueByName(name);
        ASSERT_NE(technique, nullptr) << name;
        D3DXTECHNIQUE_DESC td;
        ASSERT_EQ(effect->GetTechniqueDesc(technique, &td), D3D_OK);
        EXPECT_STREQ(td.Name, name);
        EXPECT_EQ(td.Passes, 1u) << name;
        // Finding the pass by name and by index must give the same handle, which proves that P0 is
        // the first pass, the one draw() begins by index.
        D3DXHANDLE pass = effect->GetPassByName(technique, "P0");
        EXPECT_NE(pass, nullptr) << name;
        EXPECT_EQ(effect->GetPass(technique, 0), pass) << name;
        EXPECT_EQ(effect->ValidateTechnique(technique), D3D_OK) << name;
    }
    EXPECT_EQ(effect->GetTechniqueByName("Linear"), nullptr);
}

// The shaders D3DX created for each pass are the texts in veneer/resources as D3DX's own
// assembler makes them, plus the constant table through which D3DX loads the parameters.
TEST_F(EffectOnDevice, PassShadersAreTheAssembledTextsWithTheirConstantTables)
{
    const std::string folder = effectCheckFolder();
    // The register does double duty. Zero means that neither float constant may appear in the
    // shader's table; any other value is where g_TexelOffset must start. This works because
    // g_TextureSize holds register 0 where it is used, so the offsets cannot start there.
    const struct {
        const char *technique, *pixelShader;
        unsigned offsetsRegister; // 0: the shader reads no float parameter
    } techniques[] = {{"NoFilter", "nofilter.psh", 0}, {"Bicubic", "bicubic.psh", 1}};
    for (const auto &t : techniques) {
        D3DXPASS_DESC pass;
        ASSERT_EQ(effect->GetPassDesc(effect->GetPass(effect->GetTechniqueByName(t.technique), 0),
                                      &pass),
                  D3D_OK);
        EXPECT_STREQ(pass.Name, "P0");
        ASSERT_NE(pass.pVertexShaderFunction, nullptr) << t.technique;
        ASSERT_NE(pass.pPixelShaderFunction, nullptr) << t.technique;
        const struct {
            const char *file;
            const DWORD *code;
        } shaders[] = {{"passthrough.vsh", pass.pVertexShaderFunction},
                       {t.pixelShader, pass.pPixelShaderFunction}};
        for (const auto &s : shaders) {
            std::string text, errors;
            ASSERT_TRUE(readFile(folder + s.file, text)) << folder << s.file;
            std::vector<uint32_t> expected = assembleWithD3dx(text, errors);
            ASSERT_FALSE(expected.empty()) << s.file << ": " << errors;
            // The constant table is stored inside a comment of the bytecode, and the assembled
            // text has none, so the comparison is made on the code without comments.
            EXPECT_EQ(firstDifference(withoutComments(s.code), expected), "")
                << t.technique << ": " << s.file;
        }

        ID3DXConstantTable *table = nullptr;
        ASSERT_EQ(d3dx().getShaderConstantTable(pass.pPixelShaderFunction, &table), D3D_OK);
        // Sampler 0 is the one whose addressing draw() sets to clamp and whose states the next
        // test reads; another index would leave those settings without effect on this shader.
        EXPECT_EQ(table->GetSamplerIndex("TextureSampler"), 0u) << t.technique;
        const struct {
            const char *name;
            // Counted in four-component registers: each pair of the offset array takes a whole
            // register, so 16 pairs take 16 registers, 1 to 16 in Bicubic.
            unsigned index, count;
        } constants[] = {{"g_TextureSize", 0, 1}, {"g_TexelOffset", t.offsetsRegister, 16}};
        for (const auto &c : constants) {
            D3DXHANDLE handle = table->GetConstantByName(nullptr, c.name);
            if (t.offsetsRegister == 0) {
                EXPECT_EQ(handle, nullptr) << t.technique << ": " << c.name;
                continue;
            }
            ASSERT_NE(handle, nullptr) << t.technique << ": " << c.name;
            D3DXCONSTANT_DESC cd;
            // Serves as input and output: it tells D3DX that there is room for one description.
            UINT count = 1;
            ASSERT_EQ(table->GetConstantDesc(handle, &cd, &count), D3D_OK);
            EXPECT_EQ(cd.RegisterSet, D3DXRS_FLOAT4) << c.name;
            EXPECT_EQ(cd.RegisterIndex, c.index) << c.name;
            EXPECT_EQ(cd.RegisterCount, c.count) << c.name;
        }
        release(table);
    }
}

// Begin with flags 0 saves what the pass changes and End puts it back, which the
// presentation relies on; inside the pass the sampler's point filtering and texture hold.
TEST_F(EffectOnDevice, ThePassSetsPointSamplingAndEndRestoresTheDeviceState)
{
    IDirect3DTexture9 *texture = makeTexture(testPattern());
    // Holds the same picture as the other texture; the checks tell the two apart by their pointers
    // alone.
    IDirect3DTexture9 *gameTexture = makeTexture(testPattern());
    ASSERT_TRUE(texture && gameTexture);
    device->SetTexture(0, gameTexture);
    // Linear filtering is set on purpose, since a new device already uses point filtering and no
    // mipmaps. With those defaults the checks inside the pass would succeed even if the pass set
    // nothing.
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    setParameters(texture, sourceWidth, sourceHeight);

    for (const char *technique : {"NoFilter", "Bicubic"}) {
        ASSERT_EQ(effect->SetTechnique(technique), D3D_OK);
        UINT passes = 0;
        ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
        ASSERT_EQ(effect->BeginPass(0), D3D_OK);
        DWORD value = 0;
        device->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
        EXPECT_EQ(value, DWORD(D3DTEXF_POINT)) << technique;
        device->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
        EXPECT_EQ(value, DWORD(D3DTEXF_POINT)) << technique;
        device->GetSamplerState(0, D3DSAMP_MIPFILTER, &value);
        EXPECT_EQ(value, DWORD(D3DTEXF_NONE)) << technique;
        // GetTexture and the shader getters add a reference to what they return, so each result is
        // released after its check.
        IDirect3DBaseTexture9 *bound = nullptr;
        device->GetTexture(0, &bound);
        EXPECT_EQ(bound, texture) << technique;
        release(bound);
        IDirect3DPixelShader9 *pixelShader = nullptr;
        IDirect3DVertexShader9 *vertexShader = nullptr;
        device->GetPixelShader(&pixelShader);
        device->GetVertexShader(&vertexShader);
        EXPECT_NE(pixelShader, nullptr) << technique;
        EXPECT_NE(vertexShader, nullptr) << technique;
        release(pixelShader);
        release(vertexShader);
        // The second technique starts from the state that End has just restored, so every check in
        // the loop applies to both.
        EXPECT_EQ(effect->EndPass(), D3D_OK);
        EXPECT_EQ(effect->End(), D3D_OK);

        device->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
        EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR)) << technique;
        device->GetSamplerState(0, D3DSAMP_MAGFILTER, &value);
        EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR)) << technique;
        device->GetSamplerState(0, D3DSAMP_MIPFILTER, &value);
        EXPECT_EQ(value, DWORD(D3DTEXF_LINEAR)) << technique;
        device->GetTexture(0, &bound);
        EXPECT_EQ(bound, gameTexture) << technique;
        release(bound);
        device->GetPixelShader(&pixelShader);
        device->GetVertexShader(&vertexShader);
        // Null is the expected value because this fresh device never had a shader set outside the
        // effect.
        EXPECT_EQ(pixelShader, nullptr) << technique;
        EXPECT_EQ(vertexShader, nullptr) << technique;
        release(pixelShader);
        release(vertexShader);
    }
    // The device keeps its own reference to a bound texture, so it is unbound before the test
    // gives up its reference.
    device->SetTexture(0, nullptr);
    release(gameTexture);
    release(texture);
}

const char *pathName(VertexPath path)
{
    return path == VertexPath::Pretransformed ? "pretransformed" : "through the vertex shader";
}

// At equal size every pixel is its texel; at whole multiples each texel fills a block.
TEST_F(EffectOnDevice, NoFilterReproducesTheTexturePixelForPixel)
{
    const Image source = testPattern();
    const struct {
        unsigned scale;
        VertexPath path;
    } cases[] = {
        {1, VertexPath::Pretransformed},
        {1, VertexPath::ThroughVertexShader},
        {2, VertexPath::Pretransformed},
        {3, VertexPath::ThroughVertexShader},
    };
    for (const auto &c : cases) {
        const unsigned width = source.width * c.scale, height = source.height * c.scale;
        Image drawn = draw("NoFilter", source, width, height, c.path);
        // Stops the test when draw() failed, before compare() would index an empty picture.
        ASSERT_EQ(drawn.pixels.size(), size_t(width) * height);
        Image expected{width, height, std::vector<uint32_t>(width * height)};
        // Integer division picks the texel whose block holds the pixel. At scale 3, pixel 5
        // expects texel 1, and the quad samples it at (5 + 0.49) / 3 = 1.83, which lies in the
        // same texel.
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                expected.pixels[y * width + x] = source.at(x / c.scale, y / c.scale);
        Difference d = compare(drawn, expected);
        EXPECT_EQ(d.largest, 0u) << "scale " << c.scale << ", " << pathName(c.path) << ": "
                                 << describe(d);
    }
}

// The drawn picture follows the kernel with the taps on the texel centres; the same kernel
// on the texel corners (half a texel off) is far from it, so the comparison would see a
// shift.
TEST_F(EffectOnDevice, BicubicFollowsTheKernelWithTapsOnTexelCentres)
{
    // Allowed difference per channel in steps of 255, since the shader's arithmetic on the device
    // need not round like the double-precision reference.
    constexpr unsigned tolerance = 3;
    const Image source = testPattern();
    // The sizes vary where samples fall between texels. Doubling gives two fractions per axis,
    // 0.745 and 0.245; 96x72 gives three; 200x120 gives 25 across and 5 down. At 64x48 each sample
    // lies 0.01 texel before a centre, so the result is almost the source itself.
    const struct {
        unsigned width, height;
        VertexPath path;
    } cases[] = {
        {128, 96, VertexPath::Pretransformed},
        {128, 96, VertexPath::ThroughVertexShader},
        {96, 72, VertexPath::Pretransformed},
        {64, 48, VertexPath::Pretransformed},
        {200, 120, VertexPath::Pretransformed},
    };
    for (const auto &c : cases) {
        Image drawn = draw("Bicubic", source, c.width, c.height, c.path);
        ASSERT_EQ(drawn.pixels.size(), size_t(c.width) * c.height);
        std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                           pathName(c.path);
        Difference centred = compare(drawn, bicubicReference(source, c.width, c.height, true));
        EXPECT_LE(centred.largest, tolerance) << name << ": " << describe(centred);
        Difference shifted = compare(drawn, bicubicReference(source, c.width, c.height, false));
        // The bound is far above the tolerance, so no drawn picture can satisfy both comparisons:
        // passing the first rules out the half-texel shift.
        EXPECT_GT(shifted.largest, 32u) << name << ": " << describe(shifted);
    }
}

} // namespace
