// The codes of a window's library sources packed block by block, for the
// library building: per block of 64 SNPs the bit planes (SCodeWord) of every
// source one after the other, so that splitting one segment of every source
// reads consecutive words instead of a line or two of each source's rows,
// scattered over memory. Only the blocks of the segment in hand are held, in
// a ring: the segments come in order along the window, and each block is
// packed once when the first segment over it asks for it (Ensure), so the
// memory follows the segment length, not the window's. The rows stay where
// they are; whoever writes into a held row marks the stretch (MarkWritten),
// and the next Ensure packs its blocks again. A source whose confidence
// threshold is given at each split (SetVarying) keeps its confidences as bit
// planes beside its codes, so that any threshold applies exactly.
#ifndef TOLVANE_IMPUTE_POP_SOURCE_BLOCKS_H
#define TOLVANE_IMPUTE_POP_SOURCE_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "impute/pop/allele_bits.h"
#include "impute/pop/code_bits.h"
#include "impute/pop/confidence_planes.h"
#include "support/func_threads.h"

class CSourceBlocks {
 public:
  static constexpr int kBlockSNPs = 64;

  // The sources: codes[s] (with confidences gp[s], or none when null;
  // below gp_min read missing), to be read over positions [first, first +
  // len) only; a source with null codes is not held. Packs nothing yet. The
  // rows must stay valid until Clear. len >= 0.
  void SetRows(const std::vector<const unsigned char*>& codes,
               const std::vector<const unsigned char*>& gp, int gp_min, int first, int len);
  // Sources s with varies[s] != 0 (and confidences) take the threshold
  // given at each split instead of gp_min. Call after SetRows, before
  // Ensure.
  void SetVarying(const std::vector<char>& varies);
  // Ensure refuses segments whose blocks would take more than max_bytes.
  void SetMaxBytes(size_t max_bytes) { MaxBytes = max_bytes; }
  // Ensure packs new blocks on this many threads of pool (the same words);
  // null: on the calling thread.
  void SetThreads(CWorkerPool* pool, int threads) {
    Pool = pool;
    Threads = threads;
  }
  // Holds nothing and gives its memory back.
  void Clear();
  // Packs the blocks of positions [first, first + n) of the sources from
  // from_src on that are not held yet (dropping blocks of earlier
  // positions) and returns true, when they lie in the span given to
  // SetRows, there is a source and they fit in the bytes allowed; else
  // false. A segment whose library reads the last sources only (a chip
  // window's reference animals) leaves the others unpacked until a segment
  // asks for them.
  bool Ensure(int first, int n, int from_src = 0);

  bool Holds(int src) const {
    return src >= 0 && src < NoSrc && Codes[static_cast<size_t>(src)] != nullptr;
  }
  // As SplitCodeBits(codes[src] + first, gp[src] + first, gp_min, rows, r)
  // over rows.Length() positions, with gp_min the one given to SetRows or,
  // for a varying source, gp_varying. Needs Holds(src) and Ensure(first,
  // rows.Length(), from_src) true for some from_src <= src with no Ensure
  // since.
  SUnknownPair Split(int src, int first, CAlleleBits& rows, int r, int gp_varying = 0) const;
  // The planes of the n codes (0 <= n <= 64) of every source from position
  // first on, as PackCodeWord gives them: the ring places are found once,
  // not once a source. The same needs as Split over n; valid until the
  // next Ensure.
  class CWordReader {
   public:
    // gp_varying: the threshold of a varying source, as in Split. Inline:
    // every source is read through it in every segment, and a block whose
    // codes all have confidences at or above the threshold (every block of
    // a source that does not vary) keeps them all, so that its confidence
    // planes are not read.
    [[gnu::always_inline]] SCodeWord Planes(int src, int gp_varying = 0) const {
      const int v = VarSlot[src];
      if (v >= 0 && (gp_varying > LoLeast[v] || (Hi != nullptr && gp_varying > HiLeast[v])))
        return TrustedPlanes(src, v, gp_varying);
      return Joined(Lo[src], Hi != nullptr ? Hi[src] : SCodeWord{});
    }

   private:
    friend class CSourceBlocks;
    // The word of the codes from Shift on in lo, followed by those of hi
    // (all zero when the codes lie in one block), cut to Keep.
    SCodeWord Joined(const SCodeWord& lo, const SCodeWord& hi) const {
      // A shift by 64 is undefined: hi's codes are placed in two steps.
      const int up = kBlockSNPs - 1 - Shift;
      auto join = [&](std::uint64_t l, std::uint64_t h) {
        return ((l >> Shift) | ((h << 1) << up)) & Keep;
      };
      return SCodeWord{join(lo.First1, hi.First1), join(lo.First2, hi.First2),
                       join(lo.Second1, hi.Second1), join(lo.Second2, hi.Second2),
                       join(lo.Unphased, hi.Unphased)};
    }
    // Planes for a varying source v whose threshold drops codes of one of
    // its blocks.
    SCodeWord TrustedPlanes(int src, int v, int gp_varying) const;
    // The planes w without the codes whose confidence is below gp_min.
    static SCodeWord Trusted(const SCodeWord& w, const SConfidencePlanes& gp, int gp_min) {
      const std::uint64_t keep = ~BelowMask(gp, gp_min);
      return SCodeWord{w.First1 & keep, w.First2 & keep, w.Second1 & keep, w.Second2 & keep,
                       w.Unphased & keep};
    }
    const SCodeWord* Lo = nullptr;
    const SCodeWord* Hi = nullptr;  // null when the codes lie in one block
    // The confidence planes of the varying sources in the same blocks, by
    // their place VarSlot[src] (-1 for the others).
    const SConfidencePlanes* LoGP = nullptr;
    const SConfidencePlanes* HiGP = nullptr;
    // The least confidence of their codes in the same blocks (GPLeast).
    const unsigned char* LoLeast = nullptr;
    const unsigned char* HiLeast = nullptr;
    const int* VarSlot = nullptr;
    int Shift = 0;
    std::uint64_t Keep = 0;
  };
  CWordReader WordReader(int first, int n) const;
  // Marks the blocks of positions [first, first + n) of source src as out of
  // date, after its codes or confidences there changed: the next Ensure
  // packs again those it holds or asks for, so a source written over a whole
  // segment is read again only where the next segments overlap it. A source
  // not held and positions not held are fine (nothing to do).
  void MarkWritten(int src, int first, int n);
  // Bytes of the packed words.
  size_t Bytes() const {
    return Words.size() * sizeof(SCodeWord) + GPWords.size() * sizeof(SConfidencePlanes) +
           GPLeast.size();
  }

 private:
  const SCodeWord& Block(int b, int src) const { return Words[Slot(b, src)]; }
  size_t Slot(int b, int src) const { return SlotAt(static_cast<size_t>(b % RingBlocks), src); }
  // The same for the block at ring place place.
  size_t SlotAt(size_t place, int src) const {
    return place * static_cast<size_t>(NoSrc) + static_cast<size_t>(src);
  }
  // Ring place of the confidence planes of varying source v (its VarSlot).
  size_t VarPlace(int b, int v) const { return VarPlaceAt(static_cast<size_t>(b % RingBlocks), v); }
  size_t VarPlaceAt(size_t place, int v) const {
    return place * static_cast<size_t>(NoVar) + static_cast<size_t>(v);
  }
  // Bytes of a ring of the given blocks.
  size_t RingBytes(int blocks) const {
    return static_cast<size_t>(blocks) *
           (static_cast<size_t>(NoSrc) * sizeof(SCodeWord) +
            static_cast<size_t>(NoVar) * (sizeof(SConfidencePlanes) + sizeof(unsigned char)));
  }
  // Packs block b of source src, held at ring place place (b % RingBlocks).
  void PackBlock(int b, size_t place, int src);
  // Packs block b of the sources from .. to - 1 at ring place place, asking
  // for the rows of those ahead.
  void PackSources(int b, size_t place, int from, int to);
  // Packs again the written blocks lo..hi that are held.
  void PackWritten(int lo, int hi);
  // Holds blocks ring places (ring > RingBlocks), keeping those held.
  void Grow(int ring);
  // The reader of count codes (count <= 64) from place shift of block b on.
  CWordReader ReaderAt(int b, int shift, int count) const;
  // The readers of the words of positions [first, first + n), for the
  // splits of every source over the segment that Ensure packed.
  void MakeReaders(int first, int n);

  std::vector<const unsigned char*> Codes, GP;
  int GPMin = 0;
  int SpanFirst = 0;  // the positions the rows may be read over
  int SpanEnd = 0;
  int NoSrc = 0;
  CWorkerPool* Pool = nullptr;
  int Threads = 1;
  // Block b (positions from SpanFirst + 64 b) sits in ring place
  // b % RingBlocks, source s at place * NoSrc + s; RingBlock names the block
  // each place holds (-1 none) and HeldFrom the first source packed there
  // (those after it are packed too).
  int RingBlocks = 0;
  std::vector<int> RingBlock, HeldFrom;
  std::vector<SCodeWord> Words;
  // The varying sources: the place of each source among them (-1 for the
  // others) and their confidence planes, block b's at VarPlace(b, v).
  int NoVar = 0;
  std::vector<int> VarSlot;
  std::vector<SConfidencePlanes> GPWords;
  // Beside each, the least confidence of the block's codes that have an
  // allele or are unphased heterozygotes (LeastConfidence; 255 for none).
  std::vector<unsigned char> GPLeast;
  size_t MaxBytes = static_cast<size_t>(-1);
  // Blocks WrittenLo[s]..WrittenHi[s] of source s (none when Lo > Hi) may
  // be out of date; Written lists the sources with some.
  std::vector<int> WrittenLo, WrittenHi, Written;
  // The readers of word after word of the positions [ReadFirst, ReadFirst +
  // ReadLen) of the last Ensure: a split over them finds its ring places
  // here instead of once a source and word.
  int ReadFirst = 0;
  int ReadLen = -1;
  std::vector<CWordReader> Readers;
};

#endif  // TOLVANE_IMPUTE_POP_SOURCE_BLOCKS_H
