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
  enum Mark : uint8_t { kUnseen = 0, kCard = 1, kFree = 2 };

  explicit RecordMarks(uint64_t records)
      : pages_((std::min<uint64_t>(records, uint64_t{1} << 32) + kPerPage - 1) / kPerPage) {}

  Mark Get(uint32_t record) const {
    const auto& page = pages_[record / kPerPage];
    if (!page) return kUnseen;
    const uint32_t at = record % kPerPage;
    return static_cast<Mark>(page[at / 4] >> (2 * (at % 4)) & 3);
  }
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

class Checker {
 public:
  Checker(CardFileBytes& file, CardFileVisitor& visitor, const CheckOptions& options)
      : file_(file), visitor_(visitor), options_(options) {}

  CheckResult Run() {
    if (ReadHeader()) {
      result_.header_read = true;
      visitor_.Header(header_);
      CheckHeaderRecord();
      WalkCards();
      if (!result_.read_failed) WalkFreeList();
    }
    return result_;
  }

 private:
  // Keeps the first problem only.
  void Fail(const std::string& what) {
    if (result_.problem.empty()) result_.problem = what;
  }

  bool Read(uint64_t offset, uint8_t* out, size_t size) {
    if (file_.Read(offset, out, size)) return true;
    result_.read_failed = true;
    Fail("read failure at byte " + Number(offset));
    return false;
  }

  std::string PastTheEnd(const std::string& what, uint32_t value) const {
    return what + " " + Number(value) + " points past the end of the file (" +
           Number(header_.records) + " records)";
  }

  // What opening the file checks, then the geometry and one whole header
  // record: without these there is nothing to read further.
  bool ReadHeader() {
    const uint64_t size = file_.Size();
    if (size < kProbeSize) {
      Fail(Bytes(size) + ": shorter than a title and an info block (" + Bytes(kProbeSize) +
           "), so no card file");
      return false;
    }
    uint8_t first[kProbeSize];
    if (!Read(0, first, kProbeSize)) return false;
    TInfoBlock& stored = header_.stored_info;
    std::copy(first + kInfoOffset, first + kProbeSize, stored.bytes.begin());
    TInfoBlock probed;
    switch (ProbeHeader(first, probed)) {
      case ProbeVerdict::kNoSignature:
        Fail("no card file signature at bytes 62-63: " + HexByte(stored[TInfoBlock::Signature]) +
             " " + HexByte(stored[TInfoBlock::Signature + 1]) + " (55 51 is OEM, DA 51 is ANSI)");
        return false;
      case ProbeVerdict::kVersionTooHigh:
        Fail("Version " + Number(stored[TInfoBlock::Version]) + " above " + Number(kMaxVersion));
        return false;
      case ProbeVerdict::kCardFile:
        break;
    }
    // Opening uses the completed block; so do the checks from here on.
    header_.info = CompletedInfo(stored);
    header_.first_group = header_.info[TInfoBlock::FirstGroupSlots];
    header_.second_group = header_.info[TInfoBlock::SecondGroupSlots];
    if (!OpensWith(header_.info)) {
      const uint8_t kind = header_.info[TInfoBlock::FileKind];
      if (kind < 'A' || kind > 'Z') {
        Fail("FileKind byte " + HexByte(kind) + " is not a capital letter A to Z");
      } else {
        Fail(Number(header_.first_group) + " + " + Number(header_.second_group) +
             " slots per record: outside " + Number(kMinSlotsPerRecord) + " to " +
             Number(kMaxSlotsPerRecord));
      }
      return false;
    }
    slots_ = header_.first_group + header_.second_group;
    header_.record_size = RecordSizeFor(slots_);
    if (size < header_.record_size) {
      Fail(Bytes(size) + ": shorter than one record of " + Bytes(header_.record_size));
      return false;
    }
    header_.records = size / header_.record_size;
    header_.trailing_bytes = size % header_.record_size;
    layout_ = RecordLayout(slots_);
    if (!Read(0, record_.data(), header_.record_size)) return false;
    header_.title_length = Record().SlotLength(1);
    header_.title = Record().SlotText(1);
    for (LinkWord w : {SelfIndex, FreeHead, FirstCard, LastCard}) header_.words[w] = Link(w);
    return true;
  }

  void CheckHeaderRecord() {
    CheckSlot(Record(), 1, [] { return std::string("title"); });
    if (header_.trailing_bytes != 0) {
      Fail("partial trailing record: " + Bytes(header_.trailing_bytes) + " after record " +
           Number(header_.records - 1));
    }
    const uint32_t first = header_.words[FirstCard], last = header_.words[LastCard];
    if ((first == 0) != (last == 0)) {
      Fail("FirstCard " + Number(first) + " and LastCard " + Number(last) +
           " disagree on whether there are cards");
    }
    for (LinkWord w : {FreeHead, FirstCard, LastCard}) {
      static const char* const kNames[] = {"", "FreeHead", "FirstCard", "LastCard"};
      if (header_.words[w] >= header_.records) Fail(PastTheEnd(kNames[w], header_.words[w]));
    }
  }

  // Forward along NextCard, checking at each card that PrevCard names the
  // card before it: together with LastCard naming the end, that makes the
  // walk back along PrevCard the same list in reverse.
  void WalkCards() {
    marks_ = std::make_unique<RecordMarks>(header_.records);
    uint32_t previous = 0;
    // Messages are made only for a rule that is broken: a sound file of a
    // million cards makes none.
    auto from = [&previous] {
      return previous == 0 ? std::string("FirstCard") : "card " + Number(previous) + ": NextCard";
    };
    for (uint32_t r = header_.words[FirstCard]; r != 0;) {
      if (r >= header_.records) {
        Fail(PastTheEnd(from(), r));
        return;
      }
      if (marks_->Get(r) != RecordMarks::kUnseen) {
        Fail(from() + " " + Number(r) + " goes back to a card already in the list");
        return;
      }
      marks_->Set(r, RecordMarks::kCard);
      if (!Read(layout_.RecordAt(r), record_.data(), header_.record_size)) return;
      auto card = [r] { return "card " + Number(r); };
      if (Link(SelfIndex) != r) {
        Fail(card() + ": SelfIndex " + Number(Link(SelfIndex)) + " is not its record number");
      }
      if (Link(NextFree) != 0) Fail(card() + ": NextFree " + Number(Link(NextFree)) + " is not 0");
      if (Link(PrevCard) != previous) {
        Fail(card() + ": PrevCard " + Number(Link(PrevCard)) + " should be " + Number(previous) +
             (previous == 0 ? ", as it is the first card" : ", the card before it"));
      }
      CheckedCard checked{r, {}};
      for (int i = 1; i <= slots_; ++i) {
        CheckSlot(Record(), i, [&] { return card() + ": slot " + Number(i); });
        checked.slots.emplace_back(Record().SlotText(i));
      }
      visitor_.Card(checked);
      ++result_.cards;
      previous = r;
      r = Link(NextCard);
    }
    if (previous != header_.words[LastCard]) {
      Fail("LastCard " + Number(header_.words[LastCard]) + ", but the list " +
           (previous == 0 ? std::string("is empty") : "ends at card " + Number(previous)));
    }
  }

  void WalkFreeList() {
    std::string from = "FreeHead";
    for (uint32_t r = header_.words[FreeHead]; r != 0;) {
      if (r >= header_.records) {
        Fail(PastTheEnd(from, r));
        return;
      }
      if (marks_->Get(r) == RecordMarks::kCard) {
        Fail(from + " " + Number(r) + " is a card of the list");
        return;
      }
      if (marks_->Get(r) == RecordMarks::kFree) {
        Fail(from + " " + Number(r) + " goes back to a record already in the free list");
        return;
      }
      marks_->Set(r, RecordMarks::kFree);
      uint8_t links[kLinkBlockSize];
      if (!Read(layout_.LinkBlockAt(r), links, kLinkBlockSize)) return;
      visitor_.FreeRecord(r);
      ++result_.free_records;
      from = "free record " + Number(r) + ": NextFree";
      r = LinkWordOf(links, NextFree);
    }
  }

  // where() names the slot in a message.
  template <typename Where>
  void CheckSlot(const RecordView& record, int i, const Where& where) {
    const uint8_t length = record.SlotLength(i);
    if (length > kSlotTextMax && !options_.accept_long_slots) {
      Fail(where() + ": length " + Number(length) + " above " + Number(kSlotTextMax));
    } else if (options_.clean_slot_tails && !record.SlotTailIsClear(i)) {
      Fail(where() + ": bytes after the text are not zero");
    }
  }

  // The record last read.
  RecordView Record() const { return RecordView(record_.data(), layout_); }
  uint32_t Link(LinkWord w) const { return Record().Link(w); }

  CardFileBytes& file_;
  CardFileVisitor& visitor_;
  const CheckOptions& options_;
  CheckResult result_;
  CheckedHeader header_;
  int slots_ = 0;
  RecordLayout layout_{0};
  std::array<uint8_t, kFrameSize> record_{};
  std::unique_ptr<RecordMarks> marks_;
};

}  // namespace

CheckResult CheckCardFile(CardFileBytes& file, CardFileVisitor& visitor,
                          const CheckOptions& options) {
  return Checker(file, visitor, options).Run();
}

bool ImageBytes::Read(uint64_t offset, uint8_t* out, size_t size) {
  if (offset > image_.size() || image_.size() - offset < size) return false;
  std::copy_n(image_.data() + offset, size, reinterpret_cast<char*>(out));
  return true;
}

TextDecoding PageOfTexts(const CheckedHeader& header, uint16_t forced_code_page) {
  return DecodingPage(header.Signature(), header.info.Word(TInfoBlock::CodePage), forced_code_page);
}

}  // namespace cardfile
