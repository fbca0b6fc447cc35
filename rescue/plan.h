// The rescue's decisions, apart from its files: from the header's links and
// the links of the records that look like cards, the order of the rebuilt
// list, the repairs to report and the counts of the summary. The shell
// (rescue.cc) reads the source, hands the links over, and writes what the
// plan says.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ornrescue {

// The four link words of a record, as stored.
struct kLinkWords {
  uint32_t self_index = 0;
  uint32_t next_free = 0;
  uint32_t next_card = 0;
  uint32_t prev_card = 0;
};

// Whether record `record` looks like a card: its SelfIndex is its own number
// and its NextFree is 0. Record 0 is the header, never a card.
constexpr bool LooksLikeCard(uint64_t record, const kLinkWords& links) {
  return record != 0 && links.self_index == record && links.next_free == 0;
}

// The header record's links, and how many records a link can reach.
struct HeaderLinks {
  uint32_t free_head = 0;
  uint32_t first_card = 0;
  uint32_t last_card = 0;
  uint64_t records = 0;  // whole records, the header's included
};

// A record that looks like a card. Its SelfIndex and NextFree are known from
// that; only the two list links are kept, so memory follows the cards.
struct CardRecord {
  uint32_t record = 0;
  uint32_t next_card = 0;
  uint32_t prev_card = 0;
};

// The link words of a record inside the file that is no card. The plan asks
// only for those it must follow or explain: the free list's records, and a
// record that a run of the list reaches but that is no card.
using LinksOf = std::function<kLinkWords(uint32_t record)>;

struct Plan {
  std::vector<uint32_t> order;       // the rescued cards, in the target's order
  std::vector<std::string> repairs;  // the report's lines, in order
  uint64_t on_list = 0;              // reached from FirstCard: what the source's list held
  uint64_t joined = 0;               // attached to that list from LastCard or by their links
  uint64_t not_on_list = 0;          // in stretches that nothing ties to the list
};

// Rebuilds the list from `cards`, given in ascending record order. The runs
// from FirstCard and LastCard come first, then the free list is followed,
// then the cards that no run reached are put back where their links agree.
Plan MakePlan(const HeaderLinks& header, const std::vector<CardRecord>& cards,
              const LinksOf& links_of);

// The summary line, without its line feed: "nothing repaired" when the whole
// run repaired nothing, else the plan's counts.
std::string SummaryLine(const Plan& plan, bool repaired);

}  // namespace ornrescue
