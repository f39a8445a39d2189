// The genotype reading pass (CGenotype::ReadGenotype): ties each genotype
// line to its pedigree record, builds the genotype list GIList and splits
// every animal's calls by chromosome into the chromosome work files, then
// adds the ungenotyped animals of add_ungen and prints the "Individuals"
// block. One line is held at a time; the work files are the only copy of
// the genotypes afterwards (their layout: func_genotype_workfile.h).
#include "data/func_genotype_read.h"

#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_workfile.h"
#include "data/func_pedigree.h"
#include "support/func_geno_codes.h"
#include "support/func_stop_files.h"
#include "support/func_utilities.h"

namespace {

// The open work files, indexed by chromosome 1..NoChr.
class CWorkFiles {
 public:
  void Create(const CGenotype& g) {
    Files.assign(static_cast<size_t>(g.NoChr) + 1, nullptr);
    Names.assign(static_cast<size_t>(g.NoChr) + 1, std::string());
    for (int i = 1; i <= g.NoChr; ++i) {
      Names[static_cast<size_t>(i)] = WorkFileName(g.Opt->OutputFolder, g.ChrNo[i]);
      Files[static_cast<size_t>(i)] = CreateWorkFile(Names[static_cast<size_t>(i)]);
    }
  }
  FILE* operator[](int chr) const { return Files[static_cast<size_t>(chr)]; }
  const char* Name(int chr) const { return Names[static_cast<size_t>(chr)].c_str(); }
  int NoChr() const { return static_cast<int>(Files.size()) - 1; }

  // A full disk may show only when the buffers go out, so the flush and the
  // close are checked as well as every write.
  void CloseAll() {
    for (size_t i = 0; i < Files.size(); ++i) {
      if (Files[i] == nullptr) continue;
      FILE* f = Files[i];
      Files[i] = nullptr;
      MyfcloseWritten(f, Names[i].c_str());
    }
  }

 private:
  std::vector<FILE*> Files;
  std::vector<std::string> Names;
};

// Sums over the lines of one chip for the "Individuals" block.
struct SChipLineSum {
  double Missing = 0.0;  // per line: share of map SNPs without a call
  double Hetero = 0.0;   // /phased: per line, heterozygous share of the chip's SNPs
  double Phased = 0.0;   // /phased: per line, phased share of its heterozygous calls
};

// The genotype lines whose animal the pedigree lacks. The reading goes on
// past them so that one stop lists them all: the first kMaxListed with the
// file and line of their record, then the count of the rest.
class CNotInPedigree {
 public:
  static constexpr int kMaxListed = 20;

  void Add(const SGenoLinePlace& place) {
    if (NoLine++ < kMaxListed)
      Listed += Format("Cannot find \"%s\" in the pedigree.\n", place.ID) +
                WhereInFile(place.File, place.LineNo);
  }
  // Stops the run when a line was added.
  void StopIfAny() const {
    if (NoLine == 0) return;
    std::string text = Listed;
    if (NoLine > kMaxListed)
      text += Format("%d more genotyped individuals cannot be found in the pedigree.\n",
                     NoLine - kMaxListed);
    Abort("%s", text.c_str());
  }

 private:
  std::string Listed;
  int NoLine = 0;
};

class CGenoReader {
 public:
  explicit CGenoReader(CGenotype& g) : G(g), MO(*g.Opt), Ped(*g.Opt->Ped) {}

  void Run();

 private:
  void CheckChipSlices() const;
  void ReadFile(int file_idx);
  void ReadLine(CGenoLineCursor& cur, SGenoFileShape& shape);
  SRecord* FindAnimal(CGenoLineCursor& cur);
  void AddLineSum(int chip, const unsigned char* row, int n);
  void WriteRecord(int code, int chip, const unsigned char* row);
  void WriteAddedAnimals();
  void CountAnimChip();
  void PrintIndividuals() const;

  CGenotype& G;
  CMO& MO;
  CPed& Ped;
  CChipPlaces Places;
  CWorkFiles Work;
  std::vector<unsigned char> Row;  // the chip's codes of one line, map order
  // Per record code: the genotype line that gave the animal its chip, so a
  // second line can name both.
  std::vector<SGenoLinePlace> ChipLine;
  SChipLineSum Sum[kNoChipEntry];
  int NoExcluded = 0;  // lines of chips in exclude_chip
  CNotInPedigree NotInPedigree;
};

void CGenoReader::Run() {
  Places.Build(G);
  CheckChipSlices();
  Work.Create(G);
  ChipLine.assign(static_cast<size_t>(Ped.NoAnim) + 1, SGenoLinePlace());
  for (int i = 0; i < MO.NoGenotypeFile; ++i) ReadFile(i);
  NotInPedigree.StopIfAny();
  Info("No. records in genotype file(s)               :  %d\n", NoExcluded + G.GIList.Count);
  Info("No. records read in                           :  %d\n", G.GIList.Count);
  G.AddUnGtyp();
  Info("\n");
  WriteAddedAnimals();
  Work.CloseAll();
  CountAnimChip();
  PrintIndividuals();
}

// The row of a line runs through the chromosomes in order, each taking its
// Chr[i].NoSNPChip[chip] codes; the slices must cover the row exactly.
void CGenoReader::CheckChipSlices() const {
  for (int chip = 1; chip <= G.SNPList.NoChip; ++chip) {
    size_t total = 0;
    for (int i = 1; i <= G.NoChr; ++i) total += static_cast<size_t>(G.Chr[i].NoSNPChip[chip]);
    if (total != Places.ChipPlace(chip).size())
      Abort("The chromosome table does not match the map on chip %d.\n", chip);
  }
}

void CGenoReader::ReadFile(int file_idx) {
  const std::string& file_name = MO.GenotypeFiles[static_cast<size_t>(file_idx)];
  printf("Reading genotypes from \"%s\" ...\n", file_name.c_str());
  fflush(stdout);
  FILE* f = Myfopen(file_name.c_str(), "r");
  int line_no = MO.DataFormat != aipl_format ? SkipFirstNonEmptyLine(f) : 0;
  // The same whole-line reader as the pre-scan, so that both passes see the
  // same lines and fields (a NUL byte is a separator in both); blank lines
  // are skipped.
  CGenoLineReader reader;
  SGenoFileShape shape;
  while (reader.Next(f)) {
    CGenoLineCursor cur(reader.Begin(), reader.End(), file_name.c_str(), ++line_no);
    if (cur.IsBlank()) continue;
    ReadLine(cur, shape);
  }
  fclose(f);
  // The pre-scan's decisions (chips in use, SNPs dropped, the number of
  // animals) hold only for the file it read.
  if (static_cast<size_t>(file_idx) >= G.FileShape.size() ||
      shape != G.FileShape[static_cast<size_t>(file_idx)])
    Abort("Genotype file \"%s\" has changed since it was first read.\n", file_name.c_str());
}

// A line whose animal the pedigree lacks is read to its end, so that the
// file's shape still compares, and gets no record.
void CGenoReader::ReadLine(CGenoLineCursor& cur, SGenoFileShape& shape) {
  const char* file_name = cur.LinePlace().File;
  SRecord* rec = FindAnimal(cur);
  const int chip = cur.TakeChip(G.SNPList.NoChip);
  if (MO.ExcludeChip[chip]) {
    ++NoExcluded;
    shape.AddLine(chip, 0);
    return;
  }
  if (rec != nullptr) {
    SGenoLinePlace& first = ChipLine[static_cast<size_t>(rec->Code)];
    const SGenoLinePlace& here = cur.LinePlace();
    // The file named first is that of the second line; both lines follow.
    if (rec->Chip > 0)
      Abort("%s appeared more than once in \"%s\"\n%s%s", rec->ID, file_name,
            WhereInFile(first.File, first.LineNo).c_str(),
            WhereInFile(here.File, here.LineNo).c_str());
    rec->Chip = static_cast<signed char>(chip);
    first.File = here.File;
    first.LineNo = here.LineNo;
  }
  if (MO.DataFormat == aipl_format) cur.SkipAiplField();
  int n = 0;
  const unsigned char* calls = cur.TakeCalls(MO.Phased, n);
  const std::vector<int>& places = Places.For(chip, n, cur.LinePlace());
  shape.AddLine(chip, n);
  if (rec == nullptr) return;
  G.GIList.AddAtEnd()->Rec = rec;

  const int no_snp = static_cast<int>(places.size());
  Row.resize(places.size());
  unsigned char* row = Row.data();
  const int* place = places.data();
  for (int k = 0; k < no_snp; ++k) row[k] = calls[place[k]];
  AddLineSum(chip, row, no_snp);
  WriteRecord(rec->Code, chip, row);
}

// The record of the line's animal; null, and the line noted, when the
// pedigree lacks it (also for "0").
SRecord* CGenoReader::FindAnimal(CGenoLineCursor& cur) {
  const int code = Ped.BinarySearchID(cur.TakeID());
  if (code >= 1) return &G.Rec[code];
  Ped.StopOnHeaderAnimal(cur.LinePlace().ID);
  NotInPedigree.Add(cur.LinePlace());
  return nullptr;
}

void CGenoReader::AddLineSum(int chip, const unsigned char* row, int n) {
  int count[geno::kCodeCt] = {};
  for (int k = 0; k < n; ++k) ++count[row[k]];
  int missing = 0;
  for (int code = geno::kMissing; code < geno::kCodeCt; ++code) missing += count[code];
  SChipLineSum& sum = Sum[chip];
  sum.Missing += Divide(missing + G.NoSNP - n, G.NoSNP);
  if (!MO.Phased) return;
  const int phased = count[3] + count[4];
  const int hetero = count[1] + phased;
  sum.Hetero += Divide(hetero, n);
  sum.Phased += Divide(phased, hetero);
}

void CGenoReader::WriteRecord(int code, int chip, const unsigned char* row) {
  for (int i = 1; i <= G.NoChr; ++i) {
    const int n = G.Chr[i].NoSNPChip[chip];
    WriteWorkRecord(Work[i], Work.Name(i), code, row, n, MO.Phased);
    row += n;
  }
}

void CGenoReader::WriteAddedAnimals() {
  for (const SGINode* node = G.FirstAdded; node != nullptr; node = node->Next) {
    for (int i = 1; i <= Work.NoChr(); ++i)
      WriteWorkAddedRecord(Work[i], Work.Name(i), -node->Rec->Code);
  }
}

// Animals per chip 0..10, and at kOtherAnimChip those without genotype rows.
void CGenoReader::CountAnimChip() {
  for (int& count : G.NoAnimChip) count = 0;
  for (int code = 1; code <= Ped.NoAnim; ++code) {
    const int chip = G.Rec[code].Chip;
    ++G.NoAnimChip[chip < 0 ? kOtherAnimChip : chip];
  }
}

void CGenoReader::PrintIndividuals() const {
  PrintLineText(kReportWidth, '-', stdout, rptfp, "Individuals");
  Info("%-7s  %10s    %8s", "Chip", "No.", "Missing%");
  if (MO.Phased) Info("    %s\n", "Hetero(Phased)%");
  Info("\n");
  for (int c = 1; c <= kMaxChip; ++c) {
    if (G.SNPList.ChipGtyp[c] == 0) continue;
    const int no_anim = G.NoAnimChip[c];
    Info("%-7d  %10d     %6.2f", c, no_anim, 100.0 * Divide(Sum[c].Missing, no_anim));
    if (MO.Phased)
      Info("    %7.2f(%6.2f)", 100.0 * Divide(Sum[c].Hetero, no_anim),
           100.0 * Divide(Sum[c].Phased, no_anim));
    Info("\n");
  }
  if (G.NoAnimChip[kOtherAnimChip] > 0) Info("Other    %10d\n", G.NoAnimChip[kOtherAnimChip]);
  Info("Overall  %10d\n", Ped.NoAnim);
  PrintLine(kReportWidth, '-', stdout, rptfp);
  Info("\n");
}

}  // namespace

void CChipPlaces::Build(const CGenotype& g) {
  Reset(g.Opt->SNPInfoFile, g.NoSNPFile, g.SNPList.NoSNPChipFile);
  for (int snp_idx = 0; snp_idx < g.NoSNP; ++snp_idx) {
    const SSNPInfo* snp = g.SNPMap[static_cast<size_t>(snp_idx)];
    AddSNP(snp->ChipOrder, snp->FileLine, g.SNPList.NoChip);
  }
}

void CGenotype::ReadGenotype() {
  CGenoReader reader(*this);
  reader.Run();
  if (Opt->NoHapLibFile > 0) ReadHapLib();
  // Complete: from here the chromosome steps and the parentage test own the
  // work files; a stop of the reading removed them.
  KeepAtStop();
}
