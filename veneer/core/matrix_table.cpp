/*
 * Stores matrices in a fixed array of slots, with handle n in slot n - 1. The flag in inUse_ alone
 * says whether a handle is valid, so setting, getting and deleting start with isInUse.
 */
#include "core/matrix_table.h"

#include <cstring>

MatrixTable::MatrixTable() {
    std::memset(inUse_, 0, sizeof inUse_);
    std::memset(matrices_, 0, sizeof matrices_);
}

// The range test runs first, since handle 0 would make handle - 1 wrap to a huge index.
bool MatrixTable::isInUse(uint32_t handle) const {
    return handle >= 1 && handle <= matrixHandleCount && inUse_[handle - 1] != 0;
}

MatrixResult MatrixTable::createMatrix(uint32_t &handle) {
    for (uint32_t slot = 0; slot < matrixHandleCount; ++slot) {
        if (inUse_[slot]) continue;
        inUse_[slot] = 1;
        // deleteMatrix clears only the flag, so the slot may still hold its old floats.
        std::memcpy(matrices_[slot], identityMatrix, sizeof identityMatrix);
        handle = slot + 1;
        return MatrixResult::Ok;
    }
    return MatrixResult::NoFreeHandle;
}

MatrixResult MatrixTable::setMatrix(uint32_t handle, const float (&matrix)[matrixFloats]) {
    if (!isInUse(handle)) return MatrixResult::BadHandle;
    std::memcpy(matrices_[handle - 1], matrix, sizeof matrix);
    return MatrixResult::Ok;
}

MatrixResult MatrixTable::getMatrix(uint32_t handle, float (&matrix)[matrixFloats]) const {
    if (!isInUse(handle)) return MatrixResult::BadHandle;
    std::memcpy(matrix, matrices_[handle - 1], sizeof matrix);
    return MatrixResult::Ok;
}

MatrixResult MatrixTable::deleteMatrix(uint32_t handle) {
    if (!isInUse(handle)) return MatrixResult::BadHandle;
    inUse_[handle - 1] = 0;
    return MatrixResult::Ok;
}
