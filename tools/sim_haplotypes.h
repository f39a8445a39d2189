// Bit-packed haplotypes of the simulated animals: one bit per SNP (0 = allele
// 1, 1 = allele 2), 64 SNPs per word, one row per animal, haplotype and
// chromosome. Bits past the chromosome's last SNP stay 0.
#ifndef TOLVANE_TOOLS_SIM_HAPLOTYPES_H
#define TOLVANE_TOOLS_SIM_HAPLOTYPES_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

constexpr int kPaternal = 0;
constexpr int kMaternal = 1;

inline size_t WordCount(size_t bit_ct) { return (bit_ct + 63) / 64; }

inline int GetBit(const uint64_t* row, size_t bit) {
  return static_cast<int>((row[bit >> 6] >> (bit & 63)) & 1);
}

inline void SetBit(uint64_t* row, size_t bit, int value) {
  const uint64_t mask = uint64_t{1} << (bit & 63);
  if (value) {
    row[bit >> 6] |= mask;
  } else {
    row[bit >> 6] &= ~mask;
  }
}

inline void FlipBit(uint64_t* row, size_t bit) { row[bit >> 6] ^= uint64_t{1} << (bit & 63); }

// Copies bits [begin, end) of src into the same places of dst, leaving every
// other bit of dst alone. begin >= end copies nothing.
inline void CopyBitRange(uint64_t* dst, const uint64_t* src, size_t begin, size_t end) {
  if (begin >= end) return;
  const size_t first_word = begin >> 6;
  const size_t last_word = (end - 1) >> 6;
  const uint64_t head_mask = ~uint64_t{0} << (begin & 63);
  const uint64_t tail_mask = ~uint64_t{0} >> (63 - ((end - 1) & 63));
  if (first_word == last_word) {
    const uint64_t mask = head_mask & tail_mask;
    dst[first_word] = (dst[first_word] & ~mask) | (src[first_word] & mask);
    return;
  }
  dst[first_word] = (dst[first_word] & ~head_mask) | (src[first_word] & head_mask);
  for (size_t w = first_word + 1; w < last_word; ++w) dst[w] = src[w];
  dst[last_word] = (dst[last_word] & ~tail_mask) | (src[last_word] & tail_mask);
}

// Both haplotypes of every animal on every chromosome. Rows of one chromosome
// lie in one block, animal after animal, paternal before maternal.
class HaplotypeStore {
 public:
  HaplotypeStore() = default;
  HaplotypeStore(size_t animal_ct, const std::vector<size_t>& snp_ct_per_chr)
      : animal_ct_(animal_ct), snp_ct_(snp_ct_per_chr) {
    for (size_t snp_ct : snp_ct_) {
      word_ct_.push_back(WordCount(snp_ct));
      words_.emplace_back(animal_ct * 2 * word_ct_.back(), 0);
    }
  }

  size_t AnimalCount() const { return animal_ct_; }
  size_t ChromosomeCount() const { return snp_ct_.size(); }
  size_t SnpCount(size_t chr_idx) const { return snp_ct_[chr_idx]; }
  size_t WordCt(size_t chr_idx) const { return word_ct_[chr_idx]; }

  // hap is kPaternal or kMaternal.
  uint64_t* Row(size_t chr_idx, size_t animal_idx, int hap) {
    return words_[chr_idx].data() + (animal_idx * 2 + static_cast<size_t>(hap)) * word_ct_[chr_idx];
  }
  const uint64_t* Row(size_t chr_idx, size_t animal_idx, int hap) const {
    return words_[chr_idx].data() + (animal_idx * 2 + static_cast<size_t>(hap)) * word_ct_[chr_idx];
  }

 private:
  size_t animal_ct_ = 0;
  std::vector<size_t> snp_ct_;
  std::vector<size_t> word_ct_;
  std::vector<std::vector<uint64_t>> words_;
};

}  // namespace sim

#endif  // TOLVANE_TOOLS_SIM_HAPLOTYPES_H
