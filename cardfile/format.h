// The card file format.
//
// A card file is a sequence of fixed-size records. Record 0 is the header
// record: the title in its first slot, the info block in its second, the
// heads of the two chains in its link block. Every other record is a card or
// a free record. A record is SlotsPerRecord slots of 61 bytes followed by four
// little-endian 32-bit link words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cardfile/record.h"

namespace cardfile {

// SlotsPerRecord within these bounds: the header needs the title and the info
// block, and a record must fit the frame.
constexpr int kMinSlotsPerRecord = 2;
constexpr int kMaxSlotsPerRecord = kFrameSlots;

// Whether records of these two groups fit the frame. Summed wide, so that
// 200 + 58 is not taken for 2.
constexpr bool GeometryFitsFrame(uint8_t first_group_slots, uint8_t second_group_slots) {
  const int slots = int{first_group_slots} + int{second_group_slots};
  return slots >= kMinSlotsPerRecord && slots <= kMaxSlotsPerRecord;
}

// The info block lies in the header's second slot, at file offsets 61..121,
// whatever the geometry; a file shorter than that is no card file.
constexpr size_t kInfoOffset = SlotSize;
constexpr size_t kProbeSize = 2 * SlotSize;
static_assert(kProbeSize == 122);

// A length-prefixed string of at most 60 characters, shaped like a slot.
using TShortString = std::array<uint8_t, SlotSize>;

// The 61-byte info block of the header record.
struct TInfoBlock {
  // Byte positions in the block; info byte k lies at file offset 61 + k.
  static constexpr size_t InfoLength = 0;
  static constexpr size_t Signature = 1;  // 16-bit
  static constexpr size_t Version = 3;
  static constexpr size_t Revision = 4;
  static constexpr size_t FileKind = 5;
  static constexpr size_t CodePage = 22;  // 16-bit
  static constexpr size_t FirstGroupSlots = 32;
  static constexpr size_t SecondGroupSlots = 33;

  std::array<uint8_t, SlotSize> bytes{};

  uint8_t& operator[](size_t i) { return bytes[i]; }
  uint8_t operator[](size_t i) const { return bytes[i]; }
  uint16_t Word(size_t at) const { return DecodeFixed16(&bytes[at]); }
  void SetWord(size_t at, uint16_t value) { EncodeFixed16(&bytes[at], value); }
};
static_assert(sizeof(TInfoBlock) == SlotSize);

// The length of a current info block, and the highest accepted Version.
constexpr uint8_t kCurrentInfoLength = 56;
constexpr uint8_t kMaxVersion = 8;

// Signatures, as the little-endian word at info bytes 1-2.
constexpr uint16_t kOemSignature = 0x5155;   // bytes 0x55 0x51, "UQ"
constexpr uint16_t kAnsiSignature = 0x51DA;  // bytes 0xDA 0x51

// The info block that short blocks are completed from: OEM, Version 1,
// Revision 1, kind 'Q', code page 437, 1 + 1 slots.
extern const TInfoBlock InfoTemplate;

// Completes a short info block: bytes InfoLength + 1 to 56 come from
// InfoTemplate. The length byte is left to the caller. A rule of the format
// rather than of the handle, so that a reader of raw bytes applies it too.
void UpgradeInfo(TInfoBlock& info);

// The header rules, in one place for the card file handle, the checker and
// every reader of raw bytes.

// The bytes of a record of this many slots: 61 per slot and the link block,
// in 16 bits as the handle keeps it.
constexpr uint16_t RecordSizeFor(int slots_per_record) {
  return static_cast<uint16_t>(RecordLayout(slots_per_record).Size());
}

// An info block as a file is opened and created with it: a short block is
// completed from InfoTemplate and given InfoLength 56; a longer one is kept.
TInfoBlock CompletedInfo(const TInfoBlock& stored);

// What the first 122 bytes of a file say of it.
enum class ProbeVerdict {
  kCardFile,        // a signature and an accepted Version
  kNoSignature,     // neither signature at file offsets 62-63
  kVersionTooHigh,  // Version above 8
};
// Judges the first 122 bytes, as stored, and copies their info block into
// info: completed from InfoTemplate when short and the file is a card file,
// its length byte kept as stored.
ProbeVerdict ProbeHeader(const uint8_t (&first)[kProbeSize], TInfoBlock& info);

// Whether a card file whose completed info block is this one opens: its
// FileKind is a letter 'A' to 'Z' and its records fit a frame.
bool OpensWith(const TInfoBlock& completed);

// One record held right-aligned: a record of c slots fills frame slots
// 7 - c to 6, and its link block is always the frame's.
struct TRecordFrame {
  std::array<uint8_t, kFrameSize> bytes{};

  // Frame slot i, from 1 to 6.
  uint8_t* Slot(int i) { return &bytes[RecordLayout::SlotOffset(i)]; }
  const uint8_t* Slot(int i) const { return &bytes[RecordLayout::SlotOffset(i)]; }

  uint32_t Link(LinkWord w) const { return Whole().Link(w); }
  void SetLink(LinkWord w, uint32_t value) {
    MutableRecordView(bytes.data(), kWhole).SetLink(w, value);
  }

  // The record of `slots` slots that the frame holds: its last bytes.
  MutableRecordView Record(int slots) {
    return MutableRecordView(Slot(kFrameSlots + 1 - slots), RecordLayout(slots));
  }
  RecordView Record(int slots) const {
    return RecordView(Slot(kFrameSlots + 1 - slots), RecordLayout(slots));
  }

 private:
  // The whole frame is laid out as a record of six slots.
  static constexpr RecordLayout kWhole{kFrameSlots};
  RecordView Whole() const { return RecordView(bytes.data(), kWhole); }
};
static_assert(sizeof(TRecordFrame) == 382);

}  // namespace cardfile
