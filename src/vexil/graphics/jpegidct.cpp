// JPEG integer inverse DCT: the Loeffler-Ligtenberg-Moschytz factorisation
// with 13-bit constants, rows first, then columns with the +128 level shift
// folded into the final rounding.
//
// All sums and products are done on uint32_t: the transform is defined on
// wrapping 32-bit integers, and unsigned arithmetic makes that wrap defined and
// identical on x86-64 and x86 (signed overflow would be undefined). Values are
// turned back into int32_t only for the arithmetic right shifts.
//
// The caller says how many leading zigzag positions may be non-zero; the
// kernels are instantiated per number of possibly non-zero inputs so that the
// compiler drops the zero terms, and each pass runs its eight rows or columns
// as the lanes of one vector. Every shortcut equals the full computation.

#include <algorithm>
#include <cstring>

#include "vexil/graphics/jpegload.h"

namespace vexil::graphics {

namespace {

constexpr uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// For count n (index n) and row r: how many leading columns of row r hold
// any of the zigzag positions 0..n-1; and for count n: how many leading rows.
struct ShortcutTables {
    uint8_t rowColumns[65][8];
    uint8_t columnRows[65];
};

constexpr ShortcutTables makeShortcutTables() {
    ShortcutTables t{};
    for (int n = 0; n <= 64; ++n) {
        for (int k = 0; k < n; ++k) {
            int row = kZigzag[k] / 8, column = kZigzag[k] % 8;
            if (column + 1 > t.rowColumns[n][row]) t.rowColumns[n][row] = static_cast<uint8_t>(column + 1);
            if (row + 1 > t.columnRows[n]) t.columnRows[n] = static_cast<uint8_t>(row + 1);
        }
    }
    return t;
}

constexpr ShortcutTables kShortcuts = makeShortcutTables();

inline uint8_t clampSample(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Eight lanes of wrapping 32-bit arithmetic (GCC/Clang vector extensions;
// split into SSE2 halves where no wider registers exist). Lane l holds row l
// in the row pass and column l in the column pass.
typedef uint32_t U8 __attribute__((vector_size(32)));
typedef int32_t S8 __attribute__((vector_size(32)));

// The one-dimensional kernel; inputs x[i] for i >= N are known to be zero and
// never read.
template <int N, class T>
inline void kernel(const T* x, T* y) {
    const T zero{};
    const T x0 = N > 0 ? x[0] : zero, x1 = N > 1 ? x[1] : zero, x2 = N > 2 ? x[2] : zero;
    const T x3 = N > 3 ? x[3] : zero, x4 = N > 4 ? x[4] : zero, x5 = N > 5 ? x[5] : zero;
    const T x6 = N > 6 ? x[6] : zero, x7 = N > 7 ? x[7] : zero;

    const T z1 = (x2 + x6) * 4433u;
    const T t2 = z1 - x6 * 15137u;
    const T t3 = z1 + x2 * 6270u;
    const T t0 = (x0 + x4) << 13;
    const T t1 = (x0 - x4) << 13;
    const T e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;

    const T a0 = x7, a1 = x5, a2 = x3, a3 = x1;
    const T b1 = a0 + a3, b2 = a1 + a2, b3 = a0 + a2, b4 = a1 + a3;
    const T b5 = (b3 + b4) * 9633u;
    const T p1 = b1 * static_cast<uint32_t>(-7373);
    const T p2 = b2 * static_cast<uint32_t>(-20995);
    const T p3 = b3 * static_cast<uint32_t>(-16069) + b5;
    const T p4 = b4 * static_cast<uint32_t>(-3196) + b5;
    const T o0 = a0 * 2446u + p1 + p3;
    const T o1 = a1 * 16819u + p2 + p4;
    const T o2 = a2 * 25172u + p2 + p3;
    const T o3 = a3 * 12299u + p1 + p4;

    y[0] = e10 + o3;
    y[7] = e10 - o3;
    y[1] = e11 + o2;
    y[6] = e11 - o2;
    y[2] = e12 + o1;
    y[5] = e12 - o1;
    y[3] = e13 + o0;
    y[4] = e13 - o0;
}

// Row pass over all eight rows at once; columns K and beyond are zero in
// every row. Rows that are entirely zero give zero, as when skipped.
template <int K>
inline void rowPass(const int16_t* coefficients, int32_t* intermediate) {
    U8 x[8];
    for (int i = 0; i < K; ++i) {
        for (int r = 0; r < 8; ++r) x[i][r] = static_cast<uint32_t>(static_cast<int32_t>(coefficients[r * 8 + i]));
    }
    U8 y[8];
    kernel<K>(x, y);
    for (int i = 0; i < 8; ++i) {
        S8 v = reinterpret_cast<S8>(y[i] + 1024u) >> 11;
        for (int r = 0; r < 8; ++r) intermediate[r * 8 + i] = v[r];
    }
}

// Column pass over all eight columns at once; rows M and beyond are zero.
template <int M>
inline void columnPass(const int32_t* intermediate, uint8_t* samples) {
    U8 x[8];
    for (int i = 0; i < M; ++i) std::memcpy(&x[i], intermediate + i * 8, sizeof(U8));
    U8 y[8];
    kernel<M>(x, y);
    for (int j = 0; j < 8; ++j) {
        S8 v = reinterpret_cast<S8>(y[j] + 0x2020000u) >> 18;
        v = v < 0 ? S8{} : v;
        v = v > 255 ? S8{} + 255 : v;
        for (int c = 0; c < 8; ++c) samples[j * 8 + c] = static_cast<uint8_t>(v[c]);
    }
}

}  // namespace

const uint8_t kJpegZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

void inverseDctBlock(int count, const int16_t* coefficients, uint8_t* samples) {
    if (count <= 1) {
        // Only DC: row pass gives 4c, column pass (4c + 16) >> 5 + 128; no
        // intermediate can overflow here.
        int32_t c = coefficients[0];
        uint8_t v = clampSample(((c + 4) >> 3) + 128);
        std::memset(samples, v, 64);
        return;
    }
    if (count > 64) count = 64;

    int32_t intermediate[64];
    int columns = 0;
    for (int r = 0; r < 8; ++r) columns = std::max(columns, int(kShortcuts.rowColumns[count][r]));
    switch (columns) {
        case 1:
            // Only column 0 can be non-zero: each row is four times its first value.
            for (int r = 0; r < 8; ++r) {
                int32_t v = static_cast<int32_t>(coefficients[r * 8]) * 4;
                for (int i = 0; i < 8; ++i) intermediate[r * 8 + i] = v;
            }
            break;
        case 2: rowPass<2>(coefficients, intermediate); break;
        case 3: rowPass<3>(coefficients, intermediate); break;
        case 4: rowPass<4>(coefficients, intermediate); break;
        case 5: rowPass<5>(coefficients, intermediate); break;
        case 6: rowPass<6>(coefficients, intermediate); break;
        case 7: rowPass<7>(coefficients, intermediate); break;
        default: rowPass<8>(coefficients, intermediate); break;
    }
    switch (kShortcuts.columnRows[count]) {
        case 1: columnPass<1>(intermediate, samples); break;
        case 2: columnPass<2>(intermediate, samples); break;
        case 3: columnPass<3>(intermediate, samples); break;
        case 4: columnPass<4>(intermediate, samples); break;
        case 5: columnPass<5>(intermediate, samples); break;
        case 6: columnPass<6>(intermediate, samples); break;
        case 7: columnPass<7>(intermediate, samples); break;
        default: columnPass<8>(intermediate, samples); break;
    }
}

}  // namespace vexil::graphics
