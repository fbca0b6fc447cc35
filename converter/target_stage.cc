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
CopyResult Copy;

[[gnu::noinline]] [[noreturn]] void RaiseCardListError() {
  throw ECardListError(rt::CodeLocation(__builtin_return_address(0)));
}

}  // namespace

ECardListError::ECardListError(uint32_t location)
    : Exception("ECardListError",
                "Liste de fiches boucl\xE9"
                "e",
                location) {}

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
                                    const Translation& translation, CopyResult& result,
                                    const std::function<void(int32_t cards)>& on_card) {
  result = CopyResult{};
  source.GetTitle(TargetTitle);
  OemToAnsiStr(TargetTitle.data(), translation);
  source.GetInfo(TargetInfo);
  TargetInfo.SetWord(TInfoBlock::Signature, cardfile::kAnsiSignature);
  TargetInfo.SetWord(TInfoBlock::CodePage, static_cast<uint16_t>(translation.AnsiCodePage()));

  result.stop = CopyStop::kTargetWrite;
  std::unique_ptr<TFichier> target;
  try {
    target = TFichier::CreateNew(target_name, TargetTitle, TargetInfo);
    if (!target->IsOpen()) {
      result.stop = CopyStop::kTargetNotCreated;
      return target;
    }
    result.stop = CopyStop::kSourceRead;
    source.ReadRecord(0, Frame);
    // A consistent list has fewer cards than the file has records besides
    // the header, so the walk copies at most records - 1 cards: one more can
    // only come from a PrevCard chain going round a cycle. The cards copied
    // by then stay in the target, a valid card file.
    uint64_t records = source.RecordCount();
    while (Frame.Link(cardfile::PrevCard) != 0) {
      result.stop = CopyStop::kSourceRead;
      result.record = Frame.Link(cardfile::PrevCard);
      source.ReadRecord(result.record, Frame);
      if (static_cast<uint64_t>(result.cards) + 1 >= records || result.cards == INT32_MAX) {
        result.stop = CopyStop::kListLoop;
        RaiseCardListError();
      }
      for (int i = source.FirstSlot(); i <= cardfile::kFrameSlots; ++i) {
        OemToAnsiStr(Frame.Slot(i), translation);
      }
      result.stop = CopyStop::kTargetWrite;
      target->AddRecord(0, Frame);
      ++result.cards;
      if (on_card) on_card(result.cards);
    }
  } catch (const rt::EInOutError& e) {
    // Only noted: the same exception goes on to the caller, or to the top-level
    // handler's report, as if nothing had caught it.
    result.io_code = e.ErrorCode();
    throw;
  } catch (const ECardListError&) {
    throw;
  } catch (...) {
    result.stop = CopyStop::kOther;
    throw;
  }
  result.stop = CopyStop::kDone;
  return target;
}

void CopyToTarget(TFichier& source, const std::string& target_name) {
  std::unique_ptr<TFichier> target = CopyCards(source, target_name, Translation::System(), Copy);
  if (!target->IsOpen()) {
    rt::WriteLine("Could not open target file !");
    return;
  }
  rt::WriteInt(Copy.cards);
  rt::Write(" cards copied to \"");
  rt::Write(target->FileName());
  rt::Write("\".");
  rt::WriteLn();
  rt::CheckIoResult();
}

}  // namespace orn2ansi
