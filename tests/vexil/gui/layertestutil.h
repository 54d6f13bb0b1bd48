#pragma once
// The three render layers of an editor (diffuse, depth, material) as
// canvases, for widget tests: render an element through the toolkit's
// clipping render, take golden checksums that must be equal on every
// platform, and find pixels changed outside an area.

#include <cstdint>
#include <span>
#include <vector>

#include "../graphics/imagetestutil.h"
#include "vexil/graphics/box.h"
#include "vexil/gui/element.h"

namespace vexil::gui::testing {

struct Layers {
    graphics::testing::Canvas<graphics::RGBA> diffuse;
    graphics::testing::Canvas<graphics::L16> depth;
    graphics::testing::Canvas<graphics::RGBA> material;

    // A skin-like pattern in every layer, so that blends and writes show.
    Layers(int32_t w, int32_t h)
        : diffuse(w, h, graphics::RGBA{}), depth(w, h, graphics::L16{}), material(w, h, graphics::RGBA{}) {
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t v = uint32_t(x) * 7u + uint32_t(y) * 13u;
                diffuse.at(x, y) = graphics::RGBA{uint8_t(40 + v % 61), uint8_t(90 + (v / 3) % 41),
                                                  uint8_t(60 + (x % 9) * 5), uint8_t(10 + y % 17)};
                depth.at(x, y) = graphics::L16{uint16_t(10000 + (v * 37u) % 20000)};
                material.at(x, y) = graphics::RGBA{uint8_t(v % 255), uint8_t(128), uint8_t(x % 200), 255};
            }
        }
    }

    // The element's render with the given areas (window coordinates).
    void render(UIElement& element, std::span<const graphics::Box2i> areas) {
        element.render(diffuse.view(), depth.view(), material.view(), areas);
    }
    // The element's render over its whole position.
    void renderWhole(UIElement& element) {
        const graphics::Box2i whole = element.position();
        render(element, std::span<const graphics::Box2i>(&whole, 1));
    }

    // One FNV-1a over the three layers in turn.
    uint64_t checksum() const {
        uint64_t h = graphics::testing::checksum(diffuse.pixels);
        h = h * 31u + graphics::testing::checksum(depth.pixels);
        h = h * 31u + graphics::testing::checksum(material.pixels);
        return h;
    }

    // Pixels (of any layer) that differ from `before` outside `area`.
    int64_t changedOutside(const Layers& before, graphics::Box2i area) const {
        int64_t count = 0;
        for (int32_t y = 0; y < diffuse.height; ++y) {
            for (int32_t x = 0; x < diffuse.width; ++x) {
                if (area.contains(graphics::Vec2i(x, y))) continue;
                const size_t i = size_t(y) * size_t(diffuse.width) + size_t(x);
                if (!(diffuse.pixels[i] == before.diffuse.pixels[i]) || !(depth.pixels[i] == before.depth.pixels[i]) ||
                    !(material.pixels[i] == before.material.pixels[i])) {
                    ++count;
                }
            }
        }
        return count;
    }

    // Pixels (of any layer) that differ from `before` inside `area`.
    int64_t changedInside(const Layers& before, graphics::Box2i area) const {
        int64_t count = 0;
        for (int32_t y = area.min.y; y < area.max.y; ++y) {
            for (int32_t x = area.min.x; x < area.max.x; ++x) {
                const size_t i = size_t(y) * size_t(diffuse.width) + size_t(x);
                if (!(diffuse.pixels[i] == before.diffuse.pixels[i]) || !(depth.pixels[i] == before.depth.pixels[i]) ||
                    !(material.pixels[i] == before.material.pixels[i])) {
                    ++count;
                }
            }
        }
        return count;
    }
};

}  // namespace vexil::gui::testing
