// Creating the target card file and copying the source's cards into it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cardfile/fichier.h"
#include "runtime/codepage.h"
#include "runtime/exceptions.h"

namespace orn2ansi {

// How a conversion translates texts from the OEM to the ANSI code page, and
// which ANSI code page the target declares.
class Translation {
 public:
  // This system's service and code page, as orn2ansi converts.
  static Translation System();
  // The measured table of a known pair, the same on every platform, for a
  // conversion that names its pair. Null when the pair has no table.
  static std::unique_ptr<Translation> OfPair(rt::CodePages pages);

  // Translates count characters in place.
  void Translate(uint8_t* characters, uint32_t count) const;
  uint32_t AnsiCodePage() const { return ansi_code_page_; }

 private:
  Translation(const uint8_t* table, uint32_t ansi_code_page)
      : table_(table), ansi_code_page_(ansi_code_page) {}

  const uint8_t* table_;  // null: the system's service
  uint32_t ansi_code_page_;
};

// Translates a length-prefixed string in place from the OEM to the ANSI code
// page. A damaged length byte above 60 translates no more than the slot holds.
void OemToAnsiStr(uint8_t* text);
void OemToAnsiStr(uint8_t* text, const Translation& translation);

// Raised by the copy when the source's list runs longer than the file has
// records: its PrevCard chain comes back to a card already copied.
class ECardListError : public rt::Exception {
 public:
  explicit ECardListError(uint32_t location);
};

// Why a copy stopped.
enum class CopyStop {
  kDone,              // every card of the list is in the target
  kTargetNotCreated,  // nothing copied: the target could not be created
  kListLoop,          // ECardListError: the list goes round in a loop
  kSourceRead,        // EInOutError reading a record of the source; 100: not in the file
  kTargetWrite,       // EInOutError writing the target
  kOther,             // another exception, such as EOutOfMemory
};

// What a copy did, filled as it goes, so that it holds the truth also when
// the copy ends by an exception.
struct CopyResult {
  int32_t cards = 0;  // copied into the target
  CopyStop stop = CopyStop::kOther;
  uint32_t record = 0;   // the source record it was reading or copying when it stopped
  uint32_t io_code = 0;  // the I/O error code of kSourceRead and kTargetWrite
};

// Creates the target with the source's header, its title translated and its
// info block marked ANSI with the translation's code page, then copies every
// card of the source's list into it in the same order with its texts
// translated, calling on_card after each. Gives the target handle, whose
// IsOpen is false when the target could not be created (nothing is copied
// then). A damaged source or a failed read or write raises ECardListError,
// rt::EInOutError or rt::EOutOfMemory (runtime/exceptions.h), with the cards
// copied so far in the target; result says how far it went and why it
// stopped either way.
std::unique_ptr<cardfile::TFichier> CopyCards(
    cardfile::TFichier& source, const std::string& target_name, const Translation& translation,
    CopyResult& result, const std::function<void(int32_t cards)>& on_card = nullptr);

// Copies with this system's translation and writes the summary line; or
// writes "Could not open target file !" when the target cannot be created.
// Ends the target handle.
void CopyToTarget(cardfile::TFichier& source, const std::string& target_name);

}  // namespace orn2ansi
