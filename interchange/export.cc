/*
 * Writes a checked card file as CSV or as JSON. Each exporter takes Header first and then Card for
 * each card. Header sets the page table, and for JSON the encoder, that later Card calls decode
 * through, so it must come first. JsonExport also takes FreeRecord and End. Its part_ and
 * first_in_part_ track which JSON array is open and whether a comma is due, so items stream out
 * without being held. Texts are written as decoded UTF-8; JSON adds raw hexadecimal bytes wherever
 * the text would not encode back to them.
 */
#include "interchange/export.h"

#include <algorithm>
#include <ostream>

#include "cardfile/format.h"
#include "interchange/csv.h"
#include "interchange/json_fields.h"

namespace interchange {
namespace {

using cardfile::TInfoBlock;

// Appends a JSON string. Control codes, DEL included, are written as
// \u00XX so that a text never breaks a line of the document.
void AppendJsonString(std::string_view text, std::string& out) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  out += '"';
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out;
  AppendJsonString(text, out);
  return out;
}

namespace {

// A member's name and its colon, before its value.
void AppendName(std::string_view name, std::string& out) {
  out += '"';
  out += name;
  out += "\": ";
}

std::string Name(std::string_view name) {
  std::string out;
  AppendName(name, out);
  return out;
}

}  // namespace

void CsvExport::Header(const cardfile::CheckedHeader& header) {
  // A forced code page, when set, takes precedence over the one the header implies.
  page_ = cardfile::PageOfTexts(header, forced_code_page_).table;
  out_ << kRecordHeading;
  const int slots = header.first_group + header.second_group;
  for (int i = 1; i <= slots; ++i) {
    // Slots are numbered across both groups, and the first first_group of them are group 1. With
    // groups of 2 and 1 the row is "record,slot 1 (group 1),slot 2 (group 1),slot 3 (group 2)".
    out_ << ',' << SlotHeading(i, i <= header.first_group ? 1 : 2);
  }
  out_ << "\r\n";
}

void CsvExport::Card(const cardfile::CheckedCard& card) {
  // row_ is reused from card to card, and each row goes to the stream in one insertion.
  row_ = std::to_string(card.record);
  for (const std::string& slot : card.slots) {
    row_ += ',';
    // Bytes with no character come out as U+FFFD; CSV carries no raw bytes to restore them.
    AppendCsvField(DecodeText(slot, *page_), row_);
  }
  // Rows end with CR LF, which CsvReader reads back.
  row_ += "\r\n";
  out_ << row_;
}

void JsonExport::Header(const cardfile::CheckedHeader& header) {
  const TInfoBlock& info = header.info;
  const cardfile::TextDecoding page = cardfile::PageOfTexts(header, forced_code_page_);
  page_ = page.table;
  // The encoder is built once per header and serves every Exact check that follows.
  encoder_ = std::make_unique<TextEncoder>(*page_);
  // The first slot index of the second group within card.slots.
  second_group_at_ = header.first_group;
  const uint16_t signature = header.Signature();
  // The info block as a card file is created with it: completed when short,
  // its length byte at most 60, nothing after the bytes it counts.
  const TInfoBlock kept = cardfile::CompletedInfo(header.stored_info);
  // A stored length byte beyond kSlotTextMax is capped, so info_bytes never carries more than a
  // slot's worth.
  const size_t kept_length = std::min<size_t>(kept[TInfoBlock::InfoLength], cardfile::kSlotTextMax);
  std::string info_bytes(1, static_cast<char>(kept_length));
  // Byte 0 of the block is skipped because the capped length was written in its place.
  info_bytes.append(reinterpret_cast<const char*>(kept.bytes.data()) + 1, kept_length);
  namespace f = json_field;
  // Each member on a line of its own, under "header".
  const auto member = [this](std::string_view name) -> std::ostream& {
    return out_ << "    " << Name(name);
  };
  out_ << "{\n  " << Name(f::kHeader) << "{\n";
  member(f::kTitle) << JsonString(DecodeText(header.title, *page_)) << ",\n";
  // title_raw appears only when the decoded title would not encode back to the same bytes.
  if (!encoder_->Exact(header.title)) {
    member(f::kTitleRaw) << '"' << HexBytes(header.title) << "\",\n";
  }
  member(f::kSignature) << '"' << (signature == cardfile::kAnsiSignature ? f::kAnsi : f::kOem)
                        << "\",\n";
  // The code page the file declares, which may differ from the page actually used to decode.
  member(f::kDeclaredCodePage) << info.Word(TInfoBlock::CodePage) << ",\n";
  member(f::kUsedCodePage) << page.used << ",\n";
  member(f::kVersion) << int{info[TInfoBlock::Version]} << ",\n";
  member(f::kRevision) << int{info[TInfoBlock::Revision]} << ",\n";
  member(f::kKind) << '"' << static_cast<char>(info[TInfoBlock::FileKind]) << "\",\n";
  // The stored length and the completed length are both written, so a short info block can be told
  // from a full one.
  member(f::kInfoLength) << int{header.stored_info[TInfoBlock::InfoLength]} << ",\n";
  member(f::kCompletedInfoLength) << int{info[TInfoBlock::InfoLength]} << ",\n";
  member(f::kInfoBytes) << '"' << HexBytes(info_bytes) << "\",\n";
  member(f::kFirstGroupSlots) << int{header.first_group} << ",\n";
  member(f::kSecondGroupSlots) << int{header.second_group} << ",\n";
  member(f::kRecordSize) << header.record_size << ",\n";
  member(f::kRecords) << header.records << ",\n";
  member(f::kPartialRecordBytes) << header.trailing_bytes << ",\n";
  member(f::kWords) << '{' << Name(f::kWord0) << header.words[0] << ", " << Name(f::kFreeHead)
                    << header.words[cardfile::FreeHead] << ", " << Name(f::kFirstCard)
                    << header.words[cardfile::FirstCard] << ", " << Name(f::kLastCard)
                    << header.words[cardfile::LastCard] << "}\n";
  out_ << "  },\n  " << Name(f::kCards) << '[';
  // From here on, FreeRecord and End know the cards array is still open.
  part_ = Part::kCards;
  first_in_part_ = true;
}

void JsonExport::Card(const cardfile::CheckedCard& card) {
  // The first item gets no comma; item_ is reused so the whole card goes out in one write.
  item_ = first_in_part_ ? "\n    " : ",\n    ";
  first_in_part_ = false;
  item_ += '{';
  AppendName(json_field::kRecord, item_);
  item_ += std::to_string(card.record);
  item_ += ", ";
  AppendName(json_field::kFirstGroup, item_);
  item_ += '[';
  for (size_t i = 0; i < card.slots.size(); ++i) {
    // Reaching the second group's first index closes the first array and opens the second.
    if (i == second_group_at_) {
      item_ += "], ";
      AppendName(json_field::kSecondGroup, item_);
      item_ += '[';
    } else if (i != 0) {
      item_ += ", ";
    }
    AppendJsonString(DecodeText(card.slots[i], *page_), item_);
  }
  // A second group of no slots is still named.
  if (second_group_at_ >= card.slots.size()) {
    item_ += "], ";
    AppendName(json_field::kSecondGroup, item_);
    item_ += '[';
  }
  item_ += ']';
  // If any slot is not exact, raw holds every slot's bytes, so its indices line up with the slots.
  const bool exact = std::all_of(card.slots.begin(), card.slots.end(),
                                 [this](const std::string& slot) { return encoder_->Exact(slot); });
  if (!exact) {
    item_ += ", ";
    AppendName(json_field::kRaw, item_);
    item_ += '[';
    for (size_t i = 0; i < card.slots.size(); ++i) {
      item_ += i == 0 ? "\"" : ", \"";
      item_ += HexBytes(card.slots[i]);
      item_ += '"';
    }
    item_ += ']';
  }
  item_ += '}';
  out_ << item_;
}

void JsonExport::EndCards() {
  // An empty cards array closes on its own line; a filled one closes on a new line at the outer
  // indent.
  out_ << (first_in_part_ ? "],\n" : "\n  ],\n") << "  " << Name(json_field::kFreeList) << '[';
  part_ = Part::kFreeList;
  first_in_part_ = true;
}

void JsonExport::FreeRecord(uint32_t record) {
  // The free list opens with its first record, closing the cards array first.
  if (part_ == Part::kCards) EndCards();
  out_ << (first_in_part_ ? "" : ", ") << record;
  first_in_part_ = false;
}

void JsonExport::End(const cardfile::CheckResult& result, const std::string& problem,
                     const std::string* search) {
  // End without a Header writes nothing, leaving no half document.
  if (part_ == Part::kNone) return;  // no header: no document at all
  if (part_ == Part::kCards) EndCards();
  // Closes the free list whether or not any record went into it.
  out_ << "],\n  " << Name(json_field::kCardCount) << result.cards << ",\n  "
       << Name(json_field::kFreeRecordCount) << result.free_records << ",\n  "
       << Name(json_field::kComplete);
  if (problem.empty()) {
    out_ << "true";
  } else {
    // Printable ASCII only, so the message needs no decoding.
    out_ << "false,\n  " << Name(json_field::kProblem) << JsonString(problem);
  }
  if (search != nullptr) out_ << ",\n  " << Name(json_field::kSearch) << JsonString(*search);
  out_ << "\n}\n";
  // Resetting part_ makes a second End write nothing.
  part_ = Part::kNone;
}

}  // namespace interchange
