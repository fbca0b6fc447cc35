#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/command_line.h"

namespace rt {
namespace {

// A name in the ANSI code page, in which the program opens its files; empty
// when one of its characters has no place there.
std::string AnsiName(const wchar_t* name) {
  const int size = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string bytes(static_cast<size_t>(size), '\0');
  BOOL lossy = FALSE;
  WideCharToMultiByte(CP_ACP, 0, name, -1, bytes.data(), size, nullptr, &lossy);
  if (lossy) return "";
  bytes.resize(static_cast<size_t>(size - 1));
  return bytes;
}

// Where the last component of a name begins: after its folder or drive.
size_t LastComponent(const std::string& name) {
  const size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? 0 : cut + 1;
}

// The files a pattern stands for, in the order of their names.
std::vector<std::string> Matches(const std::string& operand) {
  const size_t last = LastComponent(operand);
  const std::string folder = operand.substr(0, last), pattern = operand.substr(last);
  std::vector<std::string> names;
  const int size = MultiByteToWideChar(CP_ACP, 0, operand.c_str(), -1, nullptr, 0);
  if (size <= 0) return names;
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, operand.c_str(), -1, wide.data(), size);
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    // The system also matches the short 8.3 names ("*.orn" finds
    // "x.ornament"): only what the long name matches is kept. A long name
    // the ANSI code page cannot spell is opened by its short one.
    std::string name = AnsiName(found.cFileName);
    if (name.empty()) {
      name = AnsiName(found.cAlternateFileName);
      if (name.empty()) continue;
    } else if (!MatchesWildcard(pattern, name)) {
      continue;
    }
    names.push_back(folder + name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // In the order a folder's listing shows them, whatever their case.
  const auto fold = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
          return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
        });
  });
  return names;
}

}  // namespace

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& operands) {
  std::vector<std::string> expanded;
  for (const std::string& operand : operands) {
    std::vector<std::string> names;
    if (operand.find_first_of("*?", LastComponent(operand)) != std::string::npos)
      names = Matches(operand);
    if (names.empty()) {
      expanded.push_back(operand);
    } else {
      expanded.insert(expanded.end(), names.begin(), names.end());
    }
  }
  return expanded;
}

}  // namespace rt
