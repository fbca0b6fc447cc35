#include "rescue/rescue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>

#include "cardfile/charset.h"
#include "cardfile/fichier.h"
#include "cardfile/file_bytes.h"
#include "cardfile/format.h"
#include "rescue/plan.h"
#include "runtime/exceptions.h"
#include "runtime/file_system.h"
#include "runtime/io_error.h"
#include "runtime/record_file.h"
#include "runtime/system.h"
#include "tool/tool.h"

namespace ornrescue {
namespace {

using cardfile::kSlotTextMax;
using cardfile::LastCard;
using cardfile::RecordView;
using cardfile::Rule;
using cardfile::SlotSize;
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

const tool::ToolInfo kTool = {"ornrescue", kUsage, kHelp};

// A failure that ends the rescue with nothing more to write: its one-line
// message goes to standard error.
struct Failure {
  std::string message;
};

std::string Number(uint64_t n) { return std::to_string(n); }

std::string Count(uint64_t n, const char* one, const char* many) {
  return Number(n) + " " + (n == 1 ? one : many);
}

std::string IoMessage(uint32_t code) {
  char message[128];
  rt::InOutErrorMessage(code, message, sizeof message);
  return std::string(message) + " (I/O error " + Number(code) + ")";
}

// Records read in one transfer by the scan.
constexpr uint32_t kScanBlock = 256;

// Reads the source, hands the links of its records to the plan, and writes
// the cards in the plan's order.
class Rescuer {
 public:
  Rescuer(const Options& options, std::ostream& out) : options_(options), out_(out) {}

  int Run(const std::string& source, const std::string& target) {
    source_name_ = source;
    target_name_ = target;
    OpenSource();
    if (options_.dry_run) {
      TryTarget();
    } else {
      CreateTarget();
    }
    CheckHeaderRecord();
    Plan plan;
    if (records_ > 0) {
      HeaderLinks header;
      std::vector<uint32_t> card_like;
      std::vector<CardRecord> cards = ScanRecords(header, card_like);
      plan = MakePlan(
          header, cards, card_like, [this](uint32_t r) { return LinksOf(r); },
          [this](uint32_t r) { return ContentsOf(r); });
    }
    for (const std::string& line : plan.repairs) Repair(line);
    CopyCards(plan.order);
    rescued_ = plan.order.size();
    out_ << SummaryLine(plan, repairs_ != 0) << '\n';
    if (options_.dry_run) out_ << "dry run: nothing written\n";
    return repairs_ == 0 ? kExitValid : kExitRescued;
  }

  // Whether the source opens as a card file whose records fit a frame: from
  // there on a rescue makes its target, however little the source holds.
  bool Opens(const std::string& source) {
    source_name_ = source;
    try {
      OpenSource();
    } catch (const Failure&) {
      return false;
    }
    return true;
  }

  // The cards of the target of the last run.
  uint64_t Rescued() const { return rescued_; }

  // What the rescue was doing when a write of the target failed.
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

  // Reads bytes of the source; a failure ends the rescue.
  void Read(uint64_t offset, uint8_t* data, size_t size) {
    if (!source_.Read(offset, data, size)) {
      throw Failure{"cannot read " + source_name_ + ": " + IoMessage(source_.ReadError())};
    }
  }

  // Opened for reading only and kept open to the end, so that the sharing
  // rule keeps anyone from writing the source meanwhile. The first 122
  // bytes tell a card file, its completed info block and its title. Refuses
  // what is no card file, or has records that do not fit a frame.
  void OpenSource() {
    if (const uint32_t code = source_.Open(source_name_); code != 0) {
      throw Failure{source_name_ + ": " + tool::OpenFailure(code)};
    }
    // What is wrong with the header, as every tool finds it. A title above
    // 60 is no reason to stop: it is cut and reported with the repairs.
    cardfile::CheckOptions header_only;
    header_only.header_only = true;
    header_only.accept_long_slots = true;
    header_fault_ = cardfile::Diagnose(source_, header_only);
    const uint64_t value = header_fault_.value;
    const std::string no_card_file = source_name_ + ": no card file (";
    switch (header_fault_.rule) {
      case Rule::kReadFailure:
        throw Failure{"cannot read " + source_name_ + ": " + IoMessage(source_.ReadError())};
      case Rule::kTooShort:
        throw Failure{no_card_file + Count(value, "byte", "bytes") +
                      ", too few for a title and an info block)"};
      case Rule::kNoSignature:
        throw Failure{no_card_file + "no signature at bytes 62-63: " +
                      cardfile::HexByte(value & 0xFF) + " " + cardfile::HexByte(value >> 8) + ")"};
      case Rule::kVersionTooHigh:
        throw Failure{no_card_file + "Version " + Number(value) + " above " +
                      Number(cardfile::kMaxVersion) + ")"};
      case Rule::kFileKind:
        throw Failure{no_card_file + "FileKind byte " + cardfile::HexByte(value & 0xFF) +
                      " is no capital letter)"};
      case Rule::kSlotsPerRecord:
        throw Failure{source_name_ + ": " + Number(value) + " + " + Number(header_fault_.other) +
                      " slots per record, outside " + Number(cardfile::kMinSlotsPerRecord) +
                      " to " + Number(cardfile::kMaxSlotsPerRecord)};
      default:
        break;
    }
    uint8_t first[cardfile::kProbeSize];
    TInfoBlock info;
    Read(0, first, cardfile::kProbeSize);
    cardfile::ProbeHeader(first, info);
    // Completed as opening the file completes it.
    info_ = cardfile::CompletedInfo(info);
    slots_ = info_[TInfoBlock::FirstGroupSlots] + info_[TInfoBlock::SecondGroupSlots];
    layout_ = cardfile::RecordLayout(slots_);
    record_size_ = cardfile::RecordSizeFor(slots_);
    info_length_ = first[cardfile::kInfoOffset];
    // The title is slot 1 of the header record, inside the first 122 bytes.
    const uint8_t* title = RecordView(first, layout_).Slot(1);
    std::copy(title, title + SlotSize, title_.begin());
    title_length_ = title_[0];
    title_[0] = std::min(title_length_, kSlotTextMax);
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
  }

  // What the dry run can learn without writing: an existing target is
  // opened for writing, which changes no byte of it and is refused, as
  // creating it would be, while it is the source held open for reading.
  void TryTarget() {
    if (!rt::FileExists(target_name_)) return;
    rt::File target;
    if (target.Open(target_name_, rt::Access::kWrite) != 0) throw Failure{CannotCreate()};
  }

  std::string CannotCreate() const {
    return target_name_ +
           ": cannot be created (a missing folder, no access, or a file in use such as the "
           "source)";
  }

  // The title and the file's length: how many records links can reach.
  void CheckHeaderRecord() {
    if (title_length_ > kSlotTextMax) {
      Repair("title: length " + Number(title_length_) +
             " above 60, cut to its first 60 characters");
    }
    if (info_length_ > kSlotTextMax) {
      Repair("info block: length " + Number(info_length_) + " above 60, cut to 60");
    }
    if (header_fault_.rule == Rule::kHeaderCut) {
      Repair("the file ends inside its header record (" + Number(header_fault_.value) + " of " +
             Number(header_fault_.other) + " bytes): no card can be read");
      return;
    }
    if (header_fault_.rule == Rule::kPartialRecord) {
      // Its bytes may hold a card's first text: named, so that what is
      // ignored is known.
      const std::string text = PartialText(header_fault_.offset, header_fault_.value);
      Repair("the file ends inside record " + Number(header_fault_.record) +
             (text.empty() ? "" : " (" + text + ")") + ": a partial record of " +
             Count(header_fault_.value, "byte", "bytes") + " after record " +
             Number(header_fault_.record - 1) + " is ignored");
    }
    const uint64_t whole = header_fault_.records;
    // Link words are 32-bit: no link reaches a record beyond.
    records_ = std::min<uint64_t>(whole, uint64_t{std::numeric_limits<uint32_t>::max()} + 1);
  }

  static kLinkWords LinksOf(const RecordView& record) {
    return {record.Link(cardfile::SelfIndex), record.Link(cardfile::NextFree),
            record.Link(cardfile::NextCard), record.Link(cardfile::PrevCard)};
  }

  // The link words of record r, read alone.
  kLinkWords LinksOf(uint32_t r) {
    uint8_t links[cardfile::kLinkBlockSize];
    Read(layout_.LinkBlockAt(r), links, sizeof links);
    auto word = [&links](cardfile::LinkWord w) { return cardfile::LinkWordOf(links, w); };
    return {word(cardfile::SelfIndex), word(cardfile::NextFree), word(cardfile::NextCard),
            word(cardfile::PrevCard)};
  }

  // What the slots of a record hold: whether each length byte is at most
  // 60, and the first slot with a text (0 for none).
  struct Slots {
    bool sound = true;
    int first_text = 0;
  };
  static Slots SlotsOf(const RecordView& record) {
    Slots slots;
    for (int i = record.Slots(); i >= 1; --i) {
      const uint8_t length = record.SlotLength(i);
      if (length > kSlotTextMax) slots.sound = false;
      if (length != 0) slots.first_text = i;
    }
    return slots;
  }

  // The contents of record r, read alone, its first text shown as ornview
  // shows it: in the code page the file declares when that one is known,
  // else in this system's of the file's kind.
  Contents ContentsOf(uint32_t r) {
    std::array<uint8_t, cardfile::kFrameSize> bytes;
    Read(layout_.RecordAt(r), bytes.data(), record_size_);
    const RecordView record(bytes.data(), layout_);
    const Slots slots = SlotsOf(record);
    Contents contents;
    contents.sound = slots.sound;
    if (slots.first_text != 0) contents.first_text = ShowText(record.SlotText(slots.first_text));
    return contents;
  }

  // As the listing shows texts: the report stays one line of UTF-8 whatever
  // the bytes.
  std::string ShowText(std::string_view text) {
    if (page_ == nullptr) {
      page_ = cardfile::DecodingPage(info_.Word(TInfoBlock::Signature),
                                     info_.Word(TInfoBlock::CodePage))
                  .table;
    }
    return cardfile::ShowText(text, *page_);
  }

  // The first text of a partial record of `size` bytes at `offset`, as far
  // as its bytes hold it: empty when they hold none.
  std::string PartialText(uint64_t offset, uint64_t size) {
    std::array<uint8_t, cardfile::kFrameSize> bytes{};
    Read(offset, bytes.data(), static_cast<size_t>(std::min<uint64_t>(size, record_size_)));
    const RecordView record(bytes.data(), layout_);
    for (int i = 1; i <= record.Slots(); ++i) {
      const uint64_t at = cardfile::RecordLayout::SlotOffset(i);
      if (at >= size) break;
      // What lies past the end of the file is not shown as zero bytes.
      const std::string_view text = record.SlotText(i).substr(
          0, static_cast<size_t>(std::min<uint64_t>(SlotSize - 1, size - at - 1)));
      if (!text.empty()) return ShowText(text);
    }
    return {};
  }

  // One pass in record order, many records a read, that keeps the header's
  // links, those of each record that looks like a card, and the number of
  // each record that looks like it held one, and nothing of the others.
  std::vector<CardRecord> ScanRecords(HeaderLinks& header, std::vector<uint32_t>& card_like) {
    std::vector<CardRecord> cards;
    std::vector<uint8_t> block(layout_.RecordAt(std::min<uint64_t>(records_, kScanBlock)));
    for (uint64_t first = 0; first < records_; first += kScanBlock) {
      const uint64_t count = std::min<uint64_t>(kScanBlock, records_ - first);
      Read(layout_.RecordAt(first), block.data(), layout_.RecordAt(count));
      for (uint64_t i = 0; i < count; ++i) {
        const uint64_t r = first + i;
        const RecordView record(block.data() + layout_.RecordAt(i), layout_);
        const kLinkWords links = LinksOf(record);
        if (r == 0) {
          header.free_head = links.next_free;
          header.first_card = links.next_card;
          header.last_card = links.prev_card;
          header.records = records_;
        } else if (LooksLikeCard(r, links)) {
          cards.push_back({static_cast<uint32_t>(r), links.next_card, links.prev_card});
        } else if (const Slots slots = SlotsOf(record); slots.sound && slots.first_text != 0) {
          card_like.push_back(static_cast<uint32_t>(r));
        }
      }
    }
    return cards;
  }

  // Reads each rescued card again, in its new order, and adds it after the
  // last one.
  void CopyCards(const std::vector<uint32_t>& order) {
    TRecordFrame frame;
    for (uint32_t r : order) {
      const cardfile::MutableRecordView record = frame.Record(slots_);
      Read(layout_.RecordAt(r), record.Data(), record_size_);
      for (int i = 1; i <= slots_; ++i) {
        if (record.SlotLength(i) <= kSlotTextMax) continue;
        Repair("card " + Number(r) + ": slot " + Number(i) + ": length " +
               Number(record.SlotLength(i)) + " above 60, cut to its first 60 characters");
        record.Slot(i)[0] = kSlotTextMax;
      }
      if (target_) {
        stage_ = "cannot write " + target_name_;
        target_->AddRecord(target_->HeaderFrame().Link(LastCard), frame);
      }
    }
    target_.reset();
  }

  const Options& options_;
  std::ostream& out_;
  std::string source_name_, target_name_;
  std::string stage_;
  uint64_t repairs_ = 0;

  cardfile::FileBytes source_;
  cardfile::Diagnosis header_fault_;  // what is wrong with its header record, if anything
  TShortString title_{};              // cut to 60 characters
  uint8_t title_length_ = 0;          // as stored
  uint8_t info_length_ = 0;           // as stored
  TInfoBlock info_;                   // completed
  int slots_ = 0;                     // of a record
  cardfile::RecordLayout layout_{0};
  uint32_t record_size_ = 0;
  uint64_t records_ = 0;  // whole records that links can reach

  // The code page of the texts, found when the report first shows one.
  const cardfile::CodePageTable* page_ = nullptr;

  std::unique_ptr<cardfile::TFichier> target_;
  bool made_ = false;  // the target was created by this run
  uint64_t rescued_ = 0;
};

}  // namespace

int Rescue(const std::string& source, const std::string& target, const Options& options,
           std::ostream& out, std::ostream& err) {
  if (!options.dry_run && !options.force && rt::FileExists(target)) {
    tool::Diagnostic(err, kTool, target + " already exists; --force replaces it");
    return kExitFailed;
  }
  Rescuer rescuer(options, out);
  try {
    return rescuer.Run(source, target);
  } catch (const Failure& failure) {
    tool::Diagnostic(err, kTool, failure.message);
  } catch (const rt::EInOutError& e) {
    tool::Diagnostic(err, kTool, rescuer.Stage() + ": " + IoMessage(e.ErrorCode()));
  } catch (const std::bad_alloc&) {
    tool::Diagnostic(err, kTool, "not enough memory for the records of " + source);
  }
  rt::TakeIoResult();
  // A target left half written would pass for a rescue.
  if (rescuer.CloseTarget()) {
    rt::TakeIoResult();
    static_cast<void>(rt::RemoveFile(target));  // the failure is already told
  }
  return kExitFailed;
}

bool MakesTarget(const std::string& source) {
  std::ostringstream unused;
  return Rescuer(Options{}, unused).Opens(source);
}

std::optional<uint64_t> CardsRescued(const std::string& source) {
  Options dry_run;
  dry_run.dry_run = true;
  std::ostringstream report;
  Rescuer rescuer(dry_run, report);
  std::optional<uint64_t> cards;
  try {
    rescuer.Run(source, "");
    cards = rescuer.Rescued();
  } catch (const Failure&) {
  } catch (const rt::EInOutError&) {
  } catch (const std::bad_alloc&) {
  }
  rt::TakeIoResult();
  return cards;
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  static constexpr tool::Option kOptions[] = {{"--dry-run"}, {"--force"}};
  static constexpr const char* kOperands[] = {"SOURCE", "TARGET"};
  const tool::ParseOutcome parsed =
      tool::ParseCommandLine(kTool, kOptions, {kOperands, 2}, args, out, err);
  if (!parsed.run) return parsed.status;
  Options options;
  options.dry_run = parsed.line.Has("--dry-run");
  options.force = parsed.line.Has("--force");
  const std::vector<std::string>& files = parsed.line.operands;
  int status = Rescue(files[0], files[1], options, out, err);
  if (!tool::FlushOutput(kTool, out, err)) {
    // The report is part of the rescue: without it the target goes too.
    if (status != kExitFailed && !options.dry_run) static_cast<void>(rt::RemoveFile(files[1]));
    return kExitFailed;
  }
  return status;
}

}  // namespace ornrescue
