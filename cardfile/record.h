// A record's bytes: where its slots and link words lie for a geometry, and a
// view that reads and writes them. The one place that knows the record
// layout: every reader and writer of records goes through it.
//
// A record of c slots is c slots of 61 bytes followed by four little-endian
// 32-bit link words. Record n begins at byte n times the record size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace cardfile {

// A slot: a length byte and up to 60 one-byte characters.
constexpr size_t SlotSize = 61;
constexpr uint8_t kSlotTextMax = 60;

// Every record, in memory, passes through a frame of six slots.
constexpr int kFrameSlots = 6;
constexpr size_t kLinkWords = 4;
constexpr size_t kLinkBlockSize = 4 * kLinkWords;
constexpr size_t kFrameSize = kFrameSlots * SlotSize + kLinkBlockSize;
static_assert(kFrameSize == 382);

// Link words. A card's and the header's share the positions.
enum LinkWord : size_t {
  SelfIndex = 0,
  NextFree = 1,
  NextCard = 2,
  PrevCard = 3,
  // In the header record:
  FreeHead = 1,
  FirstCard = 2,
  LastCard = 3,
};

// Little-endian numbers, by shifts.
inline uint32_t DecodeFixed32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void EncodeFixed32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}
inline uint16_t DecodeFixed16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void EncodeFixed16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// Where things lie in a record of `slots` slots, and in the file. Offsets in
// the file are 64-bit: a record number of 32 bits times 382 does not fit 32.
class RecordLayout {
 public:
  constexpr explicit RecordLayout(int slots) : slots_(slots) {}

  constexpr int Slots() const { return slots_; }
  // 61 bytes a slot and the link block.
  constexpr size_t Size() const { return SlotSize * static_cast<size_t>(slots_) + kLinkBlockSize; }
  // Slot i, from 1 to Slots(), in the record.
  static constexpr size_t SlotOffset(int i) { return SlotSize * static_cast<size_t>(i - 1); }
  constexpr size_t LinkBlockOffset() const { return SlotSize * static_cast<size_t>(slots_); }
  // Link word w in the link block, and in the record.
  static constexpr size_t LinkOffsetInBlock(LinkWord w) { return 4 * size_t{w}; }
  constexpr size_t LinkOffset(LinkWord w) const { return LinkBlockOffset() + LinkOffsetInBlock(w); }

  // In the file: record n, and its link block.
  constexpr uint64_t RecordAt(uint64_t n) const { return n * Size(); }
  constexpr uint64_t LinkBlockAt(uint64_t n) const { return RecordAt(n) + LinkBlockOffset(); }

 private:
  int slots_;
};
static_assert(RecordLayout(2).Size() == 138 && RecordLayout(6).Size() == 382);
static_assert(RecordLayout(2).LinkOffset(LastCard) == 134);
static_assert(RecordLayout(kFrameSlots).Size() == kFrameSize);

// Link word w of a link block on its own, as read from LinkBlockAt.
inline uint32_t LinkWordOf(const uint8_t* link_block, LinkWord w) {
  return DecodeFixed32(link_block + RecordLayout::LinkOffsetInBlock(w));
}

// The bytes of one record, by its layout: its slots, their lengths and
// texts, and its link words. Byte is uint8_t to write through the view,
// const uint8_t to read. The view holds no bytes of its own.
template <typename Byte>
class BasicRecordView {
 public:
  BasicRecordView(Byte* bytes, RecordLayout layout) : bytes_(bytes), layout_(layout) {}

  const RecordLayout& Layout() const { return layout_; }
  int Slots() const { return layout_.Slots(); }
  Byte* Data() const { return bytes_; }

  // Record slot i, from 1 to Slots(): its length byte and its characters.
  Byte* Slot(int i) const { return bytes_ + RecordLayout::SlotOffset(i); }
  // The length byte as stored, possibly above 60.
  uint8_t SlotLength(int i) const { return Slot(i)[0]; }
  // The slot's text, cut to what the slot can hold.
  std::string_view SlotText(int i) const {
    const uint8_t length = SlotLength(i) < kSlotTextMax ? SlotLength(i) : kSlotTextMax;
    return {reinterpret_cast<const char*>(Slot(i) + 1), length};
  }
  // Whether every byte after the text is zero, as this system writes slots.
  bool SlotTailIsClear(int i) const {
    for (size_t k = size_t{SlotLength(i)} + 1; k < SlotSize; ++k) {
      if (Slot(i)[k] != 0) return false;
    }
    return true;
  }

  // Sets slot i to a text of at most 60 bytes; a longer one is cut to 60.
  void SetSlotText(int i, std::string_view text) const requires(!std::is_const_v<Byte>) {
    const size_t length = text.size() < kSlotTextMax ? text.size() : kSlotTextMax;
    Slot(i)[0] = static_cast<uint8_t>(length);
    for (size_t k = 0; k < length; ++k) Slot(i)[1 + k] = static_cast<uint8_t>(text[k]);
  }

  // Zeroes the bytes after the text, as every slot is written; a length
  // byte above 60 leaves the slot as it is.
  void ClearSlotTail(int i) const requires(!std::is_const_v<Byte>) {
    for (size_t k = size_t{SlotLength(i)} + 1; k < SlotSize; ++k) Slot(i)[k] = 0;
  }

  uint32_t Link(LinkWord w) const { return DecodeFixed32(bytes_ + layout_.LinkOffset(w)); }
  void SetLink(LinkWord w, uint32_t value) const requires(!std::is_const_v<Byte>) {
    EncodeFixed32(bytes_ + layout_.LinkOffset(w), value);
  }

 private:
  Byte* bytes_;
  RecordLayout layout_;
};

using RecordView = BasicRecordView<const uint8_t>;
using MutableRecordView = BasicRecordView<uint8_t>;

}  // namespace cardfile
