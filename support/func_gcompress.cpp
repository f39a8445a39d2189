#include "support/func_gcompress.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/func_bytes16.h"
#include "support/func_geno_codes.h"
#include "support/func_utilities.h"

namespace {

using Bytes = std::vector<unsigned char>;

constexpr int kCodeLimit = geno::kCodeCt;  // raw bytes are codes, below it
constexpr int kFirstPacked = 10;
using geno::kMissing;

// Place values of a code in a 3_5 group. Code 5 is 255, so any group with a
// 5 reaches 255 and is stored raw unless all five are 5 (sum 1285). Codes
// 3, 4 and 6..9 have no digit: kNoDigit pushes the sum past every packed
// value and past 1285, so their group is stored raw as it is.
constexpr int kNoDigit = 2000;
constexpr int s0[kCodeLimit] = {0,   81,       162,      kNoDigit, kNoDigit,
                                255, kNoDigit, kNoDigit, kNoDigit, kNoDigit};
constexpr int s1[kCodeLimit] = {0,   27,       54,       kNoDigit, kNoDigit,
                                255, kNoDigit, kNoDigit, kNoDigit, kNoDigit};
constexpr int s2[kCodeLimit] = {0,   9,        18,       kNoDigit, kNoDigit,
                                255, kNoDigit, kNoDigit, kNoDigit, kNoDigit};
constexpr int s3[kCodeLimit] = {0,   3,        6,        kNoDigit, kNoDigit,
                                255, kNoDigit, kNoDigit, kNoDigit, kNoDigit};
constexpr int s4[kCodeLimit] = {0,   1,        2,        kNoDigit, kNoDigit,
                                255, kNoDigit, kNoDigit, kNoDigit, kNoDigit};
constexpr int kAllMissingSum3_5 = kFirstPacked + 5 * 255;
constexpr unsigned char kAllMissingByte3_5 = 253;

// Place values in a 6_3 group; codes 6..9 reach 255 and make the group raw.
constexpr int ss0[kCodeLimit] = {0, 36, 72, 108, 144, 180, 255, 255, 255, 255};
constexpr int ss1[kCodeLimit] = {0, 6, 12, 18, 24, 30, 255, 255, 255, 255};
constexpr int ss2[kCodeLimit] = {0, 1, 2, 3, 4, 5, 255, 255, 255, 255};

// A packing: group size, digit base, the largest group byte, the byte for an
// all-missing group and the group sum that writes it (both 0 when the
// packing has none).
struct SPacking {
  int Group;
  int Base;
  int MaxGroupByte;
  int AllMissingByte;
  int AllMissingSum;
};
constexpr SPacking kPacking3_5 = {5, 3, 252, kAllMissingByte3_5, kAllMissingSum3_5};
constexpr SPacking kPacking6_3 = {3, 6, 225, 0, 0};

// The place-value tables of each packing, most significant place first.
constexpr const int* kPlaces3_5[] = {s0, s1, s2, s3, s4};
constexpr const int* kPlaces6_3[] = {ss0, ss1, ss2};
static_assert(sizeof kPlaces3_5 / sizeof kPlaces3_5[0] == kPacking3_5.Group, "3_5 places");
static_assert(sizeof kPlaces6_3 / sizeof kPlaces6_3[0] == kPacking6_3.Group, "6_3 places");

// True when a byte of codes[0..n-1] is `limit` or more.
bool AnyAtLeast(const unsigned char* codes, int n, unsigned char limit) {
  bytes16::V16 at_limit = {};
  int i = bytes16::ForEachBlock(
      n,
      [&](int at) {
        bytes16::PrefetchAhead(codes + at);
        at_limit |= bytes16::AtLeast(bytes16::Load(codes + at), limit);
      },
      [] {});
  bool any = bytes16::Any(at_limit);
  for (; i < n; i++) any |= codes[i] >= limit;
  return any;
}

// A byte of 10 or more would read back as a packed group, so it is refused.
void RequirePackableCodes(const unsigned char* codes, int n) {
  if (!AnyAtLeast(codes, n, kCodeLimit)) return;
  for (int i = 0; i < n; i++) {
    if (codes[i] >= kCodeLimit) Abort("Genotype code %d cannot be packed.\n", codes[i]);
  }
}

void WriteBlock(const Bytes& packed, FILE* f, const char* name) {
  const std::int32_t count = static_cast<std::int32_t>(packed.size());
  Myfwrite(&count, sizeof count, 1, f, name);
  if (count > 0) Myfwrite(packed.data(), 1, packed.size(), f, name);
}

// Packs codes[0..n-1] group by group: a group whose sum of place values
// (plus kFirstPacked) stays below 255 is that one byte, the all-missing sum
// gives the all-missing byte, any other group stays raw, and so does the
// tail of fewer than kGroup codes.
template <int kGroup>
Bytes PackGroups(const SPacking& packing, const int* const (&places)[kGroup],
                 const unsigned char* codes, int n) {
  Bytes out(static_cast<std::size_t>(n));  // a block never has more bytes than codes
  unsigned char* o = out.data();
  const int full = n / kGroup * kGroup;
  for (int i = 0; i < full; i += kGroup) {
    const unsigned char* c = codes + i;
    int v = kFirstPacked;
    for (int k = 0; k < kGroup; k++) v += places[k][c[k]];
    if (v < 255) {
      *o++ = static_cast<unsigned char>(v);
    } else if (packing.AllMissingByte != 0 && v == packing.AllMissingSum) {
      *o++ = static_cast<unsigned char>(packing.AllMissingByte);
    } else {
      memcpy(o, c, kGroup);
      o += kGroup;
    }
  }
  if (n > full) memcpy(o, codes + full, static_cast<std::size_t>(n - full));
  o += n - full;
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

constexpr unsigned char kFirstRawCode6_3 = 6;  // codes from 6 on make their 6_3 group raw

// Packs the 8 groups of codes[0..23] into out[0..7], reading codes[0..25];
// returns the high bit of each of codes[0..25] that is kFirstRawCode6_3 or
// more (out is then of no use). Byte i of x * (1 + 6 * 2^8 + 36 * 2^16) for
// eight codes x of 0..5 (in little-endian order) is 36 b[i-2] + 6 b[i-1] +
// b[i], at most 215, so no byte carries into the next: bytes 2 and 5 are the
// groups b0..b2 and b3..b5.
std::uint64_t PackEightGroups6_3(const unsigned char* codes, unsigned char* out) {
  constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
  constexpr std::uint64_t kPlaces = 1 + (6 << 8) + (36 << 16);
  std::uint64_t groups = 0;
  std::uint64_t raw = 0;
  for (int q = 0; q < 4; ++q) {
    std::uint64_t x;
    memcpy(&x, codes + 6 * q, sizeof x);
    // Exact for every byte value: the low seven bits cannot carry out.
    raw |=
        (x | ((x & 0x7F * kEachByte) + (128 - kFirstRawCode6_3) * kEachByte)) & (0x80 * kEachByte);
    const std::uint64_t p = x * kPlaces;
    groups |= ((p >> 16) & 0xFF) << (16 * q);
    groups |= ((p >> 40) & 0xFF) << (16 * q + 8);
  }
  groups += kFirstPacked * kEachByte;
  memcpy(out, &groups, sizeof groups);
  return raw;
}

// Packs a 6_3 row of codes 0..5 (every unphased row) into `packed`, the same
// as PackGroups would: every group is one byte 10 + 36 c0 + 6 c1 + c2 (at
// most 225), then the tail raw. Returns false, with `packed` of no use, when
// a code is kFirstRawCode6_3 or more; the row is read once either way.
bool PackSmallCodes6_3(const unsigned char* codes, int n, Bytes& packed) {
  constexpr int kGroup = kPacking6_3.Group;
  const int full = n / kGroup * kGroup;
  packed.resize(static_cast<std::size_t>(full / kGroup + (n - full)));
  unsigned char* o = packed.data();
  int i = 0;
  if (bytes16::kLittleEndian) {
    std::uint64_t raw = 0;
    for (; i + 26 <= n; i += 24, o += 8) {
      bytes16::PrefetchAhead(codes + i);
      raw |= PackEightGroups6_3(codes + i, o);
    }
    if (raw != 0) return false;
  }
  for (; i < full; i += kGroup, ++o) {
    const unsigned char* c = codes + i;
    if (c[0] >= kFirstRawCode6_3 || c[1] >= kFirstRawCode6_3 || c[2] >= kFirstRawCode6_3)
      return false;
    *o = static_cast<unsigned char>(kFirstPacked + 36 * c[0] + 6 * c[1] + c[2]);
  }
  for (; i < n; ++i, ++o) {
    if (codes[i] >= kFirstRawCode6_3) return false;
    *o = codes[i];
  }
  return true;
}

// Reads the count and the packed bytes of one block. Row means `packed`
// holds the block's bytes; a count above max_bytes is refused before any
// allocation, so a damaged count cannot ask for a huge buffer.
EGBlock ReadBlockBytes(FILE* f, int max_bytes, Bytes& packed) {
  std::int32_t count = 0;
  if (Myfread(&count, sizeof count, 1, f) != 1) return EGBlock::Invalid;
  if (count == -1) return EGBlock::End;
  if (count < -1 || count > max_bytes) return EGBlock::Invalid;
  packed.resize(static_cast<std::size_t>(count));
  if (count > 0 && Myfread(packed.data(), 1, packed.size(), f) != packed.size())
    return EGBlock::Invalid;
  return EGBlock::Row;
}

// Splits a group byte into its codes, most significant first. Returns the
// number of codes, or 0 for a byte outside the packing's table.
int DecodeGroupByte(const SPacking& packing, unsigned char b, unsigned char* codes) {
  if (packing.AllMissingByte != 0 && b == packing.AllMissingByte) {
    for (int k = 0; k < packing.Group; k++) codes[k] = kMissing;
    return packing.Group;
  }
  if (b < kFirstPacked || b > packing.MaxGroupByte) return 0;
  int x = b - kFirstPacked;
  for (int k = packing.Group - 1; k >= 0; k--) {
    codes[k] = static_cast<unsigned char>(x % packing.Base);
    x /= packing.Base;
  }
  return packing.Group;
}

// The codes of every byte of a packing, from DecodeGroupByte once per run,
// so that unpacking a row costs one lookup per byte instead of divisions.
struct SGroupTable {
  unsigned char Codes[256][8];  // padded, so that a group can be stored as one word
  unsigned char NoCode[256];    // 0 for a byte outside the packing's table
};

SGroupTable MakeGroupTable(const SPacking& packing) {
  SGroupTable t = {};
  for (int b = 0; b < 256; b++)
    t.NoCode[b] = static_cast<unsigned char>(
        DecodeGroupByte(packing, static_cast<unsigned char>(b), t.Codes[b]));
  return t;
}

const SGroupTable& GroupTable(const SPacking& packing) {
  static const SGroupTable table3_5 = MakeGroupTable(kPacking3_5);
  static const SGroupTable table6_3 = MakeGroupTable(kPacking6_3);
  return packing.Group == kPacking3_5.Group ? table3_5 : table6_3;
}

// Unpacks `packed` into dst[0..size-1]; returns the number of codes, or -1
// when the bytes are not a valid block of at most size codes. A raw byte
// starts a raw group, or the tail when fewer than a group's bytes remain.
template <int kGroup>
int Unpack(const SPacking& packing, const Bytes& packed, unsigned char* dst, int size) {
  const int n_bytes = static_cast<int>(packed.size());
  const unsigned char* in = packed.data();
  const SGroupTable& table = GroupTable(packing);
  int out = 0;
  int i = 0;
  while (i < n_bytes) {
    const unsigned char b = in[i];
    if (b >= kFirstPacked) {
      // Every valid group byte of a packing holds kGroup codes.
      if (table.NoCode[b] == 0 || kGroup > size - out) return -1;
      if (size - out >= 8) {
        memcpy(dst + out, table.Codes[b], 8);  // the padding is overwritten by what follows
      } else {
        memcpy(dst + out, table.Codes[b], kGroup);
      }
      out += kGroup;
      i++;
      continue;
    }
    const int k = (i + kGroup > n_bytes) ? n_bytes - i : kGroup;
    if (k > size - out) return -1;
    for (int j = 0; j < k; j++, i++) {
      const unsigned char code = in[i];
      if (code >= kCodeLimit) return -1;
      dst[out++] = code;
    }
  }
  return out;
}

SGBlockRead ReadAndUnpack(const SPacking& packing, unsigned char* dst, int size, FILE* f) {
  if (size < 0) size = 0;
  Bytes packed;
  // Every packed byte holds at least one code, so a block of at most size
  // codes has at most size bytes.
  const EGBlock status = ReadBlockBytes(f, size, packed);
  if (status != EGBlock::Row) return {status, 0};
  const int n = packing.Group == kPacking3_5.Group
                    ? Unpack<kPacking3_5.Group>(packing, packed, dst, size)
                    : Unpack<kPacking6_3.Group>(packing, packed, dst, size);
  if (n < 0) return {EGBlock::Invalid, 0};
  return {EGBlock::Row, n};
}

}  // namespace

void CGCompress::WriteCompressedG_3_5(const unsigned char* codes, int n, FILE* f,
                                      const char* name) const {
  if (n < 0) n = 0;
  RequirePackableCodes(codes, n);
  WriteBlock(PackGroups(kPacking3_5, kPlaces3_5, codes, n), f, name);
}

void CGCompress::WriteCompressedG_6_3(const unsigned char* codes, int n, FILE* f,
                                      const char* name) const {
  if (n < 0) n = 0;
  Bytes packed;
  if (!PackSmallCodes6_3(codes, n, packed)) {
    RequirePackableCodes(codes, n);
    packed = PackGroups(kPacking6_3, kPlaces6_3, codes, n);
  }
  WriteBlock(packed, f, name);
}

SGBlockRead CGCompress::ReadCompressedG_3_5(unsigned char* dst, int size, FILE* f) const {
  return ReadAndUnpack(kPacking3_5, dst, size, f);
}

SGBlockRead CGCompress::ReadCompressedG_6_3(unsigned char* dst, int size, FILE* f) const {
  return ReadAndUnpack(kPacking6_3, dst, size, f);
}

SGBlockRead CGCompress::ReadSkipCompressed(FILE* f) const {
  std::int32_t count = 0;
  if (Myfread(&count, sizeof count, 1, f) != 1) return {EGBlock::Invalid, 0};
  if (count == -1) return {EGBlock::End, 0};
  if (count < -1) return {EGBlock::Invalid, 0};
  // Read through the bytes rather than seek, so a block cut short is seen.
  unsigned char scratch[4096];
  std::size_t left = static_cast<std::size_t>(count);
  while (left > 0) {
    const std::size_t chunk = left < sizeof scratch ? left : sizeof scratch;
    if (Myfread(scratch, 1, chunk, f) != chunk) return {EGBlock::Invalid, 0};
    left -= chunk;
  }
  return {EGBlock::Row, 0};
}
