#pragma once
// CoreGraphics bindings: the colour space, data provider and image calls that
// turn a framebuffer into a drawable image, and the context transforms used
// to draw it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "brevallo/binding.h"
#include "brevallo/carbon/corefoundation.h"
#include "vexil/core/sharedlib.h"

namespace brevallo::carbon {

// CoreGraphics' scalar: double in 64-bit builds, float in 32-bit ones.
using CGFloat = std::conditional_t<sizeof(void*) == 8, double, float>;

struct CGPoint {
    CGFloat x;
    CGFloat y;
};
struct CGSize {
    CGFloat width;
    CGFloat height;
};
struct CGRect {
    CGPoint origin;
    CGSize size;
};

struct CGColorSpace;
struct CGContext;
struct CGDataProvider;
struct CGImage;
using CGColorSpaceRef = CGColorSpace*;
using CGContextRef = CGContext*;
using CGDataProviderRef = CGDataProvider*;
using CGImageRef = CGImage*;
using CGBitmapInfo = uint32_t;
using CGColorRenderingIntent = int32_t;

using CGDataProviderReleaseDataCallback = void (*)(void* info, const void* data, size_t size);

using CGColorSpaceCreateDeviceRGBFn = CGColorSpaceRef();
using CGColorSpaceReleaseFn = void(CGColorSpaceRef space);
using CGContextDrawImageFn = void(CGContextRef context, CGRect rect, CGImageRef image);
using CGContextScaleCTMFn = void(CGContextRef context, CGFloat sx, CGFloat sy);
using CGContextTranslateCTMFn = void(CGContextRef context, CGFloat tx, CGFloat ty);
using CGDataProviderCreateWithDataFn = CGDataProviderRef(void* info, const void* data, size_t size,
                                                         CGDataProviderReleaseDataCallback releaseData);
using CGDataProviderReleaseFn = void(CGDataProviderRef provider);
using CGImageReleaseFn = void(CGImageRef image);
using CGImageCreateFn = CGImageRef(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                                   CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                                   CGColorRenderingIntent intent);
using CGColorSpaceCreateWithNameFn = CGColorSpaceRef(CFStringRef name);

inline CGColorSpaceCreateDeviceRGBFn* CGColorSpaceCreateDeviceRGB = nullptr;
inline CGColorSpaceReleaseFn* CGColorSpaceRelease = nullptr;
inline CGContextDrawImageFn* CGContextDrawImage = nullptr;
inline CGContextScaleCTMFn* CGContextScaleCTM = nullptr;
inline CGContextTranslateCTMFn* CGContextTranslateCTM = nullptr;
inline CGDataProviderCreateWithDataFn* CGDataProviderCreateWithData = nullptr;
inline CGDataProviderReleaseFn* CGDataProviderRelease = nullptr;
inline CGImageReleaseFn* CGImageRelease = nullptr;
inline CGImageCreateFn* CGImageCreate = nullptr;
inline CGColorSpaceCreateWithNameFn* CGColorSpaceCreateWithName = nullptr;

// Binds the CoreGraphics functions above. Empty library name in this build.
class BrevalloCoreGraphicsLoader : public vexil::core::SharedLibLoader {
public:
    explicit BrevalloCoreGraphicsLoader(std::string_view libraryName = {}) : SharedLibLoader(libraryName) {}
    // Resolves every name of symbols(), in order; a missing one stops the process.
    void bindSymbols() override;
    static std::span<const SymbolBinding> symbols();
};

}  // namespace brevallo::carbon
