// File systems for tests and fuzzers, put in place of the platform's with
// rt::SetFileSystem: files held in memory, and a wrapper that makes chosen
// calls fail, come back short or be interrupted.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/file_system.h"

namespace testing_support {

// Files held in memory, with the platform's sharing rule: any number of opens
// that only read, or a single one that writes.
class MemoryFiles : public rt::FileSystem {
 public:
  void Put(const std::string& name, const std::string& bytes);
  // The file's bytes; empty when there is no such file.
  const std::string& Get(const std::string& name) const;
  bool Has(const std::string& name) const { return files_.count(name) != 0; }
  // Forgets the file, when there is one, between runs: no open may hold it.
  void Drop(const std::string& name) { files_.erase(name); }
  // Open handles: a test checks that nothing was left open.
  size_t OpenCount() const { return open_.size(); }

  bool Exists(const std::string& name) override { return Has(name); }
  [[nodiscard]] rt::SystemError Open(const std::string& name, rt::Access access, bool create,
                                     Handle* handle) override;
  [[nodiscard]] rt::SystemError ReadAt(Handle handle, void* data, size_t size, uint64_t offset,
                                       size_t* done) override;
  [[nodiscard]] rt::SystemError WriteAt(Handle handle, const void* data, size_t size,
                                        uint64_t offset, size_t* done) override;
  [[nodiscard]] rt::SystemError Size(Handle handle, uint64_t* size) override;
  [[nodiscard]] rt::SystemError Close(Handle handle) override;
  [[nodiscard]] rt::SystemError Remove(const std::string& name) override;
  [[nodiscard]] rt::SystemError Rename(const std::string& from, const std::string& to) override;

 private:
  struct File {
    std::string bytes;
    int readers = 0;
    bool writer = false;
  };
  struct OpenFile {
    std::shared_ptr<File> file;
    bool writes = false;
  };
  OpenFile* Find(Handle handle);

  std::map<std::string, std::shared_ptr<File>> files_;
  std::map<Handle, OpenFile> open_;
  Handle next_handle_ = 1;
};

// Passes every call on to another file system, except those chosen to fail.
class FaultyFiles : public rt::FileSystem {
 public:
  enum class Call { kOpen, kRead, kWrite, kSize, kClose, kRemove, kRename };

  explicit FaultyFiles(rt::FileSystem& base) : base_(base) {}

  // Call number nth of this kind (counted from 1 from now on; 0 for every
  // one) fails with error and does nothing.
  void Fail(Call call, int nth, rt::SystemError error);
  // Call number nth of this kind moves at most bytes bytes.
  void Limit(Call call, int nth, size_t bytes);
  // How many calls of this kind were made.
  int Count(Call call) const { return counts_[static_cast<size_t>(call)]; }

  bool Exists(const std::string& name) override { return base_.Exists(name); }
  [[nodiscard]] rt::SystemError Open(const std::string& name, rt::Access access, bool create,
                                     Handle* handle) override;
  [[nodiscard]] rt::SystemError ReadAt(Handle handle, void* data, size_t size, uint64_t offset,
                                       size_t* done) override;
  [[nodiscard]] rt::SystemError WriteAt(Handle handle, const void* data, size_t size,
                                        uint64_t offset, size_t* done) override;
  [[nodiscard]] rt::SystemError Size(Handle handle, uint64_t* size) override;
  [[nodiscard]] rt::SystemError Close(Handle handle) override;
  [[nodiscard]] rt::SystemError Remove(const std::string& name) override;
  [[nodiscard]] rt::SystemError Rename(const std::string& from, const std::string& to) override;

 private:
  struct Rule {
    Call call;
    int nth;
    bool fails;
    rt::SystemError error;
    size_t bytes;
  };
  // Counts the call and gives the rule that applies to it, if any.
  const Rule* Next(Call call);

  rt::FileSystem& base_;
  std::vector<Rule> rules_;
  int counts_[7] = {};
};

// Puts a file system in place of the platform's for the life of the object.
class UseFiles {
 public:
  explicit UseFiles(rt::FileSystem& files) { rt::SetFileSystem(&files); }
  ~UseFiles() { rt::SetFileSystem(nullptr); }
  UseFiles(const UseFiles&) = delete;
  UseFiles& operator=(const UseFiles&) = delete;
};

}  // namespace testing_support
