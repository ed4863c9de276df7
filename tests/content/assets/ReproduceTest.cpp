// The generator is deterministic: a second run writes the same bytes.
#include "Tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include "../../Scratch.h"

namespace fs = std::filesystem;

TEST(Reproduce, SecondRunWritesIdenticalFiles) {
  fs::path out = testscratch::root() / ("brawlorix-assets-" + std::to_string(::getpid()));
  fs::remove_all(out);
  std::string cmd = std::string("\"") + GEN_ASSETS_EXE + "\" \"" + out.string() + "\"";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  int compared = 0;
  for (const auto& e : fs::recursive_directory_iterator(out)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), out).string();
    // tree::bytes gives an empty string for a file it cannot open, so a newly written file with
    // content but no counterpart in the resource tree fails here too.
    EXPECT_EQ(tree::bytes(e.path().string()), tree::bytes(tree::path(rel))) << rel;
    ++compared;
  }
  // Without a floor, a run that wrote few or no files would pass with almost nothing compared.
  EXPECT_GT(compared, 60);
  fs::remove_all(out);
}
