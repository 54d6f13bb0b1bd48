// The Cocoa loader (names, order, the common-modes string it makes while
// binding), the selector and class accessors, and the message wrappers, the
// latter against typed fakes put in place of the bound runtime functions.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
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
#include "loader_helpers.h"

using namespace brevallo;
using namespace brevallo::cocoa;
using brevallo::loadertest::SymbolLookup;

namespace {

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
    EXPECT_EQ(loadertest::namesOf(BrevalloCocoaLoader::symbols()), cocoaNames());
    BrevalloCocoaLoader loader;
    EXPECT_TRUE(loader.libraryName().empty());
    EXPECT_FALSE(loader.isOpen());
}

TEST(CocoaLoader, BindsEveryPointerAndMakesTheCommonModesString) {
    SymbolLookup library(loadertest::kFakeFrameworks);
    ASSERT_TRUE(library.openLibrary());
    loadertest::clearPointers(BrevalloCocoaLoader::symbols());
    runLoopCommonModes = nullptr;
    auto* lastMessage = reinterpret_cast<FakeStringMessageFn*>(library.address("brevalloFakeStringMessage"));
    const int callsBefore = lastMessage()->calls;

    BrevalloCocoaLoader loader(loadertest::kFakeFrameworks);
    ASSERT_TRUE(loader.openLibrary());
    loader.bindSymbols();
    loadertest::expectBoundTo(BrevalloCocoaLoader::symbols(), library);

    // One "stringWithCharacters:length:" to the NSString class, with the text
    // zero-terminated and its length in characters; its result is kept.
    const FakeStringMessage& m = *lastMessage();
    EXPECT_EQ(m.calls, callsBefore + 1);
    EXPECT_EQ(m.receiver, objc_getClass("NSString"));
    EXPECT_EQ(m.selector, sel_registerName("stringWithCharacters:length:"));
    EXPECT_EQ(std::u16string_view(m.text, m.textLength), u"kCFRunLoopCommonModes");
    EXPECT_EQ(m.length, 21u);
    EXPECT_NE(runLoopCommonModes, nullptr);
    EXPECT_EQ(runLoopCommonModes, m.result);
}

TEST(CocoaLoaderDeathTest, AMissingNameStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    BrevalloCocoaLoader loader(loadertest::kFakeFrameworksPartial);  // no NSApplicationLoad
    ASSERT_TRUE(loader.openLibrary());
    EXPECT_DEATH(loader.bindSymbols(), "missing library symbol");
    BrevalloCocoaLoader unopened;
    EXPECT_DEATH(unopened.bindSymbols(), "missing library symbol");
}

// ---------------------------------------------------------------------------
// A fake runtime: selectors and classes are interned names (tagged by kind),
// every lookup is logged, and messengers of each signature log what they get.

namespace {

struct FakeRuntime {
    std::deque<std::string> interned;
    std::vector<std::string> lookups;  // "sel:NAME" or "class:NAME", in call order

    const void* token(const std::string& tagged) {
        for (const std::string& s : interned) {
            if (s == tagged) return s.c_str();
        }
        interned.push_back(tagged);
        return interned.back().c_str();
    }
    Sel sel(const std::string& name) { return static_cast<Sel>(const_cast<void*>(token("sel:" + name))); }
    Id cls(const std::string& name) { return static_cast<Id>(const_cast<void*>(token("class:" + name))); }
};

FakeRuntime* runtime = nullptr;

Sel fakeSelRegisterName(const char* name) {
    runtime->lookups.push_back(std::string("sel:") + name);
    return runtime->sel(name);
}

Id fakeGetClass(const char* name) {
    runtime->lookups.push_back(std::string("class:") + name);
    return runtime->cls(name);
}

struct Sent {
    Id receiver = nullptr;
    Sel selector = nullptr;
    Id object = nullptr;
    NSUInteger number = 0;
    std::u16string text;
};
std::vector<Sent> sent;

Id replyObject = reinterpret_cast<Id>(uintptr_t{0x5150});
double replySeconds = 0.0;

Sent& record(Id receiver, Sel selector, Id object = nullptr, NSUInteger number = 0) {
    Sent s;
    s.receiver = receiver;
    s.selector = selector;
    s.object = object;
    s.number = number;
    sent.push_back(s);
    return sent.back();
}

void msgVoid(Id receiver, Sel selector) { record(receiver, selector); }
void msgVoidObject(Id receiver, Sel selector, Id object) { record(receiver, selector, object); }
Id msgObject(Id receiver, Sel selector) {
    record(receiver, selector);
    return replyObject;
}
Id msgObjectNumber(Id receiver, Sel selector, NSUInteger number) {
    record(receiver, selector, nullptr, number);
    return replyObject;
}
Id msgString(Id receiver, Sel selector, const char16_t* text, NSUInteger length) {
    Sent& s = record(receiver, selector, nullptr, length);
    for (const char16_t* c = text; *c; ++c) s.text.push_back(*c);
    return replyObject;
}
double msgDouble(Id receiver, Sel selector) {
    record(receiver, selector);
    return replySeconds;
}

template <class Fn>
MsgSendFn* messenger(Fn* f) {
    return reinterpret_cast<MsgSendFn*>(f);
}

class CocoaMessages : public ::testing::Test {
protected:
    void SetUp() override {
        runtime = &fake;
        sent.clear();
        sel_registerName = fakeSelRegisterName;
        objc_getClass = fakeGetClass;
    }
    void TearDown() override {
        sel_registerName = nullptr;
        objc_getClass = nullptr;
        objc_msgSend = nullptr;
        runtime = nullptr;
    }
    FakeRuntime fake;
    Id object = reinterpret_cast<Id>(uintptr_t{0x1000});
    Id other = reinterpret_cast<Id>(uintptr_t{0x2000});
};

}  // namespace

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
    objc_msgSend = messenger(msgVoid);
    for (const Case& c : cases) {
        sent.clear();
        c.wrapper(object);
        ASSERT_EQ(sent.size(), 1u) << c.selector;
        EXPECT_EQ(sent[0].receiver, object) << c.selector;
        EXPECT_EQ(sent[0].selector, fake.sel(c.selector)) << c.selector;
    }
}

TEST_F(CocoaMessages, SendEventPassesTheEventToTheReceiver) {
    objc_msgSend = messenger(msgVoidObject);
    sendEvent(object, other);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].receiver, object);
    EXPECT_EQ(sent[0].selector, fake.sel("sendEvent:"));
    EXPECT_EQ(sent[0].object, other);
}

TEST_F(CocoaMessages, WindowMessagesGoToTheWindowAndReturnTheReply) {
    NSWindow window{object};
    objc_msgSend = messenger(msgObject);
    EXPECT_EQ(window.contentView(), replyObject);
    objc_msgSend = messenger(msgObjectNumber);
    EXPECT_EQ(window.nextEventMatchingMask(kAnyEventMask), replyObject);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].receiver, object);
    EXPECT_EQ(sent[0].selector, fake.sel("contentView"));
    EXPECT_EQ(sent[1].receiver, object);
    EXPECT_EQ(sent[1].selector, fake.sel("nextEventMatchingMask:"));
    EXPECT_EQ(sent[1].number, ~NSUInteger{0}) << "every mask bit set";
}

TEST_F(CocoaMessages, StringFromSixteenBitText) {
    objc_msgSend = messenger(msgString);
    // A piece of a longer text: the wrapper must end it where the piece ends.
    const std::u16string_view longer = u"Tarvisen and more";
    EXPECT_EQ(stringWithCharacters(longer.substr(0, 8)), replyObject);
    EXPECT_EQ(stringWithCharacters(u""), replyObject);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].receiver, fake.cls("NSString"));
    EXPECT_EQ(sent[0].selector, fake.sel("stringWithCharacters:length:"));
    EXPECT_EQ(sent[0].text, u"Tarvisen");
    EXPECT_EQ(sent[0].number, 8u);
    EXPECT_EQ(sent[1].text, u"");
    EXPECT_EQ(sent[1].number, 0u);
}

TEST_F(CocoaMessages, CurrentTimeAsksTheDateClass) {
    objc_msgSend = messenger(msgDouble);
    replySeconds = 7.5e8 + 0.25;
    EXPECT_EQ(timeIntervalSinceReferenceDate(), replySeconds);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].receiver, fake.cls("NSDate"));
    EXPECT_EQ(sent[0].selector, fake.sel("timeIntervalSinceReferenceDate"));
}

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
