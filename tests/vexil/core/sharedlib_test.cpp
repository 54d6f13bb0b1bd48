/*
 * Tests SharedLibLoader against a system library found on every test machine. A subclass overrides
 * bindSymbols to resolve one function that returns the process id, plus an optional extra name.
 * The order is construct, openLibrary, then bindSymbols: construction opens nothing. A symbol that
 * cannot be resolved ends the process with "missing library symbol", checked here in death tests.
 */
#include "vexil/core/sharedlib.h"

#include <gtest/gtest.h>

#include "concurrency_helpers.h"

using namespace vexil::core;

namespace {

// A system library every test machine has, and one function in it that
// returns this process's id.
#ifdef _WIN32
constexpr const char* kLibrary = "kernel32.dll";
constexpr const char* kPresent = "GetCurrentProcessId";
using IdFunction = unsigned long __stdcall();
#else
constexpr const char* kLibrary = "libc.so.6";
constexpr const char* kPresent = "getpid";
using IdFunction = int();
#endif

// Binds kPresent to processId and, when an extra name is given, binds it to missing, so one class
// serves both the success case and the failure case.
class ProcessIdLoader : public SharedLibLoader {
public:
    explicit ProcessIdLoader(const char* extraSymbol = nullptr)
        : SharedLibLoader(kLibrary), extraSymbol_(extraSymbol) {}
    void bindSymbols() override {
        resolveSymbol(kPresent, processId);
        if (extraSymbol_) resolveSymbol(extraSymbol_, missing);
    }
    IdFunction* processId = nullptr;
    void (*missing)() = nullptr;

private:
    const char* extraSymbol_;
};

}  // namespace

TEST(SharedLibLoader, ResolvesAPresentSymbol) {
    ProcessIdLoader loader;
    EXPECT_FALSE(loader.isOpen()) << "construction opens nothing";
    ASSERT_TRUE(loader.openLibrary());
    loader.bindSymbols();
    ASSERT_NE(loader.processId, nullptr);
    // Calling through the resolved pointer must return a positive process id, which shows the real
    // function was bound.
    EXPECT_GT(static_cast<long>(loader.processId()), 0);
}

TEST(SharedLibLoader, CannotOpenAMissingLibrary) {
    struct Missing : SharedLibLoader {
        Missing() : SharedLibLoader("vexil-no-such-library-4711.so") {}
        void bindSymbols() override {}
    } loader;
    // A library that cannot be found makes openLibrary return false rather than end the process.
    EXPECT_FALSE(loader.openLibrary());
}

TEST(SharedLibLoaderDeathTest, AMissingSymbolStopsTheProcess) {
    // The threadsafe style runs the death test in a fresh copy of the test process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ProcessIdLoader loader("vexilNoSuchSymbol4711");
    ASSERT_TRUE(loader.openLibrary());
    EXPECT_DEATH(loader.bindSymbols(), "missing library symbol");
    ProcessIdLoader notOpened;
    // Resolving on a loader that was never opened also ends the process with the same message.
    EXPECT_DEATH(notOpened.bindSymbols(), "missing library symbol");
}
