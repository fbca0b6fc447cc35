// The card file an import writes, staged: under a name of its own beside the
// target until every card is in, then given the target's name at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cardfile/fichier.h"
#include "cardfile/format.h"

namespace ornimport {

class Target {
 public:
  explicit Target(std::string name) : name_(std::move(name)) {}
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() { Abandon(); }

  // Creates the staged file with its title and info block. Trouble when it
  // cannot be created or written.
  void Create(const cardfile::TShortString& title, const cardfile::TInfoBlock& info);

  bool Created() const { return file_ != nullptr; }

  // Adds a card after the last one, its texts' bytes at most 60 each, one
  // for every slot. Refusal past the most cards a file can hold, Trouble
  // when the file cannot be written.
  void Add(const std::vector<std::string>& texts);

  uint64_t Cards() const { return cards_; }

  // Closes the file and gives it the target's name. Trouble when either
  // fails.
  void Commit();

  // Removes what was written; the target itself was never touched.
  void Abandon();

 private:
  [[noreturn]] void CannotBeWritten(uint32_t io_code) const;

  const std::string name_;
  std::string temporary_;
  std::unique_ptr<cardfile::TFichier> file_;
  bool made_ = false;
  int slots_ = 0;
  uint32_t last_ = 0;
  uint64_t cards_ = 0;
};

// The bytes of a text as a title.
cardfile::TShortString ShortString(const std::string& bytes);

}  // namespace ornimport
