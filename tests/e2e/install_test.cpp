// cmake --install: the program, the simulator, the two scorers, the documents
// and everything they link to land in a fresh prefix, every relative link of
// the installed documents leads to a file and heading there, and the
// installed programs run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_binary_support.h"

namespace {

using tolvane_test::FileExists;
using tolvane_test::ListDir;
using tolvane_test::ReadFile;
using tolvane_test::RunProgram;
using tolvane_test::RunResult;
using tolvane_test::TempDir;

const std::string kDocDir = "share/doc/tolvane/";

// Every file under `root`, as paths relative to it, folder by folder.
void ListTree(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
  for (const std::string& name : ListDir(rel.empty() ? root : root + "/" + rel)) {
    const std::string path = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    if (stat((root + "/" + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      ListTree(root, path, out);
    } else {
      out.push_back(path);
    }
  }
}

// Installs the build into `prefix`; the install must succeed.
void Install(const TempDir& dir, const std::string& prefix) {
  const RunResult install =
      RunProgram(TOLVANE_CMAKE, {"--install", TOLVANE_TOOLS_DIR, "--prefix", prefix}, dir.path());
  ASSERT_EQ(install.exit_code, 0) << install.out << install.err;
}

// The folder part of a relative path, with its slash ("" for none).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The anchor a Markdown viewer gives a heading: lower case, blanks as
// hyphens, other punctuation dropped ("Beside Beagle 5.4" -> beside-beagle-54).
std::string HeadingAnchor(const std::string& heading) {
  std::string anchor;
  for (const char c : heading) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(u));
    } else if (c == ' ') {
      anchor += '-';
    }
  }
  return anchor;
}

// The anchors of the headings of a Markdown text, fenced code left out.
std::set<std::string> HeadingAnchors(const std::string& text) {
  std::set<std::string> anchors;
  std::istringstream in(text);
  std::string line;
  bool in_fence = false;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) in_fence = !in_fence;
    if (in_fence || line.empty() || line[0] != '#') continue;
    const size_t text_at = line.find_first_not_of('#');
    if (text_at == std::string::npos || line[text_at] != ' ') continue;
    anchors.insert(HeadingAnchor(line.substr(text_at + 1)));
  }
  return anchors;
}

// A link of a document: the file it stands in and its target as written.
struct SDocLink {
  std::string doc;
  std::string target;
};

// The relative links and images of the Markdown files under `root`: the
// targets of "](...)", those with a scheme (https:, mailto:) left out.
std::vector<SDocLink> RelativeLinks(const std::string& root,
                                    const std::vector<std::string>& files) {
  const std::regex link(R"(\]\(([^()\s]+)\))");
  std::vector<SDocLink> links;
  for (const std::string& doc : files) {
    if (doc.size() < 3 || doc.compare(doc.size() - 3, 3, ".md") != 0) continue;
    const std::string text = ReadFile(root + "/" + doc);
    for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
      const std::string target = (*it)[1];
      if (target.find(':') == std::string::npos) links.push_back({doc, target});
    }
  }
  return links;
}

// Why `link` leads nowhere under `root`, or "" when its file (or folder)
// is there and its anchor, if any, names a heading of that file.
std::string BrokenLink(const std::string& root, const SDocLink& link) {
  const size_t hash = link.target.find('#');
  const std::string file = link.target.substr(0, hash);
  const std::string path = file.empty() ? link.doc : FolderOf(link.doc) + file;
  if (!FileExists(root + "/" + path)) return "no " + path;
  if (hash == std::string::npos) return "";
  const std::string anchor = link.target.substr(hash + 1);
  if (HeadingAnchors(ReadFile(root + "/" + path)).count(anchor) == 0)
    return "no heading #" + anchor + " in " + path;
  return "";
}

TEST(Install, PutsProgramsAndDocumentsUnderThePrefix) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(Install(dir, dir / "prefix"));
  std::vector<std::string> files;
  ListTree(dir / "prefix", "", files);
  std::vector<std::string> expected = {"bin/tolvane", "bin/tolvane_ptscore", "bin/tolvane_score",
                                       "bin/tolvane_sim"};
  // The documents, the figure and the example files, in their source folders.
  for (const char* doc : {"README.md",
                          "bench/results/r2_by_maf_medium.png",
                          "docs/examples/first_run.ctr",
                          "docs/examples/library.ctr",
                          "docs/examples/library_input.ctr",
                          "docs/examples/parentage.ctr",
                          "docs/examples/parentage_target.ctr",
                          "docs/examples/shared_results.ctr",
                          "docs/examples/windows.ctr",
                          "docs/manual.md",
                          "docs/method.md",
                          "docs/performance.md",
                          "examples/demo.ctr",
                          "examples/genotypes_chip1.txt",
                          "examples/genotypes_chip2.txt",
                          "examples/pedigree.txt",
                          "examples/snp_map.txt",
                          "examples/truth_haplotypes.txt",
                          "examples/truth_pedigree.txt",
                          "tools/README.md"})
    expected.push_back(kDocDir + doc);
  std::sort(files.begin(), files.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  for (const std::string& file : files) {
    if (file.rfind(kDocDir, 0) != 0) continue;
    EXPECT_EQ(ReadFile(dir / ("prefix/" + file)),
              ReadFile(std::string(TOLVANE_SOURCE_DIR) + "/" + file.substr(kDocDir.size())))
        << file;
  }
  for (const char* program : {"tolvane", "tolvane_sim", "tolvane_score", "tolvane_ptscore"})
    EXPECT_EQ(tolvane_test::FileMode(dir / ("prefix/bin/" + std::string(program))) & 0100, 0100)
        << program;

  // The installed programs are the built ones: each answers as it should.
  const RunResult sim = RunProgram(dir / "prefix/bin/tolvane_sim", {}, dir.path());
  EXPECT_EQ(sim.exit_code, 1);
  EXPECT_NE(sim.err.find("usage: tolvane_sim --out DIR"), std::string::npos) << sim.err;
  for (const char* scorer : {"tolvane_score", "tolvane_ptscore"}) {
    const RunResult score = RunProgram(dir / ("prefix/bin/" + std::string(scorer)), {}, dir.path());
    EXPECT_EQ(score.exit_code, 1) << scorer;
    EXPECT_NE(score.err.find(std::string("usage: ") + scorer), std::string::npos) << score.err;
  }
  const RunResult program = RunProgram(dir / "prefix/bin/tolvane", {"missing.ctr"}, dir.path());
  EXPECT_EQ(program.exit_code, 1);
  EXPECT_EQ(program.err,
            "Error - Could not open [missing.ctr]; No such file or directory\nAborted.\n");
}

TEST(Install, EveryRelativeLinkOfTheInstalledDocumentsResolves) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(Install(dir, dir / "prefix"));
  const std::string root = dir / ("prefix/" + kDocDir);
  std::vector<std::string> files;
  ListTree(root, "", files);
  const std::vector<SDocLink> links = RelativeLinks(root, files);
  // The table is read from the documents: these links must be among it.
  for (const SDocLink& known :
       {SDocLink{"docs/manual.md", "../README.md"},
        SDocLink{"docs/manual.md", "examples/first_run.ctr"},
        SDocLink{"docs/performance.md", "../bench/results/r2_by_maf_medium.png"},
        SDocLink{"README.md", "docs/manual.md"},
        SDocLink{"tools/README.md", "../docs/performance.md"}})
    EXPECT_TRUE(std::any_of(
        links.begin(), links.end(),
        [&](const SDocLink& l) { return l.doc == known.doc && l.target == known.target; }))
        << known.doc << ": " << known.target;
  for (const SDocLink& link : links) {
    const std::string broken = BrokenLink(root, link);
    EXPECT_EQ(broken, "") << link.doc << ": (" << link.target << ")";
  }
}

}  // namespace
