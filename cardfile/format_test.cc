/*
 * Checks the format's byte-level rules on in-memory blocks: the byte order of link words, the
 * template's exact bytes, how completion mixes stored and template bytes, how ProbeHeader judges
 * stored bytes, and which kinds and geometries open.
 */
#include "cardfile/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace cardfile {
namespace {

TEST(Format, LinkWordsAreLittleEndian) {
  TRecordFrame frame;
  frame.SetLink(SelfIndex, 0x04030201);
  frame.SetLink(LastCard, 20'000'000);
  // The frame's link block starts at 6 × 61 = 366; 20,000,000 is 0x01312D00, stored low byte first
  // at bytes 378 to 381, the word that LastCard and PrevCard share.
  const uint8_t expected[16] = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x2D, 0x31, 0x01};
  EXPECT_EQ(0, std::memcmp(&frame.bytes[366], expected, 16));
  EXPECT_EQ(frame.Link(SelfIndex), 0x04030201u);
  EXPECT_EQ(frame.Link(PrevCard), 20'000'000u);
}

TEST(Format, InfoTemplateBytes) {
  const uint8_t expected[61] = {
      0x38, 0x55, 0x51, 0x01, 0x01, 0x51, 0x51, 0x41, 0,    0,    0,    0, 0,    0,    0, 0,
      0,    0,    0,    0,    0,    0,    0xB5, 0x01, 0x4E, 0x59, 0x59, 0, 0x4E, 0x4E, 0, 0x4E,
      0x01, 0x01, 0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0,    0,    0, 0,
      0,    0,    0,    0,    0,    0,    0,    0x0A, 0x59, 0,    0,    0, 0};
  EXPECT_EQ(0, std::memcmp(InfoTemplate.bytes.data(), expected, 61));
  EXPECT_EQ(InfoTemplate.Word(TInfoBlock::Signature), kOemSignature);
  EXPECT_EQ(InfoTemplate.Word(TInfoBlock::CodePage), 437);
}

// A short info block takes the template's bytes past its length, so the
// geometry of a short block can be half stored and half template: with
// InfoLength 32 the first group is the stored 3, the second the template's 1.
TEST(Format, CompletedInfoTakesTheTemplatePastTheStoredLength) {
  TInfoBlock stored;
  // Every stored byte is 0x03, so a group count of 3 shows a stored byte and 1 a template byte.
  // Length 0 also takes the template's OEM signature byte 0x55, while from length 4 on the stored
  // ANSI byte stays.
  stored.bytes.fill(0x03);
  stored[TInfoBlock::Signature] = 0xDA;  // ANSI
  const struct {
    uint8_t info_length;
    int slots;
    uint16_t record_size;
    uint8_t signature_low;
  } cases[] = {{0, 2, 138, 0x55},  {4, 2, 138, 0xDA},  {31, 2, 138, 0xDA}, {32, 4, 260, 0xDA},
               {33, 6, 382, 0xDA}, {56, 6, 382, 0xDA}, {60, 6, 382, 0xDA}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.info_length});
    stored[TInfoBlock::InfoLength] = c.info_length;
    const TInfoBlock info = CompletedInfo(stored);
    EXPECT_EQ(info[TInfoBlock::InfoLength], std::max<uint8_t>(c.info_length, 56));
    const int slots = info[TInfoBlock::FirstGroupSlots] + info[TInfoBlock::SecondGroupSlots];
    EXPECT_EQ(slots, c.slots);
    EXPECT_EQ(RecordSizeFor(slots), c.record_size);
    EXPECT_EQ(info[TInfoBlock::Signature], c.signature_low);
    // Bytes past 56 never come from the template.
    EXPECT_EQ(info[57], 0x03);
  }
}

TEST(Format, ProbeHeaderJudgesTheStoredBytes) {
  const struct {
    uint8_t signature_low, signature_high, version, info_length;
    ProbeVerdict verdict;
  } cases[] = {
      {0x55, 0x51, 8, 56, ProbeVerdict::kCardFile},
      {0xDA, 0x51, 0, 0, ProbeVerdict::kCardFile},  // judged before completion
      {0x55, 0x52, 1, 56, ProbeVerdict::kNoSignature},
      {0xDB, 0x51, 1, 56, ProbeVerdict::kNoSignature},
      {0x55, 0x51, 9, 56, ProbeVerdict::kVersionTooHigh},
  };
  for (const auto& c : cases) {
    // first[61] is the stored InfoLength, 62-63 the signature and 64 the Version, matching info
    // bytes 0 to 3.
    uint8_t first[kProbeSize] = {};
    first[61] = c.info_length;
    first[62] = c.signature_low;
    first[63] = c.signature_high;
    first[64] = c.version;
    TInfoBlock info;
    EXPECT_EQ(ProbeHeader(first, info), c.verdict);
    // The length byte stays as stored; a short card file block is completed.
    EXPECT_EQ(info[TInfoBlock::InfoLength], c.info_length);
    // Only a card file with a length below 56 is completed, which turns the otherwise zero
    // FileKind into the template's 'Q'.
    const bool completed = c.verdict == ProbeVerdict::kCardFile && c.info_length < 56;
    EXPECT_EQ(info[TInfoBlock::FileKind], completed ? 'Q' : 0);
  }
}

TEST(Format, OpensWithALetterKindAndAFittingGeometry) {
  TInfoBlock info = InfoTemplate;
  EXPECT_TRUE(OpensWith(info));
  // '@' and '[' lie just before 'A' and just after 'Z'.
  for (uint8_t kind : {uint8_t{'@'}, uint8_t{'['}, uint8_t{'a'}, uint8_t{0}}) {
    info[TInfoBlock::FileKind] = kind;
    EXPECT_FALSE(OpensWith(info)) << int{kind};
  }
  info[TInfoBlock::FileKind] = 'Z';
  const struct {
    uint8_t a, b;
    bool opens;
  } geometries[] = {{0, 2, true}, {6, 0, true}, {1, 0, false}, {3, 4, false}, {200, 58, false}};
  for (const auto& g : geometries) {
    info[TInfoBlock::FirstGroupSlots] = g.a;
    info[TInfoBlock::SecondGroupSlots] = g.b;
    EXPECT_EQ(OpensWith(info), g.opens) << int{g.a} << " + " << int{g.b};
  }
}

}  // namespace
}  // namespace cardfile
