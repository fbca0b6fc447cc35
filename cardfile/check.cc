/*
 * Checks a card file's structure, keeps the first rule it breaks, and hands the header, each card
 * and each free record to a visitor. Checker reads the opening bytes and the header record, then
 * walks the card list forward along NextCard and the free list along NextFree. RecordMarks records
 * which list each record joined, so a record reached twice or on both lists is caught. Every
 * finding passes through Fail, which keeps the first; ProblemText turns it into a message naming
 * the bytes at fault.
 */
#include "cardfile/check.h"

#include <algorithm>
#include <memory>

#include "cardfile/charset.h"

namespace cardfile {
namespace {

// What each record has been found to be, two bits a record, kept in pages
// that are made on first use: a walk touches few pages of a large file that
// is mostly holes, and the memory of a sound file's walk stays a small
// fraction of its size (a quarter of a byte a record).
class RecordMarks {
 public:
  // kUnseen is zero, so a freshly zeroed page marks all of its records unseen.
  enum Mark : uint8_t { kUnseen = 0, kCard = 1, kFree = 2 };

  // Record numbers are 32-bit, so at most 2^32 records get pages. Each page covers 16384 records:
  // 40000 records need (40000 + 16383) / 16384 = 3 pages.
  explicit RecordMarks(uint64_t records)
      : pages_((std::min<uint64_t>(records, uint64_t{1} << 32) + kPerPage - 1) / kPerPage) {}

  // Record 16389 is on page 1, at index 5: byte 1, bits 2-3. A page that was never made reads as
  // unseen. The record must be below the count given to the constructor.
  Mark Get(uint32_t record) const {
    const auto& page = pages_[record / kPerPage];
    if (!page) return kUnseen;
    const uint32_t at = record % kPerPage;
    return static_cast<Mark>(page[at / 4] >> (2 * (at % 4)) & 3);
  }
  // Makes the page on first use, then clears the record's two bits before setting the new mark.
  void Set(uint32_t record, Mark mark) {
    auto& page = pages_[record / kPerPage];
    if (!page) page = std::make_unique<uint8_t[]>(kPageBytes);  // zero: unseen
    const uint32_t at = record % kPerPage;
    uint8_t& byte = page[at / 4];
    byte = static_cast<uint8_t>((byte & ~(3u << (2 * (at % 4)))) | mark << (2 * (at % 4)));
  }

 private:
  static constexpr uint32_t kPageBytes = 1u << 12;
  static constexpr uint32_t kPerPage = 4 * kPageBytes;
  std::vector<std::unique_ptr<uint8_t[]>> pages_;
};

std::string Number(uint64_t n) { return std::to_string(n); }

std::string Bytes(uint64_t n) { return Number(n) + (n == 1 ? " byte" : " bytes"); }

// Used once per check: the constructor binds the file, visitor and options, and Run walks the
// file.
class Checker {
 public:
  Checker(CardFileBytes& file, CardFileVisitor& visitor, const CheckOptions& options)
      : file_(file), visitor_(visitor), options_(options) {}

  // The free list is skipped after a read failure, since the card walk stopped early and left some
  // cards unmarked.
  CheckResult Run() {
    if (ReadHeader()) {
      result_.header_read = true;
      visitor_.Header(header_);
      CheckHeaderRecord();
      if (!options_.header_only) {
        WalkCards();
        if (!result_.read_failed) WalkFreeList();
      }
    }
    // The record count is stored even when the header failed, because messages such as the
    // past-the-end one quote it.
    result_.diagnosis.records = header_.records;
    result_.problem = ProblemText(result_.diagnosis);
    return result_;
  }

 private:
  // Keeps the first rule broken only.
  void Fail(const Diagnosis& found) {
    // A later finding replaces the diagnosis only while it still reports nothing.
    if (result_.diagnosis.Valid()) {
      result_.diagnosis = found;
      result_.diagnosis.records = header_.records;
    }
  }

  // The facts of a rule broken by some bytes of the file.
  static Diagnosis At(Rule rule, uint64_t offset, uint64_t size, uint64_t value = 0,
                      uint64_t other = 0) {
    Diagnosis d;
    d.rule = rule;
    d.offset = offset;
    d.size = size;
    d.value = value;
    d.other = other;
    return d;
  }
  // ... by link word w of record r.
  Diagnosis Link(Rule rule, uint32_t r, LinkWord w, uint64_t value, uint64_t other = 0) const {
    // The diagnosis points at the 4 bytes of that link word in the file.
    Diagnosis d = At(rule, layout_.RecordAt(r) + layout_.LinkOffset(w), 4, value, other);
    d.record = r;
    d.link = w;
    return d;
  }
  // ... by slot i of record r: its length byte, or the bytes after its text.
  Diagnosis Slot(Rule rule, uint32_t r, int i) const {
    // Reads record_, so record r must be the one last read. A length fault points at the length
    // byte; a tail fault points at the rest of the slot after the text: with length 10, that is
    // SlotSize - 11 bytes starting 11 bytes in.
    const uint8_t length = Record().SlotLength(i);
    const uint64_t at = layout_.RecordAt(r) + RecordLayout::SlotOffset(i);
    Diagnosis d = rule == Rule::kSlotLength ? At(rule, at, 1, length)
                                            : At(rule, at + 1 + length, SlotSize - 1 - length);
    d.record = r;
    d.slot = i;
    return d;
  }

  // read_failed tells Run to skip the free-list walk.
  bool Read(uint64_t offset, uint8_t* out, size_t size) {
    if (file_.Read(offset, out, size)) return true;
    result_.read_failed = true;
    Fail(At(Rule::kReadFailure, offset, size));
    return false;
  }

  // What opening the file checks, then the geometry and one whole header
  // record: without these there is nothing to read further.
  bool ReadHeader() {
    // Checks go from cheapest to costliest: the size, the signature and version probe, the kind
    // and slot counts, then one whole header record.
    const uint64_t size = file_.Size();
    if (size < kProbeSize) {
      Fail(At(Rule::kTooShort, 0, size, size));
      return false;
    }
    uint8_t first[kProbeSize];
    if (!Read(0, first, kProbeSize)) return false;
    TInfoBlock& stored = header_.stored_info;
    // The block as stored is kept beside its completed form, so both can be reported.
    std::copy(first + kInfoOffset, first + kProbeSize, stored.bytes.begin());
    TInfoBlock probed;
    switch (ProbeHeader(first, probed)) {
      case ProbeVerdict::kNoSignature:
        Fail(At(Rule::kNoSignature, kInfoOffset + TInfoBlock::Signature, 2,
                stored.Word(TInfoBlock::Signature)));
        return false;
      case ProbeVerdict::kVersionTooHigh:
        Fail(At(Rule::kVersionTooHigh, kInfoOffset + TInfoBlock::Version, 1,
                stored[TInfoBlock::Version]));
        return false;
      case ProbeVerdict::kCardFile:
        break;
    }
    // Opening uses the completed block; so do the checks from here on.
    header_.info = CompletedInfo(stored);
    header_.first_group = header_.info[TInfoBlock::FirstGroupSlots];
    header_.second_group = header_.info[TInfoBlock::SecondGroupSlots];
    // When the block does not open, a FileKind outside A to Z is blamed first; otherwise the slot
    // counts are.
    if (!OpensWith(header_.info)) {
      const uint8_t kind = header_.info[TInfoBlock::FileKind];
      if (kind < 'A' || kind > 'Z') {
        Fail(At(Rule::kFileKind, kInfoOffset + TInfoBlock::FileKind, 1, kind));
      } else {
        Fail(At(Rule::kSlotsPerRecord, kInfoOffset + TInfoBlock::FirstGroupSlots, 2,
                header_.first_group, header_.second_group));
      }
      return false;
    }
    slots_ = header_.first_group + header_.second_group;
    layout_ = RecordLayout(slots_);
    header_.record_size = RecordSizeFor(slots_);
    if (size < header_.record_size) {
      Fail(At(Rule::kHeaderCut, 0, size, size, header_.record_size));
      return false;
    }
    // Records include the header, record 0. The leftover bytes form a partial record, which is
    // reported later.
    header_.records = size / header_.record_size;
    header_.trailing_bytes = size % header_.record_size;
    if (!Read(0, record_.data(), header_.record_size)) return false;
    // Slot 1 of the header record holds the title.
    header_.title_length = Record().SlotLength(1);
    header_.title = Record().SlotText(1);
    // The header's link words are copied out because record_ is overwritten by every card read.
    for (LinkWord w : {SelfIndex, FreeHead, FirstCard, LastCard}) header_.words[w] = Word(w);
    return true;
  }

  void CheckHeaderRecord() {
    // The title slot is checked like a card's slot. A partial record gets the number just past the
    // whole records.
    CheckSlot(0, 1);
    if (header_.trailing_bytes != 0) {
      Diagnosis d = At(Rule::kPartialRecord, layout_.RecordAt(header_.records),
                       header_.trailing_bytes, header_.trailing_bytes);
      d.record = header_.records;
      Fail(d);
    }
    const uint32_t first = header_.words[FirstCard], last = header_.words[LastCard];
    // An empty list needs both ends to be 0; for a non-empty list, both must be non-zero.
    if ((first == 0) != (last == 0)) {
      Diagnosis d = Link(Rule::kHeadsDisagree, 0, FirstCard, first, last);
      // The 8 bytes cover FirstCard and LastCard, which are adjacent words.
      d.size = 8;
      Fail(d);
    }
    for (LinkWord w : {FreeHead, FirstCard, LastCard}) {
      // 0 passes, as it means no record; any other value must be a record below the count.
      if (header_.words[w] >= header_.records) {
        Fail(Link(Rule::kLinkPastEnd, 0, w, header_.words[w]));
      }
    }
  }

  // Forward along NextCard, checking at each card that PrevCard names the
  // card before it: together with LastCard naming the end, that makes the
  // walk back along PrevCard the same list in reverse.
  void WalkCards() {
    marks_ = std::make_unique<RecordMarks>(header_.records);
    uint32_t previous = 0;
    for (uint32_t r = header_.words[FirstCard]; r != 0;) {
      // The link that led here: FirstCard, or the NextCard of the card before.
      const LinkWord link = previous == 0 ? FirstCard : NextCard;
      // Checked before reading: a link past the end gives nothing to read, so the walk stops.
      if (r >= header_.records) {
        Fail(Link(Rule::kLinkPastEnd, previous, link, r));
        return;
      }
      // Reaching a card a second time means the list loops, so the walk stops there rather than
      // going round forever.
      if (marks_->Get(r) != RecordMarks::kUnseen) {
        Fail(Link(Rule::kCardTwice, previous, link, r));
        return;
      }
      // The card is marked before it is read, so the free-list walk sees it as a card even if this
      // read fails.
      marks_->Set(r, RecordMarks::kCard);
      if (!Read(layout_.RecordAt(r), record_.data(), header_.record_size)) return;
      // These faults do not stop the walk, since NextCard can still be followed; Fail keeps only
      // the first.
      if (Word(SelfIndex) != r) Fail(Link(Rule::kSelfIndex, r, SelfIndex, Word(SelfIndex), r));
      if (Word(NextFree) != 0) Fail(Link(Rule::kNextFreeOfCard, r, NextFree, Word(NextFree)));
      if (Word(PrevCard) != previous) {
        Fail(Link(Rule::kPrevCard, r, PrevCard, Word(PrevCard), previous));
      }
      // The visitor gets each card in list order, with its slot texts, even after a fault has been
      // found.
      CheckedCard checked{r, {}};
      for (int i = 1; i <= slots_; ++i) {
        CheckSlot(r, i);
        checked.slots.emplace_back(Record().SlotText(i));
      }
      visitor_.Card(checked);
      ++result_.cards;
      previous = r;
      r = Word(NextCard);
    }
    // Example: LastCard 7 while the list ends at 5 gives value 7 and other 5; other 0 means the
    // list was empty.
    if (previous != header_.words[LastCard]) {
      Fail(Link(Rule::kListEnd, 0, LastCard, header_.words[LastCard], previous));
    }
  }

  // Only each free record's link block is read, because slots of free records are not checked.
  void WalkFreeList() {
    uint32_t holder = 0;  // the record whose link leads on: the header, then each free record
    LinkWord link = FreeHead;
    for (uint32_t r = header_.words[FreeHead]; r != 0;) {
      if (r >= header_.records) {
        Fail(Link(Rule::kLinkPastEnd, holder, link, r));
        return;
      }
      // Only records of the card list carry kCard, so this catches a free link into the list.
      if (marks_->Get(r) == RecordMarks::kCard) {
        Fail(Link(Rule::kFreeIsCard, holder, link, r));
        return;
      }
      if (marks_->Get(r) == RecordMarks::kFree) {
        Fail(Link(Rule::kFreeTwice, holder, link, r));
        return;
      }
      marks_->Set(r, RecordMarks::kFree);
      uint8_t links[kLinkBlockSize];
      if (!Read(layout_.LinkBlockAt(r), links, kLinkBlockSize)) return;
      visitor_.FreeRecord(r);
      ++result_.free_records;
      holder = r;
      link = NextFree;
      r = LinkWordOf(links, NextFree);
    }
  }

  // Slot i of record r, in record_.
  void CheckSlot(uint32_t r, int i) {
    // A length fault takes precedence over a tail fault. The tail is checked only when the options
    // ask for it.
    if (Record().SlotLength(i) > kSlotTextMax && !options_.accept_long_slots) {
      Fail(Slot(Rule::kSlotLength, r, i));
    } else if (options_.clean_slot_tails && !Record().SlotTailIsClear(i)) {
      Fail(Slot(Rule::kSlotTail, r, i));
    }
  }

  // The record last read.
  RecordView Record() const { return RecordView(record_.data(), layout_); }
  uint32_t Word(LinkWord w) const { return Record().Link(w); }

  CardFileBytes& file_;
  CardFileVisitor& visitor_;
  const CheckOptions& options_;
  CheckResult result_;
  CheckedHeader header_;
  int slots_ = 0;
  RecordLayout layout_{0};
  // Holds one record at a time, overwritten by each read.
  std::array<uint8_t, kFrameSize> record_{};
  // Made by WalkCards and read by WalkFreeList, which Run calls only after it.
  std::unique_ptr<RecordMarks> marks_;
};

}  // namespace

CheckResult CheckCardFile(CardFileBytes& file, CardFileVisitor& visitor,
                          const CheckOptions& options) {
  return Checker(file, visitor, options).Run();
}

// A plain CardFileVisitor receives the visits, and only the diagnosis is returned.
Diagnosis Diagnose(CardFileBytes& file, const CheckOptions& options) {
  CardFileVisitor nothing;
  return CheckCardFile(file, nothing, options).diagnosis;
}

// Header words and card words have different names. A NextFree fault is put on a free record,
// unless the rule is the one about a card's NextFree. Example: record 12 and NextCard give "card
// 12: NextCard".
std::string LinkName(const Diagnosis& d) {
  static const char* const kCard[] = {"SelfIndex", "NextFree", "NextCard", "PrevCard"};
  static const char* const kHeader[] = {"word 0", "FreeHead", "FirstCard", "LastCard"};
  if (d.record == 0) return kHeader[d.link];
  return (d.link == NextFree && d.rule != Rule::kNextFreeOfCard ? "free record " : "card ") +
         Number(d.record) + ": " + kCard[d.link];
}

std::string ProblemText(const Diagnosis& d) {
  const std::string value = Number(d.value), other = Number(d.other);
  // Slot faults in record 0 are named as the title.
  const std::string slot = d.record == 0 ? std::string("title")
                                         : "card " + Number(d.record) + ": slot " + Number(d.slot);
  switch (d.rule) {
    case Rule::kNone:
      return "";
    case Rule::kReadFailure:
      return "read failure at byte " + Number(d.offset);
    case Rule::kTooShort:
      return Bytes(d.value) + ": shorter than a title and an info block (" + Bytes(kProbeSize) +
             "), so no card file";
    case Rule::kNoSignature:
      return "no card file signature at bytes 62-63: " + HexByte(d.value & 0xFF) + " " +
             HexByte(d.value >> 8 & 0xFF) + " (55 51 is OEM, DA 51 is ANSI)";
    case Rule::kVersionTooHigh:
      return "Version " + value + " above " + Number(kMaxVersion);
    case Rule::kFileKind:
      return "FileKind byte " + HexByte(d.value & 0xFF) + " is not a capital letter A to Z";
    case Rule::kSlotsPerRecord:
      return value + " + " + other + " slots per record: outside " + Number(kMinSlotsPerRecord) +
             " to " + Number(kMaxSlotsPerRecord);
    case Rule::kHeaderCut:
      return Bytes(d.value) + ": shorter than one record of " + Bytes(d.other);
    case Rule::kSlotLength:
      return slot + ": length " + value + " above " + Number(kSlotTextMax);
    case Rule::kSlotTail:
      return slot + ": bytes after the text are not zero";
    case Rule::kPartialRecord:
      // The partial record carries the number just past the whole ones: with 10 whole records, the
      // message names record 9 as the last.
      return "partial trailing record: " + Bytes(d.value) + " after record " + Number(d.record - 1);
    case Rule::kHeadsDisagree:
      return "FirstCard " + value + " and LastCard " + other +
             " disagree on whether there are cards";
    case Rule::kLinkPastEnd:
      return LinkName(d) + " " + value + " points past the end of the file (" + Number(d.records) +
             " records)";
    case Rule::kCardTwice:
      return LinkName(d) + " " + value + " goes back to a card already in the list";
    case Rule::kSelfIndex:
      return LinkName(d) + " " + value + " is not its record number";
    case Rule::kNextFreeOfCard:
      return LinkName(d) + " " + value + " is not 0";
    case Rule::kPrevCard:
      return LinkName(d) + " " + value + " should be " + other +
             (d.other == 0 ? ", as it is the first card" : ", the card before it");
    case Rule::kListEnd:
      return "LastCard " + value + ", but the list " +
             (d.other == 0 ? std::string("is empty") : "ends at card " + other);
    case Rule::kFreeIsCard:
      return LinkName(d) + " " + value + " is a card of the list";
    case Rule::kFreeTwice:
      return LinkName(d) + " " + value + " goes back to a record already in the free list";
  }
  // Reached only for a rule value outside the enumerators.
  return "";
}

bool ImageBytes::Read(uint64_t offset, uint8_t* out, size_t size) {
  // Testing the offset first keeps the subtraction from wrapping. For an image of 100 bytes,
  // offset 90 and size 16: 10 < 16, so the read fails.
  if (offset > image_.size() || image_.size() - offset < size) return false;
  std::copy_n(image_.data() + offset, size, reinterpret_cast<char*>(out));
  return true;
}

// The declared page is the CodePage word of the completed info block.
TextDecoding PageOfTexts(const CheckedHeader& header, uint16_t forced_code_page) {
  return DecodingPage(header.Signature(), header.info.Word(TInfoBlock::CodePage), forced_code_page);
}

}  // namespace cardfile
