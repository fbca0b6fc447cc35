/*
 * Checks TextEncoder on two code pages. One text encodes fully, one character is lacked by one
 * page but held by the other, and bytes that are not UTF-8 are refused. It then round-trips every
 * byte of every known code page through decoding and encoding, and converts hexadecimal both ways.
 */
#include "interchange/data_text.h"

#include <gtest/gtest.h>

#include <string>

#include "cardfile/charset.h"

namespace {

using cardfile::CodePage1252;
using cardfile::CodePage437;
using interchange::EncodeProblem;
using interchange::TextEncoder;

TEST(TextEncoder, EncodesIntoAPageOrNamesTheMissingCharacter) {
  const TextEncoder oem(CodePage437), ansi(CodePage1252);
  std::string out;
  EncodeProblem problem;
  // Two- and three-byte UTF-8 characters each become a single byte of the page, while ASCII passes
  // through unchanged.
  EXPECT_TRUE(oem.Encode("Cr\xC3\xA8me \xE2\x95\x94", &out, &problem));
  EXPECT_EQ(out, "Cr\x8Ame \xC9");
  EXPECT_FALSE(oem.Encode("\xC5\x93uf", &out, &problem));  // œ
  EXPECT_EQ(problem.kind, EncodeProblem::kNoCharacter);
  // The problem names the missing character itself, not a byte offset.
  EXPECT_EQ(problem.character, char32_t{0x0153});
  // The same text succeeds on the other page, so the page alone decides whether a character is
  // missing.
  EXPECT_TRUE(ansi.Encode("\xC5\x93uf", &out, &problem));
  EXPECT_EQ(out, "\x9Cuf");
  // A byte above 0x7F with no continuation bytes fails as kNotUtf8, not as a missing character.
  EXPECT_FALSE(ansi.Encode("a\xE9", &out, &problem));  // Latin-1, not UTF-8
  EXPECT_EQ(problem.kind, EncodeProblem::kNotUtf8);
  // Every byte of every code page comes back from its character, and
  // decoding gives that character.
  for (size_t i = 0; i < cardfile::kKnownCodePageCount; ++i) {
    const cardfile::CodePageTable& page = *cardfile::kKnownCodePages[i].table;
    const TextEncoder encoder(page);
    for (int byte = 0; byte < 256; ++byte) {
      SCOPED_TRACE(std::to_string(cardfile::kKnownCodePages[i].number) + ", byte " +
                   std::to_string(byte));
      const std::string bytes(1, static_cast<char>(byte));
      if (page[byte] == cardfile::kNoCharacter) {
        // A byte without a character decodes to U+FFFD and is never exact.
        EXPECT_EQ(interchange::DecodeText(bytes, page), "\uFFFD");
        EXPECT_FALSE(encoder.Exact(static_cast<uint8_t>(byte)));
        continue;
      }
      std::string utf8;
      cardfile::AppendUtf8(page[byte], utf8);
      EXPECT_EQ(interchange::DecodeText(bytes, page), utf8);
      // ASSERT ends the test on a failed encode, since out would then hold nothing worth
      // comparing.
      ASSERT_TRUE(encoder.Encode(utf8, &out, &problem));
      EXPECT_EQ(out, bytes);
      EXPECT_TRUE(encoder.Exact(static_cast<uint8_t>(byte)));
    }
  }
}

TEST(HexBytes, BothWays) {
  EXPECT_EQ(interchange::HexBytes(std::string("\x00\x7F\xAB\xFF", 4)), "007FABFF");
  std::string bytes;
  // Parsing accepts either case, while HexBytes always writes upper case.
  EXPECT_TRUE(interchange::ParseHexBytes("007fAbFF", &bytes));
  EXPECT_EQ(bytes, std::string("\x00\x7F\xAB\xFF", 4));
  // An odd length, a non-hexadecimal digit and a leading space are each refused.
  for (const char* bad : {"0", "0G", "x1", " 00"}) {
    EXPECT_FALSE(interchange::ParseHexBytes(bad, &bytes)) << bad;
  }
}

}  // namespace
