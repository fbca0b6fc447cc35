// The copy as orn convert calls it: the result it fills and the exceptions
// it raises, by their declared types.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cardfile/fichier.h"
#include "converter/target_stage.h"
#include "runtime/io_error.h"
#include "testing/card_fixture.h"
#include "testing/temp_dir.h"

namespace {

using orn2ansi::CopyResult;
using orn2ansi::CopyStop;
using testing_support::CardFileBuilder;
using testing_support::SetLink;

TEST(CopyCards, FillsTheResultItIsGivenAlsoWhenItStops) {
  testing_support::TempDir dir;
  CardFileBuilder builder;
  for (int i = 1; i <= 4; ++i) builder.Card({"card " + std::to_string(i)});
  // The walk starts at the last card and follows each card's PrevCard link, so record 2 is the one
  // these edits redirect.
  const std::string sound = builder.Build();  // list 1, 2, 3, 4, copied from 4 back
  std::string loop = sound;                   // 4, 3, 2, then 4 again
  SetLink(loop, 2, cardfile::PrevCard, 4);
  std::string past = sound;  // 4, 3, 2, then record 99 of 5
  SetLink(past, 2, cardfile::PrevCard, 99);
  // Here record is where the copy stood when it stopped: 1, the last card copied; 3, the fifth
  // card, which a four-card file cannot hold; 99, the read that failed.
  const struct {
    const char* name;
    std::string image;
    std::string target;
    CopyStop stop;
    int32_t cards;
    uint32_t record;
    uint32_t io_code;
  } cases[] = {
      {"sound", sound, dir.File("t.orn"), CopyStop::kDone, 4, 1, 0},
      {"loop", loop, dir.File("t.orn"), CopyStop::kListLoop, 4, 3, 0},
      {"past the end", past, dir.File("t.orn"), CopyStop::kSourceRead, 3, 99, rt::kShortRead},
      {"no target", sound, dir.File("missing/t.orn"), CopyStop::kTargetNotCreated, 0, 0, 0},
  };
  const auto translation = orn2ansi::Translation::OfPair(rt::kDefaultCodePages);
  ASSERT_NE(translation, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source_name = dir.File("s.orn");
    testing_support::WriteFileBytes(source_name, c.image);
    std::unique_ptr<cardfile::TFichier> source = cardfile::TFichier::Open(source_name, 0);
    ASSERT_TRUE(source->IsOpen());
    CopyResult result;
    result.cards = -1;  // whatever the caller's result held is replaced
    int32_t last_seen = 0;
    bool raised = false;
    try {
      // The callback gets the running card count; its last value must equal result.cards, even
      // when the copy stops early.
      orn2ansi::CopyCards(*source, c.target, *translation, result,
                          [&last_seen](int32_t cards) { last_seen = cards; });
    } catch (const orn2ansi::ECardListError&) {
      // Only a looping list raises this type; the stop is already recorded in result when it
      // arrives.
      raised = true;
      EXPECT_EQ(c.stop, CopyStop::kListLoop);
    } catch (const rt::EInOutError& e) {
      raised = true;
      EXPECT_EQ(e.ErrorCode(), c.io_code);
    }
    // Taken after each case, raised or not, so that no I/O result carries into the next case.
    rt::TakeIoResult();
    // A done copy and a target that cannot be created return normally, with the stop recorded only
    // in result.
    EXPECT_EQ(raised, c.stop == CopyStop::kListLoop || c.stop == CopyStop::kSourceRead);
    EXPECT_EQ(result.stop, c.stop);
    EXPECT_EQ(result.cards, c.cards);
    EXPECT_EQ(last_seen, c.cards);
    EXPECT_EQ(result.record, c.record);
    EXPECT_EQ(result.io_code, c.io_code);
    // Every other case leaves a valid target with exactly the cards copied before the stop, for
    // example 3 when record 99 fails.
    if (c.stop != CopyStop::kTargetNotCreated) {
      std::string problem;
      const auto target =
          testing_support::ReadCardFile(testing_support::ReadFileBytes(c.target), &problem);
      EXPECT_EQ(problem, "");
      EXPECT_EQ(target.cards.size(), static_cast<size_t>(c.cards));
    }
  }
}

}  // namespace
