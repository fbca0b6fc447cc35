/*
 * Keeps files as byte strings in memory, held through shared pointers by the name map and by every
 * open handle. Each file's reader count and writer flag enforce the sharing rule: Open raises them
 * and Close lowers them. FaultyFiles stands in front of another file system. It counts each call
 * by kind, and the first rule that matches decides whether the call fails or moves fewer bytes;
 * with no rule, the call goes on unchanged. Results are 0 on success, otherwise a SystemError
 * code.
 */
#include "testing/memory_files.h"

#include <algorithm>
#include <cstring>

namespace testing_support {

using rt::SystemError;
namespace system_error = rt::system_error;

// Writing into the existing File means handles already open on the name see the new bytes.
void MemoryFiles::Put(const std::string& name, const std::string& bytes) {
  auto& file = files_[name];
  if (!file) file = std::make_shared<File>();
  file->bytes = bytes;
}

const std::string& MemoryFiles::Get(const std::string& name) const {
  // A missing file gives a reference to this one static empty string.
  static const std::string none;
  auto it = files_.find(name);
  return it == files_.end() ? none : it->second->bytes;
}

MemoryFiles::OpenFile* MemoryFiles::Find(Handle handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

SystemError MemoryFiles::Open(const std::string& name, rt::Access access, bool create,
                              Handle* handle) {
  auto it = files_.find(name);
  if (it == files_.end() && !create) return system_error::kNotFound;
  // An empty name is refused even with create, so no file is ever made under it.
  if (name.empty()) return system_error::kNotFound;
  // Creating counts as writing, so a create needs the file unshared too.
  const bool writes = create || access != rt::Access::kRead;
  if (it != files_.end()) {
    const File& file = *it->second;
    if (file.writer || (writes && file.readers > 0)) return system_error::kSharing;
  } else {
    it = files_.emplace(name, std::make_shared<File>()).first;
  }
  File& file = *it->second;
  // This clearing comes after the sharing check, so a refused create never empties a file held
  // open.
  if (create) file.bytes.clear();
  if (writes) {
    file.writer = true;
  } else {
    ++file.readers;
  }
  *handle = next_handle_++;
  open_[*handle] = {it->second, writes};
  return 0;
}

SystemError MemoryFiles::ReadAt(Handle handle, void* data, size_t size, uint64_t offset,
                                size_t* done) {
  OpenFile* open = Find(handle);
  if (open == nullptr) return system_error::kIo;
  const std::string& bytes = open->file->bytes;
  *done = offset >= bytes.size() ? 0 : std::min<uint64_t>(size, bytes.size() - offset);
  if (*done > 0) std::memcpy(data, bytes.data() + offset, *done);
  return 0;
}

SystemError MemoryFiles::WriteAt(Handle handle, const void* data, size_t size, uint64_t offset,
                                 size_t* done) {
  OpenFile* open = Find(handle);
  if (open == nullptr) return system_error::kIo;
  std::string& bytes = open->file->bytes;
  // A write past the end grows the file, filling any gap with zero bytes.
  if (bytes.size() < offset + size) bytes.resize(offset + size);
  std::memcpy(bytes.data() + offset, data, size);
  *done = size;
  return 0;
}

SystemError MemoryFiles::Size(Handle handle, uint64_t* size) {
  OpenFile* open = Find(handle);
  if (open == nullptr) return system_error::kIo;
  *size = open->file->bytes.size();
  return 0;
}

SystemError MemoryFiles::Close(Handle handle) {
  OpenFile* open = Find(handle);
  if (open == nullptr) return system_error::kIo;
  if (open->writes) {
    open->file->writer = false;
  } else {
    --open->file->readers;
  }
  open_.erase(handle);
  return 0;
}

SystemError MemoryFiles::Remove(const std::string& name) {
  auto it = files_.find(name);
  if (it == files_.end()) return system_error::kNotFound;
  if (it->second->writer || it->second->readers > 0) return system_error::kSharing;
  files_.erase(it);
  return 0;
}

// As Windows renames: neither file may be held open.
SystemError MemoryFiles::Rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return system_error::kNotFound;
  const auto held = [](const File& file) { return file.writer || file.readers > 0; };
  auto old = files_.find(to);
  if (held(*it->second) || (old != files_.end() && held(*old->second))) {
    return system_error::kSharing;
  }
  // The same File moves under the new name, replacing any unheld file already there.
  std::shared_ptr<File> file = it->second;
  files_.erase(it);
  files_[to] = file;
  return 0;
}

void FaultyFiles::Fail(Call call, int nth, SystemError error) {
  // nth counts on from the calls made so far: after 3 reads, Fail(kRead, 2, e) hits read 5. An nth
  // of 0 makes the rule apply to every call of that kind.
  rules_.push_back({call, nth == 0 ? 0 : Count(call) + nth, true, error, 0});
}

void FaultyFiles::Limit(Call call, int nth, size_t bytes) {
  rules_.push_back({call, nth == 0 ? 0 : Count(call) + nth, false, 0, bytes});
}

const FaultyFiles::Rule* FaultyFiles::Next(Call call) {
  // The count rises before rules are matched, so calls are numbered from 1 and every call counts,
  // faulted or not. The earliest added rule that matches wins.
  const int n = ++counts_[static_cast<size_t>(call)];
  for (const Rule& rule : rules_) {
    if (rule.call == call && (rule.nth == 0 || rule.nth == n)) return &rule;
  }
  return nullptr;
}

SystemError FaultyFiles::Open(const std::string& name, rt::Access access, bool create,
                              Handle* handle) {
  const Rule* rule = Next(Call::kOpen);
  if (rule != nullptr && rule->fails) return rule->error;
  return base_.Open(name, access, create, handle);
}

SystemError FaultyFiles::ReadAt(Handle handle, void* data, size_t size, uint64_t offset,
                                size_t* done) {
  const Rule* rule = Next(Call::kRead);
  if (rule != nullptr && rule->fails) return rule->error;
  // A limit shortens the request itself, so the base reports fewer bytes done.
  if (rule != nullptr) size = std::min(size, rule->bytes);
  return base_.ReadAt(handle, data, size, offset, done);
}

SystemError FaultyFiles::WriteAt(Handle handle, const void* data, size_t size, uint64_t offset,
                                 size_t* done) {
  const Rule* rule = Next(Call::kWrite);
  if (rule != nullptr && rule->fails) return rule->error;
  if (rule != nullptr) size = std::min(size, rule->bytes);
  return base_.WriteAt(handle, data, size, offset, done);
}

SystemError FaultyFiles::Size(Handle handle, uint64_t* size) {
  const Rule* rule = Next(Call::kSize);
  if (rule != nullptr && rule->fails) return rule->error;
  // Here, as in Open, Remove and Rename, a limit rule only takes the count, and the call goes
  // through whole.
  return base_.Size(handle, size);
}

SystemError FaultyFiles::Remove(const std::string& name) {
  const Rule* rule = Next(Call::kRemove);
  if (rule != nullptr && rule->fails) return rule->error;
  return base_.Remove(name);
}

SystemError FaultyFiles::Rename(const std::string& from, const std::string& to) {
  const Rule* rule = Next(Call::kRename);
  if (rule != nullptr && rule->fails) return rule->error;
  return base_.Rename(from, to);
}

SystemError FaultyFiles::Close(Handle handle) {
  const Rule* rule = Next(Call::kClose);
  // A failed close still lets the handle go, as the platform's does.
  if (rule != nullptr && rule->fails) {
    static_cast<void>(base_.Close(handle));  // the fault is the result
    return rule->error;
  }
  return base_.Close(handle);
}

}  // namespace testing_support
