#include "cardfile/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/card_fixture.h"

namespace cardfile {
namespace {

using testing_support::CardFileBuilder;
using testing_support::GetLink;
using testing_support::SetLink;

const uint8_t* Bytes(const std::string& image) {
  return reinterpret_cast<const uint8_t*>(image.data());
}

// The fixture lays its records out on its own; the view must find the same
// texts and link words in them, in every geometry, for the header and for
// cards whose links are all different.
TEST(RecordView, ReadsWhatTheFixtureWroteInEveryGeometry) {
  const struct {
    uint8_t first_group, second_group;
    size_t record_size;
  } cases[] = {{1, 1, 138}, {2, 1, 199}, {1, 3, 260}, {4, 1, 321}, {3, 3, 382}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.first_group) + " + " + std::to_string(c.second_group));
    const int slots = c.first_group + c.second_group;
    CardFileBuilder builder(c.first_group, c.second_group);
    builder.Title("Titre");
    std::vector<std::string> texts;
    for (int i = 1; i <= slots; ++i) texts.push_back("slot " + std::to_string(i));
    texts.back() = std::string(60, 'z');  // a full last slot, just before the links
    builder.Card(texts);
    builder.Card({"", "b"});
    builder.Card({"c"});
    builder.Free();
    builder.ListOrder({3, 1, 2});
    std::string image = builder.Build();
    SetLink(image, 4, SelfIndex, 0xA1B2C3D4);  // word 0 of a free record: any value

    const RecordLayout layout(slots);
    ASSERT_EQ(layout.Size(), c.record_size);
    ASSERT_EQ(image.size(), 5 * c.record_size);

    const RecordView header(Bytes(image), layout);
    EXPECT_EQ(header.SlotText(1), "Titre");
    EXPECT_EQ(header.SlotLength(2), 56);  // the info block, shaped like a slot
    EXPECT_EQ(header.Link(FreeHead), 4u);
    EXPECT_EQ(header.Link(FirstCard), 3u);
    EXPECT_EQ(header.Link(LastCard), 2u);

    const RecordView first(Bytes(image) + layout.RecordAt(1), layout);
    for (int i = 1; i <= slots; ++i) EXPECT_EQ(first.SlotText(i), texts[size_t(i) - 1]);
    EXPECT_EQ(RecordView(Bytes(image) + layout.RecordAt(2), layout).SlotText(2), "b");
    for (uint32_t r = 1; r <= 4; ++r) {
      SCOPED_TRACE(r);
      const RecordView record(Bytes(image) + layout.RecordAt(r), layout);
      for (LinkWord w : {SelfIndex, NextFree, NextCard, PrevCard}) {
        EXPECT_EQ(record.Link(w), GetLink(image, r, w)) << "word " << w;
        EXPECT_EQ(LinkWordOf(Bytes(image) + layout.LinkBlockAt(r), w), GetLink(image, r, w));
      }
    }
  }
}

// Written through the view, read back by the fixture: each word lands in its
// own four bytes, low byte first, and the slots before it are untouched.
TEST(RecordView, SetLinkWritesEachWordInItsPlaceLowByteFirst) {
  std::string image = CardFileBuilder(2, 1).Title("t").Build();
  image += image;  // two records: the second has the header's bytes, as a card
  const RecordLayout layout(3);
  const std::string before = image;
  const MutableRecordView record(reinterpret_cast<uint8_t*>(image.data()) + layout.RecordAt(1),
                                 layout);
  const uint32_t values[] = {0x04030201, 7, 0xFFFFFFFF, 20'000'000};
  for (LinkWord w : {SelfIndex, NextFree, NextCard, PrevCard}) record.SetLink(w, values[w]);
  for (LinkWord w : {SelfIndex, NextFree, NextCard, PrevCard}) {
    EXPECT_EQ(GetLink(image, 1, w), values[w]) << "word " << w;
  }
  const size_t links = 199 + 183;  // record 1's link block
  EXPECT_EQ(image.substr(links, 4), std::string("\x01\x02\x03\x04", 4));
  EXPECT_EQ(image.substr(links + 12, 4), std::string("\x00\x2D\x31\x01", 4));
  EXPECT_EQ(image.substr(0, links), before.substr(0, links));
}

// Length bytes are distrusted: a text never runs past its slot, and a slot
// whose length byte is above 60 has no tail to clear.
TEST(RecordView, SlotTextsAndTailsKeepToTheirSlot) {
  const struct {
    const char* name;
    uint8_t length;
    uint8_t tail_byte;  // written after the text
    size_t text_size;
    bool tail_clear;
  } cases[] = {
      {"empty", 0, 0, 0, true},          {"empty, dirty tail", 0, 'x', 0, false},
      {"short", 5, 0, 5, true},          {"short, dirty tail", 5, 'x', 5, false},
      {"59, dirty", 59, 'x', 59, false}, {"full", 60, 'x', 60, true},
      {"61", 61, 'x', 60, true},         {"255", 255, 'x', 60, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two slots and a link block; the second slot holds a marker that a text
    // of slot 1 must not reach.
    std::vector<uint8_t> bytes(RecordLayout(2).Size(), 'a');
    bytes[0] = c.length;
    if (size_t{c.length} + 1 < SlotSize) bytes[size_t{c.length} + 1] = c.tail_byte;
    for (size_t k = size_t{c.length} + 2; k < SlotSize; ++k) bytes[k] = 0;
    bytes[SlotSize] = 3;
    const MutableRecordView record(bytes.data(), RecordLayout(2));
    EXPECT_EQ(record.SlotText(1).size(), c.text_size);
    EXPECT_EQ(record.SlotText(1).find('\x03'), std::string_view::npos);
    EXPECT_EQ(record.SlotTailIsClear(1), c.tail_clear);
    record.ClearSlotTail(1);
    EXPECT_TRUE(record.SlotTailIsClear(1));
    EXPECT_EQ(record.SlotLength(1), c.length);
    EXPECT_EQ(record.SlotText(2), "aaa");
  }
}

TEST(RecordView, SetSlotTextWritesALengthByteAndAtMost60Characters) {
  for (const size_t size : {size_t{0}, size_t{1}, size_t{60}, size_t{61}, size_t{200}}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> bytes(RecordLayout(2).Size(), 0);
    const MutableRecordView record(bytes.data(), RecordLayout(2));
    const std::string text(size, 'q');
    record.SetSlotText(2, text);
    EXPECT_EQ(bytes[SlotSize], std::min<size_t>(size, 60));
    EXPECT_EQ(record.SlotText(2), text.substr(0, 60));
    EXPECT_EQ(record.Link(SelfIndex), 0u);  // the link block after the slot is untouched
    EXPECT_EQ(record.SlotLength(1), 0);
  }
}

}  // namespace
}  // namespace cardfile
