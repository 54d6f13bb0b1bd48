/*
 * Keeps the replaceable URL opener in an atomic; a null opener stands for systemOpenURL, both when
 * reporting the previous opener and when opening.
 */
#include <atomic>

#include "vexil/core/nogc.h"

namespace vexil::core {

namespace {
std::atomic<URLOpener> urlOpener{nullptr};
}  // namespace

URLOpener setURLOpener(URLOpener opener) {
    URLOpener previous = urlOpener.exchange(opener);
    return previous ? previous : &systemOpenURL;
}

void openURL(std::string_view address) {
    ZString<char> z(address);
    URLOpener opener = urlOpener.load();
    (opener ? opener : &systemOpenURL)(z.text());
}

}  // namespace vexil::core
