#pragma once
#include "common/platform.h"

// Draws a surface's presentation texture onto the back buffer through the presentation
// effect, scaled and placed as the settings say, and puts back the device state it changed
// (the game's viewport included). Under apiLock, with the device and the effect present,
// after a flushBatch. targetAfter: the render target the game draws into next, when the caller
// is about to switch to it anyway (Flip's new back buffer); nullptr puts back the game's.
void drawPresentation(d9::IDirect3DTexture9 *texture, d9::IDirect3DSurface9 *targetAfter = nullptr);

// Copies a surface onto the back buffer when the presentation would show it unscaled, in
// place and unfiltered over the whole back buffer, with the same colour channels: the same
// picture without the draw, its states or a render-target switch. false (nothing done) when
// the picture needs the presentation draw. Under apiLock, with the device present.
bool copyOntoBackBuffer(d9::IDirect3DSurface9 *source);

// Presents the back buffer, ending and beginning the game's scene around it.
void presentFrame();

// The presentation timer's callback: shows the primary surface when Unlock raised
// presentPending.
void CALLBACK presentTimerProc(UINT id, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
