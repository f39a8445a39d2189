// Haplotype library input (CGenotype::ReadHapLib): every library file named
// by hap_lib_file is read once, line by line; its haplotypes are paired per
// chromosome into diplotype rows and appended, packed, as the library
// section of every chromosome work file (layout in func_haplib_section.h).
// Nothing of a library is kept in memory but one pending haplotype per
// chromosome.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_read.h"
#include "data/func_genotype_workfile.h"
#include "data/func_haplib_section.h"
#include "support/func_gcompress.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

namespace {

constexpr int kMaxLibSNP = 20000000;

// One chromosome's state while a library file is read.
struct SLibChr {
  FILE* File = nullptr;
  std::string Name;         // the work file's name
  std::int64_t Start = 0;   // offset of the section's tag
  std::int32_t NoHap = 0;   // haplotypes kept, all files
  double Threshold = 0;     // missing alleles that drop a haplotype
  std::vector<int> Column;  // library column of each of the chromosome's SNPs in the file
  std::vector<int> Offset;  // their offsets from the chromosome's first SNP
  std::vector<unsigned char> Pending;  // alleles 0/1/2 of the pending haplotype
  bool HasPending = false;
  std::vector<unsigned char> Codes;  // row being formed
  std::vector<unsigned char> Hap;    // haplotype being read
};

void WriteTag(const SLibChr& c) {
  char tag[kHapLibTagSize] = {};
  snprintf(tag, sizeof tag, "%s", kHapLibTag);
  Myfwrite(tag, 1, sizeof tag, c.File, c.Name.c_str());
}

void WriteInt32(std::int32_t v, const SLibChr& c) {
  Myfwrite(&v, sizeof v, 1, c.File, c.Name.c_str());
}

// Pairs a kept haplotype with the pending one of its chromosome, or makes it
// the pending one.
void AddHaplotype(SLibChr& c, const CGCompress& codec) {
  if (!c.HasPending) {
    c.Pending = c.Hap;
    c.HasPending = true;
    return;
  }
  const size_t k = c.Hap.size();
  c.Codes.resize(k);
  for (size_t j = 0; j < k; ++j) c.Codes[j] = kDiplotypeCode[c.Hap[j]][c.Pending[j]];
  codec.WriteCompressedG_6_3(c.Codes.data(), static_cast<int>(k), c.File, c.Name.c_str());
  c.NoHap += 2;
  c.HasPending = false;
}

// A data line of a library file, with where it stands for the messages.
struct SLibLine {
  const std::string& Text;
  const char* File;
  int LineNo;
};

// One haplotype line: '1', '2' and '5' (missing).
void ReadHapLine(SLibChr& c, const SLibLine& line, const CGCompress& codec) {
  const size_t k = c.Column.size();
  c.Hap.resize(k);
  int missing = 0;
  for (size_t j = 0; j < k; ++j) {
    const char ch = line.Text[static_cast<size_t>(c.Column[j])];
    if (ch == '1' || ch == '2') {
      c.Hap[j] = static_cast<unsigned char>(ch - '0');
    } else if (ch == '5') {
      c.Hap[j] = 0;
      ++missing;
    } else {
      Abort("Unknown allele (%s)  \"%s\"\nAllowed allele code:  1, 2 and 5(missing)\n%s",
            ShownChar(ch).c_str(), line.File, WhereInFile(line.File, line.LineNo).c_str());
    }
  }
  if (missing >= c.Threshold) return;
  AddHaplotype(c, codec);
}

// One diplotype line: codes '0'..'9', '1' read as missing on both sides. A
// line with one side too incomplete gives its other side as one haplotype.
void ReadDipLine(SLibChr& c, const SLibLine& line, const CGCompress& codec) {
  const size_t k = c.Column.size();
  c.Codes.resize(k);
  int miss1 = 0;
  int miss2 = 0;
  for (size_t j = 0; j < k; ++j) {
    const char ch = line.Text[static_cast<size_t>(c.Column[j])];
    if (ch < '0' || ch > '9')
      Abort(
          "Unknown allele (%s) in \"%s\"\nAllowed allele code:  0, 2, 3, 4, 5(missing), 6, 7, 8 "
          "and 9\n%s",
          ShownChar(ch).c_str(), line.File, WhereInFile(line.File, line.LineNo).c_str());
    const unsigned char code = ch == '1' ? geno::kMissing : static_cast<unsigned char>(ch - '0');
    c.Codes[j] = code;
    miss1 += kFirstAllele[code] == 0;
    miss2 += kSecondAllele[code] == 0;
  }
  const bool keep1 = miss1 < c.Threshold;
  const bool keep2 = miss2 < c.Threshold;
  if (keep1 && keep2) {
    codec.WriteCompressedG_6_3(c.Codes.data(), static_cast<int>(k), c.File, c.Name.c_str());
    c.NoHap += 2;
    return;
  }
  if (!keep1 && !keep2) return;
  c.Hap.resize(k);
  for (size_t j = 0; j < k; ++j)
    c.Hap[j] =
        static_cast<unsigned char>(keep1 ? kFirstAllele[c.Codes[j]] : kSecondAllele[c.Codes[j]]);
  AddHaplotype(c, codec);
}

// Calls f(name, j) for the j-th name of a library's name line. Names are
// separated by blanks, tabs and carriage returns, as the fields of the SNP
// info file are, so that every name a map holds (any other byte included)
// is read back whole; counting and reading go through this one rule.
template <typename F>
void ForEachLibName(const std::string& line, F&& f) {
  const auto is_separator = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; };
  int j = 0;
  size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && is_separator(line[pos])) ++pos;
    const size_t start = pos;
    while (pos < line.size() && !is_separator(line[pos])) ++pos;
    if (pos > start) f(std::string_view(line.data() + start, pos - start), j++);
  }
}

// The library's names: its first non-blank line (line_no counts the lines
// read). Sets column[snp_idx] to the library column of every map SNP it
// names and returns the number of names; *found gets the SNPs found.
int ReadLibNames(const CGenotype& g, FILE* f, const char* fname, int& line_no,
                 std::vector<int>& column, int* found) {
  std::string line;
  if (!Myfgets(line, f, &line_no)) line.clear();
  // A NUL would end the name it stands in at a lookup.
  if (line.find('\0') != std::string::npos)
    Abort("NUL byte in the SNP names of haplotype library file (\"%s\"), line %d.\n", fname,
          line_no);
  int n = 0;
  size_t longest = 0;
  ForEachLibName(line, [&](std::string_view name, int) {
    ++n;
    longest = std::max(longest, name.size());
  });
  if (n > kMaxLibSNP) Abort("Cannot read more than %d SNP!\n", kMaxLibSNP);
  if (longest > static_cast<size_t>(kMaxSNPNameLen))
    Abort("Cannot read \"%s\" - SNP name should not be longer than %d\n", fname, kMaxSNPNameLen);
  std::fill(column.begin(), column.end(), -1);
  *found = 0;
  std::string name_text;
  ForEachLibName(line, [&](std::string_view name, int j) {
    name_text.assign(name);
    const int snp_idx = g.BinarySearchSNPID_Idx(name_text.c_str());
    if (snp_idx < 0) return;
    if (column[static_cast<size_t>(snp_idx)] < 0) ++*found;
    column[static_cast<size_t>(snp_idx)] = j;
  });
  return n;
}

}  // namespace

void CGenotype::ReadHapLib() {
  const CMO& opt = *Opt;
  const CGCompress& codec = opt.GCompress;
  std::vector<SLibChr> chr(static_cast<size_t>(NoChr) + 1);
  for (int i = 1; i <= NoChr; ++i) {
    SLibChr& c = chr[static_cast<size_t>(i)];
    c.Threshold = Chr[i].NoSNP * opt.HapLibMr;
    c.Name = WorkFileName(opt.OutputFolder, ChrNo[i]);
    c.File = Myfopen(c.Name.c_str(), "ab+");
    if (fseeko(c.File, 0, SEEK_END) != 0 || (c.Start = ftello(c.File)) < 0)
      Abort("Temporary genotype file for chromosome %d cannot be created!\n", ChrNo[i]);
    WriteTag(c);
  }
  PrintLineText(kReportWidth, '-', stdout, rptfp, "Haplotype library");
  Info("Missing rate threshold: %g\n", opt.HapLibMr);

  std::vector<int> column(static_cast<size_t>(NoSNP), -1);
  for (int fno = 0; fno < opt.NoHapLibFile; ++fno) {
    const std::string& lib_name = opt.HapLibFiles[static_cast<size_t>(fno)];
    const char* fname = lib_name.c_str();
    FILE* f = Myfopen(fname, "r");
    Info("\"%s\"\n", fname);
    CheckLineEnds(f, fname, "haplotype library file");
    int line_no = 0;
    int found = 0;
    const int n = ReadLibNames(*this, f, fname, line_no, column, &found);
    Info("  %-7d SNP", found);
    if (n - found > 0) Info("   - %-7d discarded", n - found);
    Info("\n");
    for (int i = 1; i <= NoChr; ++i) {
      SLibChr& c = chr[static_cast<size_t>(i)];
      c.Column.clear();
      c.Offset.clear();
      c.HasPending = false;
      for (int s = Chr[i].FirstSNP; s <= Chr[i].LastSNP; ++s)
        if (column[static_cast<size_t>(s)] >= 0) {
          c.Column.push_back(column[static_cast<size_t>(s)]);
          c.Offset.push_back(s - Chr[i].FirstSNP);
        }
      WriteInt32(static_cast<std::int32_t>(c.Offset.size()), c);
      if (!c.Offset.empty())
        Myfwrite(c.Offset.data(), sizeof(int), c.Offset.size(), c.File, c.Name.c_str());
    }
    const auto kept = [&chr] {
      std::int64_t sum = 0;
      for (size_t i = 1; i < chr.size(); ++i) sum += chr[i].NoHap;
      return sum;
    };
    const std::int64_t kept_before = kept();
    std::string line;
    while (Myfgets(line, f, &line_no)) {
      // A line of another length would give its alleles to the wrong names.
      if (static_cast<int>(line.size()) != n)
        Abort("Line %d of haplotype library file \"%s\" has %d characters; %d expected.\n", line_no,
              fname, static_cast<int>(line.size()), n);
      const SLibLine lib_line{line, fname, line_no};
      for (int i = 1; i <= NoChr; ++i) {
        SLibChr& c = chr[static_cast<size_t>(i)];
        if (c.Column.empty()) continue;
        if (opt.HapLibDiplotype)
          ReadDipLine(c, lib_line, codec);
        else
          ReadHapLine(c, lib_line, codec);
      }
    }
    for (int i = 1; i <= NoChr; ++i) {
      SLibChr& c = chr[static_cast<size_t>(i)];
      if (c.HasPending) {
        c.Codes.resize(c.Pending.size());
        for (size_t j = 0; j < c.Pending.size(); ++j) c.Codes[j] = kDiplotypeCode[c.Pending[j]][0];
        codec.WriteCompressedG_6_3(c.Codes.data(), static_cast<int>(c.Codes.size()), c.File,
                                   c.Name.c_str());
        c.NoHap += 1;
        c.HasPending = false;
      }
      WriteInt32(kHapLibEndMark, c);
    }
    fclose(f);
    if (kept() == kept_before)
      Warn("Warning: No usable haplotype in haplotype library file \"%s\".\n", fname);
  }

  bool same = true;
  for (int i = 1; i <= NoChr; ++i) {
    SLibChr& c = chr[static_cast<size_t>(i)];
    WriteTag(c);
    Myfwrite(&c.Start, sizeof c.Start, 1, c.File, c.Name.c_str());
    WriteInt32(c.NoHap, c);
    MyfcloseWritten(c.File, c.Name.c_str());
    c.File = nullptr;
    same = same && c.NoHap == chr[1].NoHap;
  }
  Info("No. haplotypes read from haplotype library file(s) :");
  if (!same) {
    Info("\n");
    Info("%-10s %8s %s\n", "Chr", "No. Hap", "No. SNP");
    for (int i = 1; i <= NoChr; ++i) {
      const SLibChr& c = chr[static_cast<size_t>(i)];
      PrintChrHead(i);
      Info(" %8d %8d%s\n", c.NoHap, static_cast<int>(c.Offset.size()), SexUnknownNote(i));
    }
  } else {
    Info("  %d\n", NoChr > 0 ? chr[1].NoHap : 0);
  }
  PrintLine(kReportWidth, '-', stdout, rptfp);
  Info("\n");
}
