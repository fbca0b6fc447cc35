// The rescue's plan alone, from tables of link words: no file is read or
// written. Each case gives the header's links, the link words of the
// records that matter (any other record is all zeros) and what the slots of
// records that are no card hold, and the list order, the report's lines and
// the summary's counts that must come out.
#include "rescue/plan.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using ornrescue::CardRecord;
using ornrescue::Contents;
using ornrescue::HeaderLinks;
using ornrescue::kLinkWords;
using ornrescue::Plan;

using Lines = std::vector<std::string>;
using Order = std::vector<uint32_t>;

// The link words of records by number; record 0, the header, is unused.
using Records = std::vector<kLinkWords>;

// What the slots of records hold, by number, as the shell shows the first
// text; any other record is empty and sound.
using Slots = std::map<uint32_t, Contents>;

struct Source {
  HeaderLinks header;
  Records records;
  Slots slots = {};
};

using Entry = std::pair<uint32_t, kLinkWords>;

// A card: its SelfIndex is its number, its NextFree 0.
Entry Card(uint32_t record, uint32_t next, uint32_t prev) {
  return {record, {record, 0, next, prev}};
}

Entry Free(uint32_t record, uint32_t next_free) { return {record, {0, next_free, 0, 0}}; }

// A record whose four link words are all this value.
Entry Wiped(uint32_t record, uint32_t value) { return {record, {value, value, value, value}}; }

// A sound record whose first text shows as this.
Contents Text(const std::string& shown) { return {true, shown}; }

// Records given, the others all zeros.
Records With(Records records, std::initializer_list<Entry> entries) {
  for (const auto& [record, links] : entries) {
    if (records.size() <= record) records.resize(record + 1);
    records[record] = links;
  }
  return records;
}

// Cards 1 to n in record and list order.
Records Cards(uint32_t n) {
  Records records(n + 1);
  for (uint32_t r = 1; r <= n; ++r) records[r] = {r, 0, r < n ? r + 1 : 0, r - 1};
  return records;
}

// Plans the source as the shell would hand it over, and checks what every
// plan must: the links or the contents of a card or of a record outside the
// file are never asked for, no card is placed twice, and the counts add up
// to the cards.
Plan PlanOf(const Source& source) {
  const auto links_at = [&source](uint32_t r) {
    return r < source.records.size() ? source.records[r] : kLinkWords{};
  };
  std::vector<CardRecord> cards;
  std::vector<uint32_t> card_like;
  for (uint32_t r = 1; r < source.records.size(); ++r) {
    const kLinkWords& links = source.records[r];
    const auto slots = source.slots.find(r);
    if (ornrescue::LooksLikeCard(r, links)) {
      cards.push_back({r, links.next_card, links.prev_card});
    } else if (slots != source.slots.end() && slots->second.sound &&
               !slots->second.first_text.empty()) {
      card_like.push_back(r);
    }
  }
  const auto no_card = [&source, &links_at](uint32_t r) {
    EXPECT_LT(r, source.header.records);
    EXPECT_FALSE(ornrescue::LooksLikeCard(r, links_at(r))) << r;
  };
  const auto links_of = [&](uint32_t r) {
    no_card(r);
    return links_at(r);
  };
  const auto contents_of = [&](uint32_t r) {
    no_card(r);
    const auto slots = source.slots.find(r);
    return slots != source.slots.end() ? slots->second : Text("");
  };
  Plan plan = ornrescue::MakePlan(source.header, cards, card_like, links_of, contents_of);
  EXPECT_EQ(std::set<uint32_t>(plan.order.begin(), plan.order.end()).size(), plan.order.size());
  EXPECT_EQ(plan.on_list + plan.joined + plan.not_on_list, plan.order.size());
  return plan;
}

struct Case {
  const char* name;
  Source source;
  Order order;
  Lines repairs;
  uint64_t on_list, joined, not_on_list;
  uint64_t not_kept = 0;
};

void Expect(const Case& c) {
  SCOPED_TRACE(c.name);
  const Plan plan = PlanOf(c.source);
  EXPECT_EQ(plan.order, c.order);
  EXPECT_EQ(plan.repairs, c.repairs);
  EXPECT_EQ(plan.on_list, c.on_list);
  EXPECT_EQ(plan.joined, c.joined);
  EXPECT_EQ(plan.not_on_list, c.not_on_list);
  EXPECT_EQ(plan.not_kept, c.not_kept);
}

TEST(Plan, SoundListsComeThroughAsTheyAre) {
  auto scrambled = With({}, {Card(1, 5, 3), Card(3, 1, 0), Card(5, 0, 1), Free(2, 4), Free(4, 0)});
  // The free list's last record looks like a card, and nothing links to it:
  // the free list says it is none.
  auto free_card = With(Cards(2), {Free(3, 4), Card(4, 0, 0)});
  const Case cases[] = {
      {"no cards", {{0, 0, 0, 1}, {}}, {}, {}, 0, 0, 0},
      {"three in record order", {{0, 1, 3, 4}, Cards(3)}, {1, 2, 3}, {}, 3, 0, 0},
      {"list order unlike record order", {{2, 3, 5, 6}, scrambled}, {3, 1, 5}, {}, 3, 0, 0},
      {"a free record that looks like a card", {{3, 1, 2, 5}, free_card}, {1, 2}, {}, 2, 0, 0},
  };
  for (const Case& c : cases) Expect(c);
}

// Cards 1 to 3 or 4 in order, one or two links damaged: where each run stops,
// and where the backward run's cards go.
TEST(Plan, BrokenLinksOfTheList) {
  auto next_outside = Cards(3);
  next_outside[1].next_card = 77;
  auto first_no_card = With(Cards(3), {Free(4, 5)});
  first_no_card[1].next_card = 4;
  auto prev_wrong = Cards(3);
  prev_wrong[3].prev_card = 1;
  auto first_prev = Cards(3);
  first_prev[1].prev_card = 3;
  // The forward run ends at card 2; the backward run comes from 4 through 3.
  auto met_early = Cards(4);
  met_early[2].next_card = 0;
  met_early[3].prev_card = 1;
  auto no_meeting = Cards(4);
  no_meeting[2].next_card = 0;
  no_meeting[3].prev_card = 9;
  const Case cases[] = {
      {"NextCard outside the file",
       {{0, 1, 3, 4}, next_outside},
       {1, 2, 3},
       {"card 1: NextCard 77 lies outside the file (4 records)",
        "cards reached only from LastCard 3: 2 joined after card 1, where the two runs meet"},
       1,
       2,
       0},
      {"NextCard to a free record",
       {{0, 1, 3, 6}, first_no_card},
       {1, 2, 3},
       {"card 1: NextCard 4 is no card (NextFree 5)",
        "cards reached only from LastCard 3: 2 joined after card 1, where the two runs meet"},
       1,
       2,
       0},
      {"FirstCard to an empty record",
       {{0, 5, 0, 6}, Cards(3)},
       {1, 2, 3},
       {"FirstCard 5 is no card (its SelfIndex is not 5)",
        "card 1 and the 2 cards it links to are not on the list: kept after the others"},
       0,
       0,
       3},
      {"a wrong PrevCard",
       {{0, 1, 3, 4}, prev_wrong},
       {1, 2, 3},
       {"card 3: PrevCard 1 set to 2, the card before it"},
       3,
       0,
       0},
      {"the first card's PrevCard",
       {{0, 1, 3, 4}, first_prev},
       {1, 2, 3},
       {"card 1: PrevCard 3 set to 0, as it is the first card"},
       3,
       0,
       0},
      {"LastCard not the end",
       {{0, 1, 2, 4}, Cards(3)},
       {1, 2, 3},
       {"LastCard 2, but the list ends at card 3"},
       3,
       0,
       0},
      {"LastCard 0",
       {{0, 1, 0, 4}, Cards(3)},
       {1, 2, 3},
       {"LastCard 0, but the list ends at card 3"},
       3,
       0,
       0},
      {"FirstCard 0",
       {{0, 0, 3, 4}, Cards(3)},
       {1, 2, 3},
       {"FirstCard 0, but LastCard is 3",
        "cards reached only from LastCard 3: 3 joined at the front of the list; the backward "
        "run ends at card 1, whose PrevCard is 0"},
       0,
       3,
       0},
      {"the backward run meets the list before its end",
       {{0, 1, 4, 5}, met_early},
       {1, 2, 3, 4},
       {"cards reached only from LastCard 4: 2 joined after card 2; the backward run met the "
        "list at card 1"},
       2,
       2,
       0},
      {"the runs do not meet",
       {{0, 1, 4, 10}, no_meeting},
       {1, 2, 3, 4},
       {"card 3: PrevCard 9 is no card (its SelfIndex is not 9)",
        "cards reached only from LastCard 4: 2 joined after card 2; the two runs do not meet"},
       2,
       2,
       0},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(Plan, LoopsOfTheListEndTheRun) {
  auto forward_loop = Cards(3);
  forward_loop[3].next_card = 1;
  auto self_loop = Cards(3);
  self_loop[2].next_card = 2;
  auto backward_loop = Cards(3);
  backward_loop[2].prev_card = 3;
  const Case cases[] = {
      {"NextCard back to the first card",
       {{0, 1, 3, 4}, forward_loop},
       {1, 2, 3},
       {"card 3: NextCard 1 goes back to card 1, already on the list"},
       3,
       0,
       0},
      {"NextCard to itself",
       {{0, 1, 3, 4}, self_loop},
       {1, 2, 3},
       {"card 2: NextCard 2 goes back to card 2, already on the list",
        "cards reached only from LastCard 3: 1 joined after card 2, where the two runs meet"},
       2,
       1,
       0},
      {"PrevCard loop, FirstCard 0",
       {{0, 0, 3, 4}, backward_loop},
       {2, 3, 1},
       {"FirstCard 0, but LastCard is 3",
        "card 2: PrevCard 3 goes back to card 3, already reached from LastCard",
        "cards reached only from LastCard 3: 2 joined at the front of the list; the two runs do "
        "not meet",
        "card 1 is not on the list: kept after the others"},
       0,
       2,
       1},
  };
  for (const Case& c : cases) Expect(c);
}

// Cards that neither run reaches go back where the links on both sides of
// the stretch agree; they count as joined only when the card they go beside
// is tied to the header's list.
TEST(Plan, StretchesOffTheListArePutBackWhereBothLinksAgree) {
  auto skipped = Cards(6);
  skipped[3].next_card = 5;
  auto disagree = Cards(6);
  disagree[3].next_card = 5;
  disagree[5].prev_card = 3;
  // Nothing reached from the header; 1 and 3 form a stretch, and 2 agrees
  // with 3 only.
  const Records unattached = With({}, {Card(1, 3, 0), Card(2, 3, 0), Card(3, 0, 2)});
  // From LastCard: 3 and 2. Then 4 and 5 go after 3, then 6 before 5.
  const Records chained =
      With({}, {Card(2, 3, 0), Card(3, 4, 2), Card(4, 5, 3), Card(5, 0, 6), Card(6, 5, 0)});
  const Case cases[] = {
      {"before the first card of the forward run",
       {{0, 3, 6, 7}, Cards(6)},
       {1, 2, 3, 4, 5, 6},
       {"card 1 and the 1 card it links to are not on the list: put back before card 3, whose "
        "PrevCard is 2"},
       4,
       2,
       0},
      {"inside the forward run",
       {{0, 1, 6, 7}, skipped},
       {1, 2, 3, 4, 5, 6},
       {"card 4 is not on the list: put back before card 5, whose PrevCard is 4"},
       5,
       1,
       0},
      {"after the backward run",
       {{0, 0, 4, 7}, Cards(6)},
       {1, 2, 3, 4, 5, 6},
       {"FirstCard 0, but LastCard is 4",
        "cards reached only from LastCard 4: 4 joined at the front of the list; the backward "
        "run ends at card 1, whose PrevCard is 0",
        "card 5 and the 1 card it links to are not on the list: put back after card 4, whose "
        "NextCard is 5"},
       0,
       6,
       0},
      {"links that disagree",
       {{0, 1, 6, 7}, disagree},
       {1, 2, 3, 5, 6, 4},
       {"card 4 is not on the list: kept after the others"},
       5,
       0,
       1},
      {"beside a stretch that is itself off the list",
       {{0, 0, 0, 4}, unattached},
       {1, 2, 3},
       {"card 1 and the 1 card it links to are not on the list: kept after the others",
        "card 2 is not on the list: put back before card 3, whose PrevCard is 2"},
       0,
       0,
       3},
      {"beside a stretch that was put back",
       {{0, 0, 3, 7}, chained},
       {2, 3, 4, 6, 5},
       {"FirstCard 0, but LastCard is 3",
        "cards reached only from LastCard 3: 2 joined at the front of the list; the backward "
        "run ends at card 2, whose PrevCard is 0",
        "card 4 and the 1 card it links to are not on the list: put back after card 3, whose "
        "NextCard is 4",
        "card 6 is not on the list: put back before card 5, whose PrevCard is 6"},
       0,
       5,
       0},
  };
  for (const Case& c : cases) Expect(c);
}

// Cards 1 to 5 in order, the link words of one of them damaged: both of its
// neighbours, or the header's link where it has none, still name it.
TEST(Plan, ARecordThatBothNeighboursNameIsKeptInItsPlace) {
  constexpr uint32_t kFF = 0xFFFFFFFF;
  const HeaderLinks header = {0, 1, 5, 6};
  const std::string kept = "; kept between ";
  const std::string both = ", which both link to it";
  auto only = With(Cards(1), {Wiped(1, kFF)});
  // Its own NextCard would skip card 4, its PrevCard go back to card 1.
  auto own_links_wrong = With(Cards(5), {{3, {kFF, 0, 5, 1}}});
  const Case cases[] = {
      {"0xFF",
       {header, With(Cards(5), {Wiped(3, kFF)})},
       {1, 2, 3, 4, 5},
       {"record 3: its own link words are damaged (SelfIndex 4294967295, NextFree 4294967295)" +
        kept + "cards 2 and 4" + both},
       5,
       0,
       0},
      {"zeros",
       {header, With(Cards(5), {Wiped(3, 0)})},
       {1, 2, 3, 4, 5},
       {"record 3: its own link words are damaged (SelfIndex 0)" + kept + "cards 2 and 4" + both},
       5,
       0,
       0},
      {"NextFree alone",
       {header, With(Cards(5), {{3, {3, 7, 4, 2}}})},
       {1, 2, 3, 4, 5},
       {"record 3: its own link words are damaged (NextFree 7)" + kept + "cards 2 and 4" + both},
       5,
       0,
       0},
      {"its own list links wrong too",
       {header, own_links_wrong},
       {1, 2, 3, 4, 5},
       {"record 3: its own link words are damaged (SelfIndex 4294967295)" + kept + "cards 2 and 4" +
        both},
       5,
       0,
       0},
      {"the first card",
       {header, With(Cards(5), {Wiped(1, kFF)})},
       {1, 2, 3, 4, 5},
       {"record 1: its own link words are damaged (SelfIndex 4294967295, NextFree 4294967295)" +
        kept + "FirstCard and card 2" + both},
       5,
       0,
       0},
      {"the last card",
       {header, With(Cards(5), {Wiped(5, 0)})},
       {1, 2, 3, 4, 5},
       {"record 5: its own link words are damaged (SelfIndex 0)" + kept + "card 4 and LastCard" +
        both},
       5,
       0,
       0},
      {"the only card",
       {{0, 1, 1, 2}, only},
       {1},
       {"record 1: its own link words are damaged (SelfIndex 4294967295, NextFree 4294967295)" +
        kept + "FirstCard and LastCard" + both},
       1,
       0,
       0},
      // The links of two cards outweigh the free list, as they do for a card.
      {"on the free list too",
       {{3, 1, 5, 6}, With(Cards(5), {Wiped(3, 0)})},
       {1, 2, 3, 4, 5},
       {"record 3: its own link words are damaged (SelfIndex 0)" + kept + "cards 2 and 4" + both,
        "FreeHead 3 is a card of the list; the free list ends there"},
       5,
       0,
       0},
      // Nothing reaches it from the header: it goes back with its stretch.
      {"in a stretch off the list",
       {{0, 0, 0, 6}, With(Cards(5), {Wiped(3, kFF)})},
       {1, 2, 3, 4, 5},
       {"record 3: its own link words are damaged (SelfIndex 4294967295, NextFree 4294967295)" +
            kept + "cards 2 and 4" + both,
        "card 1 and the 4 cards it links to are not on the list: kept after the others"},
       0,
       0,
       5},
  };
  for (const Case& c : cases) Expect(c);
}

// Records that look like they held a card by their slots but that no card
// vouches for on both sides: each is named with its first text and why.
TEST(Plan, EveryRecordThatLookedLikeACardAndIsNotKeptIsNamed) {
  constexpr uint32_t kFF = 0xFFFFFFFF;
  const std::string looked = " looked like a card and was not kept: ";
  const Slots two_three = {{2, Text("\"two\"")}, {3, Text("\"three\"")}};
  // A card off the list also names record 3 as its next card.
  auto named_twice = With(Cards(4), {Wiped(3, kFF), Card(5, 3, 0)});
  // Card 2 alone on both sides of record 3.
  auto loop = With({}, {Card(1, 2, 0), Card(2, 3, 3), Wiped(3, 0)});
  const Case cases[] = {
      {"two damaged cards side by side",
       {{0, 1, 5, 6}, With(Cards(5), {Wiped(2, kFF), Wiped(3, kFF)}), two_three},
       {1, 4, 5},
       {"card 1: NextCard 2 is no card (NextFree 4294967295)",
        "card 4: PrevCard 3 is no card (NextFree 4294967295)",
        "cards reached only from LastCard 5: 2 joined after card 1; the two runs do not meet",
        "record 2 (\"two\")" + looked + "only card 1's NextCard names it",
        "record 3 (\"three\")" + looked + "only card 4's PrevCard names it"},
       1,
       2,
       0,
       2},
      {"the first two cards",
       {{0, 1, 3, 4}, With(Cards(3), {Wiped(1, 0), Wiped(2, 0)}), {{1, Text("\"one\"")}}},
       {3},
       {"FirstCard 1 is no card (its SelfIndex is not 1)",
        "card 3: PrevCard 2 is no card (its SelfIndex is not 2)",
        "cards reached only from LastCard 3: 1 joined at the front of the list; the two runs do "
        "not meet",
        "record 1 (\"one\")" + looked + "only FirstCard names it"},
       0,
       1,
       0,
       1},
      {"nothing names it",
       {{0, 1, 2, 4}, With(Cards(2), {Wiped(3, 0)}), {{3, Text("\"stray\"")}}},
       {1, 2},
       {"record 3 (\"stray\")" + looked + "no link names it"},
       2,
       0,
       0,
       1},
      {"named twice as the next card",
       {{0, 1, 4, 6}, named_twice, {{3, Text("\"three\"")}}},
       {1, 2, 4, 5},
       {"card 2: NextCard 3 is no card (NextFree 4294967295)",
        "card 4: PrevCard 3 is no card (NextFree 4294967295)",
        "cards reached only from LastCard 4: 1 joined after card 2; the two runs do not meet",
        "card 5 is not on the list: kept after the others",
        "record 3 (\"three\")" + looked +
            "its place is unclear: 2 links name it as the next card and 1 as the previous one"},
       2,
       1,
       1,
       1},
      {"one card on both sides",
       {{0, 1, 2, 4}, loop, {{3, Text("\"three\"")}}},
       {1, 2},
       {"card 2: NextCard 3 is no card (its SelfIndex is not 3)",
        "card 2: PrevCard 3 set to 1, the card before it",
        "record 3 (\"three\")" + looked +
            "only card 2 names it, as both its NextCard and its "
            "PrevCard"},
       2,
       0,
       0,
       1},
      // Slots that are not sound neither look like a card nor are vouched
      // for: the record is no card, but the neighbours' links say it may
      // have been one, so it is named.
      {"slots not sound",
       {{0, 1, 3, 4}, With(Cards(3), {Wiped(2, kFF)}), {{2, {false, "\"two\""}}}},
       {1, 3},
       {"record 2 (\"two\") looked like a card and was not kept: cards 1 and 3 both link to it, "
        "but its own link words are damaged (SelfIndex 4294967295, NextFree 4294967295) and a "
        "slot's length is above 60",
        "card 1: NextCard 2 is no card (NextFree 4294967295)",
        "card 3: PrevCard 2 is no card (NextFree 4294967295)",
        "cards reached only from LastCard 3: 1 joined after card 1; the two runs do not meet"},
       1,
       1,
       0,
       1},
      // A record on the free list is free, whatever texts it still holds.
      {"on the free list",
       {{3, 1, 2, 4}, With(Cards(2), {Free(3, 0)}), {{3, Text("\"old\"")}}},
       {1, 2},
       {},
       2,
       0,
       0},
  };
  for (const Case& c : cases) Expect(c);
}

// Cards 1, 2, 3 and a card deleted from between 1 and 2 in record 4, the
// only free record: its SelfIndex and its old links stay, so it looks like a
// card whose NextCard names 2.
TEST(Plan, TheFreeListIsJudgedBeforeItsLinksCount) {
  constexpr uint32_t kFF = 0xFFFFFFFF;
  const Entry deleted = {4, {4, 0, 2, 1}};
  const Slots b = {{2, Text("\"B\"")}};
  const std::string damaged =
      "record 2: its own link words are damaged (SelfIndex 4294967295, "
      "NextFree 4294967295); kept between cards 1 and 3, which both link "
      "to it";
  const Case cases[] = {
      {"a deleted card's old NextCard is no link",
       {{4, 1, 3, 5}, With(Cards(3), {Wiped(2, kFF), deleted}), b},
       {1, 2, 3},
       {damaged},
       3,
       0,
       0},
      // Off the free list the same record is a card, and its link counts.
      {"a card off the list names it too",
       {{0, 1, 3, 5}, With(Cards(3), {Wiped(2, kFF), deleted}), b},
       {1, 3, 4},
       {"card 1: NextCard 2 is no card (NextFree 4294967295)",
        "card 3: PrevCard 2 is no card (NextFree 4294967295)",
        "cards reached only from LastCard 3: 1 joined after card 1; the two runs do not meet",
        "card 4 is not on the list: kept after the others",
        "record 2 (\"B\") looked like a card and was not kept: its place is unclear: 2 links "
        "name it as the next card and 1 as the previous one"},
       1,
       1,
       1,
       1},
      // Records 2 and 4 swapped by a write to the wrong record: the deleted
      // card's record is vouched for in 2, and card 2's record, with its
      // texts and links, ends the free list. It is kept and named, and put
      // back where the links name its SelfIndex.
      {"a card written to a free record",
       {{4, 1, 3, 5},
        With(Cards(3), {{2, {4, 0, 2, 1}}, {4, {2, 0, 3, 1}}}),
        {{2, Text("\"D\"")}, {4, Text("\"B\"")}}},
       {1, 2, 4, 3},
       {"record 2: its own link words are damaged (SelfIndex 4); kept between cards 1 and 3, "
        "which both link to it",
        "FreeHead 4 (\"B\") holds a card's texts and link words, SelfIndex 2: kept as a card; "
        "the free list ends there",
        "card 4 is not on the list: put back before card 3, whose PrevCard is 2, its SelfIndex",
        "card 3: PrevCard 2 set to 4, the card before it"},
       3,
       1,
       0},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(Plan, TheSummarySaysWhatHappened) {
  const Plan nothing_listed =
      PlanOf({{0, 0, 0, 4}, With({}, {Card(1, 3, 0), Card(2, 3, 0), Card(3, 0, 2)})});
  EXPECT_EQ(ornrescue::SummaryLine(nothing_listed, true),
            "3 cards rescued: 0 on the list, 0 joined, 3 not on the list (the source's list held "
            "0)");
  const Plan sound = PlanOf({{0, 1, 1, 2}, Cards(1)});
  EXPECT_EQ(ornrescue::SummaryLine(sound, false), "1 card rescued, nothing repaired");
  EXPECT_EQ(ornrescue::SummaryLine(sound, true),
            "1 card rescued: 1 on the list, 0 joined, 0 not on the list (the source's list held "
            "1)");
  Plan lost = sound;
  lost.not_kept = 1;
  EXPECT_EQ(ornrescue::SummaryLine(lost, true),
            "1 card rescued: 1 on the list, 0 joined, 0 not on the list (the source's list held "
            "1); 1 record that looked like a card was not kept");
  lost.not_kept = 2;
  EXPECT_EQ(ornrescue::SummaryLine(lost, true),
            "1 card rescued: 1 on the list, 0 joined, 0 not on the list (the source's list held "
            "1); 2 records that looked like cards were not kept");
}

TEST(Plan, TheFreeListEndsWhereItCannotGoOn) {
  auto to_listed = With(Cards(3), {Free(4, 2)});
  auto outside = With(Cards(3), {Free(4, 77)});
  // A free list into a card that another card links to: the card stays one.
  auto to_linked = With(Cards(3), {Free(4, 3)});
  auto free_card = With(Cards(2), {Free(3, 4), Card(4, 0, 0)});
  const Case cases[] = {
      {"FreeHead outside the file",
       {{9, 1, 2, 3}, Cards(2)},
       {1, 2},
       {"FreeHead 9 lies outside the file (3 records); the free list ends there"},
       2,
       0,
       0},
      {"NextFree outside the file",
       {{4, 1, 3, 5}, outside},
       {1, 2, 3},
       {"free record 4: NextFree 77 lies outside the file (5 records); the free list ends there"},
       3,
       0,
       0},
      {"NextFree to a card of the list",
       {{4, 1, 3, 5}, to_listed},
       {1, 2, 3},
       {"free record 4: NextFree 2 is a card of the list; the free list ends there"},
       3,
       0,
       0},
      {"FreeHead to a card of the list",
       {{1, 1, 3, 5}, Cards(3)},
       {1, 2, 3},
       {"FreeHead 1 is a card of the list; the free list ends there"},
       3,
       0,
       0},
      {"NextFree to a card that a card links to",
       {{4, 0, 0, 5}, to_linked},
       {1, 2, 3},
       {"free record 4: NextFree 3 is a card that card 2 links to; the free list ends there",
        "card 1 and the 2 cards it links to are not on the list: kept after the others"},
       0,
       0,
       3},
      {"its last record looks like a card that nothing links to",
       {{3, 1, 2, 5}, free_card},
       {1, 2},
       {},
       2,
       0,
       0},
  };
  for (const Case& c : cases) Expect(c);
}

// Loops of every shape up to a few powers of two: a run of `lead` free
// records into a loop of `length`. The report names the first record
// reached twice and the one whose NextFree leads back to it.
TEST(Plan, AFreeListLoopIsFoundWithoutKeepingItsRecords) {
  for (uint32_t lead : {0u, 1u, 2u, 3u, 5u, 8u, 17u}) {
    for (uint32_t length : {1u, 2u, 3u, 4u, 7u, 9u, 16u, 33u}) {
      SCOPED_TRACE(std::to_string(lead) + " then a loop of " + std::to_string(length));
      // Card 1, then free records 2 on, in record order, the last back to
      // record 2 + lead.
      Records records = Cards(1);
      const uint32_t last = 1 + lead + length;
      for (uint32_t r = 2; r <= last; ++r)
        records = With(records, {Free(r, r < last ? r + 1 : 2 + lead)});
      const Plan plan = PlanOf({{2, 1, 1, last + 1}, records});
      EXPECT_EQ(plan.order, Order{1});
      EXPECT_EQ(plan.repairs, Lines{"free record " + std::to_string(last) + ": NextFree " +
                                    std::to_string(2 + lead) + " goes back to free record " +
                                    std::to_string(2 + lead) + "; the free list ends there"});
    }
  }
}

}  // namespace
