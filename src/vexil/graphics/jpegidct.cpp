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
// compiler drops the zero terms. Every shortcut equals the full computation.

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

// The one-dimensional kernel on wrapping 32-bit values; x[i] for i >= N is
// known to be zero and never read.
template <int N>
inline void kernel(const uint32_t* x, uint32_t* y) {
    auto in = [&](int i) -> uint32_t { return i < N ? x[i] : 0u; };
    const uint32_t x0 = in(0), x1 = in(1), x2 = in(2), x3 = in(3);
    const uint32_t x4 = in(4), x5 = in(5), x6 = in(6), x7 = in(7);

    const uint32_t z1 = (x2 + x6) * 4433u;
    const uint32_t t2 = z1 - x6 * 15137u;
    const uint32_t t3 = z1 + x2 * 6270u;
    const uint32_t t0 = (x0 + x4) << 13;
    const uint32_t t1 = (x0 - x4) << 13;
    const uint32_t e10 = t0 + t3, e13 = t0 - t3, e11 = t1 + t2, e12 = t1 - t2;

    const uint32_t a0 = x7, a1 = x5, a2 = x3, a3 = x1;
    const uint32_t b1 = a0 + a3, b2 = a1 + a2, b3 = a0 + a2, b4 = a1 + a3;
    const uint32_t b5 = (b3 + b4) * 9633u;
    const uint32_t p1 = b1 * static_cast<uint32_t>(-7373);
    const uint32_t p2 = b2 * static_cast<uint32_t>(-20995);
    const uint32_t p3 = b3 * static_cast<uint32_t>(-16069) + b5;
    const uint32_t p4 = b4 * static_cast<uint32_t>(-3196) + b5;
    const uint32_t o0 = a0 * 2446u + p1 + p3;
    const uint32_t o1 = a1 * 16819u + p2 + p4;
    const uint32_t o2 = a2 * 25172u + p2 + p3;
    const uint32_t o3 = a3 * 12299u + p1 + p4;

    y[0] = e10 + o3;
    y[7] = e10 - o3;
    y[1] = e11 + o2;
    y[6] = e11 - o2;
    y[2] = e12 + o1;
    y[5] = e12 - o1;
    y[3] = e13 + o0;
    y[4] = e13 - o0;
}

template <int K>
inline void rowPass(const int16_t* row, int32_t* out) {
    uint32_t x[8];
    for (int i = 0; i < K; ++i) x[i] = static_cast<uint32_t>(static_cast<int32_t>(row[i]));
    uint32_t y[8];
    kernel<K>(x, y);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<int32_t>(y[i] + 1024u) >> 11;
}

template <int M>
inline void columnPass(const int32_t* intermediate, uint8_t* samples) {
    for (int column = 0; column < 8; ++column) {
        uint32_t x[8];
        for (int i = 0; i < M; ++i) x[i] = static_cast<uint32_t>(intermediate[i * 8 + column]);
        uint32_t y[8];
        kernel<M>(x, y);
        for (int j = 0; j < 8; ++j) {
            samples[j * 8 + column] = clampSample(static_cast<int32_t>(y[j] + 0x2020000u) >> 18);
        }
    }
}

// One possibly non-zero row: every output row equals the first. The shift is
// done on the wrapped 32-bit value, as in the full kernel.
inline void columnPassSingleRow(const int32_t* intermediate, uint8_t* samples) {
    for (int column = 0; column < 8; ++column) {
        uint32_t t = static_cast<uint32_t>(intermediate[column]) << 13;
        uint8_t v = clampSample(static_cast<int32_t>(t + 0x2020000u) >> 18);
        for (int j = 0; j < 8; ++j) samples[j * 8 + column] = v;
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
    std::memset(intermediate, 0, sizeof intermediate);
    for (int r = 0; r < 8; ++r) {
        const int16_t* row = coefficients + r * 8;
        int32_t* out = intermediate + r * 8;
        switch (kShortcuts.rowColumns[count][r]) {
            case 0: break;
            case 1: {
                int32_t v = static_cast<int32_t>(row[0]) * 4;
                for (int i = 0; i < 8; ++i) out[i] = v;
                break;
            }
            case 2: rowPass<2>(row, out); break;
            case 3: rowPass<3>(row, out); break;
            case 4: rowPass<4>(row, out); break;
            case 5: rowPass<5>(row, out); break;
            case 6: rowPass<6>(row, out); break;
            case 7: rowPass<7>(row, out); break;
            default: rowPass<8>(row, out); break;
        }
    }
    switch (kShortcuts.columnRows[count]) {
        case 1: columnPassSingleRow(intermediate, samples); break;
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
