// Readers of a simulated data set's truth, for the scorer and the tests: the
// SNP info file (names and chips), the truth pedigree and the truth
// haplotypes, the latter indexed so one animal's line is read on demand.
#ifndef TOLVANE_TOOLS_SCORE_TRUTH_H
#define TOLVANE_TOOLS_SCORE_TRUTH_H

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace score {

// White-space separated fields of a line.
inline std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
    const size_t start = i;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

inline std::ifstream OpenInput(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return in;
}

// Next line that holds a field, split; false at end of file.
inline bool NextFields(std::istream& in, std::string& line, std::vector<std::string>& fields) {
  while (std::getline(in, line)) {
    fields = SplitFields(line);
    if (!fields.empty()) return true;
  }
  return false;
}

inline int ToInt(const std::string& text, const std::string& where) {
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty())
    throw std::runtime_error(where + ": \"" + text + "\" is not an integer");
  return value;
}

// The simulator's SNP info file: SNP names in line order (truth_snp_idx) and
// which chip carries each SNP.
struct TruthMap {
  std::vector<std::string> name;
  std::unordered_map<std::string, size_t> index;  // name -> truth_snp_idx
  // on_chip[chip][truth_snp_idx], chips 1..ChipCount(); entry 0 unused.
  std::vector<std::vector<char>> on_chip;
  std::vector<size_t> chip_snp_ct;

  int ChipCount() const { return static_cast<int>(on_chip.size()) - 1; }
  // The chip that carries the most SNPs; a tie keeps the lower number.
  int DensestChip() const {
    int best = 1;
    for (int chip = 2; chip <= ChipCount(); ++chip) {
      if (chip_snp_ct[static_cast<size_t>(chip)] > chip_snp_ct[static_cast<size_t>(best)])
        best = chip;
    }
    return best;
  }
};

inline TruthMap ReadTruthMap(const std::string& path) {
  std::ifstream in = OpenInput(path);
  TruthMap map;
  std::string line;
  std::vector<std::string> fields;
  if (!NextFields(in, line, fields)) throw std::runtime_error(path + ": empty file");
  int chip_ct = -1;
  while (NextFields(in, line, fields)) {
    if (chip_ct < 0) {
      chip_ct = static_cast<int>(fields.size()) - 3;
      if (chip_ct < 1)
        throw std::runtime_error(path + ": expected name, chromosome, position and chip columns");
      map.on_chip.assign(static_cast<size_t>(chip_ct) + 1, std::vector<char>());
      map.chip_snp_ct.assign(static_cast<size_t>(chip_ct) + 1, 0);
    }
    if (static_cast<int>(fields.size()) != chip_ct + 3)
      throw std::runtime_error(path + ": line with another field count");
    if (!map.index.emplace(fields[0], map.name.size()).second) {
      throw std::runtime_error(path + ": SNP " + fields[0] + " appears twice");
    }
    map.name.push_back(fields[0]);
    for (int chip = 1; chip <= chip_ct; ++chip) {
      const bool on = ToInt(fields[static_cast<size_t>(chip) + 2], path) > 0;
      map.on_chip[static_cast<size_t>(chip)].push_back(static_cast<char>(on));
      map.chip_snp_ct[static_cast<size_t>(chip)] += on;
    }
  }
  if (map.name.empty()) throw std::runtime_error(path + ": no SNP");
  return map;
}

struct TruthAnimal {
  std::string id;
  char sex = 'M';
  int cohort = 0;
  std::string sire, dam;  // true parents, "0" unknown
  std::string recorded_sire, recorded_dam;
  int chip = 0;  // 0 = not genotyped
};

struct TruthPedigree {
  std::vector<TruthAnimal> animals;
  std::unordered_map<std::string, size_t> index;  // id -> position in animals
};

inline TruthPedigree ReadTruthPedigree(const std::string& path) {
  std::ifstream in = OpenInput(path);
  TruthPedigree ped;
  std::string line;
  std::vector<std::string> fields;
  if (!NextFields(in, line, fields)) throw std::runtime_error(path + ": empty file");
  while (NextFields(in, line, fields)) {
    if (fields.size() != 8 || fields[1].size() != 1)
      throw std::runtime_error(path + ": bad line \"" + line + "\"");
    TruthAnimal a;
    a.id = fields[0];
    a.sex = fields[1][0];
    a.cohort = ToInt(fields[2], path);
    a.sire = fields[3];
    a.dam = fields[4];
    a.recorded_sire = fields[5];
    a.recorded_dam = fields[6];
    a.chip = ToInt(fields[7], path);
    if (!ped.index.emplace(a.id, ped.animals.size()).second) {
      throw std::runtime_error(path + ": animal " + a.id + " appears twice");
    }
    ped.animals.push_back(a);
  }
  return ped;
}

// The truth haplotype file, indexed by animal: each line's code string is
// read from disk when asked for, so memory stays at one line.
class TruthHaplotypes {
 public:
  explicit TruthHaplotypes(const std::string& path) : path_(path), in_(OpenInput(path)) {
    std::string line;
    std::getline(in_, line);  // header
    std::streamoff at = in_.tellg();
    while (std::getline(in_, line)) {
      const std::vector<std::string> fields = SplitFields(line);
      if (fields.size() == 2) {
        size_t codes_pos = line.find(fields[0]) + fields[0].size();
        while (static_cast<unsigned char>(line[codes_pos]) <= ' ') ++codes_pos;
        const std::streamoff codes_at = at + static_cast<std::streamoff>(codes_pos);
        if (code_ct_ == 0) code_ct_ = fields[1].size();
        if (fields[1].size() != code_ct_)
          throw std::runtime_error(path + ": lines of different lengths");
        if (!offsets_.emplace(fields[0], codes_at).second)
          throw std::runtime_error(path + ": " + fields[0] + " twice");
      } else if (!fields.empty()) {
        throw std::runtime_error(path + ": bad line");
      }
      at = in_.tellg();
    }
    in_.clear();
  }

  size_t CodeCount() const { return code_ct_; }
  bool Has(const std::string& id) const { return offsets_.count(id) != 0; }

  // The animal's codes into out (CodeCount() characters); throws when absent.
  void Read(const std::string& id, std::string& out) {
    const auto it = offsets_.find(id);
    if (it == offsets_.end()) throw std::runtime_error(path_ + ": no line for " + id);
    out.resize(code_ct_);
    in_.seekg(it->second);
    if (!in_.read(&out[0], static_cast<std::streamsize>(code_ct_)))
      throw std::runtime_error("cannot read " + path_);
  }

 private:
  std::string path_;
  std::ifstream in_;
  std::unordered_map<std::string, std::streamoff> offsets_;
  size_t code_ct_ = 0;
};

// Allele-2 dosage of a truth code: 0 = 1|1, 2 = 2|2, 3 and 4 heterozygous,
// 8 and 9 a male's single sex-chromosome allele (counted as 0 and 2, as his
// calls are written). -1 for any other character.
inline int TruthDosage(char code) {
  switch (code) {
    case '0':
    case '8':
      return 0;
    case '3':
    case '4':
      return 1;
    case '2':
    case '9':
      return 2;
    default:
      return -1;
  }
}

}  // namespace score

#endif  // TOLVANE_TOOLS_SCORE_TRUTH_H
