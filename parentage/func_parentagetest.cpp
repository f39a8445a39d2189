// Parentage test driver and data loading: the choice of test SNPs, the
// target list, the genotypes of the chosen SNPs read from the chromosome
// work files, the head and the time rule of the "Parentage" block.
#include "parentage/func_parentagetest.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_workfile.h"
#include "data/func_pedigree.h"
#include "parentage/func_parentagetest_rows.h"
#include "support/func_format_errors.h"
#include "support/func_geno_codes.h"
#include "support/func_mytime.h"
#include "support/func_utilities.h"

namespace {

constexpr int kPreferredNoSNP = 50000;  // the default chip is the one nearest this

// Folds a code of a work file into the test's codes 0, 1, 2, 5: phased
// heterozygotes count as 1, partial and missing calls as 5.
char FoldCode(unsigned char code) {
  const unsigned char call = geno::DropPhase(code);
  return geno::IsCall(call) ? static_cast<char>(call) : parentage::kMissing;
}

}  // namespace

// Bits past the last column stay zero; the column masks follow x_first and
// x_last.
void parentage::CPackedRows::Pack(char* const* rows, int no_row, int n, int x_first, int x_last) {
  NoWord = (n + 63) / 64;
  const size_t nw = static_cast<size_t>(NoWord);
  Words.assign(static_cast<size_t>(no_row) * 3 * nw, 0);
  All.assign(nw, 0);
  OffX.assign(nw, 0);
  OnX.assign(nw, 0);
  for (int j = 0; j < n; ++j) {
    const Word bit = Word{1} << (j % 64);
    ((j >= x_first && j < x_last) ? OnX : OffX)[static_cast<size_t>(j / 64)] |= bit;
    All[static_cast<size_t>(j / 64)] |= bit;
  }
  XWordFirst = x_first < x_last ? x_first / 64 : 0;
  XWordLast = x_first < x_last ? (x_last - 1) / 64 + 1 : 0;
  for (int i = 0; i < no_row; ++i) {
    Word* w = &Words[static_cast<size_t>(i) * 3 * nw];
    const unsigned char* row = reinterpret_cast<const unsigned char*>(rows[i]);
    for (int k = 0; k < NoWord; ++k) {
      const int first = 64 * k;
      const int last = first + 64 < n ? first + 64 : n;
      Word called = 0;
      Word nonzero = 0;
      Word two = 0;
      for (int j = first; j < last; ++j) {
        const unsigned c = row[j];
        const int b = j - first;
        called |= static_cast<Word>(c < 3) << b;
        nonzero |= static_cast<Word>(c - 1 < 2) << b;
        two |= static_cast<Word>(c == 2) << b;
      }
      w[3 * k] = called;
      w[3 * k + 1] = nonzero;
      w[3 * k + 2] = two;
    }
  }
}

CParentTest::CParentTest() = default;
CParentTest::~CParentTest() = default;

std::string CParentTest::JobFileName(int job_no) const {
  char name[16];
  snprintf(name, sizeof name, "pt_%02d.txt", job_no);
  return Opt->OutputFolder + name;
}

void CParentTest::ParentageTest(CMO* cmo) {
  CMyTime timer;
  timer.Start();
  Opt = cmo;
  Ped = cmo->Ped;
  Rec = Ped->Rec;
  LGI = Ped->LGI;
  NoLGI = cmo->Genotype->GIList.Count;
  SNPList = &cmo->Genotype->SNPList;

  GetSNPIdx();
  PrintHead();
  GetPTestTargetList();
  GetSubSetGtyp();
  PTest();
  if (Opt->PseudoPedOn) CreatePseudoPed();

  timer.End();
  PrintLineTime(kReportWidth, '-', stdout, rptfp, timer.GetText());
  Info("\n");
  FreeMem();
}

// Chooses the test SNPs (PTSNP, in map order), counts them per chromosome
// and builds PTChipMap. Stops the run when none is chosen.
void CParentTest::GetSNPIdx() {
  const CGenotype& g = *Opt->Genotype;
  if (PTChip == 0) {
    ChooseSNPFromFile();
  } else {
    if (PTChip < 0) {
      int best = 1;
      for (int c = 2; c <= SNPList->NoChip; ++c) {
        if (std::abs(SNPList->NoSNPChip[c] - kPreferredNoSNP) <
            std::abs(SNPList->NoSNPChip[best] - kPreferredNoSNP))
          best = c;
      }
      PTChip = best;
    }
    if (PTChip > SNPList->NoChip)
      Abort("Chip number is out of range. Check \"parentage_test\" command.\n");
    ChooseSNPFromChip(PTChip);
  }
  NoPTSNP = static_cast<int>(PTSNP.size());
  if (NoPTSNP == 0)
    Abort("No SNP available for the parentage test. Check \"parentage_test\" command.\n");

  NoPTSNPChr.assign(static_cast<size_t>(g.NoChr) + 1, 0);
  for (const SSNPInfo* s : PTSNP) ++NoPTSNPChr[static_cast<size_t>(s->Chr)];
  XFirst = XLast = 0;
  int col = 0;
  for (int k = 1; k <= g.NoChr; ++k) {
    if (k == g.ChrX) {
      XFirst = col;
      XLast = col + NoPTSNPChr[static_cast<size_t>(k)];
    }
    col += NoPTSNPChr[static_cast<size_t>(k)];
  }
  BuildChipMap();
}

// Names from the SNP list file, one per line; names the map lacks are
// dropped with a remark.
void CParentTest::ChooseSNPFromFile() {
  FILE* f = Myfopen(PTSNPListFile.c_str(), "r");
  std::vector<std::string> names;
  std::string line;
  int no_line = 0;
  while (Myfgets(line, f)) {
    ++no_line;
    const size_t end = line.find_first_of(" \t");
    std::string name = line.substr(0, end);
    if (name.size() > static_cast<size_t>(kMaxSNPNameLen))
      Abort("SNP name \"%s\" in \"%s\" is longer than %d characters.\n", name.c_str(),
            PTSNPListFile.c_str(), kMaxSNPNameLen);
    names.push_back(std::move(name));
  }
  fclose(f);

  // Sorted as strings: the names differ in length, so they cannot be swapped
  // in place as fixed-size texts.
  std::sort(names.begin(), names.end());
  const CGenotype& g = *Opt->Genotype;
  for (int i = 0; i < g.NoSNP; ++i) {
    SSNPInfo* s = g.SNPMap[static_cast<size_t>(i)];
    if (std::binary_search(names.begin(), names.end(), std::string(s->Name))) PTSNP.push_back(s);
  }
  if (static_cast<int>(PTSNP.size()) < no_line)
    Warn("Remark: Parentage test will be based on %d SNP.\n", static_cast<int>(PTSNP.size()));
}

void CParentTest::ChooseSNPFromChip(int chip) {
  const CGenotype& g = *Opt->Genotype;
  for (int i = 0; i < g.NoSNP; ++i) {
    SSNPInfo* s = g.SNPMap[static_cast<size_t>(i)];
    if (s->ChipOrder[chip] > 0) PTSNP.push_back(s);
  }
  const int expected = SNPList->NoSNPChip[chip];
  if (static_cast<int>(PTSNP.size()) != expected)
    Abort("Error code: 2637 - PTest %d %d\n", static_cast<int>(PTSNP.size()), expected);
}

// PTChipMap[k][c][j]: place of chosen SNP j of chromosome k among chip c's
// SNPs of chromosome k in map order (the order of the work file's blocks).
void CParentTest::BuildChipMap() {
  const CGenotype& g = *Opt->Genotype;
  const int no_chip = SNPList->NoChip;
  PTChipMap.assign(static_cast<size_t>(g.NoChr) + 1, {});
  for (int k = 1; k <= g.NoChr; ++k) {
    PTChipMap[static_cast<size_t>(k)].assign(
        static_cast<size_t>(no_chip) + 1,
        std::vector<int>(static_cast<size_t>(NoPTSNPChr[static_cast<size_t>(k)]), -1));
  }
  for (int c = 1; c <= no_chip; ++c) {
    size_t next = 0;  // next chosen SNP
    int chr = 0;
    int place = 0;  // chip-c SNPs of chromosome chr so far
    int j = 0;      // index of the next chosen SNP within its chromosome
    for (int i = 0; i < g.NoSNP; ++i) {
      const SSNPInfo* s = g.SNPMap[static_cast<size_t>(i)];
      if (s->Chr != chr) {
        chr = s->Chr;
        place = 0;
        j = 0;
      }
      const bool chosen = next < PTSNP.size() && PTSNP[next] == s;
      if (chosen) {
        if (s->ChipOrder[c] > 0)
          PTChipMap[static_cast<size_t>(chr)][static_cast<size_t>(c)][static_cast<size_t>(j)] =
              place;
        ++next;
        ++j;
      }
      if (s->ChipOrder[c] > 0) ++place;
    }
  }
}

void CParentTest::PrintHead() const {
  PrintLineText(kReportWidth, '-', stdout, rptfp, "Parentage");
  if (PTChip > 0) Info("%-46s: chip%d\n", "Chip", PTChip);
  Info("%-46s: %d\n", "No. SNP", NoPTSNP);
  Info("%-46s: %d\n", "No. genotyped individuals", NoLGI - Opt->Genotype->GIList.NoAdded);
}

// Targets: the animals on a chip in list order, or those of the /target
// files (file order; a repeated animal counts once), or those of the
// /target chips (chips ascending, list order within a chip).
void CParentTest::GetPTestTargetList() {
  PTTargetList.assign(static_cast<size_t>(NoLGI) + 1, 0);
  NoPTTarget = 0;
  if (PTTargetOn && Opt->NoPTTargetFile > 0) {
    ReadTargetFiles();
  } else if (PTTargetOn) {
    for (int c = 0; c <= kMaxChip; ++c) {
      if (!Opt->PTTargetChip[c]) continue;
      for (int i = 1; i <= NoLGI; ++i)
        if (LGI[i].Rec->Chip == c) PTTargetList[static_cast<size_t>(++NoPTTarget)] = i;
    }
  } else {
    for (int i = 1; i <= NoLGI; ++i)
      if (LGI[i].Rec->Chip >= 1) PTTargetList[static_cast<size_t>(++NoPTTarget)] = i;
  }
  Info("%-46s: %d\n", "No. target individuals", NoPTTarget);
}

void CParentTest::ReadTargetFiles() {
  std::vector<char> taken(static_cast<size_t>(NoLGI) + 1, 0);
  std::string line;
  for (int k = 0; k < Opt->NoPTTargetFile; ++k) {
    const char* file = Opt->PTTargetFiles[static_cast<size_t>(k)].c_str();
    FILE* f = Myfopen(file, "r");
    int no_line = 0;
    while (Myfgets(line, f)) {
      ++no_line;
      const std::string id = line.substr(0, line.find_first_of(" \t"));
      if (id.size() > static_cast<size_t>(kMaxIDLen))
        Abort("ID \"%s\" in \"%s\" is longer than %d characters.\n", id.c_str(), file, kMaxIDLen);
      const int code = Ped->BinarySearchID(id.c_str());
      if (code < 1)
        Abort("\"%s\" does not appear in genotyype or pedigree file.\nCheck ID list in \"%s\".\n",
              id.c_str(), file);
      const SRecord& r = Rec[code];
      if (r.LGIIdx < 1 || r.Chip < 1)
        Abort("%s in %s is an ungenotyped individuals.\n", id.c_str(), file);
      if (taken[static_cast<size_t>(r.LGIIdx)]) continue;
      taken[static_cast<size_t>(r.LGIIdx)] = 1;
      PTTargetList[static_cast<size_t>(++NoPTTarget)] = r.LGIIdx;
    }
    fclose(f);
    if (no_line == 0) Abort("\"%s\" is empty.\n", file);
  }
}

void CParentTest::GetSubSetGtyp() {
  PTGtypMat.Allocate(NoLGI + 1, NoPTSNP, SlabRows(NoPTSNP));
  PTGtyp = PTGtypMat.Row;
  for (int i = 0; i <= NoLGI; ++i)
    memset(PTGtyp[i], parentage::kMissing, static_cast<size_t>(NoPTSNP));
  for (int k = 1; k <= Opt->Genotype->NoChr; ++k) LoadWorkFile(k);
  // Packed in the pairing order, so that the pair scans read the partners'
  // rows one after the other.
  GetPairingOrder();
  std::vector<char*> by_pos(static_cast<size_t>(NoLGI) + 1, PTGtyp[0]);
  for (int p = 1; p <= NoLGI; ++p)
    by_pos[static_cast<size_t>(p)] = PTGtyp[PairOrder[static_cast<size_t>(p)]];
  Packed.Pack(by_pos.data(), NoLGI + 1, NoPTSNP, XFirst, XLast);
}

// Copies the chosen SNPs of chromosome index k from its work file into the
// rows of PTGtyp. The file stays on disk.
void CParentTest::LoadWorkFile(int k) {
  const CGenotype& g = *Opt->Genotype;
  const SChrInfo& chr = g.Chr[k];
  const std::string path = WorkFileName(Opt->OutputFolder, g.ChrNo[k]);
  const char* fname = path.c_str();
  FILE* f = OpenWorkFile(path, kFmtPTWorkHeader);

  int first_col = 0;
  for (int c = 1; c < k; ++c) first_col += NoPTSNPChr[static_cast<size_t>(c)];
  const int no_chosen = NoPTSNPChr[static_cast<size_t>(k)];
  std::vector<unsigned char> buf(static_cast<size_t>(chr.NoSNP) + 1);
  for (int i = 0; i < NoLGI; ++i) {
    std::int32_t code = 0;
    if (!ReadWorkCode(f, code)) AbortBadFormat(fname, kFmtPTWorkRow);
    if (code <= 0) continue;
    if (code > Ped->NoAnim) AbortBadFormat(fname, kFmtPTWorkRow);
    const SRecord& r = Rec[code];
    const int chip = r.Chip;
    if (chip < 1 || chip > SNPList->NoChip || r.LGIIdx < 1) AbortBadFormat(fname, kFmtPTWorkRow);
    const SGBlockRead got = ReadWorkBlock(f, Opt->Phased, buf.data(), chr.NoSNP);
    if (!got.IsRow() || got.NoCode != chr.NoSNPChip[chip]) AbortBadFormat(fname, kFmtPTWorkRow);
    const std::vector<int>& map = PTChipMap[static_cast<size_t>(k)][static_cast<size_t>(chip)];
    char* row = PTGtyp[r.LGIIdx] + first_col;
    for (int j = 0; j < no_chosen; ++j) {
      const int p = map[static_cast<size_t>(j)];
      if (p >= 0) row[j] = FoldCode(buf[static_cast<size_t>(p)]);
    }
  }
  fclose(f);
}

void CParentTest::RemoveWorkFiles() const {
  const CGenotype& g = *Opt->Genotype;
  for (int k = 1; k <= g.NoChr; ++k) remove(WorkFileName(Opt->OutputFolder, g.ChrNo[k]).c_str());
}

void CParentTest::FreeMem() {
  std::vector<SSNPInfo*>().swap(PTSNP);
  std::vector<std::vector<std::vector<int>>>().swap(PTChipMap);
  std::vector<int>().swap(NoPTSNPChr);
  std::vector<int>().swap(PTTargetList);
  std::vector<int>().swap(NoMissAuto);
  std::vector<int>().swap(NoMissX);
  std::vector<SPTMismatch>().swap(MismatchRec);
  std::vector<unsigned char>().swap(MismatchFlag);
  std::vector<CLLGPrg>().swap(CandList);
  std::vector<int>().swap(PairOrder);
  std::vector<int>().swap(PairPos);
  std::vector<int>().swap(RecOfRole);
  PTGtypMat.Free();
  PTGtyp = nullptr;
  Packed.Free();
}
