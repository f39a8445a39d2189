// Library sources packed block by block (see the header).
#include "impute/pop/source_blocks.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "support/func_threads.h"

namespace {

// Blocks of the ring beyond those of one segment, for segments whose span
// is a little longer than the last one's.
constexpr int kSpareBlocks = 2;
// Sources whose rows are asked for ahead while a block is packed.
constexpr int kPrefetchSources = 8;
// Sources of a block packed by one thread at a time.
constexpr int kSourcesPerShare = 1024;

}  // namespace

void CSourceBlocks::SetRows(const std::vector<const unsigned char*>& codes,
                            const std::vector<const unsigned char*>& gp, int gp_min, int first,
                            int len) {
  Codes = codes;
  GP = gp;
  // GP is padded with nulls to one entry per source, so GP[s] can be read for every s; null means
  // the source has no confidences.
  GP.resize(Codes.size(), nullptr);
  GPMin = gp_min;
  SpanFirst = first;
  SpanEnd = first + std::max(len, 0);
  NoSrc = static_cast<int>(Codes.size());
  RingBlocks = 0;
  RingBlock.clear();
  HeldFrom.clear();
  Words.clear();
  NoVar = 0;
  VarSlot.assign(static_cast<size_t>(NoSrc), -1);
  GPWords.clear();
  GPLeast.clear();
  // No byte limit until SetMaxBytes.
  MaxBytes = static_cast<size_t>(-1);
  WrittenLo.assign(static_cast<size_t>(NoSrc), 0);
  // Lo 0 above Hi -1 is the empty range: nothing is written yet.
  WrittenHi.assign(static_cast<size_t>(NoSrc), -1);
  Written.clear();
  // No row has length -1, so Split takes its slow path until an Ensure builds readers.
  ReadLen = -1;
}

void CSourceBlocks::SetVarying(const std::vector<char>& varies) {
  NoVar = 0;
  for (int s = 0; s < NoSrc; ++s) {
    const size_t k = static_cast<size_t>(s);
    // A source varies only when it is flagged and has both codes and confidences. The slots are
    // handed out densely, 0 to NoVar - 1.
    const bool v = k < varies.size() && varies[k] != 0 && Codes[k] != nullptr && GP[k] != nullptr;
    VarSlot[k] = v ? NoVar++ : -1;
  }
  // The ring's layout depends on NoVar, so it is dropped and the next Ensure builds it again from
  // the rows.
  RingBlocks = 0;
  RingBlock.clear();
  HeldFrom.clear();
  Words.clear();
  GPWords.clear();
  GPLeast.clear();
  ReadLen = -1;
}

void CSourceBlocks::Clear() {
  std::vector<const unsigned char*>().swap(Codes);
  std::vector<const unsigned char*>().swap(GP);
  std::vector<int>().swap(RingBlock);
  std::vector<int>().swap(HeldFrom);
  std::vector<SCodeWord>().swap(Words);
  std::vector<int>().swap(VarSlot);
  std::vector<SConfidencePlanes>().swap(GPWords);
  std::vector<unsigned char>().swap(GPLeast);
  for (auto* v : {&WrittenLo, &WrittenHi, &Written}) std::vector<int>().swap(*v);
  std::vector<CWordReader>().swap(Readers);
  ReadLen = -1;
  SpanFirst = SpanEnd = NoSrc = RingBlocks = NoVar = 0;
  MaxBytes = static_cast<size_t>(-1);
}

bool CSourceBlocks::Ensure(int first, int n, int from_src) {
  if (NoSrc == 0 || n < 0 || first < SpanFirst || first + n > SpanEnd) return false;
  from_src = std::clamp(from_src, 0, NoSrc);
  if (n == 0) return true;
  // Block numbers count from SpanFirst. With SpanFirst = 100, first = 200 and n = 100, lo = 1 and
  // hi = 3; a ring of fewer than 3 places grows to 5.
  const int lo = (first - SpanFirst) / kBlockSNPs;
  const int hi = (first + n - 1 - SpanFirst) / kBlockSNPs;
  if (hi - lo + 1 > RingBlocks) {
    const int ring = hi - lo + 1 + kSpareBlocks;
    // The size is checked before anything is allocated; a refusal leaves the ring as it was.
    if (RingBytes(ring) > MaxBytes) return false;
    Grow(ring);
  }
  // Only blocks already held are repacked here. Blocks not held are packed in full below, which
  // brings their written stretches up to date.
  PackWritten(lo, hi);
  // The sources of each block to pack, in shares: every source's words have
  // places of their own, so the shares may be packed at once.
  struct SShare {
    int Block, From, To;
  };
  std::vector<SShare> shares;
  // On one thread each block is a single share of all its sources.
  const int share = Threads > 1 ? kSourcesPerShare : NoSrc;
  for (int b = lo; b <= hi; ++b) {
    const size_t place = static_cast<size_t>(b % RingBlocks);
    int& held = RingBlock[place];
    int& held_from = HeldFrom[place];
    // A block held from a later source on takes the sources before.
    const int to = held == b ? held_from : NoSrc;
    if (to <= from_src) continue;
    for (int s = from_src; s < to; s += share) shares.push_back({b, s, std::min(to, s + share)});
    held = b;
    held_from = from_src;
  }
  // Each share writes only its own sources' slots of one place, so no two tasks touch the same
  // words.
  RunOnThreads(Pool, Threads, static_cast<int>(shares.size()), [&](int task, int) {
    const SShare& p = shares[static_cast<size_t>(task)];
    PackSources(p.Block, static_cast<size_t>(p.Block % RingBlocks), p.From, p.To);
  });
  MakeReaders(first, n);
  return true;
}

void CSourceBlocks::MakeReaders(int first, int n) {
  constexpr int kWordBits = CAlleleBits::kWordBits;
  const int off = first - SpanFirst;
  Readers.clear();
  // There is one reader per 64 positions and the last one is shorter: n = 150 gives readers of 64,
  // 64 and 22 codes.
  for (int from = 0; from < n; from += kWordBits) {
    const int at = off + from;
    Readers.push_back(ReaderAt(at / kBlockSNPs, at % kBlockSNPs, std::min(kWordBits, n - from)));
  }
  ReadFirst = first;
  ReadLen = n;
}

void CSourceBlocks::PackSources(int b, size_t place, int from, int to) {
  const int at = SpanFirst + b * kBlockSNPs;
  // The last block of the span may hold fewer than 64 positions.
  const int count = std::min(kBlockSNPs, SpanEnd - at);
  for (int s = from; s < to; ++s) {
    // The rows of the source kPrefetchSources ahead are fetched at both ends of their count-byte
    // stretch while this source is packed.
    const int ahead = s + kPrefetchSources;
    if (ahead < to && Holds(ahead)) {
      __builtin_prefetch(Codes[static_cast<size_t>(ahead)] + at);
      __builtin_prefetch(Codes[static_cast<size_t>(ahead)] + at + count - 1);
      if (GP[static_cast<size_t>(ahead)] != nullptr) {
        __builtin_prefetch(GP[static_cast<size_t>(ahead)] + at);
        __builtin_prefetch(GP[static_cast<size_t>(ahead)] + at + count - 1);
      }
    }
    if (Holds(s)) PackBlock(b, place, s);
  }
}

void CSourceBlocks::PackBlock(int b, size_t place, int src) {
  const int from = SpanFirst + b * kBlockSNPs;
  const int count = std::min(kBlockSNPs, SpanEnd - from);
  const unsigned char* gp = GP[static_cast<size_t>(src)];
  const int v = VarSlot[static_cast<size_t>(src)];
  // A varying source's codes are packed as they are: its threshold comes
  // with each split.
  const unsigned char* gp_cut = gp != nullptr && v < 0 ? gp + from : nullptr;
  PackCodeWordTo(Codes[static_cast<size_t>(src)] + from, gp_cut, GPMin, count,
                 Words[SlotAt(place, src)]);
  if (v >= 0) {
    const SCodeWord& w = Words[SlotAt(place, src)];
    SConfidencePlanes& planes = GPWords[VarPlaceAt(place, v)];
    PackConfidencePlanesTo(gp + from, count, planes);
    // The least confidence lets Planes skip the confidence planes whenever the threshold asked for
    // is at or below it.
    GPLeast[VarPlaceAt(place, v)] = static_cast<unsigned char>(
        LeastConfidence(planes, w.First1 | w.First2 | w.Second1 | w.Second2 | w.Unphased));
  }
}

void CSourceBlocks::Grow(int ring) {
  // The old arrays are moved out so that the members can be assigned fresh at the new size.
  const std::vector<int> old_block = std::move(RingBlock);
  const std::vector<int> old_from = std::move(HeldFrom);
  const std::vector<SCodeWord> old_words = std::move(Words);
  const std::vector<SConfidencePlanes> old_gp = std::move(GPWords);
  const std::vector<unsigned char> old_least = std::move(GPLeast);
  const int old_ring = RingBlocks;
  RingBlocks = ring;
  RingBlock.assign(static_cast<size_t>(RingBlocks), -1);
  HeldFrom.assign(static_cast<size_t>(RingBlocks), NoSrc);
  Words.assign(static_cast<size_t>(RingBlocks) * static_cast<size_t>(NoSrc), SCodeWord{});
  GPWords.assign(static_cast<size_t>(RingBlocks) * static_cast<size_t>(NoVar), SConfidencePlanes{});
  GPLeast.assign(static_cast<size_t>(RingBlocks) * static_cast<size_t>(NoVar), 0);
  // The blocks held move to their new places rather than being packed
  // again from the rows.
  for (int p = 0; p < old_ring; ++p) {
    const int b = old_block[static_cast<size_t>(p)];
    if (b < 0) continue;
    const size_t from = static_cast<size_t>(p);
    std::copy_n(old_words.begin() + static_cast<std::ptrdiff_t>(from * static_cast<size_t>(NoSrc)),
                NoSrc, Words.begin() + static_cast<std::ptrdiff_t>(Slot(b, 0)));
    std::copy_n(old_gp.begin() + static_cast<std::ptrdiff_t>(from * static_cast<size_t>(NoVar)),
                NoVar, GPWords.begin() + static_cast<std::ptrdiff_t>(VarPlace(b, 0)));
    std::copy_n(old_least.begin() + static_cast<std::ptrdiff_t>(from * static_cast<size_t>(NoVar)),
                NoVar, GPLeast.begin() + static_cast<std::ptrdiff_t>(VarPlace(b, 0)));
    RingBlock[static_cast<size_t>(b % RingBlocks)] = b;
    HeldFrom[static_cast<size_t>(b % RingBlocks)] = old_from[from];
  }
}

void CSourceBlocks::MarkWritten(int src, int first, int n) {
  if (!Holds(src) || n <= 0 || RingBlocks == 0) return;
  // The range is clipped to the span and taken relative to SpanFirst.
  const int lo = std::max(first, SpanFirst) - SpanFirst;
  const int hi = std::min(first + n, SpanEnd) - SpanFirst;
  if (lo >= hi) return;
  int& wlo = WrittenLo[static_cast<size_t>(src)];
  int& whi = WrittenHi[static_cast<size_t>(src)];
  // A source enters Written on its first mark only. Later marks widen its range to cover both, so
  // blocks 2..3 and then 6 give 2..6.
  if (wlo > whi) {
    Written.push_back(src);
    wlo = lo / kBlockSNPs;
    whi = (hi - 1) / kBlockSNPs;
  } else {
    wlo = std::min(wlo, lo / kBlockSNPs);
    whi = std::max(whi, (hi - 1) / kBlockSNPs);
  }
}

void CSourceBlocks::PackWritten(int lo, int hi) {
  size_t keep = 0;
  for (int src : Written) {
    int& wlo = WrittenLo[static_cast<size_t>(src)];
    int& whi = WrittenHi[static_cast<size_t>(src)];
    const int from = std::max(wlo, lo);
    const int to = std::min(whi, hi);
    for (int b = from; b <= to; ++b) {
      const size_t place = static_cast<size_t>(b % RingBlocks);
      // A block is repacked only where its place holds it and src is among the sources packed
      // there. Any other block is packed fresh when it is next asked for.
      if (RingBlock[place] == b && src >= HeldFrom[place]) PackBlock(b, place, src);
    }
    // What is left written: the blocks on either side of those packed (all
    // of them when those lie inside).
    if (from <= to) {
      // For example, with blocks 2..8 written and 5..9 asked for, blocks 5..8 are repacked and
      // 2..4 stay written.
      if (to == whi)
        whi = from - 1;
      else if (from == wlo)
        wlo = to + 1;
    }
    // Sources with nothing left written are compacted out of Written in place.
    if (wlo <= whi) Written[keep++] = src;
  }
  Written.resize(keep);
}

SUnknownPair CSourceBlocks::Split(int src, int first, CAlleleBits& rows, int r,
                                  int gp_varying) const {
  static_assert(CAlleleBits::kWordBits == kBlockSNPs, "a row word is one block");
  // The readers built by the last Ensure are used when the split covers exactly its segment;
  // otherwise a reader is built for each word.
  if (first == ReadFirst && rows.Length() == ReadLen)
    return SplitWords(rows, r, [&](int w, int) {
      return Readers[static_cast<size_t>(w)].Planes(src, gp_varying);
    });
  const int off = first - SpanFirst;
  // Word w starts in block off / 64 + w at shift off % 64.
  return SplitWords(rows, r, [&](int w, int count) {
    return ReaderAt(off / kBlockSNPs + w, off % kBlockSNPs, count).Planes(src, gp_varying);
  });
}

CSourceBlocks::CWordReader CSourceBlocks::WordReader(int first, int n) const {
  const int off = first - SpanFirst;
  return ReaderAt(off / kBlockSNPs, off % kBlockSNPs, n);
}

CSourceBlocks::CWordReader CSourceBlocks::ReaderAt(int b, int shift, int count) const {
  CWordReader r;
  r.Shift = shift;
  // Keep holds the low count bits; count 64 is handled on its own, because shifting by 64 is
  // undefined.
  r.Keep = count == kBlockSNPs ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  r.Lo = &Block(b, 0);
  r.VarSlot = VarSlot.data();
  if (NoVar > 0) {
    r.LoGP = &GPWords[VarPlace(b, 0)];
    r.LoLeast = &GPLeast[VarPlace(b, 0)];
  }
  // A word that crosses into the next block also reads block b + 1: with shift 40 and count 64, 40
  // + 64 > 64, so Hi is set.
  if (count > 0 && shift + count > kBlockSNPs) {
    r.Hi = &Block(b + 1, 0);
    if (NoVar > 0) {
      r.HiGP = &GPWords[VarPlace(b + 1, 0)];
      r.HiLeast = &GPLeast[VarPlace(b + 1, 0)];
    }
  }
  return r;
}

SCodeWord CSourceBlocks::CWordReader::TrustedPlanes(int src, int v, int gp_varying) const {
  // Each half is used as stored when all of its codes reach the threshold; otherwise it is masked
  // by its own confidence planes.
  const SCodeWord lo = gp_varying <= LoLeast[v] ? Lo[src] : Trusted(Lo[src], LoGP[v], gp_varying);
  if (Hi == nullptr) return Joined(lo, SCodeWord{});
  const SCodeWord hi = gp_varying <= HiLeast[v] ? Hi[src] : Trusted(Hi[src], HiGP[v], gp_varying);
  return Joined(lo, hi);
}
