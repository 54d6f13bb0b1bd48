#pragma once
// The scalar types that the Carbon-era frameworks share, and the CoreAudio
// records that the bound Audio Unit functions take by pointer. We declare
// only what our bindings need, with widths as macOS defines them; records we
// never look into stay incomplete.
//
// Widths: macOS's `long` is as wide as a pointer (also in the 32-bit x86
// build), so the framework's long-based types are the pointer-sized integers
// here; this keeps them right when the code is compiled for Windows too.

#include <cstdint>

namespace brevallo::carbon {

using OSStatus = int32_t;  // 0 is success
using OSErr = int16_t;
using OSType = uint32_t;   // four characters packed big-endian
using Boolean = uint8_t;
using ItemCount = uintptr_t;
using ByteCount = uintptr_t;

// CoreAudio records passed through by pointer only.
struct AudioTimeStamp;
struct AudioBufferList;

}  // namespace brevallo::carbon
