// The rescue's decisions, apart from its files: from the header's links, the
// links of the records that look like cards and the numbers of those that
// look like they held one, the order of the rebuilt list, the repairs to
// report and the counts of the summary. The shell (rescue.cc) reads the
// source, hands the links over, and writes what the plan says.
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

// What the slots of a record that is no card hold, as far as the plan needs.
struct Contents {
  bool sound = false;      // no length byte above 60
  std::string first_text;  // its first text that is not empty, as the report shows it
};

// The contents of a record inside the file that is no card. The plan asks
// only for those it may keep or must name: a record that exactly one link on
// each side names, the record that ends the free list when it holds a card,
// and each record that looked like a card and is not kept.
using ContentsOf = std::function<Contents(uint32_t record)>;

struct Plan {
  std::vector<uint32_t> order;       // the rescued cards, in the target's order
  std::vector<std::string> repairs;  // the report's lines, in order
  uint64_t on_list = 0;              // reached from FirstCard: what the source's list held
  uint64_t joined = 0;               // attached to that list from LastCard or by their links
  uint64_t not_on_list = 0;          // in stretches that nothing ties to the list
  uint64_t not_kept = 0;             // records that looked like cards, named and left out
};

// Rebuilds the list from `cards`, given in ascending record order.
//
// The free list is judged first: the record at its end that looks like a
// card and that no link names is a deleted card, and its link words are no
// links. A record at its end that looked like a card, holds link words with
// another record's SelfIndex and NextFree 0, is a card written to the wrong
// record: it is kept as a card, and named, and a link to the record its
// SelfIndex gives counts as a link to it where it is put back.
//
// A record that is no card by its own link words is kept as one when its
// slots are sound and the links on both of its sides name it and nothing
// else does: one card's NextCard, or FirstCard, and one other card's
// PrevCard, or LastCard. It goes between those two, whatever its own links
// say. Then the runs from FirstCard and LastCard, then the free list, then
// the cards that no run reached are put back where their links agree.
//
// `card_like`, in ascending order, are the records that look like they held
// a card by their slots (every length byte at most 60, one text at least)
// but not by their link words. Each of them that is neither kept nor on the
// free list is named in the report with its first text, and so is a record
// whose neighbours vouch for it but whose slots are not sound.
Plan MakePlan(const HeaderLinks& header, const std::vector<CardRecord>& cards,
              const std::vector<uint32_t>& card_like, const LinksOf& links_of,
              const ContentsOf& contents_of);

// The summary line, without its line feed: "nothing repaired" when the whole
// run repaired nothing, else the plan's counts, and how many records that
// looked like cards were not kept when there are any.
std::string SummaryLine(const Plan& plan, bool repaired);

}  // namespace ornrescue
