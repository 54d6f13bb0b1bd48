#include "tarvisen/waveformpanel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vexil/core/alignedbuffer.h"
#include "vexil/graphics/draw.h"

namespace tarvisen {

namespace {

// The trace's colour. Its alpha is 0: where the trace is drawn the emission
// is pulled toward 0 with the blend.
constexpr RGBA kTraceColor{200, 255, 250, 0};

// Glow weights of the rows from 7 above to 7 below the trace (out of 256).
constexpr int32_t kGlowKernel[15] = {1, 2, 4, 8, 16, 32, 64, 128, 64, 32, 16, 8, 4, 2, 1};

// A magnitude at or below this counts as silence.
constexpr float kSilence = 1e-10f;

}  // namespace

WaveformPanel::WaveformPanel(UIContext& context) : UIElement(context) {
    initialized_ = true;
    zoom_ = 0.5f;
    fifo_.setup(kFifoSize, kDivider);
    vexil::core::reallocBuffer(displayBuffer_, static_cast<size_t>(kDisplayLength), 1);
    std::fill(displayBuffer_.begin(), displayBuffer_.end(), 0.0f);
}

WaveformPanel::~WaveformPanel() {
    if (initialized_) {
        vexil::core::reallocBuffer(displayBuffer_, 0, 1);
        initialized_ = false;
    }
    // The FIFO member releases its storage and lock after this body.
}

void WaveformPanel::pushSamples(const float* samples, int32_t frames, float sampleRate) {
    // Audio thread: one try-lock inside the FIFO, no wait, no allocation.
    std::span<const float> block;
    if (samples != nullptr && frames > 0) block = std::span<const float>(samples, static_cast<size_t>(frames));
    fifo_.pushSamples(block, sampleRate);
}

bool WaveformPanel::onMouseClick(int32_t, int32_t, MouseButton, bool isDoubleClick, MouseState) {
    if (isDoubleClick) zoom_ = 0.5f;
    return true;
}

void WaveformPanel::onMouseDrag(int32_t, int32_t, int32_t, int32_t dy, MouseState) {
    const int32_t height = position().height();
    // A panel without height has no scale for the drag.
    if (height > 0) {
        const float z = zoom_ - 2.0f * static_cast<float>(dy) / static_cast<float>(height);
        zoom_ = std::clamp(z, 0.0f, 1.0f);
    }
    setDirty();
}

void WaveformPanel::onAnimate(double dt, double) {
    const int32_t n = fifo_.readAndDrain(displayBuffer_, dt, kDisplayLength);
    samplesRead_ = n;

    bool sound = false;
    for (int32_t k = 0; k < n; ++k) {
        if (std::fabs(displayBuffer_[static_cast<size_t>(k)]) > kSilence) {
            sound = true;
            break;
        }
    }
    if (sound) quietRedraws_ = 0;
    // The first tick draws; afterwards only ticks that read sound do, so
    // silence leaves the last trace on the screen.
    if (quietRedraws_ <= 0) {
        setDirty();
        ++quietRedraws_;
    }
}

void WaveformPanel::onDraw(ImageView<RGBA> diffuseMap, ImageView<L16>, ImageView<RGBA>, std::span<const Box2i>) {
    const int32_t W = diffuseMap.width;
    const int32_t H = diffuseMap.height;
    const float* b = displayBuffer_.data();
    const int32_t m = samplesRead_;  // at most kDisplayLength
    const float gain = static_cast<float>(std::pow(5.0, 2.0 * (static_cast<double>(zoom_) - 0.5)));
    if (W < 2 || H < 1) return;

    // The first segment starts at the first sample's height, without the
    // gain and without clamping (the line clips itself).
    float prevY = (b[0] * 0.5f + 0.5f) * static_cast<float>(H);
    int32_t prevRow = H / 2;
    const int32_t halfW = W >> 1;
    const int32_t halfH = H >> 1;

    for (int32_t x = 1; x < W; ++x) {
        float s = x < m ? b[x] * gain : 0.0f;
        // A NaN sample is drawn as silence: it has no height, and turning it
        // into a row would be undefined.
        if (std::isnan(s)) s = 0.0f;
        float y = (s * 0.5f + 0.5f) * static_cast<float>(H - 1) + 0.5f;
        y = std::max(y, 0.0f);
        if (y >= static_cast<float>(H)) y = static_cast<float>(H - 1);
        const int32_t row = static_cast<int32_t>(y + 0.5f);  // positive samples go down

        // Brightest at the panel's centre. For the editor's panel it stays
        // positive (its least value is 28); on panels much wider or taller
        // than that it stops at 0 instead of turning into a negative alpha.
        int32_t intensity = 256 - std::abs(x - halfW) - std::abs(row - halfH);
        intensity = std::max(intensity, 0);

        // Fade within 8 pixels of each edge.
        const int32_t lo = std::min(prevRow, row);
        const int32_t hi = std::max(prevRow, row);
        if (lo <= 7) intensity = ((lo + 1) * intensity) >> 3;
        if (hi >= H - 8) intensity = (intensity * (H - hi)) >> 3;
        int32_t alpha = x < 8 ? (intensity * x) >> 3 : intensity;
        if (x >= W - 8) alpha = (alpha * (W - x)) >> 3;

        // Glow around the sample's row.
        const int32_t jStart = std::max(row - 7, 0);
        const int32_t jEnd = std::min(row + 8, H);
        for (int32_t j = jStart; j < jEnd; ++j) {
            const int32_t k = (kGlowKernel[j - row + 7] * alpha) >> 8;  // 0 to 128
            if (k != 0) {
                RGBA& p = diffuseMap.scanline(j).data()[x];
                p = vexil::graphics::blendColor(kTraceColor, p, static_cast<uint8_t>(k));
            }
        }

        vexil::graphics::drawAntialiasedLine(diffuseMap, static_cast<float>(x), y, static_cast<float>(x - 1), prevY,
                                             kTraceColor, static_cast<uint8_t>(std::min(alpha, 255)));
        prevY = y;
        prevRow = row;
    }
}

}  // namespace tarvisen
