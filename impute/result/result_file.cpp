// The chromosome result file "%stig%02d.bin" (layout in result/stat.h): its
// tags and completion marker, the EHISTAT block, and the imputed genotype
// section with the comparison against the calls as read.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_workfile.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "support/func_bytes8.h"
#include "support/func_format_errors.h"
#include "support/func_gcompress.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

// Reads and writes the pieces of a chromosome result file: fixed-width tags, the completion marker
// check, and the blocks appended by AppendSNPErrStat, WriteChrStat2 and SaveImpGtypChr. Each
// writer opens the file in append mode, so blocks land in the order the steps are called, which
// has to follow the layout given in stat.h. SaveImpGtypChr writes the last blocks and the finish
// marker. With imp_vs_org it also compares each genotyped animal's imputed row with its row from
// the work file through CompareRow and CompareCall.
void WriteTag(const char* tag, FILE* f, const char* name) {
  char buf[kTagSize] = {};
  memcpy(buf, tag, strnlen(tag, kTagSize));
  Myfwrite(buf, 1, kTagSize, f, name);
}

bool ReadTag(const char* tag, FILE* f) {
  char buf[kTagSize + 1] = {};
  if (Myfread(buf, 1, kTagSize, f) != static_cast<size_t>(kTagSize)) return false;
  return strcmp(buf, tag) == 0;  // buf[kTagSize] stays NUL
}

bool EndsWithFinishMarker(FILE* f) {
  // The size is checked first so that a file shorter than the marker returns false instead of
  // seeking before its start; on success the position is left at the end.
  if (fseek(f, 0, SEEK_END) != 0) return false;
  const long size = ftell(f);
  if (size < kFinishMarkerSize) return false;
  if (fseek(f, -kFinishMarkerSize, SEEK_END) != 0) return false;
  char buf[kFinishMarkerSize];
  if (fread(buf, 1, kFinishMarkerSize, f) != static_cast<size_t>(kFinishMarkerSize)) return false;
  return memcmp(buf, kFinishMarker, kFinishMarkerSize) == 0;
}

namespace {

constexpr size_t kResultBuffer = 1 << 20;

// True when the imputed call v (0..4, phase dropped) keeps the allele that
// the half-known call o (6..9) already held: imputation completed it.
bool CompletesHalfCall(unsigned char o, unsigned char v) {
  // A heterozygous result always completes a half call; a half call of kPat1 or kMat1 accepts only
  // kHom1, any other only kHom2.
  if (v == geno::kHet) return true;
  const bool allele1 = o == geno::kPat1 || o == geno::kMat1;
  return allele1 ? v == geno::kHom1 : v == geno::kHom2;
}

// Counts into alt how the imputed call differs from the call as read.
void CompareCall(unsigned char as_read, unsigned char imputed, SGAltered& alt) {
  const unsigned char o = geno::DropPhase(as_read);
  const unsigned char v = geno::DropPhase(imputed);
  // Phase is dropped on both sides, so a call that only gained or changed phase is not counted,
  // and a call missing as read never is.
  if (o == geno::kMissing || o == v) return;
  // Codes above kMissing are the half-known ones; one completed by a compatible call is not a
  // change.
  if (o > geno::kMissing && geno::IsCall(v) && CompletesHalfCall(o, v)) return;
  ++alt.NoAltered;
  // Anything else counts once in NoAltered and once in either NoToMissing or NoToOther, which
  // keeps NoAltered their sum.
  if (!geno::IsCall(v)) {
    ++alt.NoToMissing;
  } else {
    ++alt.NoToOther;
  }
}

// CompareCall over a whole row; runs of eight unchanged calls are skipped.
void CompareRow(const unsigned char* as_read, const unsigned char* imputed, int n, SGAltered& alt) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    // Identical words hold identical bytes, for which CompareCall counts nothing, so skipping them
    // changes no count.
    if (bytes8::Load(as_read + k) == bytes8::Load(imputed + k)) continue;
    for (int j = k; j < k + 8; ++j) CompareCall(as_read[j], imputed[j], alt);
  }
  for (; k < n; ++k) CompareCall(as_read[k], imputed[k], alt);
}

}  // namespace

void CImpute::AppendSNPErrStat(const std::int32_t* counts) {
  const std::string name = ResultFileName(CurChr);
  const char* fname = name.c_str();
  // Append mode puts this block after those already written, so the calling order fixes the block
  // order of the file.
  FILE* f = Myfopen(fname, "ab+");
  WriteTag(kTagSNPErrStat, f, fname);
  Myfwrite(&MErrTotal, sizeof MErrTotal, 1, f, fname);
  Myfwrite(counts, sizeof(std::int32_t), static_cast<size_t>(NoSNPChr), f, fname);
  MyfcloseWritten(f, fname);
}

void CImpute::WriteChrStat2() {
  const std::string name = ResultFileName(CurChr);
  const char* fname = name.c_str();
  FILE* f = Myfopen(fname, "ab+");
  WriteTag(kTagEHIStat, f, fname);
  // EHI is indexed from 1, so the write starts at element 1 and covers NoLGI records.
  Myfwrite(EHI.data() + 1, sizeof(SEHIStat), static_cast<size_t>(NoLGI), f, fname);
  MyfcloseWritten(f, fname);
}

// Appends "format2", the imputed rows in genotype-list order, the GASTAT
// block (imp_vs_org) and "finishnormal"; then removes the work file.
void CImpute::SaveImpGtypChr() {
  const CMO& opt = *Opt;
  const std::string res_name = ResultFileName(CurChr);
  const std::string work_name = WorkFileName(CurChr);
  const char* wname = work_name.c_str();
  const char* rname = res_name.c_str();
  FILE* out = Myfopen(rname, "ab+");
  // setvbuf has to come before the first write on the stream.
  setvbuf(out, nullptr, _IOFBF, kResultBuffer);  // the largest block of the file goes out here
  Myfwrite(kImpGtypMagic, 1, kImpGtypMagicSize, out, rname);

  const CLLGI& list = opt.Genotype->GIList;
  const int no_genotyped = list.Count - list.NoAdded;
  std::vector<SGAltered> altered;
  FILE* work = nullptr;
  if (opt.ImpVsOrg) {
    // One entry per genotyped animal, indexed by list position; added animals at the list's end
    // get none.
    altered.assign(static_cast<size_t>(no_genotyped > 0 ? no_genotyped : 0), SGAltered{0, 0, 0});
    work = OpenWorkFile(work_name, kFmtCheckWorkHeader);
  }

  const CGCompress codec;
  const SChrInfo& chr = Chr[CurChr];
  std::vector<unsigned char> as_read(static_cast<size_t>(NoSNPChr));
  int p = 0;
  for (const SGINode* node = list.Head; node != nullptr; node = node->Next, ++p) {
    const SRecord& rec = *node->Rec;
    const unsigned char* row = Gtyp[rec.LGIIdx];
    const std::int32_t code = rec.Code;
    Myfwrite(&code, sizeof code, 1, out, rname);
    codec.WriteCompressedG_6_3(row, NoSNPChr, out, rname);
    if (work == nullptr) continue;

    std::int32_t read_code = 0;
    if (!ReadWorkCode(work, read_code)) AbortBadFormat(wname, kFmtCheckWorkAnimCode);
    const bool added = rec.Chip == 0;
    // In the work file an animal of chip 0 carries its code negated; any other mismatch means the
    // two files list animals in different orders.
    if (read_code != (added ? -rec.Code : rec.Code))
      Abort("Order in \"%s\" does not match order in \"%s\"\n", wname, rname);
    // For chip-0 animals and those past no_genotyped no row is read from the work file and nothing
    // is compared.
    if (added || p >= no_genotyped) continue;
    const SGBlockRead got = ReadWorkBlock(work, opt.Phased, as_read.data(), NoSNPChr);
    if (!got.IsRow()) AbortBadFormat(wname, kFmtCheckWorkRow);
    SGAltered& alt = altered[static_cast<size_t>(p)];
    // A full-length row is compared position by position; a shorter one must have exactly this
    // chromosome's SNP count for the animal's chip and is mapped onto the chromosome through
    // ChipSNPIdx.
    if (got.NoCode == NoSNPChr) {
      CompareRow(as_read.data(), row, NoSNPChr, alt);
      continue;
    }
    const int c = rec.Chip;
    if (c > SNPList->NoChip || got.NoCode != chr.NoSNPChip[c])
      AbortBadFormat(wname, kFmtCheckWorkRowLength);
    const std::vector<int>& place = chr.ChipSNPIdx[c];
    for (int k = 0; k < got.NoCode; ++k)
      CompareCall(as_read[static_cast<size_t>(k)], row[place[static_cast<size_t>(k)]], alt);
  }

  if (work != nullptr) {
    // The GASTAT tag is written whenever the work file was open, even with no genotyped animals.
    WriteTag(kTagGAStat, out, rname);
    if (!altered.empty()) Myfwrite(altered.data(), sizeof(SGAltered), altered.size(), out, rname);
  }
  Myfwrite(kFinishMarker, 1, kFinishMarkerSize, out, rname);
  MyfcloseWritten(out, rname);
  if (work != nullptr) fclose(work);
  remove(wname);
}
