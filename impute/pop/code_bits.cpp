// Codes to packed haplotype rows (see the header).
#include "impute/pop/code_bits.h"

#include <cstdint>

#include "support/func_bytes16.h"
#include "support/func_geno_codes.h"

namespace {

using bytes16::V16;

// A code's planes as the bits of one byte, looked up by the code: one
// shuffle of 16 codes takes the place of a compare per code and plane.
constexpr unsigned char kFirst1Bit = 1;
constexpr unsigned char kFirst2Bit = 2;
constexpr unsigned char kSecond1Bit = 4;
constexpr unsigned char kSecond2Bit = 8;
constexpr unsigned char kUnphasedBit = 16;

// The plane bits of code c < 16 (codes from kCodeCt on: none).
constexpr unsigned char PlaneBits(unsigned char c) {
  using namespace geno;
  unsigned char b = 0;
  if (c == kHom1 || c == kPhased12 || c == kPat1) b |= kFirst1Bit;
  if (c == kHom2 || c == kPhased21 || c == kPat2) b |= kFirst2Bit;
  if (c == kHom1 || c == kPhased21 || c == kMat1) b |= kSecond1Bit;
  if (c == kHom2 || c == kPhased12 || c == kMat2) b |= kSecond2Bit;
  if (c == kHet) b |= kUnphasedBit;
  return b;
}

constexpr unsigned char kTableSize = bytes16::kLanes;
static_assert(geno::kCodeCt <= kTableSize, "every code has a place in the table");

struct SPlaneTable {
  unsigned char Bits[kTableSize] = {};
};

constexpr SPlaneTable MakePlaneTable() {
  SPlaneTable t;
  for (unsigned char c = 0; c < kTableSize; ++c) t.Bits[c] = PlaneBits(c);
  return t;
}

constexpr SPlaneTable kPlaneTable = MakePlaneTable();

// Lanes whose confidence is below gp_min.
V16 LowConfidence(V16 gp, int gp_min) {
  if (gp_min <= 0) return V16{};
  if (gp_min > 255) return bytes16::Splat(0xFF);
  return (V16)(gp < bytes16::Splat(static_cast<unsigned char>(gp_min)));
}

// Bit k set where lane k of bits has bit.
std::uint64_t PlaneOf(V16 bits, unsigned char bit) {
  return bytes16::LaneBits(bytes16::Equal(bits & bytes16::Splat(bit), bit));
}

}  // namespace

void PackCodeWordTo(const unsigned char* codes, const unsigned char* gp, int gp_min, int count,
                    SCodeWord& out) {
  constexpr int kLanes = bytes16::kLanes;
  // The planes are kept apart from out until the end: out may lie over the
  // codes for all the compiler knows.
  SCodeWord w;
  const V16 table = bytes16::Load(kPlaneTable.Bits);
  auto add = [&](V16 c, const unsigned char* g, int p) {
    // Codes past the table read none.
    V16 bits = bytes16::LookUp(table, c);
    if (g != nullptr) bits &= ~LowConfidence(bytes16::Load(g), gp_min);
    w.First1 |= PlaneOf(bits, kFirst1Bit) << p;
    w.First2 |= PlaneOf(bits, kFirst2Bit) << p;
    w.Second1 |= PlaneOf(bits, kSecond1Bit) << p;
    w.Second2 |= PlaneOf(bits, kSecond2Bit) << p;
    w.Unphased |= PlaneOf(bits, kUnphasedBit) << p;
  };
  int p = 0;
  for (; p + kLanes <= count; p += kLanes)
    add(bytes16::Load(codes + p), gp != nullptr ? gp + p : nullptr, p);
  if (p < count && count >= kLanes) {
    // The last 16 codes again: those read before set the same bits again.
    const int at = count - kLanes;
    add(bytes16::Load(codes + at), gp != nullptr ? gp + at : nullptr, at);
  } else if (p < count) {
    // Fewer than 16 codes, in full lanes: missing codes after them set no
    // bit.
    unsigned char c[kLanes];
    unsigned char g[kLanes];
    for (int k = 0; k < kLanes; ++k) {
      c[k] = k < count ? codes[k] : geno::kMissing;
      g[k] = k < count && gp != nullptr ? gp[k] : 0;
    }
    add(bytes16::Load(c), gp != nullptr ? g : nullptr, 0);
  }
  out.First1 = w.First1;
  out.First2 = w.First2;
  out.Second1 = w.Second1;
  out.Second2 = w.Second2;
  out.Unphased = w.Unphased;
}

SCodeWord PackCodeWord(const unsigned char* codes, const unsigned char* gp, int gp_min, int count) {
  SCodeWord out;
  PackCodeWordTo(codes, gp, gp_min, count, out);
  return out;
}

SUnknownPair SplitCodeBits(const unsigned char* codes, const unsigned char* gp, int gp_min,
                           CAlleleBits& rows, int r) {
  return SplitWords(rows, r, [&](int w, int count) {
    const int from = w * CAlleleBits::kWordBits;
    return PackCodeWord(codes + from, gp != nullptr ? gp + from : nullptr, gp_min, count);
  });
}
