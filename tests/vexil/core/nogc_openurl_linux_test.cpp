// openURL's Linux opener, with a stand-in xdg-open first on PATH that writes
// down the arguments it received.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "concurrency_helpers.h"
#include "vexil/core/nogc.h"

using namespace vexil::core;
namespace fs = std::filesystem;

TEST(OpenURL, StartsTheDesktopOpenerWithoutAShell) {
    char dirTemplate[] = "/tmp/vexil-openurl-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const fs::path dir = dirTemplate;
    const fs::path record = dir / "args";
    {
        std::ofstream script(dir / "xdg-open");
        script << "#!/bin/sh\n"
               << "printf '%s\\n' \"$#\" > '" << (dir / "args.tmp").string() << "'\n"
               << "printf '%s' \"$1\" >> '" << (dir / "args.tmp").string() << "'\n"
               << "mv '" << (dir / "args.tmp").string() << "' '" << record.string() << "'\n";
    }
    chmod((dir / "xdg-open").c_str(), 0755);

    const char* oldPath = std::getenv("PATH");
    std::string savedPath = oldPath ? oldPath : "";
    setenv("PATH", (dir.string() + ":" + savedPath).c_str(), 1);
    // Everything a shell would act on: a command substitution that would
    // create a file, separators, quotes, globs, a variable and spaces.
    const fs::path marker = dir / "PWNED";
    const std::string address = "https://example.com/?q=$(touch " + marker.string() + ")&x=`id`;ls *|cat 'a' \"b\" $HOME";
    setURLOpener(nullptr);
    openURL(address);
    setenv("PATH", savedPath.c_str(), 1);

    // The opener runs detached; nothing of it is left for us to reap.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    ASSERT_TRUE(vexil::core::testing::eventually([&] { return fs::exists(record); }))
        << "the stand-in opener never ran";
    std::ifstream in(record);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1\n" + address) << "the address must arrive as one untouched argument";
    EXPECT_FALSE(fs::exists(marker)) << "a shell interpreted the address";
    fs::remove_all(dir);
}
