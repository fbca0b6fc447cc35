#include "rescue/rescue.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <list>
#include <memory>
#include <new>
#include <ostream>
#include <unordered_set>

#include "cardfile/charset.h"
#include "cardfile/fichier.h"
#include "cardfile/format.h"
#include "runtime/exceptions.h"
#include "runtime/file_system.h"
#include "runtime/io_error.h"
#include "runtime/record_file.h"
#include "runtime/system.h"

namespace ornrescue {
namespace {

using cardfile::FirstCard;
using cardfile::FreeHead;
using cardfile::LastCard;
using cardfile::NextCard;
using cardfile::NextFree;
using cardfile::PrevCard;
using cardfile::SelfIndex;
using cardfile::SlotSize;
using cardfile::SlotTextMax;
using cardfile::TInfoBlock;
using cardfile::TRecordFrame;
using cardfile::TShortString;

constexpr const char* kUsage = "Usage: ornrescue [--dry-run] [--force] SOURCE TARGET\n";

constexpr const char* kHelp =
    "Reads a card file, damaged or not, and writes a new, valid card file with\n"
    "the same header and every card it can find, in the best order the links\n"
    "support. Each repair is reported on one line, then a summary. The source\n"
    "is only read.\n"
    "\n"
    "  --dry-run  report what would be done; write nothing\n"
    "  --force    replace TARGET if it exists\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit status: 0 the source was valid and came through unchanged, 1 cards\n"
    "were rescued from a damaged source, 2 nothing could be rescued or a bad\n"
    "command line.\n";

// A failure that ends the rescue with nothing more to write: its one-line
// message goes to standard error.
struct Failure {
  std::string message;
};

std::string Number(uint64_t n) { return std::to_string(n); }

std::string Count(uint64_t n, const char* one, const char* many) {
  return Number(n) + " " + (n == 1 ? one : many);
}

// Raises a pending I/O code as EInOutError, like every checked operation.
void Check() { rt::CheckIoResult(); }

std::string IoMessage(uint32_t code) {
  char message[128];
  rt::InOutErrorMessage(code, message, sizeof message);
  return std::string(message) + " (I/O error " + Number(code) + ")";
}

// Marks of a record that looks like a card.
enum Mark : uint8_t {
  kForward = 1,   // reached from FirstCard along NextCard
  kBackward = 2,  // reached only from LastCard along PrevCard
  kFree = 4,      // on the free list
  kPlaced = 8,    // taken as a card not on the list
  kListed = 16,   // in the rebuilt list
};

// What the scan keeps of a record that looks like a card (SelfIndex is its
// record number and NextFree is 0). Only those are kept, so that a huge
// file of free or empty records costs no memory.
struct Card {
  uint32_t record = 0;
  uint32_t next = 0, prev = 0;  // NextCard and PrevCard as stored
  uint32_t linked_from = 0;     // another card whose NextCard or PrevCard is this one
  uint8_t marks = 0;
  std::list<uint32_t>::iterator at;  // its place in the rebuilt list, once kListed
};

// Records read in one transfer by the scan.
constexpr uint32_t kScanBlock = 256;

class Rescuer {
 public:
  Rescuer(const Options& options, std::ostream& out) : options_(options), out_(out) {}

  int Run(const std::string& source, const std::string& target) {
    source_name_ = source;
    target_name_ = target;
    stage_ = "cannot read " + source;
    OpenSource();
    if (options_.dry_run) {
      TryTarget();
    } else {
      CreateTarget();
    }
    CheckHeaderRecord();
    if (records_ > 0) {
      ScanRecords();
      FollowForward();
      FollowBackward();
      FollowFreeList();
      GatherUnlisted();
      CheckPrevCards();
    }
    CopyCards();
    Summary();
    return repairs_ == 0 ? kExitValid : kExitRescued;
  }

  // What the rescue was doing when an I/O failure ended it.
  const std::string& Stage() const { return stage_; }

  // Closes the target of a run that failed; whether this run made it.
  bool CloseTarget() {
    target_.reset();
    return made_;
  }

 private:
  void Repair(const std::string& line) {
    out_ << line << '\n';
    ++repairs_;
  }

  // The probe tells a card file and gives its completed info block; the
  // title comes from the first 122 bytes, the length from a file of bytes,
  // and the records from a file of records kept open to the end, so that
  // the sharing rule keeps anyone from writing the source meanwhile.
  // Refuses what is no card file, or has records that do not fit a frame.
  void OpenSource() {
    TInfoBlock info;
    const char kind = cardfile::ProbeCardFile(source_name_, info);
    switch (kind) {
      case cardfile::ProbeMissing:
        throw Failure{source_name_ + ": no such file, or a folder"};
      case cardfile::ProbeCannotOpen:
        throw Failure{source_name_ + ": cannot be opened for reading"};
      case cardfile::ProbeNotCardFile:
        throw Failure{source_name_ + ": no card file (too short, no signature, or Version above " +
                      Number(cardfile::MaxVersion) + ")"};
      default:
        break;
    }
    if (kind < 'A' || kind > 'Z') {
      throw Failure{source_name_ + ": no card file (FileKind byte " +
                    cardfile::HexByte(static_cast<uint8_t>(kind)) + " is no capital letter)"};
    }
    const uint8_t a = info[TInfoBlock::FirstGroupSlots], b = info[TInfoBlock::SecondGroupSlots];
    if (!cardfile::GeometryFitsFrame(a, b)) {
      throw Failure{source_name_ + ": " + Number(a) + " + " + Number(b) +
                    " slots per record, outside " + Number(cardfile::MinSlotsPerRecord) + " to " +
                    Number(cardfile::MaxSlotsPerRecord)};
    }
    // Completed as opening the file completes it.
    info_ = cardfile::CompletedInfo(info);
    slots_ = a + b;
    first_slot_ = cardfile::FrameSlots + 1 - slots_;
    record_size_ = cardfile::RecordSizeFor(slots_);

    rt::SetFileMode(0);
    uint8_t first[cardfile::ProbeSize];
    {
      rt::RecordFile head;
      OpenOrFail(head, cardfile::ProbeSize);
      head.Read(first);
      Check();
    }
    info_length_ = first[cardfile::InfoOffset];
    std::copy(first, first + SlotSize, title_.begin());
    title_length_ = title_[0];
    title_[0] = std::min(title_length_, SlotTextMax);
    {
      rt::RecordFile bytes;
      OpenOrFail(bytes, 1);
      size_ = bytes.RecordCount();
      Check();
    }
    OpenOrFail(records_file_, record_size_);
  }

  // Made before anything is reported, so that a target that cannot be made
  // ends the run before it has said anything. The source is open, so the
  // sharing rule refuses it as the target.
  void CreateTarget() {
    stage_ = "cannot create " + target_name_;
    try {
      target_ = cardfile::TFichier::CreateNew(target_name_, title_, info_);
    } catch (const rt::EInOutError&) {
      // Only the header's write raises: the file was made.
      made_ = true;
      throw;
    }
    if (!target_->IsOpen()) throw Failure{CannotCreate()};
    made_ = true;
    stage_ = "cannot read " + source_name_;
  }

  // What the dry run can learn without writing: an existing target is
  // opened for writing, which changes no byte of it and is refused, as
  // creating it would be, while it is the source held open for reading.
  void TryTarget() {
    if (!rt::FileExists(target_name_)) return;
    rt::SetFileMode(1);
    rt::RecordFile target;
    const bool opens = target.Open(target_name_, 1);
    rt::TakeIoResult();
    rt::SetFileMode(0);
    if (!opens) throw Failure{CannotCreate()};
  }

  std::string CannotCreate() const {
    return target_name_ +
           ": cannot be created (a missing folder, no access, or a file in use such as the "
           "source)";
  }

  // The title and the file's length: how many records links can reach.
  void CheckHeaderRecord() {
    if (title_length_ > SlotTextMax) {
      Repair("title: length " + Number(title_length_) +
             " above 60, cut to its first 60 characters");
    }
    if (info_length_ > SlotTextMax) {
      Repair("info block: length " + Number(info_length_) + " above 60, cut to 60");
    }
    if (size_ < record_size_) {
      Repair("the file ends inside its header record (" + Number(size_) + " of " +
             Number(record_size_) + " bytes): no card can be read");
      return;
    }
    const uint64_t whole = size_ / record_size_;
    if (size_ % record_size_ != 0) {
      Repair("a partial record of " + Count(size_ % record_size_, "byte", "bytes") +
             " after record " + Number(whole - 1) + " is ignored");
    }
    // Link words are 32-bit: no link reaches a record beyond.
    records_ = std::min<uint64_t>(whole, uint64_t{std::numeric_limits<uint32_t>::max()} + 1);
  }

  void OpenOrFail(rt::RecordFile& file, uint32_t record_size) {
    if (!file.Open(source_name_, record_size)) {
      throw Failure{source_name_ +
                    ": cannot be opened for reading: " + IoMessage(rt::TakeIoResult())};
    }
  }

  void ReadSource(uint32_t record, TRecordFrame& frame) {
    records_file_.Seek(record);
    Check();
    records_file_.Read(frame.Slot(first_slot_));
    Check();
  }

  // The header's links, then one pass in record order, many records a read,
  // that keeps the links of each record that looks like a card.
  void ScanRecords() {
    TRecordFrame frame;
    ReadSource(0, frame);
    free_head_ = frame.Link(FreeHead);
    first_card_ = frame.Link(FirstCard);
    last_card_ = frame.Link(LastCard);

    rt::RecordFile blocks;
    const uint64_t whole_blocks = records_ / kScanBlock;
    std::vector<uint8_t> block;
    if (whole_blocks > 0) {
      block.resize(uint64_t{record_size_} * kScanBlock);
      OpenOrFail(blocks, record_size_ * kScanBlock);
    }
    for (uint64_t b = 0; b < whole_blocks; ++b) {
      blocks.Read(block.data());
      Check();
      for (uint32_t i = 0; i < kScanBlock; ++i) {
        Keep(b * kScanBlock + i, &block[uint64_t{i} * record_size_]);
      }
    }
    records_file_.Seek(whole_blocks * kScanBlock);
    Check();
    for (uint64_t r = whole_blocks * kScanBlock; r < records_; ++r) {
      records_file_.Read(frame.Slot(first_slot_));
      Check();
      Keep(r, frame.Slot(first_slot_));
    }
    // Which cards another card links to.
    for (const Card& card : cards_) {
      for (uint32_t to : {card.next, card.prev}) {
        Card* other = Find(to);
        if (other != nullptr && other != &card && other->linked_from == 0) {
          other->linked_from = card.record;
        }
      }
    }
  }

  // Keeps record r, whose bytes are those given, when it looks like a card.
  void Keep(uint64_t r, const uint8_t* record) {
    const uint8_t* links = record + record_size_ - cardfile::LinkBlockSize;
    auto link = [links](cardfile::LinkWord w) { return cardfile::DecodeFixed32(links + 4 * w); };
    if (r == 0 || link(SelfIndex) != r || link(NextFree) != 0) return;
    Card card;
    card.record = static_cast<uint32_t>(r);
    card.next = link(NextCard);
    card.prev = link(PrevCard);
    cards_.push_back(card);
  }

  // The card kept for record r; none when r does not look like a card.
  Card* Find(uint32_t r) {
    auto at =
        std::lower_bound(cards_.begin(), cards_.end(), r,
                         [](const Card& card, uint32_t record) { return card.record < record; });
    return at != cards_.end() && at->record == r ? &*at : nullptr;
  }

  bool Inside(uint32_t r) const { return r < records_; }

  // Why a record reached by a link is no card: read again, as the scan kept
  // nothing of it.
  std::string NoCard(const std::string& from, uint32_t r) {
    TRecordFrame frame;
    ReadSource(r, frame);
    const uint32_t next_free = frame.Link(NextFree);
    return from + " " + Number(r) + " is no card (" +
           (next_free != 0 ? "NextFree " + Number(next_free)
                           : "its SelfIndex is not " + Number(r)) +
           ")";
  }

  std::string Outside(const std::string& from, uint32_t r) const {
    return from + " " + Number(r) + " lies outside the file (" +
           Count(records_, "record", "records") + ")";
  }

  void List(Card& card, std::list<uint32_t>::iterator before) {
    card.at = order_.insert(before, card.record);
    card.marks |= kListed;
  }

  void FollowForward() {
    if (first_card_ == 0 && last_card_ != 0) {
      Repair("FirstCard 0, but LastCard is " + Number(last_card_));
    }
    std::string from = "FirstCard";
    for (uint32_t r = first_card_; r != 0;) {
      if (!Inside(r)) {
        Repair(Outside(from, r));
        break;
      }
      Card* card = Find(r);
      if (card == nullptr) {
        Repair(NoCard(from, r));
        break;
      }
      if (card->marks & kForward) {
        Repair(from + " " + Number(r) + " goes back to card " + Number(r) +
               ", already on the list");
        break;
      }
      card->marks |= kForward;
      List(*card, order_.end());
      from = "card " + Number(r) + ": NextCard";
      r = card->next;
    }
    forward_cards_ = order_.size();
  }

  // The cards reached only from LastCard go after the forward run's last
  // card, in list order.
  void FollowBackward() {
    const uint32_t forward_last = order_.empty() ? 0 : order_.back();
    std::vector<Card*> back;
    std::string from = "LastCard";
    uint32_t met = 0;
    for (uint32_t r = last_card_; r != 0;) {
      if (!Inside(r)) {
        Repair(Outside(from, r));
        break;
      }
      Card* card = Find(r);
      if (card == nullptr) {
        Repair(NoCard(from, r));
        break;
      }
      if (card->marks & kForward) {
        met = r;
        break;
      }
      if (card->marks & kBackward) {
        Repair(from + " " + Number(r) + " goes back to card " + Number(r) +
               ", already reached from LastCard");
        break;
      }
      card->marks |= kBackward;
      back.push_back(card);
      from = "card " + Number(r) + ": PrevCard";
      r = card->prev;
    }
    if (back.empty()) {
      if (met != forward_last && (met != 0 || last_card_ == 0)) {
        Repair("LastCard " + Number(last_card_) + ", but the list ends at card " +
               Number(forward_last));
      }
      return;
    }
    joined_ = back.size();
    std::string line = "cards reached only from LastCard " + Number(last_card_) + ": " +
                       Number(joined_) + " joined " +
                       (forward_last == 0 ? std::string("at the front of the list")
                                          : "after card " + Number(forward_last));
    if (met != 0 && met == forward_last) {
      line += ", where the two runs meet";
    } else if (met != 0) {
      line += "; the backward run met the list at card " + Number(met);
    } else if (back.back()->prev == 0) {
      line += "; the backward run ends at card " + Number(back.back()->record) +
              ", whose PrevCard is 0";
    } else {
      line += "; the two runs do not meet";
    }
    Repair(line);
    for (auto card = back.rbegin(); card != back.rend(); ++card) List(**card, order_.end());
  }

  // A record on the free list is no card. A card that a run reached, or that
  // another card links to, stays one, and the free list ends there.
  void FollowFreeList() {
    std::string from = "FreeHead";
    std::unordered_set<uint32_t> seen;
    TRecordFrame frame;
    for (uint32_t r = free_head_; r != 0;) {
      if (!Inside(r)) {
        Repair(Outside(from, r) + "; the free list ends there");
        break;
      }
      Card* card = Find(r);
      if (card != nullptr && (card->marks & (kForward | kBackward))) {
        Repair(from + " " + Number(r) + " is a card of the list; the free list ends there");
        break;
      }
      if (card != nullptr && card->linked_from != 0) {
        Repair(from + " " + Number(r) + " is a card that card " + Number(card->linked_from) +
               " links to; the free list ends there");
        break;
      }
      if (!seen.insert(r).second) {
        Repair(from + " " + Number(r) + " goes back to free record " + Number(r) +
               "; the free list ends there");
        break;
      }
      from = "free record " + Number(r) + ": NextFree";
      if (card != nullptr) {
        // Its NextFree is 0: the free list ends with it.
        card->marks |= kFree;
        break;
      }
      ReadSource(r, frame);
      r = frame.Link(NextFree);
    }
  }

  Card* Unplaced(uint32_t r) {
    Card* card = r == 0 ? nullptr : Find(r);
    return card != nullptr && card->marks == 0 ? card : nullptr;
  }

  // A listed card, or none.
  Card* Listed(uint32_t r) {
    Card* card = r == 0 ? nullptr : Find(r);
    return card != nullptr && (card->marks & kListed) ? card : nullptr;
  }

  // Cards that no run reached, in record order, each with the unplaced cards
  // its own links still lead to. Such a stretch goes back into the list where
  // the links on both sides agree on its place, or else after the others.
  void GatherUnlisted() {
    std::vector<Card*> run;
    for (size_t i = 0; i < cards_.size(); ++i) {
      if (cards_[i].marks != 0) continue;
      Card* card = &cards_[i];
      card->marks |= kPlaced;
      run.clear();
      for (Card* p = Unplaced(card->prev); p != nullptr; p = Unplaced(p->prev)) {
        p->marks |= kPlaced;
        run.push_back(p);
      }
      std::reverse(run.begin(), run.end());
      run.push_back(card);
      for (Card* n = Unplaced(card->next); n != nullptr; n = Unplaced(n->next)) {
        n->marks |= kPlaced;
        run.push_back(n);
      }
      std::string line = "card " + Number(card->record);
      if (run.size() > 1) {
        line += " and the " + Count(run.size() - 1, "card", "cards") + " it links to";
      }
      line += run.size() > 1 ? " are" : " is";
      const Card* first = run.front();
      const Card* last = run.back();
      std::list<uint32_t>::iterator before = order_.end();
      Card* after = Listed(last->next);
      Card* previous = Listed(first->prev);
      if (after != nullptr && after->prev == last->record) {
        before = after->at;
        line += " not on the list: put back before card " + Number(after->record) +
                ", whose PrevCard is " + Number(last->record);
        joined_ += run.size();
      } else if (previous != nullptr && previous->next == first->record) {
        before = std::next(previous->at);
        line += " not on the list: put back after card " + Number(previous->record) +
                ", whose NextCard is " + Number(first->record);
        joined_ += run.size();
      } else {
        line += " not on the list: kept after the others";
        unlisted_ += run.size();
      }
      Repair(line);
      for (Card* c : run) List(*c, before);
    }
  }

  // A card of the forward run whose PrevCard is not the card now before it.
  // Checked once every card is placed, as a stretch put back before a card
  // may prove its PrevCard right.
  void CheckPrevCards() {
    uint32_t previous = 0;
    for (uint32_t r : order_) {
      const Card* card = Find(r);
      if ((card->marks & kForward) && card->prev != previous) {
        Repair("card " + Number(r) + ": PrevCard " + Number(card->prev) + " set to " +
               Number(previous) +
               (previous == 0 ? ", as it is the first card" : ", the card before it"));
      }
      previous = r;
    }
  }

  // Reads each rescued card again, in its new order, and adds it after the
  // last one.
  void CopyCards() {
    TRecordFrame frame;
    for (uint32_t r : order_) {
      stage_ = "cannot read " + source_name_;
      ReadSource(r, frame);
      for (int i = first_slot_; i <= cardfile::FrameSlots; ++i) {
        uint8_t* slot = frame.Slot(i);
        if (slot[0] <= SlotTextMax) continue;
        Repair("card " + Number(r) + ": slot " + Number(i - first_slot_ + 1) + ": length " +
               Number(slot[0]) + " above 60, cut to its first 60 characters");
        slot[0] = SlotTextMax;
      }
      if (target_) {
        stage_ = "cannot write " + target_name_;
        target_->AddRecord(target_->HeaderFrame().Link(LastCard), frame);
      }
    }
    target_.reset();
  }

  void Summary() {
    std::string line = Count(order_.size(), "card", "cards") + " rescued";
    if (repairs_ == 0) {
      line += ", nothing repaired";
    } else {
      line += ": " + Number(forward_cards_) + " on the list, " + Number(joined_) + " joined, " +
              Number(unlisted_) + " not on the list (the source's list held " +
              Number(forward_cards_) + ")";
    }
    out_ << line << '\n';
    if (options_.dry_run) out_ << "dry run: nothing written\n";
  }

  const Options& options_;
  std::ostream& out_;
  std::string source_name_, target_name_;
  std::string stage_;
  uint64_t repairs_ = 0;

  TShortString title_{};      // cut to 60 characters
  uint8_t title_length_ = 0;  // as stored
  uint8_t info_length_ = 0;   // as stored
  uint64_t size_ = 0;         // of the source, in bytes
  TInfoBlock info_;
  int slots_ = 0;
  int first_slot_ = 0;
  uint32_t record_size_ = 0;
  rt::RecordFile records_file_;
  std::unique_ptr<cardfile::TFichier> target_;
  bool made_ = false;     // the target was created by this run
  uint64_t records_ = 0;  // whole records that links can reach

  uint32_t free_head_ = 0, first_card_ = 0, last_card_ = 0;
  std::vector<Card> cards_;  // in record order

  std::list<uint32_t> order_;  // the rescued cards, in the target's order
  uint64_t forward_cards_ = 0, joined_ = 0, unlisted_ = 0;
};

}  // namespace

int Rescue(const std::string& source, const std::string& target, const Options& options,
           std::ostream& out, std::ostream& err) {
  if (!options.dry_run && !options.force && rt::FileExists(target)) {
    err << "ornrescue: " << target << " already exists; --force replaces it\n";
    return kExitFailed;
  }
  Rescuer rescuer(options, out);
  try {
    return rescuer.Run(source, target);
  } catch (const Failure& failure) {
    err << "ornrescue: " << failure.message << '\n';
  } catch (const rt::EInOutError& e) {
    err << "ornrescue: " << rescuer.Stage() << ": " << IoMessage(e.ErrorCode()) << '\n';
  } catch (const std::bad_alloc&) {
    err << "ornrescue: not enough memory for the records of " << source << '\n';
  }
  rt::TakeIoResult();
  // A target left half written would pass for a rescue.
  if (rescuer.CloseTarget()) {
    rt::TakeIoResult();
    rt::RemoveFile(target);
  }
  return kExitFailed;
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  bool options_end = false;
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--dry-run") {
      options.dry_run = true;
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg == "--help") {
      out << kUsage << kHelp;
      return kExitValid;
    } else if (arg == "--version") {
      out << "ornrescue " ORN2ANSI_VERSION "\n";
      return kExitValid;
    } else {
      err << "ornrescue: unknown option " << arg << '\n' << kUsage;
      return kExitFailed;
    }
  }
  if (files.size() != 2) {
    err << "ornrescue: "
        << (files.size() < 2 ? "a source and a target are needed" : "too many files") << '\n'
        << kUsage;
    return kExitFailed;
  }
  int status = Rescue(files[0], files[1], options, out, err);
  out.flush();
  if (!out) {
    err << "ornrescue: standard output cannot be written\n";
    // The report is part of the rescue: without it the target goes too.
    if (status != kExitFailed && !options.dry_run) rt::RemoveFile(files[1]);
    return kExitFailed;
  }
  return status;
}

}  // namespace ornrescue
