// The built-in statement grammar text: its exact content and the action codes
// it carries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "control/func_lexer.h"

namespace {

// SHA-256 of a byte string as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& data) {
  static const uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  std::string msg = data;
  const uint64_t bit_len = static_cast<uint64_t>(data.size()) * 8;
  msg.push_back(static_cast<char>(0x80));
  while (msg.size() % 64 != 56) msg.push_back('\0');
  for (int i = 7; i >= 0; --i) msg.push_back(static_cast<char>((bit_len >> (8 * i)) & 0xff));
  for (size_t block = 0; block < msg.size(); block += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      w[i] = 0;
      for (int j = 0; j < 4; ++j) {
        w[i] = (w[i] << 8) | static_cast<unsigned char>(msg[block + 4 * i + j]);
      }
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      const uint32_t ch = (e & f) ^ (~e & g);
      const uint32_t t1 = hh + s1 + ch + k[i] + w[i];
      const uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      const uint32_t t2 = s0 + maj;
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
  }
  std::string hex;
  char buf[9];
  for (uint32_t word : h) {
    std::snprintf(buf, sizeof buf, "%08x", word);
    hex += buf;
  }
  return hex;
}

std::string BuiltGrammar() {
  CLex lex;
  const int len = lex.MakeUpGramBuf();
  EXPECT_EQ(static_cast<size_t>(len), lex.GetGramBuf().size());
  return lex.GetGramBuf();
}

TEST(LexGrammar, Sha256OfKnownTexts) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(std::string(1000, 'a')),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

TEST(LexGrammar, TextIsExactlyTheFixedGrammar) {
  const std::string gram = BuiltGrammar();
  EXPECT_EQ(gram.size(), 4113u);
  EXPECT_EQ(Sha256Hex(gram), "03f204dfe60684f5faba1fbd9a98ed97cfbbdd54ec2d8f6027c57de4c1e4ca89");
  EXPECT_EQ(gram.rfind("<3{<0{%3E24{title}<3E5{=}<3A1E2{string}<3{;}}", 0), 0u);
  const std::string tail =
      "<4{<3A89E24{run_pedimpute}<3{;}<3{<2{<3E24{pedimpute_options}"
      "<3E5{=}<3A83E2{string}<3{;}}}}}}";
  ASSERT_GE(gram.size(), tail.size());
  EXPECT_EQ(gram.substr(gram.size() - tail.size()), tail);
}

TEST(LexGrammar, AddToGramDropsBlanksTabsAndLineFeeds) {
  CLex lex;
  const char* const pieces[] = {"<3{ <0{", "\t%3E24{title}\n", "\r}}", ""};
  EXPECT_EQ(lex.AddToGram(pieces), 21);
  EXPECT_EQ(lex.GetGramBuf(), "<3{<0{%3E24{title}\r}}");
}

// Every action code on the items of the grammar, with the number of items
// carrying it.
std::map<int, int> ActionCodesOfGrammar(const std::string& gram) {
  std::map<int, int> count;
  for (size_t i = 0; i + 2 < gram.size(); ++i) {
    if ((gram[i] != '<' && gram[i] != '%') || gram[i + 2] != 'A') continue;
    ++count[std::atoi(gram.c_str() + i + 3)];
  }
  return count;
}

TEST(LexGrammar, ActionCodesCarried) {
  const std::map<int, int> count = ActionCodesOfGrammar(BuiltGrammar());
  for (int code = 1; code <= 100; ++code) {
    const bool carried = (code < 50 || code > 51) && (code < 80 || code > 81);
    int expected = carried ? 1 : 0;
    if (code == kActSwClose || code == kActSwSize || code == kActSwOverlap) expected = 2;
    if (code == kActToolOptions) expected = 3;
    const auto it = count.find(code);
    EXPECT_EQ(it == count.end() ? 0 : it->second, expected) << "action code " << code;
  }
  EXPECT_EQ(count.size(), 96u);
}

}  // namespace
