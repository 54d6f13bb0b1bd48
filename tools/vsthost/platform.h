#pragma once
// What differs between the host's platforms outside the library loader.

namespace vsthost {

// Makes standard output byte-exact (no CR added before each LF on Windows),
// so that every build prints the same text.
void initPlatform();

}  // namespace vsthost
