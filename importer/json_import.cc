/*
 * Imports an ornview --json export by streaming its top-level object one member at a time. The
 * header member is checked and turned into a title and info block, and the target is created from
 * them. The cards member is then read one card at a time, and each card is added to the target in
 * list order. The header must come before the cards, because Header sets the code-page texts and
 * the slot geometry that Card relies on. A "complete" member is required, and a value of false is
 * accepted only with accept_incomplete.
 */
#include "importer/json_import.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/format.h"
#include "importer/failure.h"
#include "importer/texts.h"
#include "interchange/data_text.h"
#include "interchange/json_fields.h"
#include "interchange/json_reader.h"

namespace ornimport {
namespace {

using cardfile::TInfoBlock;
using interchange::JsonReader;
using interchange::JsonValue;
namespace field = interchange::json_field;

// A document that is JSON but no export: what it lacks.
std::string NotExport(const std::string& what) { return "not an ornview --json export: " + what; }

// Where a member is: "header, kind".
std::string At(const std::string& where, std::string_view name) {
  return where + ", " + std::string(name);
}

// A member of an object that must be there, of the given kind.
const JsonValue& Member(const JsonValue& object, std::string_view name, JsonValue::Kind kind,
                        const std::string& where) {
  // A missing member is refused at the enclosing place, while a member of the wrong kind is
  // refused at the member itself, for example "header, version".
  const JsonValue* value = object.Find(name);
  if (value == nullptr) throw Refusal{where, NotExport(Quoted(name) + " is missing")};
  if (value->kind != kind) {
    // Indexed by JsonValue::Kind, so the order of these entries must follow the order of that
    // enum.
    static const char* const kKinds[] = {"null",   "false",  "true",     "a number",
                                         "a text", "a list", "an object"};
    throw Refusal{At(where, name),
                  std::string("expected ") + kKinds[kind] + ", found " + kKinds[value->kind]};
  }
  return *value;
}

// The whole text must parse as an unsigned value: "1.5" and "1e3" leave characters unread, a
// leading '-' fails to parse, and a value past unsigned gives an error. With max 0xFFFF, "65536"
// is refused.
unsigned Number(const JsonValue& object, std::string_view name, unsigned max,
                const std::string& where) {
  const std::string& text = Member(object, name, JsonValue::kNumber, where).text;
  unsigned number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number > max) {
    throw Refusal{At(where, name),
                  text + " is not a whole number from 0 to " + std::to_string(max)};
  }
  return number;
}

class JsonImport {
 public:
  JsonImport(interchange::ByteInput& in, bool accept_incomplete, Target& target)
      : json_(in), accept_incomplete_(accept_incomplete), target_(target) {}

  // Returns the number of cards added. Only the cards list is consumed item by item; the other
  // members are read as whole values or skipped.
  uint64_t Run() {
    json_.Expect('{', "'{', the beginning of an ornview --json export");
    // Stays empty until "complete" is seen, so a document without it is refused after parsing.
    std::optional<bool> complete;
    bool cards_seen = false;
    if (json_.PeekToken() != '}') {
      for (;;) {
        const std::string name = json_.ReadString();
        json_.Expect(':', "':'");
        if (name == field::kHeader) {
          // Created() also means "header already read", because Header creates the target as its
          // last step. A second header therefore fails as a JSON error, located by line and
          // column.
          if (target_.Created()) json_.Fail("a second " + Quoted(field::kHeader));
          Header(json_.ReadValue());
        } else if (name == field::kCards) {
          if (cards_seen) json_.Fail("a second " + Quoted(field::kCards));
          // Cards need the slot geometry and code page that only the header provides.
          if (!target_.Created()) {
            throw Refusal{"",
                          NotExport(Quoted(field::kCards) + " before " + Quoted(field::kHeader))};
          }
          cards_seen = true;
          Cards();
        } else if (name == field::kComplete) {
          const JsonValue value = json_.ReadValue();
          if (value.kind != JsonValue::kTrue && value.kind != JsonValue::kFalse) {
            throw Refusal{std::string(field::kComplete), "expected true or false"};
          }
          complete = value.kind == JsonValue::kTrue;
        } else {
          // The rest of an export (the free list, the counts) describes the
          // source file; the target has its own.
          json_.SkipValue();
        }
        if (json_.PeekToken() == ',') {
          json_.Expect(',', "','");
          continue;
        }
        json_.Expect('}', "',' or '}'");
        break;
      }
    } else {
      // An empty object gets this far and is then refused for its missing header.
      json_.Expect('}', "'}'");
    }
    json_.ExpectEnd();
    // These checks run only after the whole document has parsed, so any syntax error is reported
    // before a missing member.
    if (!target_.Created()) throw Refusal{"", NotExport(Quoted(field::kHeader) + " is missing")};
    if (!cards_seen) throw Refusal{"", NotExport(Quoted(field::kCards) + " is missing")};
    if (!complete) throw Refusal{"", NotExport(Quoted(field::kComplete) + " is missing")};
    if (!*complete && !accept_incomplete_) {
      throw Refusal{"",
                    "the export is incomplete (\"complete\": false): its card file breaks "
                    "a rule; --accept-incomplete imports the cards it holds"};
    }
    return target_.Cards();
  }

 private:
  // Every field is validated before the target is created, so a refusal here leaves nothing
  // staged.
  void Header(const JsonValue& header) {
    const std::string where(field::kHeader);
    if (header.kind != JsonValue::kObject) throw Refusal{where, "expected an object"};
    const std::string& signature =
        Member(header, field::kSignature, JsonValue::kString, where).text;
    if (signature != field::kOem && signature != field::kAnsi) {
      throw Refusal{At(where, field::kSignature),
                    "expected " + Quoted(field::kOem) + " or " + Quoted(field::kAnsi)};
    }
    const bool ansi = signature == field::kAnsi;
    // Any 16-bit value is allowed for the declared page; only the page used for decoding needs a
    // table.
    const auto declared =
        static_cast<uint16_t>(Number(header, field::kDeclaredCodePage, 0xFFFF, where));
    const auto version =
        static_cast<uint8_t>(Number(header, field::kVersion, cardfile::kMaxVersion, where));
    const auto revision = static_cast<uint8_t>(Number(header, field::kRevision, 255, where));
    const std::string& kind = Member(header, field::kKind, JsonValue::kString, where).text;
    // Exactly one byte, from uppercase ASCII A to Z.
    if (kind.size() != 1 || kind[0] < 'A' || kind[0] > 'Z') {
      throw Refusal{At(where, field::kKind), "expected a letter A to Z"};
    }
    const auto first = static_cast<uint8_t>(Number(header, field::kFirstGroupSlots, 255, where));
    const auto second = static_cast<uint8_t>(Number(header, field::kSecondGroupSlots, 255, where));
    if (!cardfile::GeometryFitsFrame(first, second)) {
      throw Refusal{where, "a card file has 2 to 6 slots, not " + std::to_string(first + second)};
    }

    // The texts are in the code page the export decoded them with.
    uint16_t used =
        cardfile::DecodingPage(ansi ? cardfile::kAnsiSignature : cardfile::kOemSignature, declared)
            .used;
    if (header.Find(field::kUsedCodePage) != nullptr) {
      used = static_cast<uint16_t>(Number(header, field::kUsedCodePage, 0xFFFF, where));
    }
    const cardfile::CodePageTable* table = cardfile::FindCodePage(used);
    if (table == nullptr) {
      throw Refusal{At(where, field::kUsedCodePage),
                    "no table for code page " + std::to_string(used)};
    }
    // Card encodes every slot text through this object; the object is set here only.
    texts_.emplace(used, *table);

    // Every byte of the info block the format keeps, then what the header
    // names on its own: an edited field counts.
    TInfoBlock info = cardfile::InfoTemplate;
    // When given, the length byte must be at most kSlotTextMax and must match the byte count. For
    // example, "02abcd" gives 3 bytes, which equals 2+1, so it is accepted. The bytes are copied
    // into a zeroed block before CompletedInfo runs.
    if (header.Find(field::kInfoBytes) != nullptr) {
      std::string bytes;
      const std::string& hex = Member(header, field::kInfoBytes, JsonValue::kString, where).text;
      if (!interchange::ParseHexBytes(hex, &bytes) || bytes.empty() ||
          static_cast<uint8_t>(bytes[0]) > cardfile::kSlotTextMax ||
          bytes.size() != size_t{static_cast<uint8_t>(bytes[0])} + 1) {
        throw Refusal{At(where, field::kInfoBytes),
                      "expected a length byte of at most 60 and as many bytes after it, in "
                      "hexadecimal"};
      }
      info = TInfoBlock{};
      std::copy(bytes.begin(), bytes.end(), info.bytes.begin());
      info = cardfile::CompletedInfo(info);
    }
    // These writes come after the raw bytes, so the header's named fields override the same
    // positions in them.
    info.SetWord(TInfoBlock::Signature, ansi ? cardfile::kAnsiSignature : cardfile::kOemSignature);
    info.SetWord(TInfoBlock::CodePage, declared);
    info[TInfoBlock::Version] = version;
    info[TInfoBlock::Revision] = revision;
    info[TInfoBlock::FileKind] = static_cast<uint8_t>(kind[0]);
    info[TInfoBlock::FirstGroupSlots] = first;
    info[TInfoBlock::SecondGroupSlots] = second;

    const std::string& title_text = Member(header, field::kTitle, JsonValue::kString, where).text;
    const std::string title_where = At(where, field::kTitle);
    // With title_raw present, FromRaw receives both the raw member and the title text. Without it,
    // the text is encoded in the used code page.
    const std::string title =
        header.Find(field::kTitleRaw) != nullptr
            ? texts_->FromRaw(Member(header, field::kTitleRaw, JsonValue::kString, where).text,
                              title_text, field::kTitleRaw, title_where)
            : texts_->Encode(title_text, title_where);
    // Card uses these values to split slots between the two groups. card_ is sized once and reused
    // for every card.
    first_group_ = first;
    slots_ = first + second;
    card_.resize(slots_);
    // Done last, which is what makes Created() true for Run.
    target_.Create(ShortString(title), info);
  }

  // Cards are read one value at a time, so only the current card is held in memory. Message
  // indices count from 1.
  void Cards() {
    json_.Expect('[', "'[', the list of cards");
    if (json_.PeekToken() == ']') {
      json_.Expect(']', "']'");
      return;
    }
    for (uint64_t index = 1;; ++index) {
      Card(json_.ReadValue(), "card " + std::to_string(index));
      if (json_.PeekToken() == ',') {
        json_.Expect(',', "','");
        continue;
      }
      json_.Expect(']', "',' or ']'");
      return;
    }
  }

  void Card(const JsonValue& card, const std::string& where) {
    if (card.kind != JsonValue::kObject) throw Refusal{where, "expected an object"};
    const JsonValue* raw = card.Find(field::kRaw);
    // When raw is present, it is one list spanning both groups, so it must hold first plus second
    // entries.
    if (raw != nullptr && (raw->kind != JsonValue::kArray || raw->items.size() != slots_)) {
      throw Refusal{At(where, field::kRaw),
                    "expected a list of " + std::to_string(slots_) + " texts"};
    }
    size_t slot = 0;
    // The slot index runs on across the groups. With 2+3 slots, the first group fills slots 0 and
    // 1 and the second fills slots 2 to 4, reported as slots 1 to 5.
    for (const int group : {1, 2}) {
      const std::string_view name = group == 1 ? field::kFirstGroup : field::kSecondGroup;
      const size_t count = group == 1 ? first_group_ : slots_ - first_group_;
      const JsonValue& texts = Member(card, name, JsonValue::kArray, where);
      if (texts.items.size() != count) {
        throw Refusal{At(where, name), std::to_string(texts.items.size()) +
                                           (texts.items.size() == 1 ? " text" : " texts") +
                                           " where the header gives " + std::to_string(count) +
                                           " slots"};
      }
      for (const JsonValue& text : texts.items) {
        const std::string slot_where =
            where + ", slot " + std::to_string(slot + 1) + " (group " + std::to_string(group) + ")";
        if (text.kind != JsonValue::kString) throw Refusal{slot_where, "expected a text"};
        if (raw == nullptr) {
          card_[slot] = texts_->Encode(text.text, slot_where);
        } else {
          // Indexed by the overall slot, not by the position within the group.
          const JsonValue& bytes = raw->items[slot];
          if (bytes.kind != JsonValue::kString)
            throw Refusal{slot_where, Quoted(field::kRaw) + " holds no text"};
          card_[slot] = texts_->FromRaw(bytes.text, text.text, field::kRaw, slot_where);
        }
        ++slot;
      }
    }
    // Every entry of card_ was overwritten above, because both group counts were checked, so
    // nothing carries over from the previous card.
    target_.Add(card_);
  }

  JsonReader json_;
  const bool accept_incomplete_;
  Target& target_;
  // Empty until Header knows the used code page.
  std::optional<Texts> texts_;
  // first_group_ is the slot count of group 1; slots_ is the total across both groups.
  size_t first_group_ = 0, slots_ = 0;
  std::vector<std::string> card_;
};

}  // namespace

// Turns a JsonError into a Refusal placed at its line and column. Refusal and Trouble thrown from
// inside pass through unchanged.
uint64_t ImportJson(interchange::ByteInput& in, bool accept_incomplete, Target& target) {
  try {
    return JsonImport(in, accept_incomplete, target).Run();
  } catch (const interchange::JsonError& e) {
    throw Refusal{"line " + std::to_string(e.line) + ", column " + std::to_string(e.column),
                  e.reason};
  }
}

}  // namespace ornimport
