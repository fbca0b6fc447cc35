/*
 * Turns the UTF-8 texts of an import into the bytes of one code page, and throws a Refusal naming
 * the place `where` for any text that cannot be stored. Encode runs the shared TextEncoder and
 * then the length check. Missing and BestFit walk a text one character at a time: Missing finds
 * the characters the page lacks, and BestFit puts ASCII text in their place. FromRaw takes bytes
 * given as hexadecimal only when they decode back to the text beside them. The code page number,
 * the table and the encoder are set at construction and only read afterwards.
 */
#include "importer/texts.h"

#include <algorithm>

#include "cardfile/format.h"
#include "importer/failure.h"
#include "interchange/characters.h"

namespace ornimport {
namespace {

// The limit applies to the encoded bytes, not to the UTF-8 text, so a text of multi-byte
// characters is judged by the room it takes in a slot.
void CheckLength(const std::string& bytes, const std::string& where) {
  if (bytes.size() > cardfile::kSlotTextMax) {
    throw Refusal{
        where, "a text of " + std::to_string(bytes.size()) + " bytes once encoded, longer than 60"};
  }
}

}  // namespace

std::string Texts::Encode(const std::string& text, const std::string& where) const {
  std::string bytes;
  interchange::EncodeProblem problem;
  if (!encoder_.Encode(text, &bytes, &problem)) {
    // A kNotUtf8 problem carries no character, so only the other kind can name one.
    if (problem.kind == interchange::EncodeProblem::kNotUtf8) {
      throw Refusal{where, "bytes that are not UTF-8"};
    }
    // The message names the character with CharacterName, for example its glyph, "U+2019" and its
    // Unicode name, followed by the code page number.
    throw Refusal{where, interchange::CharacterName(problem.character) +
                             " has no character in code page " + std::to_string(code_page_)};
  }
  // Only a text that encoded is measured; a failed encoding has already thrown.
  CheckLength(bytes, where);
  return bytes;
}

namespace {

// Calls each(c, utf8) for every character of a well-formed UTF-8 text.
template <typename Each>
void ForEachCharacter(const std::string& text, Each each) {
  // DecodeUtf8 moves `at` past one character, so from..at is exactly that character's UTF-8 bytes.
  for (size_t at = 0; at < text.size();) {
    const size_t from = at;
    const char32_t c = cardfile::DecodeUtf8(text, &at);
    each(c, std::string_view(text).substr(from, at - from));
  }
}

}  // namespace

std::vector<char32_t> Texts::Missing(const std::string& text) const {
  std::vector<char32_t> missing;
  std::string bytes;
  interchange::EncodeProblem problem;
  // The whole text is tried first, so a text the page can hold costs one pass and gives an empty
  // list.
  if (encoder_.Encode(text, &bytes, &problem)) return missing;
  ForEachCharacter(text, [&](char32_t c, std::string_view utf8) {
    // Each character is encoded alone. Only kNoCharacter failures count, and the linear find keeps
    // the first-seen order with no repeats: "œuf œil" gives U+0153 once.
    if (!encoder_.Encode(utf8, &bytes, &problem) && problem.kind == problem.kNoCharacter &&
        std::find(missing.begin(), missing.end(), c) == missing.end()) {
      missing.push_back(c);
    }
  });
  return missing;
}

std::string Texts::BestFit(const std::string& text, std::vector<char32_t>* replaced) const {
  const std::vector<char32_t> missing = Missing(text);
  // With nothing missing, the text comes back as it was and *replaced is not touched.
  if (missing.empty()) return text;
  std::string fitted;
  ForEachCharacter(text, [&](char32_t c, std::string_view utf8) {
    // Only a missing character gets a best fit. A missing character with no table entry is copied
    // unchanged, so the result may still fail Encode. An empty best fit drops the character.
    const char* fit = std::find(missing.begin(), missing.end(), c) != missing.end()
                          ? interchange::BestFitText(c)
                          : nullptr;
    if (fit == nullptr) {
      fitted += utf8;
      return;
    }
    fitted += fit;
    // *replaced may already hold characters from earlier texts, and the find keeps each of them
    // once across calls.
    if (std::find(replaced->begin(), replaced->end(), c) == replaced->end()) {
      replaced->push_back(c);
    }
  });
  return fitted;
}

std::string Texts::FromRaw(const std::string& hex, const std::string& text,
                           std::string_view raw_name, const std::string& where) const {
  const std::string name(raw_name);
  std::string bytes;
  // ParseHexBytes refuses an odd number of digits or any non-hexadecimal digit.
  if (!interchange::ParseHexBytes(hex, &bytes)) {
    throw Refusal{where, "\"" + name + "\" holds no hexadecimal bytes"};
  }
  CheckLength(bytes, where);
  // The decoded bytes must equal the text exactly. If the text was edited but its hex was kept,
  // the old bytes would silently undo the edit.
  if (interchange::DecodeText(bytes, table_) != text) {
    throw Refusal{where, "the text is not what its \"" + name +
                             "\" bytes decode to; edit both, or drop \"" + name + "\""};
  }
  return bytes;
}

}  // namespace ornimport
