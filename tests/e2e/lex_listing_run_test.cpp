// Runs the program on bad control files: standard error must hold exactly the
// error listing, the exit status must be 1 and nothing may be created.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::ReadFile;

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
    "eof_inside_parentage_test",        // abort names where the unfinished statement starts
    "semicolon_in_quoted_title",        // a ";" inside quotes ends the statement: said
    "semicolon_in_system_command",      // the same after a comment line, said once
    "cr_only_line_ends",                // lines ending with a carriage return alone
};

class LexListingE2E : public ::testing::TestWithParam<const char*> {};

TEST_P(LexListingE2E, ListsErrorsAndCreatesNothing) {
  const std::string name = GetParam();
  const std::string fixture_dir = std::string(TOLVANE_SOURCE_DIR) + "/tests/data/lex/";
  const tolvane_test::TempDir run_dir;
  const std::string ctr = name + ".ctr";
  tolvane_test::WriteFile(run_dir / ctr, ReadFile(fixture_dir + ctr));

  const tolvane_test::RunResult r = tolvane_test::RunTolvane({ctr}, run_dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, ReadFile(fixture_dir + name + ".stderr"));
  EXPECT_EQ(tolvane_test::ListDir(run_dir.path()), std::vector<std::string>{ctr});
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LexListingE2E, ::testing::ValuesIn(kBadControlFiles),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param);
                         });

}  // namespace
