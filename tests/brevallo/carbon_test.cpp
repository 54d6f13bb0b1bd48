// The Carbon-side framework loaders: what each binds, in which order, that
// binding fills every pointer from the library it opened, the CoreFoundation
// callback records, and that a missing name or library stops the process.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "brevallo/carbon/audiounit.h"
#include "brevallo/carbon/carbon.h"
#include "brevallo/carbon/corefoundation.h"
#include "brevallo/carbon/coregraphics.h"
#include "brevallo/carbon/coreservices.h"
#include "loader_helpers.h"

using namespace brevallo;
using namespace brevallo::carbon;
using brevallo::loadertest::SymbolLookup;
using vexil::core::SharedLibLoader;

namespace {

// Whether this build targets 32-bit x86; the expected Carbon list must follow the same build
// condition as the loader, which binds one extra name only then.
constexpr bool k32BitX86 =
#if defined(__i386__) || defined(_M_IX86)
    true;
#else
    false;
#endif

// The Carbon loader's names in binding order: 18 names, or 19 on 32-bit x86, where
// CreateUserPaneControl is inserted fifth, right after the four event-loop names.
std::vector<std::string_view> carbonNames() {
    std::vector<std::string_view> names = {"GetMainEventLoop", "InstallEventHandler", "GetControlEventTarget",
                                           "GetWindowEventTarget"};
    if (k32BitX86) names.push_back("CreateUserPaneControl");
    for (std::string_view n : {"GetWindowAttributes", "HIViewGetRoot", "HIViewFindByID",
                               "HIViewSetNeedsDisplayInRect", "HIViewAddSubview", "SizeControl", "GetEventClass",
                               "GetEventKind", "GetEventParameter", "RemoveEventLoopTimer", "RemoveEventHandler",
                               "InstallEventLoopTimer", "HIPointConvert", "HIViewGetBounds"}) {
        names.push_back(n);
    }
    return names;
}

// One loader under test: a label for failure messages, the loader's static symbol table, the names
// that table must list in order, and a callable that constructs the loader with or without a
// library path.
struct LoaderCase {
    const char* label;
    std::span<const SymbolBinding> (*symbols)();
    std::vector<std::string_view> expected;
    std::function<std::unique_ptr<SharedLibLoader>(const char* path)> make;
};

// Puts a loader's two constructors behind one callable. A null path picks the default constructor,
// which the construction test relies on; any other path goes to the path constructor.
template <class Loader>
std::function<std::unique_ptr<SharedLibLoader>(const char*)> maker() {
    return [](const char* path) -> std::unique_ptr<SharedLibLoader> {
        return path ? std::make_unique<Loader>(path) : std::make_unique<Loader>();
    };
}

// Every loader case, built afresh on each call so that each test iterates its own copy. The last
// name of each expected list is the one the partial fake library leaves out.
std::vector<LoaderCase> loaderCases() {
    return {
        {"AudioUnit", &BrevalloAudioUnitLoader::symbols, {"AudioUnitGetProperty", "AudioUnitRender"},
         maker<BrevalloAudioUnitLoader>()},
        {"AudioToolbox", &BrevalloAudioToolboxLoader::symbols, {"AUEventListenerNotify"},
         maker<BrevalloAudioToolboxLoader>()},
        {"Carbon", &BrevalloCarbonLoader::symbols, carbonNames(), maker<BrevalloCarbonLoader>()},
        {"CoreFoundation",
         &BrevalloCoreFoundationLoader::symbols,
         {"CFRetain",
          "CFRelease",
          "CFEqual",
          "CFHash",
          "CFCopyDescription",
          "CFArrayCreateMutable",
          "CFArrayAppendValue",
          "CFAllocatorAllocate",
          "CFAllocatorDeallocate",
          "CFBundleGetMainBundle",
          "CFBundleGetBundleWithIdentifier",
          "CFBundleCopyBundleURL",
          "CFBundleCopyResourcesDirectoryURL",
          "CFURLGetFileSystemRepresentation",
          "CFStringCreateWithCString",
          "CFStringGetLength",
          "CFStringGetCString",
          "CFStringCreateCopy",
          "CFStringCompare",
          "CFStringCreateWithFormat",
          "CFDataCreate",
          "CFDataGetLength",
          "CFDataGetBytePtr",
          "CFDictionaryCreateMutable",
          "CFDictionaryGetValue",
          "CFDictionarySetValue",
          "CFNumberCreate",
          "CFNumberGetValue"},
         maker<BrevalloCoreFoundationLoader>()},
        {"CoreGraphics",
         &BrevalloCoreGraphicsLoader::symbols,
         {"CGColorSpaceCreateDeviceRGB", "CGColorSpaceRelease", "CGContextDrawImage", "CGContextScaleCTM",
          "CGContextTranslateCTM", "CGDataProviderCreateWithData", "CGDataProviderRelease", "CGImageRelease",
          "CGImageCreate", "CGColorSpaceCreateWithName"},
         maker<BrevalloCoreGraphicsLoader>()},
        {"CoreServices",
         &BrevalloCoreServicesLoader::symbols,
         {"SetComponentInstanceStorage", "GetComponentInstanceStorage", "GetComponentInfo"},
         maker<BrevalloCoreServicesLoader>()},
    };
}

}  // namespace

// Compares names and their order only, not addresses, so no library is opened here.
TEST(CarbonLoaders, ListExactlyTheirNamesInBindingOrder) {
    for (const LoaderCase& c : loaderCases()) {
        EXPECT_EQ(loadertest::namesOf(c.symbols()), c.expected) << c.label;
    }
}

// A default-constructed loader must not have opened anything yet, and its library name stays empty
// until a path is given.
TEST(CarbonLoaders, ConstructionOpensNothingAndTheNameIsEmpty) {
    for (const LoaderCase& c : loaderCases()) {
        std::unique_ptr<SharedLibLoader> loader = c.make(nullptr);
        EXPECT_TRUE(loader->libraryName().empty()) << c.label;
        EXPECT_FALSE(loader->isOpen()) << c.label;
    }
}

// A separate lookup on the same fake library supplies the address that each bound pointer must
// equal.
TEST(CarbonLoaders, BindEveryPointerFromTheOpenedLibrary) {
    SymbolLookup library(loadertest::kFakeFrameworks);
    ASSERT_TRUE(library.openLibrary());
    for (const LoaderCase& c : loaderCases()) {
        // Clearing first keeps a pointer left bound by an earlier case or test from passing the
        // check by accident.
        loadertest::clearPointers(c.symbols());
        std::unique_ptr<SharedLibLoader> loader = c.make(loadertest::kFakeFrameworks);
        ASSERT_TRUE(loader->openLibrary()) << c.label;
        loader->bindSymbols();
        // The helper compares every pointer of the table with the address the lookup finds under
        // its name.
        loadertest::expectBoundTo(c.symbols(), library);
        // The pointers stay valid only while a loader keeps the library open:
        // `library` does here.
    }
}

namespace {

const void* retainedValue = nullptr;
int releaseCalls = 0;
const void* releasedValue = nullptr;
char retainResult;

CFTypeRef fakeRetain(CFTypeRef value) {
    retainedValue = value;
    return &retainResult;
}

void fakeRelease(CFTypeRef value) {
    ++releaseCalls;
    releasedValue = value;
}

}  // namespace

// Binding also fills the three CoreFoundation callback records; they are zeroed first so the
// checks below see only what bindSymbols wrote into them.
TEST(CoreFoundationLoader, FillsTheCallbackRecordsAfterBinding) {
    BrevalloCoreFoundationLoader loader(loadertest::kFakeFrameworks);
    ASSERT_TRUE(loader.openLibrary());
    typeArrayCallBacks = {};
    typeDictionaryKeyCallBacks = {};
    typeDictionaryValueCallBacks = {};
    loader.bindSymbols();
    // The records copy the bound CFCopyDescription, so it must be non-null for the equality checks
    // to mean anything.
    ASSERT_NE(CFCopyDescription, nullptr);

    EXPECT_EQ(typeArrayCallBacks.version, 0);
    EXPECT_EQ(typeArrayCallBacks.copyDescription, CFCopyDescription);
    EXPECT_EQ(typeArrayCallBacks.equal, CFEqual);
    EXPECT_EQ(typeDictionaryKeyCallBacks.version, 0);
    EXPECT_EQ(typeDictionaryKeyCallBacks.copyDescription, CFCopyDescription);
    EXPECT_EQ(typeDictionaryKeyCallBacks.equal, CFEqual);
    EXPECT_EQ(typeDictionaryKeyCallBacks.hash, CFHash);
    EXPECT_EQ(typeDictionaryValueCallBacks.version, 0);
    EXPECT_EQ(typeDictionaryValueCallBacks.copyDescription, CFCopyDescription);
    EXPECT_EQ(typeDictionaryValueCallBacks.equal, CFEqual);

    // Retain and release forward the value (not the allocator) to whatever
    // CFRetain and CFRelease are bound to at the time of the call.
    CFRetain = fakeRetain;
    CFRelease = fakeRelease;
    // The allocator is only some distinct non-null address. Since the fakes record whatever value
    // they receive, the checks below fail if a callback forwards the allocator instead of the
    // value.
    const auto* allocator = reinterpret_cast<CFAllocatorRef>(&releaseCalls);
    int value = 0;
    for (CFRetainCallBack retain :
         {typeArrayCallBacks.retain, typeDictionaryKeyCallBacks.retain, typeDictionaryValueCallBacks.retain}) {
        retainedValue = nullptr;
        // Each retain callback must hand back what CFRetain returned, here the address of
        // retainResult.
        EXPECT_EQ(retain(allocator, &value), &retainResult);
        EXPECT_EQ(retainedValue, &value);
    }
    releaseCalls = 0;
    for (CFReleaseCallBack release : {typeArrayCallBacks.release, typeDictionaryKeyCallBacks.release,
                                      typeDictionaryValueCallBacks.release}) {
        releasedValue = nullptr;
        release(allocator, &value);
        EXPECT_EQ(releasedValue, &value);
    }
    // Three release callbacks, each forwarding exactly once.
    EXPECT_EQ(releaseCalls, 3);
    // Resets the global pointers so that no later test calls these fakes.
    CFRetain = nullptr;
    CFRelease = nullptr;
}

TEST(CarbonLoadersDeathTest, AMissingNameOrLibraryStopsTheProcess) {
    // The threadsafe style runs each death check in a freshly started copy of the test binary
    // rather than a fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The partial fake lacks the last name of each list: everything before it
    // binds, the last one stops the process.
    for (const LoaderCase& c : loaderCases()) {
        // Opening the partial library succeeds; only the binding of its missing last name ends the
        // process.
        std::unique_ptr<SharedLibLoader> loader = c.make(loadertest::kFakeFrameworksPartial);
        ASSERT_TRUE(loader->openLibrary()) << c.label;
        EXPECT_DEATH(loader->bindSymbols(), "missing library symbol") << c.label;
    }
    // As this build constructs them: no library name, nothing opened.
    BrevalloCoreGraphicsLoader unopened;
    // With no library open, binding ends the process with the same message.
    EXPECT_DEATH(unopened.bindSymbols(), "missing library symbol");
}
