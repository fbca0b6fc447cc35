#include "converter/target_stage.h"

#include <algorithm>
#include <cstdint>

#include "runtime/codepage.h"
#include "runtime/console.h"
#include "runtime/exceptions.h"
#include "runtime/io_error.h"
#include "runtime/system.h"

namespace orn2ansi {

using cardfile::TFichier;
using cardfile::TInfoBlock;
using cardfile::TRecordFrame;
using cardfile::TShortString;

namespace {

// Live for the whole process: the one record buffer of the copy.
TRecordFrame Frame;
TShortString TargetTitle;
TInfoBlock TargetInfo;
int32_t CardCount;

// Raised when the source's list runs longer than the file has records: its
// PrevCard chain comes back to a card already copied.
class ECardListError : public rt::Exception {
 public:
  explicit ECardListError(uint32_t location)
      : Exception("ECardListError",
                  "Liste de fiches boucl\xE9"
                  "e",
                  location) {}
};

[[gnu::noinline]] [[noreturn]] void RaiseCardListError() {
  throw ECardListError(rt::CodeLocation(__builtin_return_address(0)));
}

}  // namespace

Translation Translation::System() { return Translation(nullptr, rt::GetACP()); }

std::unique_ptr<Translation> Translation::OfPair(rt::CodePages pages) {
  const uint8_t* table = rt::PairTranslation(pages);
  if (table == nullptr) return nullptr;
  return std::unique_ptr<Translation>(new Translation(table, pages.ansi));
}

void Translation::Translate(uint8_t* characters, uint32_t count) const {
  if (table_ == nullptr) {
    char* text = reinterpret_cast<char*>(characters);
    rt::OemToCharBuffA(text, text, count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) characters[i] = table_[characters[i]];
}

void OemToAnsiStr(uint8_t* text) { OemToAnsiStr(text, Translation::System()); }

void OemToAnsiStr(uint8_t* text, const Translation& translation) {
  translation.Translate(text + 1, std::min(text[0], cardfile::kSlotTextMax));
}

std::unique_ptr<TFichier> CopyCards(TFichier& source, const std::string& target_name,
                                    const Translation& translation,
                                    const std::function<void(int32_t cards)>& on_card) {
  source.GetTitle(TargetTitle);
  OemToAnsiStr(TargetTitle.data(), translation);
  source.GetInfo(TargetInfo);
  TargetInfo.SetWord(TInfoBlock::Signature, cardfile::kAnsiSignature);
  TargetInfo.SetWord(TInfoBlock::CodePage, static_cast<uint16_t>(translation.AnsiCodePage()));

  CardCount = 0;
  std::unique_ptr<TFichier> target = TFichier::CreateNew(target_name, TargetTitle, TargetInfo);
  if (!target->IsOpen()) return target;

  source.ReadRecord(0, Frame);
  // A consistent list has fewer cards than the file has records besides the
  // header, so the walk copies at most records - 1 cards: one more can only
  // come from a PrevCard chain going round a cycle. The cards copied by then
  // stay in the target, a valid card file.
  uint64_t records = source.RecordCount();
  while (Frame.Link(cardfile::PrevCard) != 0) {
    source.ReadRecord(Frame.Link(cardfile::PrevCard), Frame);
    if (static_cast<uint64_t>(CardCount) + 1 >= records || CardCount == INT32_MAX) {
      RaiseCardListError();
    }
    for (int i = source.FirstSlot(); i <= cardfile::kFrameSlots; ++i) {
      OemToAnsiStr(Frame.Slot(i), translation);
    }
    target->AddRecord(0, Frame);
    ++CardCount;
    if (on_card) on_card(CardCount);
  }
  return target;
}

int32_t CardsCopied() { return CardCount; }

void CopyToTarget(TFichier& source, const std::string& target_name) {
  std::unique_ptr<TFichier> target = CopyCards(source, target_name, Translation::System());
  if (!target->IsOpen()) {
    rt::WriteLine("Could not open target file !");
    return;
  }
  rt::WriteInt(CardCount);
  rt::Write(" cards copied to \"");
  rt::Write(target->FileName());
  rt::Write("\".");
  rt::WriteLn();
  rt::CheckIoResult();
}

}  // namespace orn2ansi
