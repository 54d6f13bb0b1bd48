// The Cocoa loader (names, order, the common-modes string it makes while
// binding), the selector and class accessors, and the message wrappers, the
// latter against typed fakes put in place of the bound runtime functions.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "brevallo/cocoa/appkit.h"
#include "brevallo/cocoa/cocoa.h"
#include "brevallo/cocoa/foundation.h"
#include "brevallo/cocoa/runtime.h"
#include "fakeframeworks.h"
#include "fakeruntime.h"
#include "loader_helpers.h"

using namespace brevallo;
using namespace brevallo::cocoa;
using brevallo::loadertest::SymbolLookup;

namespace {

// The Cocoa loader's names in binding order: 26 names, or 27 on 32-bit x86, where
// objc_msgSend_fpret comes eleventh, right after objc_msgSend_stret, matching the loader's own
// condition.
std::vector<std::string_view> cocoaNames() {
    std::vector<std::string_view> names = {"objc_registerClassPair", "class_addIvar",      "class_addMethod",
                                           "objc_allocateClassPair", "objc_disposeClassPair", "objc_getClass",
                                           "objc_lookUpClass",       "objc_msgSend",       "objc_msgSendSuper",
                                           "objc_msgSend_stret"};
#if defined(__i386__) || defined(_M_IX86)
    names.push_back("objc_msgSend_fpret");
#endif
    for (std::string_view n :
         {"object_getClassName", "object_getInstanceVariable", "object_setInstanceVariable", "sel_registerName",
          "class_getInstanceMethod", "method_setImplementation", "class_addProtocol", "objc_getProtocol",
          "objc_allocateProtocol", "objc_registerProtocol", "class_conformsToProtocol",
          "protocol_addMethodDescription", "NSLog", "NSAllocateMemoryPages", "NSDeallocateMemoryPages",
          "NSApplicationLoad"}) {
        names.push_back(n);
    }
    return names;
}

}  // namespace

TEST(CocoaLoader, ListsExactlyItsNamesInBindingOrder) {
    // Checks the exact list and order, then that constructing a loader opens nothing and leaves
    // its library name empty.
    EXPECT_EQ(loadertest::namesOf(BrevalloCocoaLoader::symbols()), cocoaNames());
    BrevalloCocoaLoader loader;
    EXPECT_TRUE(loader.libraryName().empty());
    EXPECT_FALSE(loader.isOpen());
}

// Binding the Cocoa loader also makes the run-loop common-modes string through the fake
// objc_msgSend. The fake library keeps a record of that message, which the test reads.
TEST(CocoaLoader, BindsEveryPointerAndMakesTheCommonModesString) {
    SymbolLookup library(loadertest::kFakeFrameworks);
    ASSERT_TRUE(library.openLibrary());
    loadertest::clearPointers(BrevalloCocoaLoader::symbols());
    // Nulled first, so the non-null check below proves that binding set it.
    runLoopCommonModes = nullptr;
    auto* lastMessage = reinterpret_cast<FakeStringMessageFn*>(library.address("brevalloFakeStringMessage"));
    // The counter is read before binding, so the check below counts only the one message binding
    // sends, whatever earlier tests sent.
    const int callsBefore = lastMessage()->calls;

    BrevalloCocoaLoader loader(loadertest::kFakeFrameworks);
    ASSERT_TRUE(loader.openLibrary());
    loader.bindSymbols();
    loadertest::expectBoundTo(BrevalloCocoaLoader::symbols(), library);

    // One "stringWithCharacters:length:" to the NSString class, with the text
    // zero-terminated and its length in characters; its result is kept.
    const FakeStringMessage& m = *lastMessage();
    EXPECT_EQ(m.calls, callsBefore + 1);
    // The fake objc_getClass and sel_registerName intern names, so looking the same names up again
    // yields the very addresses the loader passed.
    EXPECT_EQ(m.receiver, objc_getClass("NSString"));
    EXPECT_EQ(m.selector, sel_registerName("stringWithCharacters:length:"));
    EXPECT_EQ(std::u16string_view(m.text, m.textLength), u"kCFRunLoopCommonModes");
    // 21 is the character count of kCFRunLoopCommonModes, without the terminating zero.
    EXPECT_EQ(m.length, 21u);
    EXPECT_NE(runLoopCommonModes, nullptr);
    // The loader must keep exactly the object the fake returned.
    EXPECT_EQ(runLoopCommonModes, m.result);
}

TEST(CocoaLoaderDeathTest, AMissingNameStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Every name before NSApplicationLoad binds; the missing last one ends the process.
    BrevalloCocoaLoader loader(loadertest::kFakeFrameworksPartial);  // no NSApplicationLoad
    ASSERT_TRUE(loader.openLibrary());
    EXPECT_DEATH(loader.bindSymbols(), "missing library symbol");
    // A loader with no library open dies with the same message.
    BrevalloCocoaLoader unopened;
    EXPECT_DEATH(unopened.bindSymbols(), "missing library symbol");
}

// ---------------------------------------------------------------------------
// The accessors and wrappers against the fake runtime.

namespace {

// Each test gets a freshly installed fake runtime, which its destructor removes afterwards. object
// and other are two distinct addresses that serve only as receiver and argument identities.
class CocoaMessages : public ::testing::Test {
protected:
    fakes::FakeRuntime fake;
    Id object = reinterpret_cast<Id>(uintptr_t{0x1000});
    Id other = reinterpret_cast<Id>(uintptr_t{0x2000});
};

}  // namespace

// The accessors cache nothing: two calls log two lookups. Because the fake interns the tagged
// names, both calls return the same token.
TEST_F(CocoaMessages, AccessorsLookTheirNameUpOnEveryCall) {
    struct Case {
        std::function<const void*()> accessor;
        const char* lookup;
    };
    const Case cases[] = {
        {[] { return selSendEvent(); }, "sel:sendEvent:"},
        {[] { return selRemoveFromSuperview(); }, "sel:removeFromSuperview"},
        {[] { return selContentView(); }, "sel:contentView"},
        {[] { return selNextEventMatchingMask(); }, "sel:nextEventMatchingMask:"},
        {[] { return selRelease(); }, "sel:release"},
        {[] { return classNSString(); }, "class:NSString"},
        {[] { return selStringWithCharactersLength(); }, "sel:stringWithCharacters:length:"},
        {[] { return selInvalidate(); }, "sel:invalidate"},
        {[] { return classNSDate(); }, "class:NSDate"},
        {[] { return selTimeIntervalSinceReferenceDate(); }, "sel:timeIntervalSinceReferenceDate"},
    };
    for (const Case& c : cases) {
        fake.lookups.clear();
        const void* first = c.accessor();
        const void* second = c.accessor();
        // The fake tags each lookup with "sel:" or "class:", so this checks which kind of lookup
        // each accessor made, not only the name.
        EXPECT_EQ(fake.lookups, (std::vector<std::string>{c.lookup, c.lookup}));
        EXPECT_EQ(first, fake.token(c.lookup));
        EXPECT_EQ(second, first);
    }
}

TEST_F(CocoaMessages, MessagesWithoutArgumentsOrResult) {
    struct Case {
        void (*wrapper)(Id);
        const char* selector;
    };
    const Case cases[] = {
        {release, "release"},
        {invalidate, "invalidate"},
        {removeFromSuperview, "removeFromSuperview"},
    };
    // One messenger serves all three wrappers, since each sends a message of the same signature
    // (receiver, selector), with no arguments and no result.
    fake.useMessenger(fakes::FakeRuntime::msgVoid);
    for (const Case& c : cases) {
        // Cleared per case, so that size 1 means this wrapper sent exactly one message.
        fake.sent.clear();
        c.wrapper(object);
        ASSERT_EQ(fake.sent.size(), 1u) << c.selector;
        EXPECT_EQ(fake.sent[0].receiver, object) << c.selector;
        EXPECT_EQ(fake.sent[0].selector, fake.sel(c.selector)) << c.selector;
    }
}

TEST_F(CocoaMessages, SendEventPassesTheEventToTheReceiver) {
    // The messenger must take one object argument; its record keeps it in the object field.
    fake.useMessenger(fakes::FakeRuntime::msgVoidObject);
    sendEvent(object, other);
    ASSERT_EQ(fake.sent.size(), 1u);
    EXPECT_EQ(fake.sent[0].receiver, object);
    EXPECT_EQ(fake.sent[0].selector, fake.sel("sendEvent:"));
    EXPECT_EQ(fake.sent[0].object, other);
}

// The two messages have different signatures, so the messenger is swapped between the calls; sent
// keeps both records in call order.
TEST_F(CocoaMessages, WindowMessagesGoToTheWindowAndReturnTheReply) {
    NSWindow window{object};
    fake.useMessenger(fakes::FakeRuntime::msgObject);
    EXPECT_EQ(window.contentView(), fake.replyObject);
    fake.useMessenger(fakes::FakeRuntime::msgObjectNumber);
    EXPECT_EQ(window.nextEventMatchingMask(kAnyEventMask), fake.replyObject);
    ASSERT_EQ(fake.sent.size(), 2u);
    EXPECT_EQ(fake.sent[0].receiver, object);
    EXPECT_EQ(fake.sent[0].selector, fake.sel("contentView"));
    EXPECT_EQ(fake.sent[1].receiver, object);
    EXPECT_EQ(fake.sent[1].selector, fake.sel("nextEventMatchingMask:"));
    // kAnyEventMask must arrive as the largest NSUInteger.
    EXPECT_EQ(fake.sent[1].number, ~NSUInteger{0}) << "every mask bit set";
}

TEST_F(CocoaMessages, StringFromSixteenBitText) {
    fake.useMessenger(fakes::FakeRuntime::msgString);
    // A piece of a longer text: the wrapper must end it where the piece ends.
    const std::u16string_view longer = u"Tarvisen and more";
    // The fake reads text up to a zero, so it records "Tarvisen" only if the wrapper passes those
    // 8 characters terminated; the length argument must also be 8.
    EXPECT_EQ(stringWithCharacters(longer.substr(0, 8)), fake.replyObject);
    // An empty view must still send one message, with empty text and length 0.
    EXPECT_EQ(stringWithCharacters(u""), fake.replyObject);
    ASSERT_EQ(fake.sent.size(), 2u);
    EXPECT_EQ(fake.sent[0].receiver, fake.cls("NSString"));
    EXPECT_EQ(fake.sent[0].selector, fake.sel("stringWithCharacters:length:"));
    EXPECT_EQ(fake.sent[0].text, u"Tarvisen");
    EXPECT_EQ(fake.sent[0].number, 8u);
    EXPECT_EQ(fake.sent[1].text, u"");
    EXPECT_EQ(fake.sent[1].number, 0u);
}

TEST_F(CocoaMessages, CurrentTimeAsksTheDateClass) {
    fake.useMessenger(fakes::FakeRuntime::msgDouble);
    // A value with a fractional part shows the double reply comes back unchanged, not truncated.
    fake.replySeconds = 7.5e8 + 0.25;
    EXPECT_EQ(timeIntervalSinceReferenceDate(), fake.replySeconds);
    ASSERT_EQ(fake.sent.size(), 1u);
    EXPECT_EQ(fake.sent[0].receiver, fake.cls("NSDate"));
    EXPECT_EQ(fake.sent[0].selector, fake.sel("timeIntervalSinceReferenceDate"));
}

// isSet treats only null as unset. NSWindow compares and hashes by its pointer, so the repeated a
// collapses in the set, leaving 2 windows.
TEST(CocoaValues, IsSetAndWindowIdentity) {
    Id a = reinterpret_cast<Id>(uintptr_t{0x10});
    Id b = reinterpret_cast<Id>(uintptr_t{0x20});
    EXPECT_FALSE(isSet(nullptr));
    EXPECT_TRUE(isSet(a));
    EXPECT_TRUE((NSWindow{a} == NSWindow{a}));
    EXPECT_FALSE((NSWindow{a} == NSWindow{b}));
    std::unordered_set<NSWindow> windows{NSWindow{a}, NSWindow{b}, NSWindow{a}};
    EXPECT_EQ(windows.size(), 2u);
    EXPECT_EQ(std::hash<NSWindow>{}(NSWindow{a}), std::hash<const void*>{}(a));
}
