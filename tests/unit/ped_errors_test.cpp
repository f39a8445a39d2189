// Every stop of the pedigree reader: exact message on standard error and
// exit status 1.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "data/func_pedigree.h"
#include "tests/unit/ped_support.h"

using ped_test::PedFixture;
using tolvane_test::AbortRegex;

namespace {

struct ErrorCase {
  const char* name;
  EDataFormat fmt;
  std::vector<std::string> files;  // texts of ped1.txt, ped2.txt, ...
  std::string message;             // "%f1", "%f2" stand for the file paths
};

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

const std::string kId31(31, 'x');

const ErrorCase kErrorCases[] = {
    {"SexNotMOrF",
     std_format,
     {"h\nA 0 0 M\nB 0 0 U\n"},
     "Pedigree file: Only M or F is expected in sex column.\nFile \"%f1\", line 3, individual "
     "B.\n"},
    {"SexFirstLetterCounts",
     aipl_format,
     {"female A 0 0\n\nxm B 0 0\n"},
     "Pedigree file: Only M or F is expected in sex column.\nFile \"%f1\", line 3, individual "
     "B.\n"},
    {"AnimalIdentifierZero",
     std_format,
     {"h\nA 0 0 m\n0 A 0 f\n"},
     "Error in pedigree file (%f1)\n"},
    {"LaterFileOtherDam",
     std_format,
     {"h\nK A B m\n", "h\nK A C m\n"},
     "K appeared in at least two pedigree with different pedigree information.\n"},
    {"LaterFileOtherSire",
     cdn_format,
     {"h\nK A B m\n", "h\nK 0 B m\n"},
     "K appeared in at least two pedigree with different pedigree information.\n"},
    {"LaterFileOtherSex",
     std_format,
     {"h\nK A B m\n", "h\nK A B f\n"},
     "K appeared in at least two pedigree with defferent sex.\n"},
    {"SameFileOtherDam",
     std_format,
     {"h\nK A B m\nJ 0 0 m\nK A 0 m\n"},
     "K appeared in at least two pedigree with different pedigree information.\n"},
    {"SameFileOtherSex",
     aipl_format,
     {"m K A B\nf K A B\n"},
     "K appeared in at least two pedigree with defferent sex.\n"},
    {"StdHeaderOnly",
     std_format,
     {"h\nA 0 0 m\n", "ID SIRE DAM SEX\n\n"},
     "No data in pedigree file! (\"%f2\")\n"},
    {"AiplBlankLinesOnly", aipl_format, {"\n \t\n\n"}, "No data in pedigree file! (\"%f1\")\n"},
    {"SireDefinedFemale",
     std_format,
     {"h\nK A B m\nA 0 0 f\n"},
     "Sex conflict is detected in the pedigree.\nA is a sire but wrongly defined as female in "
     "pedigree file.\n"},
    {"DamDefinedMale",
     std_format,
     {"h\nK A B m\nB 0 0 m\n"},
     "Sex conflict is detected in the pedigree.\nB is a dam but wrongly defined as male in "
     "pedigree file.\n"},
    // Lines are counted in the file as it stands, blank lines included.
    {"FewerThanFourFields",
     std_format,
     {"h\nA 0 0 m\n\nB 0  0\n"},
     "Missing field in pedigree file (\"%f1\"): B 0  0\nFile \"%f1\", line 4.\n"},
    {"AnimalIdentifierTooLong",
     std_format,
     {"h\n" + kId31 + " 0 0 m\n"},
     "Trying to read ID with more than 30 characters! (" + kId31 + ")\nFile \"%f1\", line 2.\n"},
    {"SireIdentifierTooLong",
     aipl_format,
     {"m S 0 0\nf A " + kId31 + " 0\n"},
     "Trying to read ID with more than 30 characters! (" + kId31 + ")\nFile \"%f1\", line 2.\n"},
    {"DamIdentifierTooLongInSecondFile",
     std_format,
     {"h\nA 0 0 m\n", "h\n\nB 0 " + kId31 + " f\n"},
     "Trying to read ID with more than 30 characters! (" + kId31 + ")\nFile \"%f2\", line 3.\n"},
    // Files written without their header line: the first line reads as a
    // record when its animal is another's parent or its parents are "0" or
    // animals of the pedigree.
    {"HeaderlessFirstAnimalIsADam",
     std_format,
     {"A X Y f\nK 0 A m\n"},
     "The first line of pedigree file (\"%f1\") reads as the pedigree of individual A; the first "
     "line must be the header.\n"},
    {"HeaderlessParentsHaveLines",
     cdn_format,
     {"\n \nC\tA\tB\tm\r\nA 0 0 m\nB 0 0 f\n"},
     "The first line of pedigree file (\"%f1\") reads as the pedigree of individual C; the first "
     "line must be the header.\n"},
    {"HeaderlessParentsNamedByOthers",
     std_format,
     {"C S D m\nK S D f\n"},
     "The first line of pedigree file (\"%f1\") reads as the pedigree of individual C; the first "
     "line must be the header.\n"},
    {"HeaderlessParentsUnknown",
     std_format,
     {"C 0 0 m\nA 0 0 m\n"},
     "The first line of pedigree file (\"%f1\") reads as the pedigree of individual C; the first "
     "line must be the header.\n"},
    {"HeaderlessSecondFileParentsInFirst",
     std_format,
     {"ID Sire Dam Sex\nA 0 0 m\n", "B A 0 f\nC 0 0 m\n"},
     "The first line of pedigree file (\"%f2\") reads as the pedigree of individual B; the first "
     "line must be the header.\n"},
    // "0" is the missing parent's code, never a name: a header with it in
    // both parent columns reads as a record.
    {"HeaderWithMissingParentCodes",
     std_format,
     {"ID 0 0 Sex\nA 0 0 m\n"},
     "The first line of pedigree file (\"%f1\") reads as the pedigree of individual ID; the "
     "first line must be the header.\n"},
    {"OwnParent",
     std_format,
     {"h\nB 0 0 m\nA A B m\n"},
     "Loop is detected in the pedigree.\nA is among its own ancestors.\n"},
    // AA sorts first and descends from the loop X <-> Y; the message names
    // an animal of the loop, not the descendant.
    {"LoopBelowDescendant",
     std_format,
     {"h\nAA X 0 m\nX Y 0 m\nY X 0 m\nQ 0 0 f\n"},
     "Loop is detected in the pedigree.\nX is among its own ancestors.\n"},
    {"LoopOverDams",
     std_format,
     {"h\nC 0 B f\nB 0 C f\n"},
     "Loop is detected in the pedigree.\nB is among its own ancestors.\n"},
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class PedErrors : public PedFixture, public ::testing::WithParamInterface<ErrorCase> {};

}  // namespace

TEST_P(PedErrors, StopsWithMessage) {
  const ErrorCase& c = GetParam();
  std::vector<std::string> paths;
  std::string message = c.message;
  for (size_t i = 0; i < c.files.size(); ++i) {
    const std::string tag = "ped" + std::to_string(i + 1) + ".txt";
    paths.push_back(Write(tag, c.files[i]));
    message = ReplaceAll(message, "%f" + std::to_string(i + 1), paths.back());
  }
  CPed ped;
  EXPECT_EXIT(ped.ReadPedigreeAndRecode(static_cast<int>(paths.size()), paths, c.fmt),
              ::testing::ExitedWithCode(1), AbortRegex(message));
}

INSTANTIATE_TEST_SUITE_P(PedRead, PedErrors, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// An identifier named as a sire and as a dam stops on one of the two sex
// conflicts, whether or not it has a line of its own.
TEST_F(PedFixture, PedReadSireAndDamAtOnceStops) {
  const std::string either =
      "^Error - Sex conflict is detected in the pedigree\\.\nX is a "
      "(sire but wrongly defined as female|dam but wrongly defined as male) in pedigree "
      "file\\.\nAborted\\.\n$";
  for (const std::string& own_line : {std::string(), std::string("X 0 0 m\n")}) {
    SCOPED_TRACE(own_line);
    const std::string path = Write("ped.txt", "h\nK X 0 m\nL 0 X f\n" + own_line);
    CPed ped;
    EXPECT_EXIT(ped.ReadPedigreeAndRecode(1, {path}, std_format), ::testing::ExitedWithCode(1),
                either);
  }
}

TEST_F(PedFixture, PedReadMissingFileStops) {
  const std::string path = dir_ / "none.txt";
  CPed ped;
  EXPECT_EXIT(ped.ReadPedigreeAndRecode(1, {path}, std_format), ::testing::ExitedWithCode(1),
              AbortRegex("Could not open [" + path + "]; No such file or directory\n"));
}

// Sexes read alone (the records are the genotyped animals): a first line
// naming a genotyped animal is a record.
// Sexes read alone (the genotyped animals A and K are the records): a first
// line stops as a record when its animal is genotyped, named as a parent, or
// has both parents known.
TEST_F(PedFixture, PedReadSexesHeaderlessFirstLineStops) {
  struct Case {
    const char* why;
    const char* text;
    const char* id;
  };
  const Case cases[] = {
      {"genotyped", "A X Y m\nK 0 0 m\n", "A"},
      {"named as a parent", "C X Y m\nK C 0 m\n", "C"},
      {"parents unknown", "C 0 0 m\nK 0 0 m\n", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string path = Write("ped.txt", c.text);
    CPed ped;
    ped.PSD.AddAtEnd("A", "0", "0", 'm');
    ped.PSD.AddAtEnd("K", "0", "0", 'm');
    ped.SimpleRecode();
    EXPECT_EXIT(ped.ReadSexes({path}, std_format), ::testing::ExitedWithCode(1),
                AbortRegex("The first line of pedigree file (\"" + path +
                           "\") reads as the pedigree of individual " + c.id +
                           "; the first line must be the header.\n"));
  }
}
