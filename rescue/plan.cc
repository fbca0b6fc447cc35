#include "rescue/plan.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

namespace ornrescue {
namespace {

std::string Number(uint64_t n) { return std::to_string(n); }

std::string Count(uint64_t n, const char* one, const char* many) {
  return Number(n) + " " + (n == 1 ? one : many);
}

// Marks of a card.
enum Mark : uint8_t {
  kForward = 1,    // reached from FirstCard along NextCard
  kBackward = 2,   // reached from LastCard along PrevCard, and not from FirstCard
  kFree = 4,       // the end of the free list
  kPlaced = 8,     // in a stretch that no run reached
  kListed = 16,    // in the rebuilt list
  kAttached = 32,  // tied to the list that the header's links reach
};

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// A card as the plan places it. The rebuilt list is threaded through the
// cards by their indices, so that it costs no allocation per card.
struct Node {
  uint32_t record = 0;
  uint32_t next_card = 0, prev_card = 0;   // as stored, or as both neighbours give them
  uint32_t before = kNone, after = kNone;  // neighbours in the rebuilt list
  uint8_t marks = 0;
};

// A link of a card, or of the header, that names a record that is no card.
struct LinkTo {
  uint32_t record = 0;  // the record it names
  uint32_t from = 0;    // the card it belongs to; 0 for the header

  bool operator<(const LinkTo& other) const {
    return record != other.record ? record < other.record : from < other.from;
  }
};

// The links of one kind that name one record.
struct Naming {
  const LinkTo* begin = nullptr;
  const LinkTo* end = nullptr;
  size_t size() const { return static_cast<size_t>(end - begin); }
};

// One of the two ways along the list.
struct Direction {
  const char* start;     // the header's link it starts from
  const char* link;      // the card's link it follows
  uint32_t Node::*step;  // that link
  Mark mark;             // what it marks the cards it reaches with
  const char* already;   // how a card it reaches twice is named
};

constexpr Direction kForwards = {"FirstCard", "NextCard", &Node::next_card, kForward,
                                 "already on the list"};
constexpr Direction kBackwards = {"LastCard", "PrevCard", &Node::prev_card, kBackward,
                                  "already reached from LastCard"};

// Where a run along the list stopped.
struct Run {
  std::vector<uint32_t> nodes;  // the cards it reached, in its own order
  uint32_t met = 0;             // a card the other run had reached, where it stopped
};

class Planner {
 public:
  Planner(const HeaderLinks& header, const std::vector<CardRecord>& cards,
          const std::vector<uint32_t>& card_like, const LinksOf& links_of,
          const ContentsOf& contents_of)
      : header_(header),
        card_like_(card_like),
        links_of_(links_of),
        contents_of_(contents_of),
        free_(card_like.size(), false) {
    nodes_.reserve(cards.size());
    for (const CardRecord& card : cards) {
      Node node;
      node.record = card.record;
      node.next_card = card.next_card;
      node.prev_card = card.prev_card;
      nodes_.push_back(node);
    }
  }

  Plan Make() {
    JudgeFreeList();
    GatherLinksToNoCards();
    KeepWhatNeighboursVouchFor();
    FollowForward();
    FollowBackward();
    FollowFreeList();
    GatherUnlisted();
    CheckPrevCards();
    NameWhatIsNotKept();
    plan_.order.reserve(nodes_.size());
    for (uint32_t i = head_; i != kNone; i = nodes_[i].after) {
      plan_.order.push_back(nodes_[i].record);
    }
    return std::move(plan_);
  }

 private:
  void Repair(std::string line) { plan_.repairs.push_back(std::move(line)); }

  bool Inside(uint32_t r) const { return r < header_.records; }

  // The index of the card of record r; kNone when r is no card.
  uint32_t Find(uint32_t r) const {
    auto at =
        std::lower_bound(nodes_.begin(), nodes_.end(), r,
                         [](const Node& node, uint32_t record) { return node.record < record; });
    return at != nodes_.end() && at->record == r ? static_cast<uint32_t>(at - nodes_.begin())
                                                 : kNone;
  }

  std::string Outside(const std::string& from, uint32_t r) const {
    return from + " " + Number(r) + " lies outside the file (" +
           Count(header_.records, "record", "records") + ")";
  }

  // Why a record that a link reaches is no card.
  std::string NoCard(const std::string& from, uint32_t r) const {
    const uint32_t next_free = links_of_(r).next_free;
    return from + " " + Number(r) + " is no card (" +
           (next_free != 0 ? "NextFree " + Number(next_free)
                           : "its SelfIndex is not " + Number(r)) +
           ")";
  }

  // The record the free list ends with, judged before any link is counted:
  // its NextFree is 0, so it may look like a card. A deleted card there that
  // no link names is free, and its old NextCard and PrevCard are no links.
  // A record there that holds texts and a card's link words, SelfIndex
  // naming another record, is what a write to the wrong record leaves: a
  // card to keep, not a free record. The walk costs no memory; FollowFreeList
  // walks it again and reports what it finds.
  void JudgeFreeList() {
    uint32_t r = header_.free_head, last = 0, saved = r;
    uint64_t power = 1, length = 0;
    for (bool first = true; r != 0; first = false) {
      if (!Inside(r)) return;
      if (!first) {
        ++length;
        if (r == saved) return;
        if (length == power) {
          saved = r;
          power *= 2;
          length = 0;
        }
      }
      if (const uint32_t i = Find(r); i != kNone) {
        if (r != header_.first_card && r != header_.last_card && LinkedFrom(i) == 0) {
          free_end_ = r;
        }
        return;
      }
      last = r;
      r = NextFree(r);
    }
    if (last == 0) return;
    const kLinkWords links = links_of_(last);
    if (links.self_index == 0 || links.self_index == last || !CardLike(last)) return;
    Node node;
    node.record = last;
    node.next_card = links.next_card;
    node.prev_card = links.prev_card;
    nodes_.insert(
        std::lower_bound(nodes_.begin(), nodes_.end(), node,
                         [](const Node& a, const Node& b) { return a.record < b.record; }),
        node);
    misplaced_ = last;
    misplaced_self_ = links.self_index;
  }

  // Whether a link to record r names it: for the card found on the free
  // list, a link to the record its SelfIndex gives does too.
  bool Names(uint32_t link, uint32_t r) const {
    return link == r || (r == misplaced_ && link == misplaced_self_);
  }

  // The number a link names a card by, with its SelfIndex called so.
  std::string LinkValue(uint32_t link, uint32_t r) const {
    return Number(link) + (link != r ? ", its SelfIndex" : "");
  }

  bool CardLike(uint32_t r) const {
    return std::binary_search(card_like_.begin(), card_like_.end(), r);
  }

  // The links of the cards and of the header that name records inside the
  // file that are no card: at most two a card, so that memory still
  // follows the cards. The free record at the end of the free list has none.
  void GatherLinksToNoCards() {
    auto add = [this](std::vector<LinkTo>& links, uint32_t r, uint32_t from) {
      if (r != 0 && Inside(r) && Find(r) == kNone) links.push_back({r, from});
    };
    add(before_, header_.first_card, 0);
    add(after_, header_.last_card, 0);
    for (const Node& node : nodes_) {
      if (node.record == free_end_) continue;
      add(before_, node.next_card, node.record);
      add(after_, node.prev_card, node.record);
    }
    std::sort(before_.begin(), before_.end());
    std::sort(after_.begin(), after_.end());
  }

  static Naming Named(const std::vector<LinkTo>& links, uint32_t r) {
    const auto range =
        std::equal_range(links.begin(), links.end(), LinkTo{r, 0},
                         [](const LinkTo& a, const LinkTo& b) { return a.record < b.record; });
    return {links.data() + (range.first - links.begin()),
            links.data() + (range.second - links.begin())};
  }

  // A record whose own link words are damaged is still a card when the two
  // links beside its place agree on it: one card's NextCard (or FirstCard)
  // names it, one other card's PrevCard (or LastCard) does, no other link
  // does, and its slots are sound. Its place is between those two, whatever
  // its own NextCard and PrevCard say, so the list goes on through it.
  void KeepWhatNeighboursVouchFor() {
    const size_t cards = nodes_.size();
    for (auto at = before_.begin(); at != before_.end();) {
      const uint32_t r = at->record;
      const Naming before = Named(before_, r), after = Named(after_, r);
      at += static_cast<std::ptrdiff_t>(before.size());
      if (before.size() != 1 || after.size() != 1) continue;
      const uint32_t p = before.begin->from, q = after.begin->from;
      // One card on both sides is a loop of two, not a place.
      if (p != 0 && p == q) continue;
      if (const Contents contents = contents_of_(r); !contents.sound) {
        // A length byte above 60 may be a record that is no card at all:
        // not kept, but a card may be lost, so it is named.
        Repair("record " + Number(r) + " (" + contents.first_text +
               ") looked like a card and was not kept: " + Between(p, q) +
               " both link to it, but its own link words are damaged (" + Damage(r) +
               ") and a slot's length is above 60");
        ++plan_.not_kept;
        continue;
      }
      Node node;
      node.record = r;
      node.next_card = q;
      node.prev_card = p;
      nodes_.push_back(node);
      Repair("record " + Number(r) + ": its own link words are damaged (" + Damage(r) +
             "); kept between " + Between(p, q) + ", which both link to it");
    }
    if (nodes_.size() != cards) {
      std::inplace_merge(nodes_.begin(), nodes_.begin() + static_cast<std::ptrdiff_t>(cards),
                         nodes_.end(),
                         [](const Node& a, const Node& b) { return a.record < b.record; });
    }
  }

  // The two links beside a place: cards p and q, or the header's.
  static std::string Between(uint32_t p, uint32_t q) {
    return p != 0 && q != 0 ? "cards " + Number(p) + " and " + Number(q)
                            : (p != 0 ? "card " + Number(p) : std::string("FirstCard")) + " and " +
                                  (q != 0 ? "card " + Number(q) : "LastCard");
  }

  // Which of its own link words make record r no card.
  std::string Damage(uint32_t r) const {
    const kLinkWords links = links_of_(r);
    std::string damage;
    if (links.self_index != r) damage = "SelfIndex " + Number(links.self_index);
    if (links.next_free != 0) {
      damage += (damage.empty() ? "" : ", ") + std::string("NextFree ") + Number(links.next_free);
    }
    return damage;
  }

  // Puts card i into the rebuilt list before card `before`, or at its end.
  void List(uint32_t i, uint32_t before) {
    Node& node = nodes_[i];
    node.marks |= kListed;
    node.after = before;
    node.before = before == kNone ? tail_ : nodes_[before].before;
    (node.before == kNone ? head_ : nodes_[node.before].after) = i;
    (before == kNone ? tail_ : nodes_[before].before) = i;
  }

  // Follows the list from the header's link in one direction, marking the
  // cards it reaches, until a link of 0, a link outside the file, a record
  // that is no card, a card it has reached before, or a card that the other
  // direction reached.
  Run Follow(const Direction& direction, uint32_t start) {
    Run run;
    std::string from = direction.start;
    for (uint32_t r = start; r != 0;) {
      if (!Inside(r)) {
        Repair(Outside(from, r));
        break;
      }
      const uint32_t i = Find(r);
      if (i == kNone) {
        Repair(NoCard(from, r));
        break;
      }
      Node& node = nodes_[i];
      if (node.marks & direction.mark) {
        Repair(from + " " + Number(r) + " goes back to card " + Number(r) + ", " +
               direction.already);
        break;
      }
      if (node.marks & (kForward | kBackward)) {
        run.met = r;
        break;
      }
      node.marks |= direction.mark | kAttached;
      run.nodes.push_back(i);
      from = "card " + Number(r) + ": " + direction.link;
      r = node.*direction.step;
    }
    return run;
  }

  void FollowForward() {
    if (header_.first_card == 0 && header_.last_card != 0) {
      Repair("FirstCard 0, but LastCard is " + Number(header_.last_card));
    }
    const Run run = Follow(kForwards, header_.first_card);
    for (uint32_t i : run.nodes) List(i, kNone);
    plan_.on_list = run.nodes.size();
  }

  // The cards reached only from LastCard go after the forward run's last
  // card, in list order.
  void FollowBackward() {
    const uint32_t forward_last = tail_ == kNone ? 0 : nodes_[tail_].record;
    const Run run = Follow(kBackwards, header_.last_card);
    const uint32_t met = run.met;
    if (run.nodes.empty()) {
      if (met != forward_last && (met != 0 || header_.last_card == 0)) {
        Repair("LastCard " + Number(header_.last_card) + ", but the list ends at card " +
               Number(forward_last));
      }
      return;
    }
    plan_.joined = run.nodes.size();
    std::string line = "cards reached only from LastCard " + Number(header_.last_card) + ": " +
                       Number(plan_.joined) + " joined " +
                       (forward_last == 0 ? std::string("at the front of the list")
                                          : "after card " + Number(forward_last));
    const Node& end = nodes_[run.nodes.back()];
    if (met != 0 && met == forward_last) {
      line += ", where the two runs meet";
    } else if (met != 0) {
      line += "; the backward run met the list at card " + Number(met);
    } else if (end.prev_card == 0) {
      line += "; the backward run ends at card " + Number(end.record) + ", whose PrevCard is 0";
    } else {
      line += "; the two runs do not meet";
    }
    Repair(line);
    for (auto i = run.nodes.rbegin(); i != run.nodes.rend(); ++i) List(*i, kNone);
  }

  // The first card, in record order, whose NextCard or PrevCard is card i.
  // Asked at most once, when the free list ends at a card.
  uint32_t LinkedFrom(uint32_t i) const {
    const uint32_t r = nodes_[i].record;
    for (const Node& node : nodes_) {
      if (node.record != r && (node.next_card == r || node.prev_card == r)) return node.record;
    }
    return 0;
  }

  uint32_t NextFree(uint32_t r) const { return links_of_(r).next_free; }

  // A record on the free list is no card. A card that a run reached, or that
  // another card links to, stays one, and the free list ends there. A loop
  // is found by Brent's method, which keeps two records and a count rather
  // than every record visited: the free list may hold most of the file.
  void FollowFreeList() {
    std::string from = "FreeHead";
    uint32_t r = header_.free_head;
    uint32_t saved = r;  // compared with each record reached after it
    uint64_t power = 1, length = 0;
    for (bool first = true; r != 0; first = false) {
      if (!Inside(r)) {
        Repair(Outside(from, r) + "; the free list ends there");
        return;
      }
      const uint32_t i = Find(r);
      if (i != kNone && (nodes_[i].marks & (kForward | kBackward))) {
        Repair(from + " " + Number(r) + " is a card of the list; the free list ends there");
        return;
      }
      const uint32_t linked_from = i == kNone ? 0 : LinkedFrom(i);
      if (linked_from != 0) {
        Repair(from + " " + Number(r) + " is a card that card " + Number(linked_from) +
               " links to; the free list ends there");
        return;
      }
      if (!first) {
        ++length;
        if (r == saved) {
          RepairFreeLoop(length);
          return;
        }
        if (length == power) {
          saved = r;
          power *= 2;
          length = 0;
        }
      }
      if (i != kNone && nodes_[i].record == misplaced_) {
        const kLinkWords links = links_of_(r);
        Repair(from + " " + Number(r) + " (" + contents_of_(r).first_text +
               ") holds a card's texts and link words, SelfIndex " + Number(links.self_index) +
               ": kept as a card; the free list ends there");
        return;
      }
      if (i != kNone) {
        // Its NextFree is 0: the free list ends with it.
        nodes_[i].marks |= kFree;
        return;
      }
      MarkFree(r);
      from = "free record " + Number(r) + ": NextFree";
      r = NextFree(r);
    }
  }

  // A record that looked like a card but is on the free list is a free
  // record, whatever texts it still holds.
  void MarkFree(uint32_t r) {
    const auto at = std::lower_bound(card_like_.begin(), card_like_.end(), r);
    if (at != card_like_.end() && *at == r) {
      free_[static_cast<size_t>(at - card_like_.begin())] = true;
    }
  }

  // The free list loops with this length: names the first record it reaches
  // a second time, and the record whose NextFree leads back to it.
  void RepairFreeLoop(uint64_t length) {
    uint32_t first = header_.free_head, ahead = header_.free_head, behind = 0;
    for (uint64_t k = 0; k < length; ++k) {
      behind = ahead;
      ahead = NextFree(ahead);
    }
    while (first != ahead) {
      first = NextFree(first);
      behind = ahead;
      ahead = NextFree(ahead);
    }
    Repair("free record " + Number(behind) + ": NextFree " + Number(first) +
           " goes back to free record " + Number(first) + "; the free list ends there");
  }

  // Card r, when it is a card that nothing has placed yet.
  uint32_t Unplaced(uint32_t r) const {
    const uint32_t i = r == 0 ? kNone : Find(r);
    return i != kNone && nodes_[i].marks == 0 ? i : kNone;
  }

  // Card r, when it is in the rebuilt list.
  uint32_t Listed(uint32_t r) const {
    const uint32_t i = r == 0 ? kNone : Find(r);
    return i != kNone && (nodes_[i].marks & kListed) ? i : kNone;
  }

  // Cards that no run reached, in record order, each with the unplaced cards
  // its own links still lead to. Such a stretch goes back into the list where
  // the links on both sides agree on its place, or else after the others. It
  // counts as joined only when the card it was put back beside is tied to
  // the header's list: beside a stretch that nothing ties, it is as lost.
  void GatherUnlisted() {
    std::vector<uint32_t> stretch;
    for (uint32_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].marks != 0) continue;
      nodes_[i].marks |= kPlaced;
      stretch.clear();
      for (uint32_t p = Unplaced(nodes_[i].prev_card); p != kNone;
           p = Unplaced(nodes_[p].prev_card)) {
        nodes_[p].marks |= kPlaced;
        stretch.push_back(p);
      }
      std::reverse(stretch.begin(), stretch.end());
      stretch.push_back(i);
      for (uint32_t n = Unplaced(nodes_[i].next_card); n != kNone;
           n = Unplaced(nodes_[n].next_card)) {
        nodes_[n].marks |= kPlaced;
        stretch.push_back(n);
      }
      std::string line = "card " + Number(nodes_[i].record);
      if (stretch.size() > 1) {
        line += " and the " + Count(stretch.size() - 1, "card", "cards") + " it links to";
      }
      line += stretch.size() > 1 ? " are" : " is";
      const Node& first = nodes_[stretch.front()];
      const Node& last = nodes_[stretch.back()];
      const uint32_t after = Listed(last.next_card);
      const uint32_t previous = Listed(first.prev_card);
      uint32_t before = kNone;
      uint32_t beside = kNone;  // the listed card whose link agrees
      if (after != kNone && Names(nodes_[after].prev_card, last.record)) {
        before = beside = after;
        line += " not on the list: put back before card " + Number(nodes_[after].record) +
                ", whose PrevCard is " + LinkValue(nodes_[after].prev_card, last.record);
      } else if (previous != kNone && Names(nodes_[previous].next_card, first.record)) {
        before = nodes_[previous].after;
        beside = previous;
        line += " not on the list: put back after card " + Number(nodes_[previous].record) +
                ", whose NextCard is " + LinkValue(nodes_[previous].next_card, first.record);
      } else {
        line += " not on the list: kept after the others";
      }
      Repair(line);
      const bool attached = beside != kNone && (nodes_[beside].marks & kAttached);
      (attached ? plan_.joined : plan_.not_on_list) += stretch.size();
      for (uint32_t s : stretch) {
        if (attached) nodes_[s].marks |= kAttached;
        List(s, before);
      }
    }
  }

  // A card of the forward run whose PrevCard is not the card now before it.
  // Checked once every card is placed, as a stretch put back before a card
  // may prove its PrevCard right.
  void CheckPrevCards() {
    for (uint32_t i = head_; i != kNone; i = nodes_[i].after) {
      const Node& node = nodes_[i];
      const uint32_t previous = node.before == kNone ? 0 : nodes_[node.before].record;
      if ((node.marks & kForward) && node.prev_card != previous) {
        Repair("card " + Number(node.record) + ": PrevCard " + Number(node.prev_card) + " set to " +
               Number(previous) +
               (previous == 0 ? ", as it is the first card" : ", the card before it"));
      }
    }
  }

  // Every record that looked like a card and is neither kept nor free, with
  // its first text and what the links that name it lacked.
  void NameWhatIsNotKept() {
    for (size_t k = 0; k < card_like_.size(); ++k) {
      const uint32_t r = card_like_[k];
      if (free_[k] || Find(r) != kNone) continue;
      Repair("record " + Number(r) + " (" + contents_of_(r).first_text +
             ") looked like a card and was not kept: " + WhyNotKept(r));
      ++plan_.not_kept;
    }
  }

  // What the links that name record r lack for it to be kept.
  std::string WhyNotKept(uint32_t r) const {
    const Naming before = Named(before_, r), after = Named(after_, r);
    auto name = [](const LinkTo& link, const char* header, const char* card) {
      return link.from == 0 ? std::string(header) : "card " + Number(link.from) + "'s " + card;
    };
    if (before.size() == 0 && after.size() == 0) return "no link names it";
    if (before.size() == 1 && after.size() == 0) {
      return "only " + name(*before.begin, "FirstCard", "NextCard") + " names it";
    }
    if (before.size() == 0 && after.size() == 1) {
      return "only " + name(*after.begin, "LastCard", "PrevCard") + " names it";
    }
    if (before.size() == 1 && after.size() == 1) {
      return "only card " + Number(before.begin->from) +
             " names it, as both its NextCard and its PrevCard";
    }
    return "its place is unclear: " + Count(before.size(), "link names", "links name") +
           " it as the next card and " + Number(after.size()) + " as the previous one";
  }

  const HeaderLinks& header_;
  const std::vector<uint32_t>& card_like_;
  const LinksOf& links_of_;
  const ContentsOf& contents_of_;
  std::vector<bool> free_;              // of each card-like record: on the free list
  std::vector<LinkTo> before_, after_;  // NextCard and FirstCard; PrevCard and LastCard
  std::vector<Node> nodes_;             // in record order
  uint32_t free_end_ = 0;               // a free record that looks like a card, 0 for none
  uint32_t misplaced_ = 0;              // a card found on the free list, 0 for none
  uint32_t misplaced_self_ = 0;         // its SelfIndex
  uint32_t head_ = kNone, tail_ = kNone;
  Plan plan_;
};

}  // namespace

Plan MakePlan(const HeaderLinks& header, const std::vector<CardRecord>& cards,
              const std::vector<uint32_t>& card_like, const LinksOf& links_of,
              const ContentsOf& contents_of) {
  return Planner(header, cards, card_like, links_of, contents_of).Make();
}

std::string SummaryLine(const Plan& plan, bool repaired) {
  std::string line = Count(plan.order.size(), "card", "cards") + " rescued";
  if (!repaired) return line + ", nothing repaired";
  line += ": " + Number(plan.on_list) + " on the list, " + Number(plan.joined) + " joined, " +
          Number(plan.not_on_list) + " not on the list (the source's list held " +
          Number(plan.on_list) + ")";
  if (plan.not_kept != 0) {
    line += "; " +
            Count(plan.not_kept, "record that looked like a card was",
                  "records that looked like cards were") +
            " not kept";
  }
  return line;
}

}  // namespace ornrescue
