// Reading a card file as raw bytes and checking every rule of the format.
//
// The checker distrusts every byte: it reads only through a caller's byte
// source, never writes, visits each record at most once on each chain (so a
// loop or a link past the end cannot make it run away), and names the first
// rule it finds broken. It is the one checker of the project: the viewing
// tool and the tests both use it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/format.h"

namespace cardfile {

// Where the checker reads a card file from.
class CardFileBytes {
 public:
  virtual ~CardFileBytes() = default;
  // The length of the file in bytes.
  virtual uint64_t Size() = 0;
  // Reads size bytes at offset, all inside the file; false when the read
  // fails.
  virtual bool Read(uint64_t offset, uint8_t* out, size_t size) = 0;
};

// The header record as the checker found it.
struct CheckedHeader {
  TInfoBlock stored_info;    // as stored
  TInfoBlock info;           // completed from InfoTemplate when short, as opened
  uint8_t title_length = 0;  // as stored, possibly above 60
  std::string title;         // the title's bytes, at most 60
  uint8_t first_group = 0, second_group = 0;
  uint16_t record_size = 0;
  uint64_t records = 0;                      // whole records
  uint64_t trailing_bytes = 0;               // of a partial record after them
  std::array<uint32_t, kLinkWords> words{};  // word 0, FreeHead, FirstCard, LastCard

  uint16_t Signature() const { return info.Word(TInfoBlock::Signature); }
};

// A card, in list order.
struct CheckedCard {
  uint32_t record = 0;
  std::vector<std::string> slots;  // the bytes of each slot's text, at most 60
};

// Told what the checker reads, in this order: the header (only when the file
// is a card file whose records can be read), the cards along the list from
// FirstCard, then the free records along the free list.
class CardFileVisitor {
 public:
  virtual ~CardFileVisitor() = default;
  virtual void Header(const CheckedHeader&) {}
  virtual void Card(const CheckedCard&) {}
  virtual void FreeRecord(uint32_t /*record*/) {}
};

struct CheckOptions {
  // Also require zero bytes after the text of the title and of every card's
  // slot, as this program writes them. Other writers may leave bytes there,
  // which the format allows.
  bool clean_slot_tails = false;
  // Accept a slot whose length byte is above 60 as a full slot of text: a
  // damaged source's slot is copied that way, its length byte unchanged.
  bool accept_long_slots = false;
  // Stop after the header record: what opening the file, its length and the
  // header's link words say, without walking the lists.
  bool header_only = false;
};

// The rules of the format a file can break, in the order the checker tries
// them. Each names which bytes the facts of a Diagnosis are about.
enum class Rule : uint8_t {
  kNone,            // every rule kept
  kReadFailure,     // no rule: the bytes at offset could not be read
  kTooShort,        // value: the file's size, below 122
  kNoSignature,     // value: the word at bytes 62-63
  kVersionTooHigh,  // value: the Version
  kFileKind,        // value: the FileKind of the completed info block
  kSlotsPerRecord,  // value, other: the two groups' slots of the completed block
  kHeaderCut,       // value: the file's size; other: the record size
  kSlotLength,      // record, slot (record 0: the title); value: the length byte
  kSlotTail,        // record, slot: bytes after the text that are not zero
  kPartialRecord,   // record: the cut record's number; value: its bytes
  kHeadsDisagree,   // value: FirstCard; other: LastCard
  kLinkPastEnd,     // record, link: value names no record of the file
  kCardTwice,       // record, link: value names a card already in the list
  kSelfIndex,       // record: value, its SelfIndex; other: what it should be
  kNextFreeOfCard,  // record: value, its NextFree
  kPrevCard,        // record: value, its PrevCard; other: the card before it
  kListEnd,         // value: LastCard; other: the card the list ends at (0: empty)
  kFreeIsCard,      // record, link: value, a free list link, names a card
  kFreeTwice,       // record, link: value goes back into the free list
};

// What is wrong with a card file, as facts: the first rule broken, the
// record and link word or slot concerned, the bytes of the file at fault
// (offset, size), and the numbers the rule is about. Each tool words it its
// own way; ProblemText gives the checker's words.
struct Diagnosis {
  Rule rule = Rule::kNone;
  uint64_t record = 0;        // the record whose bytes break it; 0 for the header
  LinkWord link = SelfIndex;  // for a rule of a link word: which one of record
  int slot = 0;               // for a rule of a slot: which one of record, from 1
  uint64_t offset = 0;        // the bytes at fault in the file
  uint64_t size = 0;
  uint64_t value = 0;    // what they hold, or the number the rule is about
  uint64_t other = 0;    // what they should hold, or a second number
  uint64_t records = 0;  // whole records in the file, 0 before the geometry is known

  bool Valid() const { return rule == Rule::kNone; }
};

// The checker's words for a diagnosis, as ornview --check prints them;
// empty for a valid file.
std::string ProblemText(const Diagnosis& diagnosis);
// The link of a diagnosis in those words: "FreeHead", "card 4: NextCard",
// "free record 5: NextFree".
std::string LinkName(const Diagnosis& diagnosis);

struct CheckResult {
  // The first rule found broken; valid when the file keeps them all.
  Diagnosis diagnosis;
  // The same in the checker's words; empty when the file keeps them all.
  std::string problem;
  // The file could not be read (an I/O failure, not a broken rule).
  bool read_failed = false;
  // Whether the header was read and passed on to the visitor.
  bool header_read = false;
  uint64_t cards = 0;         // cards visited along the list
  uint64_t free_records = 0;  // records visited along the free list

  bool Valid() const { return problem.empty(); }
};

// Reads a card file and checks, in this order: its length and signature,
// Version and FileKind (what opening it checks), slots per record 2 to 6, a
// whole header record, the title's length, no partial trailing record, the
// header's link words, then the card list from FirstCard (each card once,
// its SelfIndex, a NextFree of 0, a PrevCard naming the card before it, slot
// lengths of at most 60, links inside the file) ending at LastCard, and the
// free list from FreeHead (each record once, none of them a card, links
// inside the file). Stops reading at the first rule that leaves nothing
// sound to read further.
CheckResult CheckCardFile(CardFileBytes& file, CardFileVisitor& visitor,
                          const CheckOptions& options = {});

// What is wrong with a card file: the one diagnosis that every tool words
// in its own way. The same walk as CheckCardFile, telling nothing.
Diagnosis Diagnose(CardFileBytes& file, const CheckOptions& options = {});

// A byte source over a file image held in memory.
class ImageBytes : public CardFileBytes {
 public:
  explicit ImageBytes(const std::string& image) : image_(image) {}
  uint64_t Size() override { return image_.size(); }
  bool Read(uint64_t offset, uint8_t* out, size_t size) override;

 private:
  const std::string& image_;
};

// The code page a file's texts are read in: the declared one, the system's
// or the one forced (0 for none), by DecodingPage. The listing, the exports
// and the page all take it from here, so that they show the same characters.
TextDecoding PageOfTexts(const CheckedHeader& header, uint16_t forced_code_page);

}  // namespace cardfile
