#include "platform/environment.h"

#include <unistd.h>

#include "platform/dos_text.h"

namespace zelm {
namespace {

constexpr std::string_view kPathName = "PATH";

// One host PATH element in DOS form, or "" when it has none. Only absolute
// elements are kept: an empty or relative element means "the current
// directory", which for the tester is a directory of uploaded files, and a
// program lying there must never be found by name.
std::string DosPathElement(std::string_view element, const DriveTable& drives) {
  if (element.empty() || element.front() != '/') return "";
  std::optional<DriveTable::Location> location = drives.Locate(element);
  if (!location) return "";
  std::string text = DriveLetterText(location->drive) + "\\";
  for (size_t i = 0; i < location->components.size(); ++i) {
    if (i > 0) text += '\\';
    text += location->components[i];
  }
  return text;
}

// A DOS PATH element that names a directory wherever the program stands:
// "X:\..." or "\...". ".", "BIN" or "X:" name one below the current
// directory, which for the tester is the work directory full of unpacked files.
bool IsAbsoluteDosElement(std::string_view element) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (!element.empty() && separator(element.front())) return true;
  return element.size() >= 3 && element[1] == ':' && separator(element[2]) &&
         IsAsciiLetter(element[0]);
}

std::string DosFormText(std::string_view value) {
  std::string result;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view element = value.substr(start, end - start);
    if (IsAbsoluteDosElement(element)) {
      if (!result.empty()) result += ';';
      result += element;
    }
    start = end + 1;
  }
  return result;
}

std::string DosPathText(std::string_view value, const DriveTable& drives) {
  if (value.find_first_of(";\\") != std::string_view::npos) return DosFormText(value);
  std::string result;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(':', start);
    if (end == std::string_view::npos) end = value.size();
    std::string element = DosPathElement(value.substr(start, end - start), drives);
    if (!element.empty()) {
      if (!result.empty()) result += ';';
      result += element;
    }
    start = end + 1;
  }
  return result;
}

bool HasName(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.substr(0, name.size()) == name &&
         entry[name.size()] == '=';
}

}  // namespace

Environment Environment::FromProcess() {
  std::vector<std::string> strings;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    strings.emplace_back(*entry);
  }
  return Environment(std::move(strings));
}

std::optional<std::string> Environment::Get(std::string_view name) const {
  for (const std::string& entry : strings_) {
    if (HasName(entry, name)) return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

std::vector<std::string> Environment::DosStrings(const DriveTable& drives) const {
  std::vector<std::string> result;
  result.reserve(strings_.size());
  for (const std::string& entry : strings_) {
    if (HasName(entry, kPathName)) {
      result.push_back(
          std::string(kPathName) + "=" +
          DosPathText(std::string_view(entry).substr(kPathName.size() + 1), drives));
    } else {
      result.push_back(entry);
    }
  }
  return result;
}

std::string Environment::DosPathValue(const DriveTable& drives) const {
  std::optional<std::string> value = Get(kPathName);
  return value ? DosPathText(*value, drives) : "";
}

}  // namespace zelm
