#pragma once
// The version-1 device's matrix handles: CreateMatrix, SetMatrix, GetMatrix and
// DeleteMatrix. The matrices are only stored and handed back; nothing draws with them.
//
// Pure computation: no Windows or Direct3D header. The device answers E_INVALIDARG for
// BadHandle and E_OUTOFMEMORY for NoFreeHandle, and copies the game's 64 bytes through a
// local float[16] (the game's matrix may lie at any alignment).
#include <cstdint>

#include "core/device_state_tables.h"

constexpr uint32_t matrixHandleCount = 500; // handles 1 to 500 name slots 0 to 499

enum class MatrixResult : uint8_t { Ok, BadHandle, NoFreeHandle };

class MatrixTable {
public:
    MatrixTable();

    // Hands out the lowest free handle, its matrix the identity (also in a slot handed
    // out before and deleted since).
    MatrixResult createMatrix(uint32_t &handle);
    MatrixResult setMatrix(uint32_t handle, const float (&matrix)[matrixFloats]);
    MatrixResult getMatrix(uint32_t handle, float (&matrix)[matrixFloats]) const;
    MatrixResult deleteMatrix(uint32_t handle);

    // 0, a handle above 500 and a deleted handle name no matrix.
    bool isInUse(uint32_t handle) const;

private:
    float matrices_[matrixHandleCount][matrixFloats];
    uint32_t inUse_[matrixHandleCount];
};
