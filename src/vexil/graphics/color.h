#pragma once
// Pixel types and the integer arithmetic every drawing operation uses to mix
// a colour into a pixel.
//
// A Color is a plain value of one component type with named components
// stored in the named order, nothing between them. RGBA (8-bit r, g, b, a,
// 4 bytes in that order) holds the colour layers and skin images; L16 (one
// 16-bit value l) holds depth. The alpha component of an RGBA pixel is data
// like the other three: blendColor mixes it by the same formula.
//
// The algorithms are templates over the colour type: one body serves RGBA and
// L16, walking the components through the colour's `channels` list.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace vexil::graphics {

// Component name lists. Each is a plain struct whose fields are the named
// components; `list` gives them in memory order.
template <class T>
struct RGBANames {
    T r, g, b, a;
    constexpr bool operator==(const RGBANames&) const = default;
};

template <class T>
struct LNames {
    T l;
    constexpr bool operator==(const LNames&) const = default;
};

template <class Names>
struct ChannelsOf;

template <class T>
struct ChannelsOf<RGBANames<T>> {
    static constexpr std::array<T RGBANames<T>::*, 4> list = {&RGBANames<T>::r, &RGBANames<T>::g,
                                                              &RGBANames<T>::b, &RGBANames<T>::a};
};

template <class T>
struct ChannelsOf<LNames<T>> {
    static constexpr std::array<T LNames<T>::*, 1> list = {&LNames<T>::l};
};

// One pixel: components of type T named by Names. An aggregate: RGBA{r, g, b, a}.
template <class T, template <class> class Names>
struct Color : Names<T> {
    static_assert(std::numeric_limits<T>::is_integer && !std::numeric_limits<T>::is_signed,
                  "components are unsigned integers");
    using Component = T;
    // The alpha that replaces a pixel: 255 for 8-bit, 65535 for 16-bit components.
    static constexpr T fullAlpha = std::numeric_limits<T>::max();
    static constexpr auto channels = ChannelsOf<Names<T>>::list;

    constexpr bool operator==(const Color&) const = default;
};

// Calls f(std::integral_constant<size_t, i>) for each component index of C,
// unrolled at compile time: f reads component i as `c.*C::channels[i]`.
template <class C, class F>
constexpr void forEachChannel(F&& f) {
    [&]<size_t... I>(std::index_sequence<I...>) {
        (f(std::integral_constant<size_t, I>{}), ...);
    }(std::make_index_sequence<C::channels.size()>{});
}

using RGBA = Color<uint8_t, RGBANames>;
using L16 = Color<uint16_t, LNames>;

static_assert(sizeof(RGBA) == 4 && alignof(RGBA) == 1);
static_assert(sizeof(L16) == 2);

// (fg * alpha + bg * (full - alpha)) / full per component, the division
// exact and truncating. Alpha 0 gives bg, full alpha gives fg, a value blended
// with itself is unchanged. The weighted sum is formed in 32-bit unsigned:
// 65535 * 65535 fits, so L16 cannot overflow.
template <class C>
constexpr C blendColor(C fg, C bg, typename C::Component alpha) {
    constexpr uint32_t full = C::fullAlpha;
    const uint32_t a = alpha;
    const uint32_t na = full - a;
    C out{};
    forEachChannel<C>([&](auto i) {
        constexpr auto m = C::channels[i];
        uint32_t sum = static_cast<uint32_t>(fg.*m) * a + static_cast<uint32_t>(bg.*m) * na;
        out.*m = static_cast<typename C::Component>(sum / full);
    });
    return out;
}

// The 2x2 box step of the mipmaps: per component (p1 + p2 + p3 + p4 + 2) >> 2,
// the mean rounded to nearest with halves up; sums in 32 bits.
template <class C>
constexpr C average4(C p1, C p2, C p3, C p4) {
    C out{};
    forEachChannel<C>([&](auto i) {
        constexpr auto m = C::channels[i];
        uint32_t sum = static_cast<uint32_t>(p1.*m) + p2.*m + p3.*m + p4.*m + 2u;
        out.*m = static_cast<typename C::Component>(sum >> 2);
    });
    return out;
}

// A fractional coverage (normally 0 to 1, possibly already scaled by an
// opacity) as an integer alpha of C's width: trunc(c * full + 0.5) in single
// precision, low bits of the integer kept. A NaN, an infinity or a value
// beyond the 32-bit integer range gives 0 instead of an undefined conversion.
template <class C>
inline typename C::Component coverageToAlpha(float c) {
    float v = c * static_cast<float>(C::fullAlpha) + 0.5f;
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return static_cast<typename C::Component>(static_cast<uint32_t>(static_cast<int32_t>(v)));
}

// Swaps the two when the first is strictly greater; equal values and any
// comparison with a NaN leave both unchanged.
inline void orderPair(float& a, float& b) {
    if (a > b) {
        float t = a;
        a = b;
        b = t;
    }
}

inline void orderPair(int32_t& a, int32_t& b) {
    if (a > b) {
        int32_t t = a;
        a = b;
        b = t;
    }
}

// -1 when negative, 1 when positive, 0 for both zeros and NaN.
inline int8_t signOf(float v) {
    if (v < 0.0f) return -1;
    if (v > 0.0f) return 1;
    return 0;
}

// toMin + (value - fromMin) * (toMax - toMin) / (fromMax - fromMin) in single
// precision, the product before the division. No guard for an empty range.
inline float linearMap(float toMin, float toMax, float value, float fromMin, float fromMax) {
    return toMin + (value - fromMin) * (toMax - toMin) / (fromMax - fromMin);
}

}  // namespace vexil::graphics
