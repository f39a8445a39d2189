// The output files of the imputation, written from the imputed genotype
// sections of the chromosome result files: "genotypes_imp.txt" (and
// "genotypes_imp_chip0.txt"), "hap_library.txt", the SNP file and the
// "Group" table. One animal is held at a time: each stream yields the
// animal's next record and one line of NoSNP characters is written.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "control/Tolvane.h"
#include "data/func_genotype.h"
#include "data/func_genotype_prg.h"
#include "data/func_pedigree.h"
#include "impute/func_impute.h"
#include "support/func_bytes8.h"
#include "support/func_format_errors.h"
#include "support/func_gcompress.h"
#include "support/func_geno_codes.h"
#include "support/func_outfile.h"
#include "support/func_utilities.h"

namespace {

// Builds the imputation output from the imputed genotype sections of the per-chromosome result
// files, one animal per pass. SaveHaploGeno first checks that every stream opens its "format2"
// section. It then walks the genotype list, gathering each animal's codes from all chromosomes
// with ReadImpRecord, turning them into characters with CodesToChars, writing one line, and
// writing haplotype lines of reference animals through MakeHapLines. The streams advance in step
// with the list, so every animal is read even when its line is filtered out. SaveSNPFile and
// PrintGroupTable run after the genotype files are committed.
constexpr size_t kOutBuffer = 1 << 22;

// Characters of the genotype line by code (the decoder yields codes 0..9):
// as imputed (phased 3 and 4 kept, half-known 6..9 as 5), with save_partial
// (every code), and the plain form of save_genotype and of added animals
// (0, 1, 2, 5 only).
enum class EGenoForm { Imputed, Partial, Plain };

using bytes8::ByteMaskAtLeast;
using bytes8::kEachByte;

// Eight codes at a time: the line is the hot loop of the output writer.
std::uint64_t CodeWordToChars(std::uint64_t x, EGenoForm form) {
  // Imputed and Plain first replace every byte the mask marks as at least kPat1 with kMissing, so
  // half-known codes 6..9 become 5. Plain does this before its own step, so those bytes already
  // read 5 and fall outside its phased mask.
  if (form != EGenoForm::Partial) {
    const std::uint64_t half = ByteMaskAtLeast(x, geno::kPat1);
    x = (x & ~half) | (geno::kMissing * kEachByte & half);
    if (form == EGenoForm::Plain) {
      // Bytes from kPhased12 up to below kMissing (codes 3 and 4) become 1, so Plain writes a
      // phased heterozygote as '1'.
      const std::uint64_t phased =
          ByteMaskAtLeast(x, geno::kPhased12) & ~ByteMaskAtLeast(x, geno::kMissing);
      x = (x & ~phased) | (kEachByte & phased);
    }
  }
  // Adding '0' to each byte turns codes into digits without carries, since every byte is at most 9
  // here; e.g. code 2 becomes '2', and under Imputed code 7 has already become 5 and prints '5'.
  return x + '0' * kEachByte;
}

void CodesToChars(const unsigned char* codes, int n, EGenoForm form, char* out) {
  int j = 0;
  // Whole eight-byte words go through the word form; the remaining n % 8 codes pass one at a time
  // through the same function, whose low byte is the character, so both paths give identical
  // characters.
  for (; j + 8 <= n; j += 8) {
    const std::uint64_t x = CodeWordToChars(bytes8::Load(codes + j), form);
    memcpy(out + j, &x, 8);
  }
  for (; j < n; ++j) {
    std::uint64_t x = codes[j];
    out[j] = static_cast<char>(CodeWordToChars(x, form) & 0xFF);
  }
}

// Haplotype characters by code: first (paternal) and second (maternal) line.
constexpr char kHapFirst[10] = {'1', '5', '2', '1', '2', '5', '1', '2', '5', '5'};
constexpr char kHapSecond[10] = {'1', '5', '2', '2', '1', '5', '5', '5', '1', '2'};
// Diplotype character by code, and that of a hemizygous male (maternal allele).
constexpr char kDiplo[10] = {'0', '5', '2', '3', '4', '5', '6', '7', '8', '9'};
constexpr char kDiploMale[10] = {'8', '5', '9', '9', '8', '5', '5', '5', '8', '9'};

// Per-group tally for the report: animals written and the sum of their per-animal missing rates,
// averaged in PrintGroupTable.
struct SGroup {
  int Count = 0;
  double MissSum = 0.0;
};

enum EGroup { kChip0 = 0, kReference, kTarget, kOther, kNoGroup };
constexpr const char* kGroupName[kNoGroup] = {"Chip0", "Reference", "Target", "Other"};

void WriteGenoHeader(FILE* f, bool aipl) {
  if (!aipl) fprintf(f, "%-30s %4s %s\n", "ID", "Chip", "Calls...");
}

void PrintGroupTable(const SGroup* group);

// Chip 0 is tested first, so an animal of chip 0 lands in Chip0 whatever its PopRole; PopRole 3
// gives Reference, 2 Target, any other value Other.
EGroup GroupOf(const SRecord& rec, const SLGI& entry) {
  if (rec.Chip == 0) return kChip0;
  if (entry.PopRole == 3) return kReference;
  return entry.PopRole == 2 ? kTarget : kOther;
}

// Each stream must stand at "format2": its seventh byte is checked.
void CheckImpSectionStart(const CImpute& imp, FILE** files) {
  // Streams are indexed by chromosome 1..NoChr; the read moves each one past the magic to its
  // first animal record, and a short read aborts like a wrong byte.
  for (int chr = 1; chr <= imp.Opt->Genotype->NoChr; ++chr) {
    char magic[kImpGtypMagicSize] = {};
    if (fread(magic, 1, kImpGtypMagicSize, files[chr]) != static_cast<size_t>(kImpGtypMagicSize) ||
        magic[6] != '2')
      AbortBadFormat(imp.ResultFileName(chr).c_str(), kFmtResultMagic);
  }
}

// SaveHaploGeno uses this count for the missing total and to drop haplotype lines made only of
// '5'.
int CountNot5(const std::string& line) {
  int n = 0;
  for (char c : line) n += c != '5';
  return n;
}

}  // namespace

// The animal's imputed codes over the map, read from every stream; the
// record code must be the animal expected at this place of the list.
void CImpute::ReadImpRecord(FILE** files, const SRecord& rec, unsigned char* codes) {
  const CGCompress codec;
  const CGenotype& g = *Opt->Genotype;
  // Each chromosome's block lands at its FirstSNP offset, so after the loop codes holds the whole
  // map; a wrong animal code, or a block that is not one row of exactly NoSNP codes, stops the
  // run.
  for (int chr = 1; chr <= g.NoChr; ++chr) {
    FILE* f = files[chr];
    std::int32_t code = 0;
    if (fread(&code, sizeof code, 1, f) != 1 || code < 0 || code != rec.Code)
      AbortBadFormat(ResultFileName(chr).c_str(), kFmtResultAnimCode);
    const SChrInfo& c = Chr[chr];
    const SGBlockRead got = codec.ReadCompressedG_6_3(codes + c.FirstSNP, c.NoSNP, f);
    if (!got.IsRow() || got.NoCode != c.NoSNP)
      Abort("Format of temp genotype file of chromosome %d is invalid. (%d)\n", g.ChrNo[chr],
            static_cast<int>(kFmtResultRow));
  }
}

// The haplotype lines (or the diplotype line) of a reference animal.
void CImpute::MakeHapLines(const SRecord& rec, const unsigned char* codes, std::string& first,
                           std::string& second) const {
  const bool diplotype = Opt->SaveHapLibDiplotype;
  // Both lines are refilled with '5' on every call, so nothing carries over from the previous
  // animal; in diplotype form only first is filled and second stays all '5'.
  first.assign(static_cast<size_t>(NoSNP), '5');
  second.assign(static_cast<size_t>(NoSNP), '5');
  for (int chr = 1; chr <= Opt->Genotype->NoChr; ++chr) {
    const bool male_x = IsHemizygous(chr, rec.Sex);
    const int lo = Chr[chr].FirstSNP;
    const int hi = lo + Chr[chr].NoSNP;
    for (int j = lo; j < hi; ++j) {
      // Codes of 10 and above are read as 5, so the ten-entry tables are never indexed past their
      // end.
      const unsigned char v = codes[j] < 10 ? codes[j] : 5;
      if (diplotype) {
        first[static_cast<size_t>(j)] = male_x ? kDiploMale[v] : kDiplo[v];
      } else {
        // A hemizygous male has no paternal allele on that chromosome, so his first line gets '5'
        // there and only the second line takes its character from the code.
        first[static_cast<size_t>(j)] = male_x ? '5' : kHapFirst[v];
        second[static_cast<size_t>(j)] = kHapSecond[v];
      }
    }
  }
}

SWrittenCalls CImpute::SaveHaploGeno(FILE** files) {
  const CMO& opt = *Opt;
  const CGenotype& g = *opt.Genotype;
  const bool aipl = opt.DataFormat == aipl_format;
  // Reading the magic first leaves every stream at its first record, where ReadImpRecord expects
  // it.
  CheckImpSectionStart(*this, files);

  COutFile hap_file;
  FILE* hap = nullptr;
  if (opt.SaveHapLib) {
    hap_file.Open(opt.OutputFolder + "hap_library.txt", kOutBuffer);
    hap = hap_file.Stream();
    for (int j = 0; j < NoSNP; ++j)
      fprintf(hap, "%s%c", SNPMap[j]->Name, j + 1 < NoSNP ? ' ' : '\n');
  }
  COutFile geno(opt.OutputFolder + "genotypes_imp.txt", kOutBuffer);
  WriteGenoHeader(geno.Stream(), aipl);
  COutFile geno0;
  // The separate chip-0 file exists only with SaveSep and at least one added animal; otherwise
  // added animals go into genotypes_imp.txt.
  if (opt.SaveSep && g.GIList.NoAdded > 0) {
    geno0.Open(opt.OutputFolder + "genotypes_imp_chip0.txt", kOutBuffer);
    WriteGenoHeader(geno0.Stream(), aipl);
  }

  // Added animals are the last NoAdded nodes of the list, so position p tells them apart: p >=
  // no_genotyped.
  const int no_genotyped = g.GIList.Count - g.GIList.NoAdded;
  std::vector<unsigned char> codes(static_cast<size_t>(NoSNP), geno::kMissing);
  std::string line(static_cast<size_t>(NoSNP), '5');
  std::string first, second;
  SGroup group[kNoGroup];
  SWrittenCalls written;
  int p = 0;
  for (const SGINode* node = g.GIList.Head; node != nullptr; node = node->Next, ++p) {
    const SRecord& rec = *node->Rec;
    // The record is read before any filter so that every stream stays on the same animal as the
    // list walk.
    ReadImpRecord(files, rec, codes.data());
    const SLGI& entry = LGI[rec.LGIIdx];
    const bool added = p >= no_genotyped;
    const EGenoForm form = added || opt.SaveGenotype ? EGenoForm::Plain
                           : opt.SavePartial         ? EGenoForm::Partial
                                                     : EGenoForm::Imputed;
    CodesToChars(codes.data(), NoSNP, form, &line[0]);

    const SEHIStat& e = Merge.EHISum[static_cast<size_t>(rec.LGIIdx)];
    const double miss = opt.PopImpOn ? e.MissFinal : e.MissFam;
    if (added) {
      const int prg = rec.PrgInfo != nullptr ? rec.PrgInfo->PrgList.Count : 0;
      // An added animal is dropped when it has fewer progeny than OutputMinFsize or a call rate
      // below OutputMinCallRate; e.g. a minimum of 0.9 and miss 0.15 give 0.85, so the animal is
      // skipped and the totals and groups stay untouched.
      if (prg < opt.OutputMinFsize || opt.OutputMinCallRate > 1.0 - miss) continue;
    }
    const bool apart = added && geno0.IsOpen();
    COutFile& out_file = apart ? geno0 : geno;
    SCallsWritten& calls = apart ? written.Chip0 : written.Imp;
    calls.call_ct += NoSNP;
    // Missing calls are the '5' characters of the line, so under Partial the half-known characters
    // '6'..'9' count as called.
    calls.missing_ct += NoSNP - CountNot5(line);
    FILE* out = out_file.Stream();
    if (aipl) {
      fprintf(out, "%-30s %4d %7d ", rec.ID, rec.Chip, NoSNP);
    } else {
      fprintf(out, "%-30s %4d ", rec.ID, rec.Chip);
    }
    out_file.Write(line.data(), line.size());
    fputc('\n', out);

    const EGroup grp = GroupOf(rec, entry);
    ++group[grp].Count;
    group[grp].MissSum += miss;
    // Only reference animals (PopRole 3) go into the haplotype library, and a line made only of
    // '5' is left out.
    if (hap != nullptr && entry.PopRole == 3) {
      MakeHapLines(rec, codes.data(), first, second);
      if (CountNot5(first) > 0) fprintf(hap, "%s\n", first.c_str());
      if (!opt.SaveHapLibDiplotype && CountNot5(second) > 0) fprintf(hap, "%s\n", second.c_str());
    }
  }
  geno.Commit();
  geno0.Commit();
  hap_file.Commit();

  SaveSNPFile();
  PrintGroupTable(group);
  return written;
}

// "snp_info.txt" (or "chromosome.data" with aipl): the map with each SNP's
// rank on every chip.
void CImpute::SaveSNPFile() const {
  const CMO& opt = *Opt;
  const CGenotype& g = *opt.Genotype;
  const bool aipl = opt.DataFormat == aipl_format;
  const int no_chip = SNPList->NoChip;
  COutFile out(opt.OutputFolder + (aipl ? "chromosome.data" : "snp_info.txt"), kOutBuffer);
  FILE* f = out.Stream();
  if (aipl) {
    fprintf(f, "%-50s %-3s %8s %8s %10s %6s", "Name", "Chr", "Within", "Overall", "Location",
            "n_chip");
  } else {
    fprintf(f, "%-50s %-3s %10s", "SNPID", "Chr", "BPPos");
  }
  char chip_name[16];
  for (int c = 1; c <= no_chip; ++c) {
    snprintf(chip_name, sizeof chip_name, "chip_%d", c);
    fprintf(f, " %7s", chip_name);
  }
  fprintf(f, "\n");

  // rank[c] counts, in map order, the SNPs present on chip c (ChipOrder[c] of at least 1), so each
  // chip's SNPs are numbered 1, 2, ...; e.g. if chip 1 holds map SNPs 0 and 2, they get 1 and 2
  // and SNP 1 gets 0.
  int rank[kNoChipEntry] = {};
  int within = 0;
  int prev_chr_no = -1;
  for (int j = 0; j < NoSNP; ++j) {
    const SSNPInfo& snp = *SNPMap[j];
    const int chr_no = g.ChrNo[snp.Chr];
    if (aipl) {
      // Within restarts at 1 whenever the chromosome number differs from the previous SNP's;
      // Overall is the map position plus one.
      within = chr_no == prev_chr_no ? within + 1 : 1;
      prev_chr_no = chr_no;
      fprintf(f, "%-50s %3d %8d %8d %10d %6d", snp.Name, chr_no, within, j + 1, snp.Pos, no_chip);
    } else {
      fprintf(f, "%-50s %3d %10d", snp.Name, chr_no, snp.Pos);
    }
    for (int c = 1; c <= no_chip; ++c) {
      if (snp.ChipOrder[c] < 1) {
        fprintf(f, " %7d", 0);
      } else {
        fprintf(f, " %7d", ++rank[c]);
      }
    }
    fprintf(f, "\n");
  }
  out.Commit();
}

namespace {

void PrintGroupTable(const SGroup* group) {
  PrintLine(kReportWidth, '-', stdout, rptfp);
  Info("%-9s  %10s    %7s\n", "Group", "No.", "Missing");
  int total = 0;
  double sum = 0.0;
  for (int k = 0; k < kNoGroup; ++k) {
    // Groups with no animals get no row. The overall row sums counts and missing rates, so its
    // mean weights each animal equally; e.g. two reference animals at 0.01 and 0.03 print 2.000%.
    if (group[k].Count < 1) continue;
    Info("%-9s", kGroupName[k]);
    Info("  %10d    %6.3f%%\n", group[k].Count, 100.0 * Divide(group[k].MissSum, group[k].Count));
    total += group[k].Count;
    sum += group[k].MissSum;
  }
  Info("Overall    %10d    %6.3f%%\n", total, 100.0 * Divide(sum, total));
  PrintLine(kReportWidth, '-', stdout, rptfp);
  Info("\n");
}

}  // namespace
