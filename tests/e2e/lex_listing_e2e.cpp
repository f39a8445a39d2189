// Runs the program on bad control files: standard error must hold exactly the
// error listing, the exit status must be 1 and nothing may be created.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path MakeTempDir(const char* tag) {
  std::string tmpl = (fs::temp_directory_path() / (std::string("tolvane_") + tag + "_XXXXXX"));
  if (mkdtemp(tmpl.data()) == nullptr) return {};
  return tmpl;
}

// Each fixture tests/data/lex/<name>.ctr comes with <name>.stderr, the whole
// expected standard error.
const char* const kBadControlFiles[] = {
    "missing_semicolon",                // njob without ";": 24 there, parse error next
    "integer_range_lists_keyword_too",  // both the keyword and the value listed
    "numeric_range_before_snp_info",    // only the first recorded error survives
    "lone_quote_title",                 // one double quote is not a string
    "unknown_statement_after_comment",  // caret keeps the column after a comment
    "crlf_tab_value_out_of_range",      // tab counts one column, line shown as read
    "beagle_without_beagle_options",    // outside program options are required
    "sw_window_forms_mixed",            // one window form per sw statement
    "parentage_target_alone",           // /target needs a further option
    "eof_inside_value_list",            // file ends inside a value list: abort
};

class LexListingE2E : public ::testing::TestWithParam<const char*> {};

TEST_P(LexListingE2E, ListsErrorsAndCreatesNothing) {
  const std::string name = GetParam();
  const fs::path fixture_dir = fs::path(TOLVANE_SOURCE_DIR) / "tests" / "data" / "lex";
  const fs::path run_dir = MakeTempDir("lexrun");
  const fs::path out_dir = MakeTempDir("lexout");
  ASSERT_FALSE(run_dir.empty());
  ASSERT_FALSE(out_dir.empty());
  const std::string ctr = name + ".ctr";
  fs::copy_file(fixture_dir / ctr, run_dir / ctr);

  const std::string cmd = "cd '" + run_dir.string() + "' && '" + TOLVANE_BIN + "' '" + ctr +
                          "' </dev/null >'" + (out_dir / "stdout").string() + "' 2>'" +
                          (out_dir / "stderr").string() + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFile(out_dir / "stderr"), ReadFile(fixture_dir / (name + ".stderr")));

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(run_dir)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{ctr});

  fs::remove_all(run_dir);
  fs::remove_all(out_dir);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LexListingE2E, ::testing::ValuesIn(kBadControlFiles),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param);
                         });

}  // namespace
