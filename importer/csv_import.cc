/*
 * Builds a new card file from a CSV export. The first row is tried as a header naming the record
 * and slot columns, and whatever it cannot give comes from --slots or a --like card file; these
 * sources are checked against each other and against the slot limits. A code page is then chosen,
 * the target is created with a title and an info block, and each data row is checked as UTF-8,
 * best-fitted if asked, checked for characters the page lacks, and encoded into a card. Texts with
 * missing characters are only collected while reading goes on, so that one refusal at the end can
 * name them all. Errors from the CSV reader become refusals at the public entry point.
 */
#include "importer/csv_import.h"

#include <algorithm>
#include <vector>

#include "cardfile/charset.h"
#include "cardfile/format.h"
#include "importer/failure.h"
#include "importer/texts.h"
#include "interchange/characters.h"
#include "interchange/csv.h"
#include "interchange/text_encoding.h"
#include "runtime/codepage.h"

namespace ornimport {
namespace {

using cardfile::TInfoBlock;

// The columns of a header row as ornview writes it: "record" (optional),
// then "slot N (group G)" for N from 1, the first group's before the
// second's. Nullopt for a row that is not one.
struct CsvColumns {
  // When set, column 1 holds the record heading and is skipped when the slot texts are read.
  bool record = false;
  // The number of slot columns matched so far in each group; when the header is complete, these
  // are the file's slot counts.
  int first_group = 0, second_group = 0;
};

// Gives nullopt when the first field is neither the record heading nor a slot heading, so the row
// is read as data. Once the row looks like a header, any misnamed column throws a Refusal instead.
// Example: "record", "slot 1 (group 1)", "slot 2 (group 2)" gives record true and 1+1 slots.
std::optional<CsvColumns> HeaderRow(const std::vector<std::string>& fields, size_t count) {
  int slot = 0, group = 0;
  const bool named = !fields.empty() && (fields[0] == interchange::kRecordHeading ||
                                         interchange::ParseSlotHeading(fields[0], &slot, &group));
  if (!named) return std::nullopt;
  CsvColumns columns;
  columns.record = fields[0] == interchange::kRecordHeading;
  // count is the row's real field count, while fields holds only what the reader kept, so a longer
  // row cannot be checked column by column and is refused as a whole.
  if (count > fields.size()) {
    throw Refusal{"row 1", std::to_string(count) + " columns, more than a card file has slots"};
  }
  for (size_t i = columns.record ? 1 : 0; i < count; ++i) {
    // The slot number this column must carry: one more than the headings matched so far, across
    // both groups.
    const int n = columns.first_group + columns.second_group + 1;
    const std::string where = "row 1, column " + std::to_string(i + 1);
    if (!interchange::ParseSlotHeading(fields[i], &slot, &group) || slot != n || group < 1 ||
        group > 2 || (group == 1 && columns.second_group > 0)) {
      // Once a group-2 column has appeared, a group-1 column can no longer follow, so the message
      // offers only the group-2 heading; before that, either group is accepted.
      const std::string expected = columns.second_group > 0
                                       ? Quoted(interchange::SlotHeading(n, 2))
                                       : Quoted(interchange::SlotHeading(n, 1)) + " or " +
                                             Quoted(interchange::SlotHeading(n, 2));
      throw Refusal{where, "expected " + expected + ", as ornview --csv names the columns"};
    }
    // The check above lets only group 1 or 2 reach this line, so exactly one of the two counters
    // grows.
    ++(group == 1 ? columns.first_group : columns.second_group);
  }
  return columns;
}

std::string BaseNameWithoutExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  return name;
}

// The first 60 characters of a UTF-8 text (its bytes left as they are).
std::string First60Characters(const std::string& text) {
  size_t at = 0;
  // Each step decodes one whole sequence, so stopping after kSlotTextMax characters, or at the
  // end, never cuts a multibyte character in half.
  for (int n = 0; n < cardfile::kSlotTextMax && at < text.size(); ++n) {
    cardfile::DecodeUtf8(text, &at);
  }
  return text.substr(0, at);
}

std::string ToLower(std::string text) {
  // Only ASCII letters change, so the bytes of any other character pass through unchanged.
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Whether a text is well-formed UTF-8 (U+FFFF, kNoCharacter, only as its
// own three bytes).
bool IsUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t from = at;
    // kNoCharacter is also what DecodeUtf8 returns on bad bytes, so a real U+FFFF is told apart by
    // the bytes it consumed.
    if (cardfile::DecodeUtf8(text, &at) == cardfile::kNoCharacter &&
        text.compare(from, at - from, "\xEF\xBF\xBF") != 0) {
      return false;
    }
  }
  return true;
}

// "’ U+2019 RIGHT SINGLE QUOTATION MARK, € U+20AC EURO SIGN".
std::string Names(const std::vector<char32_t>& characters) {
  std::string names;
  for (const char32_t c : characters) {
    if (!names.empty()) names += ", ";
    names += interchange::CharacterName(c);
  }
  return names;
}

// Lines naming texts: the first kTextsNamed kept, the rest only counted,
// so that memory does not grow with the number of cards.
struct NamedTexts {
  std::vector<std::string> lines;
  uint64_t count = 0;

  // count always grows while lines stops at kTextsNamed, so Shown can say how many were left out.
  void Add(std::string line) {
    if (lines.size() < kTextsNamed) lines.push_back(std::move(line));
    ++count;
  }
  // The lines kept, then how many more there were.
  std::vector<std::string> Shown() const {
    std::vector<std::string> shown = lines;
    // Example: after 25 adds, the 20 kept lines are followed by "and 5 more texts".
    if (count > lines.size()) {
      const uint64_t more = count - lines.size();
      shown.push_back("and " + std::to_string(more) + (more == 1 ? " more text" : " more texts"));
    }
    return shown;
  }
};

uint64_t ReadCsv(interchange::ByteInput& in, const CsvSettings& settings, Target& target,
                 std::vector<std::string>* replaced) {
  interchange::CsvReader reader(in, settings.delimiter);
  std::vector<std::string> fields;
  size_t count = 0;
  // No row holds more fields than a record has slots, and a record column.
  constexpr size_t kFieldsKept = cardfile::kMaxSlotsPerRecord + 1;
  // The first row is read ahead; pending stays true when it turns out to be data, so the loop
  // below starts with it.
  bool pending = reader.NextRow(fields, kFieldsKept, &count);
  CsvColumns columns;
  if (const auto header = pending ? HeaderRow(fields, count) : std::nullopt) {
    columns = *header;
    // The header row is used up, so the loop starts with row 2.
    pending = false;
    // A negative first_group means --slots was not given; when it was given, it must agree with
    // the header.
    if (settings.first_group >= 0 && (settings.first_group != columns.first_group ||
                                      settings.second_group != columns.second_group)) {
      throw Refusal{"row 1", "the header row gives " + std::to_string(columns.first_group) + "+" +
                                 std::to_string(columns.second_group) + " slots, --slots " +
                                 std::to_string(settings.first_group) + "+" +
                                 std::to_string(settings.second_group)};
    }
  } else if (settings.like) {
    // Without a header row, a --like file gives the slot counts.
    columns.first_group = settings.like->info[TInfoBlock::FirstGroupSlots];
    columns.second_group = settings.like->info[TInfoBlock::SecondGroupSlots];
  } else if (settings.first_group < 0) {
    // With no header, no --like file and no --slots, the column layout is unknown.
    throw Trouble{"no header row as ornview --csv writes it: --slots A+B is needed"};
  } else {
    columns.first_group = settings.first_group;
    columns.second_group = settings.second_group;
  }
  // A header row must also agree with the --like file. When the counts were taken from that file,
  // this holds by construction.
  if (settings.like &&
      (columns.first_group != settings.like->info[TInfoBlock::FirstGroupSlots] ||
       columns.second_group != settings.like->info[TInfoBlock::SecondGroupSlots])) {
    throw Refusal{"row 1", "the header row gives " + std::to_string(columns.first_group) + "+" +
                               std::to_string(columns.second_group) + " slots, the --like file " +
                               std::to_string(settings.like->info[TInfoBlock::FirstGroupSlots]) +
                               "+" +
                               std::to_string(settings.like->info[TInfoBlock::SecondGroupSlots])};
  }
  // Header counts are bounded by the fields kept, and --slots values are limited to 0..255 when
  // parsed, so the narrowing casts keep these values.
  if (!cardfile::GeometryFitsFrame(static_cast<uint8_t>(columns.first_group),
                                   static_cast<uint8_t>(columns.second_group))) {
    throw Refusal{"row 1", "a card file has 2 to 6 slots, not " +
                               std::to_string(columns.first_group + columns.second_group)};
  }

  const rt::CodePages system = rt::SystemCodePages();
  // An explicit --code-page wins; otherwise the system's ANSI or OEM page is used, depending on
  // --ansi.
  uint16_t code_page = settings.code_page != 0
                           ? settings.code_page
                           : static_cast<uint16_t>(settings.ansi ? system.ansi : system.oem);
  // A system whose code pages are not single-byte (Windows set to UTF-8)
  // takes the pair of the C locale, as the viewer reads such a file.
  if (cardfile::FindCodePage(code_page) == nullptr) code_page = settings.ansi ? 1252 : 437;
  // A --like file's page replaces all of the above, so its texts are encoded as that file reads
  // them.
  if (settings.like) code_page = settings.like->code_page;
  const Texts texts(code_page, *cardfile::FindCodePage(code_page));

  if (settings.like) {
    // The header as it was, so that an exported and edited file comes back.
    target.Create(ShortString(settings.like->title), settings.like->info);
  } else {
    // Example: source "in/cards.csv" without --title gives the title "cards"; standard input gives
    // an empty title.
    const std::string title_text =
        settings.title
            ? *settings.title
            : First60Characters(settings.source == "-" ? std::string()
                                                       : BaseNameWithoutExtension(settings.source));
    // The place name passed to Encode is what a refusal from it reports.
    const std::string title = texts.Encode(title_text, settings.title ? "--title" : "title");
    // Starts from the template, so only the signature, code page, kind and slot counts differ from
    // it.
    TInfoBlock info = cardfile::InfoTemplate;
    info.SetWord(TInfoBlock::Signature,
                 settings.ansi ? cardfile::kAnsiSignature : cardfile::kOemSignature);
    info.SetWord(TInfoBlock::CodePage, code_page);
    info[TInfoBlock::FileKind] = settings.kind;
    info[TInfoBlock::FirstGroupSlots] = static_cast<uint8_t>(columns.first_group);
    info[TInfoBlock::SecondGroupSlots] = static_cast<uint8_t>(columns.second_group);
    target.Create(ShortString(title), info);
  }

  const size_t slots = static_cast<size_t>(columns.first_group + columns.second_group);
  // Example: 3+2 slots with a record column gives 6 fields expected in every row.
  const size_t expected = slots + (columns.record ? 1 : 0);
  // Reused across rows; each accepted row overwrites every slot before the card is added.
  std::vector<std::string> card(slots);
  // The texts holding characters the code page lacks, and whether each such
  // character has a nearest one.
  NamedTexts lacking;
  std::string lacking_where;            // the first such text's place
  std::vector<char32_t> lacking_first;  // and its characters
  // Stays true only while every missing character has a best-fit replacement; this decides whether
  // --best-fit is suggested.
  bool all_fit = true;
  NamedTexts replacements;
  // pending is tested first, so a first row that was not a header is handled before any further
  // row is read.
  while (pending || reader.NextRow(fields, kFieldsKept, &count)) {
    pending = false;
    const std::string row = "row " + std::to_string(reader.Row());
    if (count != expected) {
      throw Refusal{row, std::to_string(count) + (count == 1 ? " field" : " fields") +
                             " where each row has " + std::to_string(expected)};
    }
    const size_t skip = columns.record ? 1 : 0;
    for (size_t i = 0; i < slots; ++i) {
      const std::string& text = fields[skip + i];
      const std::string where = row + ", column " + std::to_string(skip + i + 1);
      // Bad bytes are refused with a suggested --encoding instead of being converted by a guess.
      if (!IsUtf8(text)) {
        // Never guessed: the user is told which encoding to name.
        const auto likely = interchange::FindSourceEncoding(interchange::LikelyEncoding(text));
        throw Refusal{where, "bytes that are not UTF-8; if a spreadsheet saved the file in " +
                                 likely->name + ", add --encoding " + ToLower(likely->name)};
      }
      std::vector<char32_t> fitted;
      // Without --best-fit the text is kept as it is, and fitted stays empty.
      const std::string fit = settings.best_fit ? texts.BestFit(text, &fitted) : text;
      if (!fitted.empty()) {
        std::string line = where + ": replaced ";
        for (size_t f = 0; f < fitted.size(); ++f) {
          const std::string by = interchange::BestFitText(fitted[f]);
          line += (f == 0 ? "" : ", ") + interchange::CharacterName(fitted[f]) + " by " +
                  (by.empty() ? "nothing" : "\"" + by + "\"");
        }
        replacements.Add(line);
      }
      // Missing characters are checked after best-fit, so only those it could not replace count.
      if (const std::vector<char32_t> missing = texts.Missing(fit); !missing.empty()) {
        // The first offending text is remembered in full, for the refusal that names a single
        // text.
        if (lacking.count == 0) {
          lacking_where = where;
          lacking_first = missing;
        }
        lacking.Add(where + ": " + Names(missing));
        for (const char32_t c : missing) all_fit = all_fit && interchange::BestFitText(c);
        continue;  // the file is refused: the cards need not be complete
      }
      card[i] = texts.Encode(fit, where);
    }
    // After the first offending text, no more cards are added; later rows are only scanned so that
    // every offending text gets named.
    if (lacking.count == 0) target.Add(card);
  }
  if (lacking.count != 0) {
    const std::string page = "code page " + std::to_string(texts.CodePage());
    // The hint is given only when best-fit could replace every missing character and was not
    // already on.
    const std::string hint = all_fit && !settings.best_fit
                                 ? "--best-fit puts the nearest characters in place of these"
                                 : "";
    if (lacking.count == 1) {
      // Example: one text holding a single missing character gives "<name> has no character in
      // code page N", at that row and column.
      Refusal refusal{lacking_where, Names(lacking_first) +
                                         (lacking_first.size() == 1 ? " has" : " have") +
                                         " no character in " + page};
      if (!hint.empty()) refusal.details.push_back(hint);
      throw refusal;
    }
    // An empty place makes the refusal about the whole input; the kept lines follow, one per text.
    Refusal refusal{
        "", std::to_string(lacking.count) + " texts hold characters " + page + " does not have:",
        lacking.Shown()};
    if (!hint.empty()) refusal.details.push_back(hint);
    throw refusal;
  }
  // Replacements are reported only when no refusal was thrown.
  if (replaced != nullptr) *replaced = replacements.Shown();
  return target.Cards();
}

}  // namespace

uint64_t ImportCsv(interchange::ByteInput& in, const CsvSettings& settings, Target& target,
                   std::vector<std::string>* replaced) {
  try {
    // CsvError carries the row and column where the reader failed, and these become the refusal's
    // place.
    return ReadCsv(in, settings, target, replaced);
  } catch (const interchange::CsvError& e) {
    throw Refusal{"row " + std::to_string(e.row) + ", column " + std::to_string(e.column),
                  e.reason};
  }
}

}  // namespace ornimport
