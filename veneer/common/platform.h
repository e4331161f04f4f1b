#pragma once
// The one header that brings in the platform's declarations. DirectDraw/Direct3D 7 and
// Direct3D 9 redeclare many of the same enumerators, so the version-9 headers live in
// namespace d9 (d9::IDirect3DDevice9, d9::D3DRS_ZENABLE, d9::D3DXAssembleShader). The C
// headers that d3dx9math.h pulls in must already be included, or their C++ wrappers would
// land inside the namespace.
#include <windows.h>
#include <math.h>
#include <float.h>
#include <limits.h>
#include <string.h>
#include <stdlib.h>
#include <ddraw.h>
#include <d3d.h>

#pragma push_macro("__CRT_UUID_DECL")
#undef __CRT_UUID_DECL
#define __CRT_UUID_DECL(...)
namespace d9 {
#include <d3d9.h>
#include <d3dx9.h>
}
#pragma pop_macro("__CRT_UUID_DECL")
