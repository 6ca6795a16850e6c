// The ./dev script as a person uses it, on a copy of the script with a stand-in for cmake
// (a build that reports progress and waits to be let go): its progress on a terminal, the
// directory a program runs in, and its usage errors.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness/runner.h"

namespace rtlib::test {
namespace {

namespace fs = std::filesystem;

// The stand-in: configuring does nothing; a build prints a progress line longer than any
// terminal, waits (10 s at most) until the file $FAKE_BUILD_GO exists, prints the last
// line and leaves build-run/powtab, a script that writes izlaz.dat where it runs.
constexpr char FAKE_CMAKE[] = R"(#!/bin/sh
[ "$1" = --build ] || exit 0
echo "[ 25%] Building CXX object $(printf 'a/long/path/%.0s' 1 2 3 4 5 6 7 8 9)file.cpp.o"
i=0
while [ ! -e "$FAKE_BUILD_GO" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
echo "[100%] Linking CXX executable powtab"
mkdir -p "$2"
printf '#!/bin/sh\necho x >izlaz.dat\necho "ran with $*"\n' >"$2/powtab"
chmod +x "$2/powtab"
)";

// A directory holding a copy of ./dev and bin/cmake, removed with the object.
class DevCopy {
 public:
  DevCopy() {
    char name[] = "/tmp/rtlib_dev_XXXXXX";
    if (mkdtemp(name) == nullptr) return;
    dir_ = name;
    fs::copy_file(fs::path(RTLIB_SOURCE_DIR) / "dev", dir_ / "dev");
    fs::create_directory(dir_ / "bin");
    std::ofstream(dir_ / "bin" / "cmake") << FAKE_CMAKE;
    fs::permissions(dir_ / "bin" / "cmake", fs::perms::owner_all);
  }
  ~DevCopy() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  DevCopy(const DevCopy&) = delete;
  DevCopy& operator=(const DevCopy&) = delete;

  std::string dev() const { return (dir_ / "dev").string(); }
  std::string go() const { return (dir_ / "go").string(); }
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"PATH", (dir_ / "bin").string() + ":" + std::getenv("PATH")}, {"FAKE_BUILD_GO", go()}};
  }
  bool has(const char* name) const { return fs::exists(dir_ / name); }

 private:
  fs::path dir_;
};

// On a terminal of 80 columns the progress shows while the build runs, as one line that
// is rewritten, each text cut to 79 columns, and cleared before the program starts; the
// program then runs in the caller's directory with the caller's arguments.
TEST(DevScript, RunShowsOneProgressLineAndRunsInTheCallersDirectory) {
  DevCopy copy;
  TerminalOptions options;
  options.args = {"run", "powtab", "in.txt"};
  options.env = copy.env();
  TerminalSession s(copy.dev(), options);
  ASSERT_TRUE(s.wait_for("[ 25%]"))
      << "no progress while the build runs: " << printable(s.output());
  std::ofstream(copy.go()).put('\n');
  const RunResult r = s.finish();
  ASSERT_TRUE(r.exited(0)) << r.describe();

  std::string path;
  for (int i = 0; i < 9; ++i) path += "a/long/path/";
  const std::string first = "building build-run: [ 25%] Building CXX object " + path + "file.cpp.o";
  const std::string clear = "\r\033[K";
  EXPECT_EQ(r.stdout_bytes, clear + first.substr(0, 79) + clear +
                                "building build-run: [100%] Linking CXX executable powtab" + clear +
                                "ran with in.txt\n")
      << printable(r.stdout_bytes);

  EXPECT_EQ(r.files.count("izlaz.dat"), 1u) << r.describe();
  EXPECT_FALSE(copy.has("izlaz.dat"));
}

// A missing or unknown program name is a usage error that lists the programs.
TEST(DevScript, UsageErrorListsThePrograms) {
  DevCopy copy;
  const std::vector<std::string> calls[] = {{"run"}, {"run", "nosuch"}, {"nosuch"}};
  for (const auto& args : calls) {
    RunOptions options;
    options.args = args;
    options.env = copy.env();
    const RunResult r = run_program(copy.dev(), options);
    EXPECT_TRUE(r.exited(2)) << r.describe();
    EXPECT_NE(r.stderr_bytes.find("powtab matred sortvec avgvec"), std::string::npos)
        << r.describe();
  }
}

}  // namespace
}  // namespace rtlib::test
