// The genotype-file pre-scan (CMO::GetNoGtypAnim): a first pass over every
// genotype file before anything is stored. It checks each line and call,
// finds the chips with genotyped animals, takes off a chip the SNPs where no
// animal of the chip has a call, and, without pedigree files, makes one
// record per genotype line. Nothing of the genotypes is kept.
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_read.h"
#include "data/func_pedigree.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

namespace {

// The work tables of one chip, released with the pass.
struct SPreScanChip {
  std::vector<int> SNPIdx;     // snp_idx of the chip's SNPs, map order
  std::vector<int> NoMissing;  // per SNP of SNPIdx: lines of the chip without a call there
  int NoLine = 0;              // lines of the chip over all files
  int Length = -1;             // call-string length of its first line in any file; -1 none yet
};

class CPreScan {
 public:
  CPreScan(CMO& mo, CGenotype& g) : MO(mo), G(g) {}

  // The whole pass; returns the number of lines read on chips in use.
  int Run();

 private:
  void BuildTables();
  void ScanFile(const std::string& file_name);
  void CheckHeader(std::string& header, const char* file_name, int line_no) const;
  void ScanLine(CGenoLineCursor& cur, bool* chip_seen_in_file, SGenoFileShape& shape);
  void CountMissing(int chip, const unsigned char* calls, const std::vector<int>& places);
  void CheckLength(int chip, int n, bool* chip_seen_in_file);
  int ChooseDensestChip() const;
  // Takes chip u off its uncalled SNPs; with every_chip, the SNPs leave all
  // chips with animals. Returns the number of such SNPs.
  int DropUncalledSNPs(int u, bool every_chip);

  CMO& MO;
  CGenotype& G;
  CChipPlaces Places;
  SPreScanChip Chip[kNoChipEntry];
  int NoLine = 0;
};

int CPreScan::Run() {
  BuildTables();
  G.FileShape.clear();
  for (int i = 0; i < MO.NoGenotypeFile; ++i) ScanFile(MO.GenotypeFiles[static_cast<size_t>(i)]);
  if (MO.NoPedFile == 0) MO.Ped->SimpleRecode();

  CLLSNP& list = G.SNPList;
  list.NoChipGtyp = 0;
  for (int c = 1; c <= kMaxChip; ++c) list.NoChipGtyp += list.ChipGtyp[c] != 0 ? 1 : 0;

  const int densest = ChooseDensestChip();
  for (int u = 1; u <= kMaxChip; ++u) {
    if (list.ChipGtyp[u] == 0 || u == densest) continue;
    const int dropped = DropUncalledSNPs(u, false);
    list.NoSNPDropped[u] = dropped;
    list.NoSNPChip[u] = static_cast<int>(Chip[u].SNPIdx.size()) - dropped;
  }
  const int dropped = DropUncalledSNPs(densest, true);
  list.NoSNPDropped[densest] = dropped;
  list.NoSNPChip[densest] = static_cast<int>(Chip[densest].SNPIdx.size()) - dropped;
  return NoLine;
}

void CPreScan::BuildTables() {
  for (char& gtyp : G.SNPList.ChipGtyp) gtyp = 0;
  Places.Build(G);
  const int no_chip = G.SNPList.NoChip;
  for (int snp_idx = 0; snp_idx < G.NoSNP; ++snp_idx) {
    const SSNPInfo* snp = G.SNPMap[static_cast<size_t>(snp_idx)];
    for (int c = 1; c <= no_chip; ++c)
      if (snp->ChipOrder[c] > 0) Chip[c].SNPIdx.push_back(snp_idx);
  }
  for (int c = 1; c <= kMaxChip; ++c) Chip[c].NoMissing.assign(Chip[c].SNPIdx.size(), 0);
}

void CPreScan::ScanFile(const std::string& file_name) {
  FILE* f = Myfopen(file_name.c_str(), "r");
  CheckLineEnds(f, file_name.c_str(), "genotype file");
  int line_no = 0;
  if (MO.DataFormat != aipl_format) {
    std::string header;
    line_no = SkipFirstNonEmptyLine(f, &header);
    CheckHeader(header, file_name.c_str(), line_no);
  }
  bool chip_seen_in_file[kNoChipEntry] = {};
  SGenoFileShape shape;
  int no_line = 0;
  CGenoLineReader reader;
  for (; reader.Next(f); ++no_line) {
    CGenoLineCursor cur(reader.Begin(), reader.End(), file_name.c_str(), ++line_no);
    ScanLine(cur, chip_seen_in_file, shape);
  }
  fclose(f);
  // A file of a header alone adds nothing, which is never what was meant.
  if (no_line == 0) Abort("No individual found in genotype file (\"%s\").\n", file_name.c_str());
  G.FileShape.push_back(shape);
}

// A file written without its header would silently lose its first animal to
// the header's place, hiding any fault of its line.
void CPreScan::CheckHeader(std::string& header, const char* file_name, int line_no) const {
  CGenoLineCursor cur(header, file_name, line_no);
  if (cur.ReadsAsRecord(G.SNPList.NoChip, *MO.Ped))
    AbortFirstLineNotHeader("genotype file", file_name,
                            Format("the genotypes of individual %s", cur.LinePlace().ID));
}

void CPreScan::ScanLine(CGenoLineCursor& cur, bool* chip_seen_in_file, SGenoFileShape& shape) {
  const char* id = cur.TakeID();
  // Without pedigree every line names an animal, also on excluded chips.
  if (MO.NoPedFile == 0) MO.Ped->PSD.AddAtEnd(id, "0", "0", 'm');

  const int chip = cur.TakeChip(G.SNPList.NoChip);
  if (MO.ExcludeChip[chip]) {
    shape.AddLine(chip, 0);
    return;
  }
  if (MO.DataFormat == aipl_format) cur.SkipAiplField();
  int n = 0;
  const unsigned char* calls = cur.TakeCalls(MO.Phased, n);
  CountMissing(chip, calls, Places.For(chip, n, cur.LinePlace()));
  CheckLength(chip, n, chip_seen_in_file);
  shape.AddLine(chip, n);
  ++Chip[chip].NoLine;
  ++NoLine;
}

void CPreScan::CountMissing(int chip, const unsigned char* calls, const std::vector<int>& places) {
  int* missing = Chip[chip].NoMissing.data();
  const int* place = places.data();
  const size_t no_snp = places.size();
  for (size_t k = 0; k < no_snp; ++k) missing[k] += calls[place[k]] == geno::kMissing ? 1 : 0;
}

// Only the first line of a chip in each file is compared with the earlier
// files.
void CPreScan::CheckLength(int chip, int n, bool* chip_seen_in_file) {
  if (chip_seen_in_file[chip]) return;
  chip_seen_in_file[chip] = true;
  SPreScanChip& t = Chip[chip];
  if (t.Length < 0) {
    t.Length = n;
  } else if (n != t.Length) {
    Abort("Different number of SNP on chip %d in the input genotypes files! (%d %d)\n", chip,
          t.Length, n);
  }
  G.SNPList.ChipGtyp[chip] = 1;
}

// The chip with animals that carries the most SNPs of the map; ties keep
// the lower chip number.
int CPreScan::ChooseDensestChip() const {
  const CLLSNP& list = G.SNPList;
  int densest = 0;
  for (int c = 1; c <= list.NoChip; ++c) {
    if (list.ChipGtyp[c] == 0) continue;
    if (densest == 0 || list.NoSNPChip[c] > list.NoSNPChip[densest]) densest = c;
  }
  if (densest == 0) Abort("All SNPs are excluded!\n");
  return densest;
}

int CPreScan::DropUncalledSNPs(int u, bool every_chip) {
  const SPreScanChip& t = Chip[u];
  int dropped = 0;
  for (size_t k = 0; k < t.SNPIdx.size(); ++k) {
    if (t.NoMissing[k] != t.NoLine) continue;
    SSNPInfo* snp = G.SNPMap[static_cast<size_t>(t.SNPIdx[k])];
    ++dropped;
    if (!every_chip) {
      snp->ChipOrder[u] = 0;
      continue;
    }
    for (int c = 1; c <= kMaxChip; ++c)
      if (G.SNPList.ChipGtyp[c] != 0) snp->ChipOrder[c] = 0;
  }
  return dropped;
}

}  // namespace

int CMO::GetNoGtypAnim() {
  CPreScan scan(*this, *Genotype);
  return scan.Run();
}
