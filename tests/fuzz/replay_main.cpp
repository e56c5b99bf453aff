// Replays saved inputs through a fuzz target without fuzzing: every file under the paths
// given (directories are walked in name order), so that the seed corpus and every input
// that once failed stay regression tests of the normal build.
//
//   fuzz_replay TARGET PATH...
//
// Every target is linked in here under its own name (the build renames each target's entry
// point), so the test build links one binary rather than one per target.
//
// A path that does not exist is passed over (a target may have no saved failures yet), but
// finding no input at all is an error, since it means the test replays nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#define FUZZ_TARGET(name) \
  extern "C" int tabrix_fuzz_##name(const std::uint8_t* data, std::size_t size);
#include "fuzz_targets.inc"
#undef FUZZ_TARGET

namespace {

namespace fs = std::filesystem;

struct Target {
  std::string_view name;
  int (*run)(const std::uint8_t* data, std::size_t size);
};

constexpr Target kTargets[] = {
#define FUZZ_TARGET(name) {#name, tabrix_fuzz_##name},
#include "fuzz_targets.inc"
#undef FUZZ_TARGET
};

}  // namespace

int main(int argc, char** argv) {
  const Target* target = nullptr;
  if (argc > 1) {
    for (const Target& t : kTargets)
      if (t.name == argv[1]) target = &t;
  }
  if (!target) {
    std::fprintf(stderr, "usage: fuzz_replay TARGET PATH...; no target %s\n",
                 argc > 1 ? argv[1] : "given");
    return 1;
  }
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) {
    const fs::path root(argv[i]);
    std::error_code ec;
    if (fs::is_regular_file(root, ec)) {
      files.push_back(root);
    } else if (fs::is_directory(root, ec)) {
      for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().filename() != ".gitkeep")
          files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", path.c_str());
      return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Announced first, so that a failing check names the input it failed on.
    std::fprintf(stderr, "replaying %s\n", path.c_str());
    target->run(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%zu inputs replayed\n", files.size());
  return 0;
}
