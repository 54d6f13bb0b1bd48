// The three process callbacks and sub-block processing. Everything here runs
// on the host's audio thread: no waiting, and no allocation except when a
// queued reset grows the scratch buffers.
//
// A host block longer than the block size of the last applied reset is
// outside the interface's contract, but hosts send them; rather than run off
// the end of the scratch buffers, such a block is handled in passes of at
// most that many frames. Each pass takes the same steps as a whole block.
// The scratch buffers never hold more than VSTClient::kMaxBufferFrames, so a
// block longer than that runs in passes too, whatever block size the host
// announced.

#include <cstring>

#include "vexil/vst/client.h"

namespace vexil::vst {

namespace {

// Channel i of a host array that may be null or shorter than `count` says.
template <class T>
T* channel(T* const* array, int32_t i, int32_t count) {
    return (array && i < count) ? array[i] : nullptr;
}

}  // namespace

int VSTClient::passFrames(int remaining) const {
    return remaining < appliedMaxFrames_ ? remaining : appliedMaxFrames_;
}

void VSTClient::processReplacing(float* const* inputs, float* const* outputs, int32_t frames) {
    drainMessages();
    const int32_t hi = appliedHostIO_.inputs, ho = appliedHostIO_.outputs;
    const int32_t pi = appliedProcessingIO_.inputs, po = appliedProcessingIO_.outputs;
    const int total = frames > 0 ? frames : 0;
    const client::TransportInfo transport = host_->queryTransport(samplesProcessed_);
    int done = 0;
    do {
        const int n = passFrames(total - done);
        if (n <= 0 && total > 0) {
            // No scratch to work in (a block size of 0): silence.
            for (int32_t i = 0; i < ho; ++i) {
                if (float* out = channel(outputs, i, ho)) std::memset(out + done, 0, sizeof(float) * static_cast<size_t>(total - done));
            }
            break;
        }
        for (int32_t i = 0; i < pi; ++i) {
            // Copied: a host may pass the same buffers for input and output.
            if (const float* in = channel(inputs, i, hi)) {
                float* scratch = inputScratch_[static_cast<size_t>(i)].ptr();
                if (n > 0) std::memcpy(scratch, in + done, sizeof(float) * static_cast<size_t>(n));
                inputPointers_[static_cast<size_t>(i)] = scratch;
            } else {
                inputPointers_[static_cast<size_t>(i)] = zeroBuffer_.ptr();
            }
        }
        for (int32_t i = 0; i < po; ++i) {
            float* out = channel(outputs, i, ho);
            outputPointers_[static_cast<size_t>(i)] = out ? out + done : outputScratch_[static_cast<size_t>(i)].ptr();
        }
        client::TransportInfo passTransport = transport;
        passTransport.samplePosition += done;
        processInSubBlocks(n, passTransport);
        for (int32_t i = (ho < po ? ho : po); i < ho; ++i) {
            if (float* out = channel(outputs, i, ho)) {
                if (n > 0) std::memset(out + done, 0, sizeof(float) * static_cast<size_t>(n));
            }
        }
        done += n;
    } while (done < total);
}

void VSTClient::processAccumulating(float* const* inputs, float* const* outputs, int32_t frames) {
    drainMessages();
    const int32_t hi = appliedHostIO_.inputs, ho = appliedHostIO_.outputs;
    const int32_t pi = appliedProcessingIO_.inputs, po = appliedProcessingIO_.outputs;
    const int total = frames > 0 ? frames : 0;
    const client::TransportInfo transport = host_->queryTransport(samplesProcessed_);
    int done = 0;
    do {
        const int n = passFrames(total - done);
        if (n <= 0 && total > 0) break;  // nothing to add
        for (int32_t i = 0; i < pi; ++i) {
            const float* in = channel(inputs, i, hi);
            inputPointers_[static_cast<size_t>(i)] = in ? in + done : zeroBuffer_.ptr();
        }
        for (int32_t i = 0; i < po; ++i) outputPointers_[static_cast<size_t>(i)] = outputScratch_[static_cast<size_t>(i)].ptr();
        client::TransportInfo passTransport = transport;
        passTransport.samplePosition += done;
        processInSubBlocks(n, passTransport);
        const int32_t mixed = ho < po ? ho : po;
        for (int32_t i = 0; i < mixed; ++i) {
            float* out = channel(outputs, i, ho);
            if (!out) continue;
            const float* scratch = outputScratch_[static_cast<size_t>(i)].ptr();
            for (int k = 0; k < n; ++k) out[done + k] += scratch[k];
        }
        done += n;
    } while (done < total);
}

void VSTClient::processDoubleReplacing(double* const* inputs, double* const* outputs, int32_t frames) {
    drainMessages();
    const int32_t hi = appliedHostIO_.inputs, ho = appliedHostIO_.outputs;
    const int32_t pi = appliedProcessingIO_.inputs, po = appliedProcessingIO_.outputs;
    const int total = frames > 0 ? frames : 0;
    const client::TransportInfo transport = host_->queryTransport(samplesProcessed_);
    int done = 0;
    do {
        const int n = passFrames(total - done);
        if (n <= 0 && total > 0) {
            for (int32_t i = 0; i < ho; ++i) {
                if (double* out = channel(outputs, i, ho)) {
                    for (int k = done; k < total; ++k) out[k] = 0.0;
                }
            }
            break;
        }
        for (int32_t i = 0; i < pi; ++i) {
            if (const double* in = channel(inputs, i, hi)) {
                float* scratch = inputScratch_[static_cast<size_t>(i)].ptr();
                for (int k = 0; k < n; ++k) scratch[k] = static_cast<float>(in[done + k]);
                inputPointers_[static_cast<size_t>(i)] = scratch;
            } else {
                inputPointers_[static_cast<size_t>(i)] = zeroBuffer_.ptr();
            }
        }
        for (int32_t i = 0; i < po; ++i) outputPointers_[static_cast<size_t>(i)] = outputScratch_[static_cast<size_t>(i)].ptr();
        client::TransportInfo passTransport = transport;
        passTransport.samplePosition += done;
        processInSubBlocks(n, passTransport);
        const int32_t mixed = ho < po ? ho : po;
        for (int32_t i = 0; i < ho; ++i) {
            double* out = channel(outputs, i, ho);
            if (!out) continue;
            if (i < mixed) {
                const float* scratch = outputScratch_[static_cast<size_t>(i)].ptr();
                for (int k = 0; k < n; ++k) out[done + k] = static_cast<double>(scratch[k]);
            } else {
                for (int k = 0; k < n; ++k) out[done + k] = 0.0;
            }
        }
        done += n;
    } while (done < total);
}

void VSTClient::processInSubBlocks(int frames, client::TransportInfo transport) {
    const std::span<const float* const> ins(inputPointers_.data(), static_cast<size_t>(appliedProcessingIO_.inputs));
    const std::span<float* const> outs(outputPointers_.data(), static_cast<size_t>(appliedProcessingIO_.outputs));
    if (maxFramesInProcess_ == 0) {
        client_->processAudio(ins, outs, frames, transport);
    } else {
        const int64_t start = transport.samplePosition;
        int done = 0;
        while (frames - done > 0) {
            const int remaining = frames - done;
            const int chunk = remaining < maxFramesInProcess_ ? remaining : maxFramesInProcess_;
            transport.samplePosition = start + done;
            client_->processAudio(ins, outs, chunk, transport);
            // The pointer arrays advance in place; each pass fills them afresh.
            for (const float*& p : inputPointers_.first(ins.size())) p += chunk;
            for (float*& p : outputPointers_.first(outs.size())) p += chunk;
            done += chunk;
        }
    }
    samplesProcessed_ += frames;
}

}  // namespace vexil::vst
