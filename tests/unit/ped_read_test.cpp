// Reading, checking and recoding pedigree files: codes by generation and
// identifier, parent links, founders added for parents without a line, the
// "Pedigree" block, the three layouts, repeats across and within files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/func_pedigree.h"
#include "tests/unit/ped_support.h"

using ped_test::PedFixture;
using ped_test::PedigreeBlock;

namespace {

// "ID sire dam sex" of records 1..NoAnim in code order.
std::vector<std::string> Records(const CPed& ped) {
  std::vector<std::string> out;
  for (int k = 1; k <= ped.NoAnim; ++k) {
    const SRecord& r = ped.Rec[k];
    out.push_back(std::string(r.ID) + " " + r.Sire->ID + " " + r.Dam->ID + " " + r.Sex);
  }
  return out;
}

using Lines = std::vector<std::string>;

}  // namespace

// The example of founders A, B, K (A x B) and L (K x unknown).
TEST_F(PedFixture, PedReadFourAnimalExampleBlockAndRecords) {
  CPed ped;
  const std::string out = ReadStd(ped, "L K 0 f\nK A B m\nB 0 0 F\nA 0 0 M\n");
  EXPECT_EQ(out, PedigreeBlock(ped,
                               "No. individuals in pedigree                   : 4\n"
                               "No. sires                                     : 2\n"
                               "No. dams                                      : 1\n"
                               "No. individuals with progeny                  : 3\n"
                               "No. individuals with no progeny               : 1\n"
                               "No. individuals with only known sire          : 1\n"
                               "No. individuals with only known dam           : 0\n"
                               "No. individuals with known sire and dam       : 1\n"
                               "No. founders                                  : 2\n"));
  EXPECT_EQ(Records(ped), (Lines{"A 0 0 m", "B 0 0 f", "K A B m", "L K 0 f"}));
  EXPECT_EQ(ped.NoFounder, 2);
  for (int k = 0; k <= ped.NoAnim; ++k) {
    const SRecord& r = ped.Rec[k];
    EXPECT_EQ(r.Code, k);
    EXPECT_EQ(r.Chip, -1);
    EXPECT_EQ(r.LGIIdx, 0);
    EXPECT_EQ(r.PrgInfo, nullptr);
    if (k == 0) continue;
    EXPECT_EQ(r.PseudoSire, r.Sire);
    EXPECT_EQ(r.PseudoDam, r.Dam);
  }
  EXPECT_STREQ(ped.Rec[0].ID, "0");
  EXPECT_EQ(ped.Rec[0].Sex, 'u');
  EXPECT_EQ(ped.Rec[0].Sire, nullptr);
  EXPECT_EQ(ped.Rec[4].Dam, &ped.Rec[0]);
  EXPECT_EQ(ped.PSD.Count, 0);
  EXPECT_EQ(ped.PSD.Head, nullptr);
}

// A10 sorts before A9 (byte order); a sire without a line becomes a male
// founder and is counted; a founder without progeny gets its own line.
TEST_F(PedFixture, PedReadByteOrderAddedFounderAndFoundersWithoutProgeny) {
  CPed ped;
  const std::string out = ReadStd(ped, "A9 0 0 M\nA10 0 0 F\nC S A10 f\n");
  EXPECT_EQ(out, PedigreeBlock(ped,
                               "No. individuals in pedigree                   : 4\n"
                               "No. sires                                     : 1\n"
                               "No. dams                                      : 1\n"
                               "No. individuals with progeny                  : 2\n"
                               "No. individuals with no progeny               : 2\n"
                               "No. individuals with only known sire          : 0\n"
                               "No. individuals with only known dam           : 0\n"
                               "No. individuals with known sire and dam       : 1\n"
                               "No. founders                                  : 3\n"
                               "No. founders with no progeny                  : 1\n"));
  EXPECT_EQ(Records(ped), (Lines{"A10 0 0 f", "A9 0 0 m", "S 0 0 m", "C S A10 f"}));
  EXPECT_EQ(ped.NoFounder, 3);
}

// Codes run by generation, then identifier; an animal with one unknown
// parent is one generation below its known parent.
TEST_F(PedFixture, PedReadParentsBeforeProgenyOverGenerations) {
  CPed ped;
  ReadStd(ped,
          "A GS GD m\n"   // generation 2
          "GS S0 D0 m\n"  // generation 1
          "GD 0 D0 f\n"   // generation 1
          "B A 0 f\n"     // generation 3
          "S0 0 0 m\n"
          "D0 0 0 f\n"
          "Z 0 0 m\n");
  EXPECT_EQ(Records(ped), (Lines{"D0 0 0 f", "S0 0 0 m", "Z 0 0 m", "GD 0 D0 f", "GS S0 D0 m",
                                 "A GS GD m", "B A 0 f"}));
  for (int k = 1; k <= ped.NoAnim; ++k) {
    EXPECT_LT(ped.Rec[k].Sire->Code, k);
    EXPECT_LT(ped.Rec[k].Dam->Code, k);
  }
}

TEST_F(PedFixture, PedReadBinarySearchID) {
  CPed ped;
  EXPECT_EQ(ped.BinarySearchID("A"), -1);  // nothing read yet
  ReadStd(ped, "K A B m\nA 0 0 m\nB 0 0 f\nA10 0 0 m\n");
  EXPECT_EQ(ped.BinarySearchID("0"), 0);
  EXPECT_EQ(ped.BinarySearchID("Q"), -1);
  EXPECT_EQ(ped.BinarySearchID(""), -1);
  EXPECT_EQ(ped.BinarySearchID("a"), -1);
  EXPECT_EQ(ped.IDOrder[0], 0);
  for (int k = 1; k <= ped.NoAnim; ++k) EXPECT_EQ(ped.BinarySearchID(ped.Rec[k].ID), k);
}

TEST_F(PedFixture, PedReadNoPedigreeFileDoesNothing) {
  CPed ped;
  EXPECT_EQ(Read(ped, {}), "");
  EXPECT_EQ(ped.Rec, nullptr);
  EXPECT_EQ(ped.NoAnim, 0);
}

// The same pedigree in the three layouts: std and cdn skip a header, aipl
// has none and puts the sex first; fields after the fourth are ignored and
// only the sex field's first letter counts.
TEST_F(PedFixture, PedReadLayouts) {
  struct Case {
    EDataFormat fmt;
    std::string text;
  };
  const Case cases[] = {
      {std_format, "animal sire dam sex\nK A B Male extra\nA 0 0 m\nB 0 0 Female\n"},
      {cdn_format, "\n  header line\n\tK\tA\tB\tM\r\nA 0 0 MALE\nB 0 0 f x y\n"},
      {aipl_format, "\nMale K A B\nm A 0 0 9\n\nF B 0 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fmt);
    CPed ped;
    Read(ped, {Write("ped.txt", c.text)}, c.fmt);
    EXPECT_EQ(Records(ped), (Lines{"A 0 0 m", "B 0 0 f", "K A B m"}));
  }
}

// An identical line in a later file or again in the same file is dropped;
// a later file may name parents from an earlier one and the reverse.
TEST_F(PedFixture, PedReadRepeatsAcrossAndWithinFiles) {
  CPed ped;
  const std::string first = Write("p1.txt", "h\nK A B m\nA 0 0 m\nK A B M\nX Y 0 f\n");
  const std::string second = Write("p2.txt", "h\nB 0 0 f\nK A B male\nY 0 0 m\n");
  Read(ped, {first, second});
  EXPECT_EQ(Records(ped), (Lines{"A 0 0 m", "B 0 0 f", "Y 0 0 m", "K A B m", "X Y 0 f"}));
  EXPECT_EQ(ped.NoFounder, 3);
}

// The longest identifier (30 characters) is stored whole, as animal and as parent.
TEST_F(PedFixture, PedReadLongestIdentifier) {
  const std::string id30(30, 'x');
  const std::string sire30 = std::string(29, 's') + "1";
  CPed ped;
  ReadStd(ped, id30 + " " + sire30 + " 0 f\n");
  EXPECT_EQ(Records(ped), (Lines{sire30 + " 0 0 m", id30 + " " + sire30 + " 0 f"}));
  EXPECT_EQ(ped.BinarySearchID(id30.c_str()), 2);
}

// Reading again replaces the earlier pedigree.
TEST_F(PedFixture, PedReadTwiceStartsAfresh) {
  CPed ped;
  ReadStd(ped, "K A B m\n");
  ReadStd(ped, "Q 0 0 f\n");
  EXPECT_EQ(Records(ped), (Lines{"Q 0 0 f"}));
  EXPECT_EQ(ped.BinarySearchID("K"), -1);
}

// A seeded random pedigree of several generations, lines shuffled, some
// parents without a line: codes follow (generation, identifier) exactly and
// every identifier is found again.
TEST_F(PedFixture, PedReadRandomPedigreeCodesByGenerationThenIdentifier) {
  std::mt19937 rng(20240611);
  struct Line {
    std::string id, sire, dam;
    char sex;
  };
  std::vector<Line> lines;
  std::vector<std::string> males{"0"}, females{"0"};
  std::map<std::string, int> gen{{"0", -1}};
  for (int i = 0; i < 400; ++i) {
    const char sex = (rng() % 2) != 0 ? 'm' : 'f';
    const std::string id = std::string(1, static_cast<char>('A' + rng() % 26)) + std::to_string(i);
    const std::string sire = males[rng() % males.size()];
    const std::string dam = females[rng() % females.size()];
    gen[id] = std::max(gen[sire], gen[dam]) + 1;
    (sex == 'm' ? males : females).push_back(id);
    lines.push_back({id, sire, dam, sex});
  }
  // Three founders with progeny lose their own line and come back as added founders.
  std::shuffle(lines.begin(), lines.end(), rng);
  std::string text;
  int dropped = 0;
  for (const Line& l : lines) {
    const bool is_parent = std::any_of(
        lines.begin(), lines.end(), [&](const Line& o) { return o.sire == l.id || o.dam == l.id; });
    if (is_parent && l.sire == "0" && l.dam == "0" && dropped < 3) {
      ++dropped;
      continue;
    }
    text += l.id + " " + l.sire + " " + l.dam + " " + l.sex + "\n";
  }
  ASSERT_EQ(dropped, 3);
  CPed ped;
  ReadStd(ped, text);
  ASSERT_EQ(ped.NoAnim, 400);
  std::vector<std::pair<int, std::string>> expected;
  for (const Line& l : lines) expected.emplace_back(gen[l.id], l.id);
  std::sort(expected.begin(), expected.end());
  for (int k = 1; k <= ped.NoAnim; ++k) {
    EXPECT_EQ(ped.Rec[k].ID, expected[static_cast<size_t>(k - 1)].second);
    EXPECT_EQ(ped.BinarySearchID(ped.Rec[k].ID), k);
    EXPECT_LT(ped.Rec[k].Sire->Code, k);
    EXPECT_LT(ped.Rec[k].Dam->Code, k);
  }
  EXPECT_EQ(ped.NoFounder, static_cast<int>(std::count_if(
                               expected.begin(), expected.end(),
                               [](const std::pair<int, std::string>& e) { return e.first == 0; })));
}

// Headers as users write them stay headers: names, tabs, a byte-order mark,
// blank lines before, CRLF, the missing-parent code or an animal in one
// parent column only.
TEST_F(PedFixture, PedReadEveryHeaderAUserMightWriteIsSkipped) {
  const std::string headers[] = {
      "ID Sire Dam Sex\n",
      "animal sire dam sex\n",
      "ID\n",
      "ID\tSIRE\tDAM\tSEX\r\n",
      "\xEF\xBB\xBFID Sire Dam Sex\n",
      "\n \t\nID Sire Dam Sex\n",
      "ID 0 Dam Sex\n",
      "ID Sire 0 Sex\n",
      "0 0 Dam Sex\n",
      "ID A Dam Sex\n",
      "ID Sire\n",
  };
  for (const std::string& header : headers) {
    CPed ped;
    Read(ped, {Write("ped.txt", header + "L K 0 f\nK A B m\nB 0 0 F\nA 0 0 M\n")});
    EXPECT_EQ(Records(ped), (Lines{"A 0 0 m", "B 0 0 f", "K A B m", "L K 0 f"})) << header;
  }
}
