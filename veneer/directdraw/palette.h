#pragma once
#include "common/platform.h"
#include "common/com_object.h"
#include "common/live_objects.h"

// IDirectDrawPalette. Surfaces point at their palette without holding a reference: the
// palette's last Release detaches it from every surface before it is freed.
class PaletteObject final : public ComObject<PaletteObject, IDirectDrawPalette> {
public:
    static constexpr DWORD entryCount = 256;

    // Takes as many entries from colorTable as the size flags of caps say the table holds;
    // the rest start black. Returns nullptr when memory runs out.
    static PaletteObject *create(DWORD caps, const PALETTEENTRY *colorTable);

    // The palette behind an interface pointer a game passes, or nullptr when the pointer is
    // not a live palette of this library. Reads nothing through the pointer. Call under
    // apiLock.
    static PaletteObject *fromInterface(IDirectDrawPalette *palette);

    static const ServedInterface<PaletteObject> servedInterfaces[1];

    DWORD caps = 0;
    // What the 8-bit conversions read; keeps entries 0 and 255 black and white unless caps
    // has DDPCAPS_ALLOW256.
    PALETTEENTRY entries[entryCount] = {};

    HRESULT STDMETHODCALLTYPE GetCaps(LPDWORD lpdwCaps) override;
    HRESULT STDMETHODCALLTYPE GetEntries(DWORD dwFlags, DWORD dwBase, DWORD dwNumEntries, LPPALETTEENTRY lpEntries) override;
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTDRAW lpDD, DWORD dwFlags, LPPALETTEENTRY lpDDColorTable) override;
    HRESULT STDMETHODCALLTYPE SetEntries(DWORD dwFlags, DWORD dwStartingEntry, DWORD dwCount, LPPALETTEENTRY lpEntries) override;

private:
    PaletteObject() = default;
    ~PaletteObject() = default;
    void keepBlackAndWhite();
    // Detaches the palette from every surface and from the live palettes, under the lock,
    // so that no Unlock or GetDC on another thread reads the entries while they are freed.
    void finalRelease();

    friend class ComObject<PaletteObject, IDirectDrawPalette>;
    friend class LiveObjects<PaletteObject>;
    PaletteObject *previousLive = nullptr;
    PaletteObject *nextLive = nullptr;
};

// Palette animation: the first primary surface or back buffer that shows this palette is
// converted through its entries and presented again at once; an off-screen surface waits for
// its own next Unlock. Under apiLock.
void refreshScreenShowingPalette(PaletteObject *palette);
