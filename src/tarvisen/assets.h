#pragma once
// The editor's embedded files: two TrueType fonts, three JPEG and four PNG
// images, compiled into the library from assets/tarvisen/ by the build (the
// arrays are generated; assets/tarvisen/generate.py makes the files).

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvisen::assets {

extern const unsigned char hintFont[];        // TrueType, the parameter hints
extern const size_t hintFontSize;
extern const unsigned char labelFont[];       // TrueType, the title label
extern const size_t labelFontSize;
extern const unsigned char diffuseColor[];    // JPEG 666 x 412, skin colour
extern const size_t diffuseColorSize;
extern const unsigned char diffuseAlpha[];    // PNG 666 x 412, skin emission
extern const size_t diffuseAlphaSize;
extern const unsigned char materialColor[];   // JPEG 666 x 412, roughness, metalness, specular
extern const size_t materialColorSize;
extern const unsigned char materialAlpha[];   // PNG 666 x 412, physical blend
extern const size_t materialAlphaSize;
extern const unsigned char depth[];           // PNG 666 x 412, grey height
extern const size_t depthSize;
extern const unsigned char skybox[];          // JPEG 1024 x 640
extern const size_t skyboxSize;
extern const unsigned char logo[];            // PNG 60 x 45 RGBA
extern const size_t logoSize;

// One embedded file as bytes.
inline std::span<const uint8_t> bytes(const unsigned char* data, size_t size) {
    return {reinterpret_cast<const uint8_t*>(data), size};
}

}  // namespace tarvisen::assets
