// Views, crops and owned images.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imagetestutil.h"
#include "vexil/core/nogc.h"
#include "vexil/graphics/drawex.h"
#include "vexil/graphics/image.h"
#include "vexil/graphics/view.h"

using namespace vexil::graphics;
using vexil::graphics::testing::Canvas;
using vexil::core::makeHeap;

namespace {

// Pixel (x, y) of the numbered canvas holds x + 100 y.
Canvas<L16> numbered(int32_t w, int32_t h) {
    // Values reach at most 49 + 4900 for the 50 x 50 canvases used here, which fits in 16 bits.
    Canvas<L16> c(w, h, L16{0});
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) c.at(x, y) = L16{uint16_t(x + 100 * y)};
    return c;
}

TEST(OwnedImage, BlockAlignedTo128AndReleased) {
    const int32_t sizes[][2] = {{1, 1}, {3, 7}, {666, 412}, {33, 1}};
    for (const auto& s : sizes) {
        auto rgba = makeHeap<OwnedImage<RGBA>>(s[0], s[1]);
        auto l16 = makeHeap<OwnedImage<L16>>(s[0], s[1]);
        // The pixel block must start on a 128-byte boundary for every size, including 1 x 1.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(rgba->pixels) % 128, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(l16->pixels) % 128, 0u);
        EXPECT_EQ(rgba->allPixels().size(), size_t(s[0]) * size_t(s[1]));
        // Every pixel is writable and rows follow each other directly.
        for (auto& p : rgba->allPixels()) p = RGBA{1, 2, 3, 4};
        // 1 % height selects row 1, or row 0 for one-row images. Rows are contiguous, so row r
        // starts at pixels + r * width; for 3 x 7 that is pixels + 3.
        EXPECT_EQ(rgba->scanline(1 % s[1]).data(), rgba->pixels + (1 % s[1]) * s[0]);
        // Swapping width and height reallocates the block, and the new block must be aligned as
        // well.
        rgba->resize(s[1], s[0]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(rgba->pixels) % 128, 0u);
    }
}

TEST(OwnedImage, EmptyImagesHoldNoBlock) {
    auto a = makeHeap<OwnedImage<RGBA>>();
    EXPECT_EQ(a->pixels, nullptr);
    EXPECT_TRUE(a->allPixels().empty());
    // Zero, negative and INT_MIN sizes all release the block and leave width and height
    // non-negative.
    const int32_t sizes[][2] = {{0, 5}, {5, 0}, {-3, 5}, {5, -2147483647 - 1}};
    for (const auto& s : sizes) {
        auto b = makeHeap<OwnedImage<L16>>(4, 4);
        b->resize(s[0], s[1]);
        EXPECT_EQ(b->pixels, nullptr) << s[0] << " x " << s[1];
        EXPECT_TRUE(b->allPixels().empty());
        EXPECT_GE(b->width, 0);
        EXPECT_GE(b->height, 0);
    }
}

TEST(OwnedImage, PixelAccess) {
    auto img = makeHeap<OwnedImage<RGBA>>(4, 3);
    // setPixel returns the written pixel. Pixel (3, 2) of a 4-wide image is element 2 * 4 + 3 = 11
    // of allPixels.
    EXPECT_EQ(img->setPixel(RGBA{9, 8, 7, 6}, 3, 2), (RGBA{9, 8, 7, 6}));
    EXPECT_EQ(img->pixelRef(3, 2), (RGBA{9, 8, 7, 6}));
    EXPECT_EQ(img->allPixels()[11], (RGBA{9, 8, 7, 6}));
}

TEST(ToImageView, Pitch) {
    auto one = makeHeap<OwnedImage<RGBA>>(5, 1);
    EXPECT_EQ(toImageView(*one).pitch, 5u);  // one row never steps: pitch is the width
    auto two = makeHeap<OwnedImage<RGBA>>(5, 2);
    ImageView<RGBA> v = toImageView(*two);
    // Pitch counts bytes: 5 RGBA pixels of 4 bytes each make 20, and 7 L16 pixels of 2 bytes each
    // make 14.
    EXPECT_EQ(v.pitch, 20u);
    EXPECT_EQ(v.width, 5);
    EXPECT_EQ(v.height, 2);
    EXPECT_EQ(v.pixels, two->pixels);
    auto depth = makeHeap<OwnedImage<L16>>(7, 3);
    EXPECT_EQ(toImageView(*depth).pitch, 14u);
    // The view aliases the owned image's memory, so writing through it changes the image.
    v.setPixel(RGBA{1, 1, 1, 1}, 4, 1);
    EXPECT_EQ(two->pixelRef(4, 1), (RGBA{1, 1, 1, 1}));
}

TEST(CropView, CropOfCropAndSubImagePitch) {
    Canvas<L16> c = numbered(50, 50);
    auto outer = cropView(c.view(), 5, 5, 40, 40);
    // Coordinates are x0, y0, x1, y1 relative to the outer crop, giving 10 - 2 = 8 by 8 - 3 = 5.
    // Inner (0, 0) is canvas (5 + 2, 5 + 3) = (7, 8), and inner (7, 4) is canvas (14, 12).
    auto inner = cropView(outer, 2, 3, 10, 8);
    EXPECT_EQ(inner.width(), 8);
    EXPECT_EQ(inner.height(), 5);
    EXPECT_EQ(inner.scanline(0)[0].l, 7 + 100 * 8);
    EXPECT_EQ(inner.scanline(4)[7].l, 14 + 100 * 12);
    EXPECT_EQ(inner.scanline(0).size(), 8u);

    // A sub-image keeps the parent's pitch and skips the columns outside it.
    ImageView<L16> sub = subImage(c.view(), Box2i(10, 20, 13, 25));
    EXPECT_EQ(sub.pitch, c.view().pitch);
    EXPECT_EQ(sub.width, 3);
    EXPECT_EQ(sub.height, 5);
    EXPECT_EQ(sub.scanline(1)[0].l, 10 + 100 * 21);
    EXPECT_EQ(sub.scanline(4)[2].l, 12 + 100 * 24);
    // Arguments are value, then x and y; sub (2, 4) is canvas (10 + 2, 20 + 4).
    sub.setPixel(L16{7}, 2, 4);
    EXPECT_EQ(c.at(12, 24).l, 7);

    auto owned = makeHeap<OwnedImage<L16>>(6, 6);
    auto ownedCrop = cropToBox(*owned, Box2i(1, 1, 4, 4));
    ownedCrop.setPixel(L16{42}, 0, 0);
    EXPECT_EQ(owned->pixelRef(1, 1).l, 42);
    // A crop of an owned image points into the owned block, not into a copy.
    EXPECT_EQ(ownedCrop.scanline(0).data(), &owned->pixelRef(1, 1));
}

// cropToBox and subImage clip the box to their source and never produce an
// inverted view; a box inside the source is taken exactly.
TEST(CropToBox, ClipsToSource) {
    struct Case {
        Box2i box;
        Box2i expected;  // x0, y0, x1, y1 of the crop
    };
    // Coordinates refer to the 10 x 10 canvas below. Boxes past an edge are clamped to 0 or 10, a
    // box wholly outside collapses to an empty box on the nearer edge, and INT_MIN..INT_MAX
    // becomes 0..10.
    const Case cases[] = {
        {{2, 3, 7, 9}, {2, 3, 7, 9}},
        {{-5, -5, 4, 4}, {0, 0, 4, 4}},
        {{8, 8, 30, 30}, {8, 8, 10, 10}},
        {{20, 20, 30, 30}, {10, 10, 10, 10}},
        {{-30, -30, -20, -20}, {0, 0, 0, 0}},
        {{7, 7, 3, 3}, {7, 7, 7, 7}},  // unordered: empty, never inverted
        {{-2147483647 - 1, 5, 2147483647, 6}, {0, 5, 10, 6}},
    };
    Canvas<RGBA> c(10, 10, RGBA{});
    for (const auto& k : cases) {
        auto crop = cropToBox(c.view(), k.box);
        EXPECT_EQ(Box2i(crop.x0, crop.y0, crop.x1, crop.y1), k.expected) << k.box.min.x << "," << k.box.min.y;
        ImageView<RGBA> sub = subImage(c.view(), k.box);
        EXPECT_EQ(sub.width, k.expected.width());
        EXPECT_EQ(sub.height, k.expected.height());
        // Even an empty sub-image points at its clipped min corner, e.g. (8, 8) is element 8 * 10
        // + 8 = 88.
        EXPECT_EQ(sub.pixels, &c.at(0, 0) + k.expected.min.y * 10 + k.expected.min.x);
    }
}

TEST(CopyPixels, CopiesRowsOfEqualCrops) {
    auto src = makeHeap<OwnedImage<L16>>(20, 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x) src->setPixel(L16{uint16_t(1000 + x + 100 * y)}, x, y);
    Canvas<L16> dst(20, 10, L16{7});
    Box2i r(3, 2, 9, 6);
    // The same 6 x 4 box is cropped from both images, so source and destination crops have equal
    // size.
    copyPixels(cropToBox(*src, r), cropToBox(dst.view(), r));
    for (int32_t y = 0; y < 10; ++y) {
        for (int32_t x = 0; x < 20; ++x) {
            uint16_t want = r.contains(Vec2i(x, y)) ? uint16_t(1000 + x + 100 * y) : 7;
            ASSERT_EQ(dst.at(x, y).l, want) << x << "," << y;
        }
    }
    // A source crop of height 0 copies nothing.
    Canvas<L16> untouched(20, 10, L16{7});
    // A source box from y 4 to 4 has no rows, so the full-size destination crop must stay all 7s.
    copyPixels(cropToBox(*src, Box2i(0, 4, 20, 4)), cropToBox(untouched.view(), Box2i(0, 0, 20, 10)));
    for (auto p : untouched.pixels) ASSERT_EQ(p.l, 7);
}

// Crops of different sizes, or reaching past their images, copy only the area
// both have inside their sources (ASan checks the reads).
TEST(CopyPixels, MismatchedSizesStayInBounds) {
    auto small = makeHeap<OwnedImage<RGBA>>(4, 3);
    for (auto& p : small->allPixels()) p = RGBA{1, 2, 3, 4};
    Canvas<RGBA> big(16, 16, RGBA{0, 0, 0, 0});
    // Only the 4 x 3 source area is copied, to canvas x 2..5 and y 2..4 of the 12 x 12 destination
    // crop.
    copyPixels(cropToBox(*small, Box2i(0, 0, 4, 3)), cropToBox(big.view(), Box2i(2, 2, 14, 14)));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 2 && y < 5;
            ASSERT_EQ(big.at(x, y), (inside ? RGBA{1, 2, 3, 4} : RGBA{0, 0, 0, 0})) << x << "," << y;
        }
    // Hand-made crops that reach outside their sources.
    Canvas<RGBA> dst(8, 8, RGBA{0, 0, 0, 0});
    // Both crops keep their offsets: source pixel (0, 0) sits at crop (2, 1) and lands on dst (2,
    // 1). Only source columns 0..3 and rows 0..2 exist, so dst x 1 and 6 and dst y 4 stay
    // untouched.
    copyPixels(cropView(*small, -2, -1, 10, 10), cropView(dst.view(), 0, 0, 12, 11));
    EXPECT_EQ(dst.at(2, 1), (RGBA{1, 2, 3, 4}));
    EXPECT_EQ(dst.at(5, 3), (RGBA{1, 2, 3, 4}));
    EXPECT_EQ(dst.at(1, 1), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(dst.at(6, 1), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(dst.at(2, 4), (RGBA{0, 0, 0, 0}));
}

}  // namespace
