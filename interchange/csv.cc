/*
 * Writes CSV fields and slot headings for exports, and reads CSV rows back through ByteInput one
 * byte at a time. A CsvReader keeps state across NextRow calls: whether the byte-order mark was
 * checked, the row count, and the delimiter. When the delimiter is kFindDelimiter, it is settled
 * while reading the first field of the first row, and every later field and row uses it. Every
 * malformed input is thrown as a CsvError carrying row, column and reason.
 */
#include "interchange/csv.h"

#include <charconv>

namespace interchange {

// Only a comma, a double quote, CR or LF forces quoting; inner quotes are doubled, so a"b becomes
// "a""b". The writer always parts fields with commas, so a semicolon or a tab needs no quotes.
void AppendCsvField(std::string_view text, std::string& out) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// SlotHeading(3, 2) gives "slot 3 (group 2)", which ParseSlotHeading reads back.
std::string SlotHeading(int slot, int group) {
  return "slot " + std::to_string(slot) + " (group " + std::to_string(group) + ")";
}

bool ParseSlotHeading(std::string_view text, int* slot, int* group) {
  constexpr std::string_view kSlot = "slot ", kGroup = " (group ";
  if (!text.starts_with(kSlot)) return false;
  const char* at = text.data() + kSlot.size();
  const char* end = text.data() + text.size();
  auto [after_slot, slot_error] = std::from_chars(at, end, *slot);
  // from_chars fails on no digits or on overflow. The check on the first digit refuses "slot 0"
  // and a leading zero as in "slot 03", so each number has exactly one spelling. *slot and *group
  // may already be written when false is returned.
  if (slot_error != std::errc() || after_slot == at || *at == '0') return false;
  const std::string_view rest(after_slot, static_cast<size_t>(end - after_slot));
  if (!rest.starts_with(kGroup)) return false;
  at = after_slot + kGroup.size();
  auto [after_group, group_error] = std::from_chars(at, end, *group);
  if (group_error != std::errc() || after_group == at || *at == '0') return false;
  // Nothing may follow the closing parenthesis.
  return std::string_view(after_group, static_cast<size_t>(end - after_group)) == ")";
}

bool CsvReader::NextRow(std::vector<std::string>& fields, size_t max_fields, size_t* count) {
  if (!started_) {
    started_ = true;
    // The mark is looked for once, before the first row only.
    if (in_.Peek() == 0xEF) {
      // Only a whole mark is passed over; anything else is the first field.
      in_.Get();
      if (!in_.Take('\xBB') || !in_.Take('\xBF')) {
        throw CsvError{1, 1, "a byte-order mark cut short"};
      }
    }
  }
  // A row begins only when a byte follows, so a line end at the very end of the input yields no
  // empty last row.
  if (in_.Peek() == ByteInput::kEnd) return false;
  ++row_;
  fields.clear();
  *count = 0;
  std::string field;
  for (;;) {
    // Columns in messages count fields from 1, not bytes.
    const size_t column = *count + 1;
    const auto fail = [&](const std::string& reason) { throw CsvError{row_, column, reason}; };
    const auto add = [&](int c) {
      // A field of exactly kFieldMax bytes is kept; the next byte fails.
      if (field.size() == kFieldMax) fail("a field of more than 65536 bytes");
      field += static_cast<char>(c);
    };
    field.clear();
    // Only the first field of the first row may say what the delimiter is.
    const bool finding = delimiter_ == kFindDelimiter;
    const auto parts = [&](int c) {
      // While finding, a comma, a semicolon or a tab can each end the first field.
      return finding ? c == ',' || c == ';' || c == '\t' : c == delimiter_;
    };
    bool quoted = false;
    if (in_.Take('"')) {
      quoted = true;
      for (;;) {
        const int c = in_.Get();
        if (c == ByteInput::kEnd) fail("malformed quoting: the quoted field is not closed");
        if (c == '"') {
          // A doubled quote adds one quote to the field; a single one closes the field.
          if (!in_.Take('"')) break;
        }
        add(c);
      }
      const int next = in_.Peek();
      // After a closing quote only a delimiter, a line end or the end of input may follow.
      if (!parts(next) && next != '\r' && next != '\n' && next != ByteInput::kEnd) {
        fail("malformed quoting: text after the closing double quote");
      }
    } else {
      for (int c; !parts(c = in_.Peek()) && c != '\r' && c != '\n' && c != ByteInput::kEnd;) {
        if (c == '"') fail("malformed quoting: a double quote inside a field not in quotes");
        add(in_.Get());
      }
    }
    if (finding) {
      int slot = 0, group = 0;
      const int next = in_.Peek();
      // The delimiter becomes a semicolon or a tab only when the first field is a heading followed
      // by one of them. "record;slot 1 (group 1)" gives ';', while "a;b,c" gives ',' with "a;b" as
      // the first field.
      const bool heading = field == kRecordHeading || ParseSlotHeading(field, &slot, &group);
      delimiter_ = heading && (next == ';' || next == '\t') ? static_cast<char>(next) : ',';
      // If the field stopped at a line end or at the end of input, or at the delimiter just
      // chosen, it is complete. Otherwise it stopped at a semicolon or tab that is not the
      // delimiter.
      if (!parts(in_.Peek()) || next == delimiter_) {
        // Found, or the row ends here.
      } else if (quoted) {
        // A quoted field has already closed, so a semicolon after it cannot join it.
        fail("malformed quoting: text after the closing double quote");
      } else {
        // Not a heading: the semicolon or tab is the field's own, and the
        // rest of it is read as any other.
        for (int c; (c = in_.Peek()) != ',' && c != '\r' && c != '\n' && c != ByteInput::kEnd;) {
          if (c == '"') fail("malformed quoting: a double quote inside a field not in quotes");
          add(in_.Get());
        }
      }
    }
    // Fields past max_fields are counted but not kept, so the caller can still see how many the
    // row has.
    if (*count < max_fields) fields.push_back(field);
    ++*count;
    // Get takes the delimiter or the line end. At the end of input it gives kEnd, which ends the
    // row like a line end.
    const int end = in_.Get();
    if (end == delimiter_) continue;
    // A CR must be followed by LF; a lone CR is refused, not taken as a line end.
    if (end == '\r' && !in_.Take('\n')) {
      throw CsvError{row_, column, "a CR that does not begin a CR LF line end"};
    }
    return true;  // CR LF, LF or the end of the input
  }
}

}  // namespace interchange
