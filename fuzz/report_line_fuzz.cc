// zelmcheck's report of one upload, for a name and a detail from outside.
//
// Input: the upload's name, a NUL, the detail (the scanner's words). The
// JSON line must be one line of valid UTF-8 without raw control bytes, its
// strings must decode back to the bytes given (bytes that are not valid
// UTF-8 coming back from their \u00XX form), and the text line and the
// sentence must be one line each.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "checker/outcome.h"
#include "fuzz/fuzz_support.h"

namespace zelm {
namespace {

using fuzz::Check;

size_t Utf8Length(std::string_view text, size_t at) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(at);
  if (lead < 0x80) return 1;
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Decodes the JSON string starting at the quote at `at`; moves `at` past
// its closing quote. \u00XX gives the single byte XX.
std::string DecodeString(std::string_view json, size_t* at) {
  Check(json[*at] == '"', "a string starts with a quote");
  std::string bytes;
  for (size_t i = *at + 1; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '"') {
      *at = i + 1;
      return bytes;
    }
    if (c != '\\') {
      bytes += c;
      continue;
    }
    Check(i + 1 < json.size(), "an escape is complete");
    const char e = json[++i];
    if (e == 'n')
      bytes += '\n';
    else if (e == 'r')
      bytes += '\r';
    else if (e == 't')
      bytes += '\t';
    else if (e == '"' || e == '\\')
      bytes += e;
    else {
      Check(e == 'u' && i + 4 < json.size() && json[i + 1] == '0' && json[i + 2] == '0',
            "only \\u00XX escapes");
      const int high = HexValue(json[i + 3]), low = HexValue(json[i + 4]);
      Check(high >= 0 && low >= 0, "\\u00XX holds hex digits");
      bytes += static_cast<char>(high * 16 + low);
      i += 4;
    }
  }
  Check(false, "a string is closed");
  return bytes;
}

void CheckOneLine(const std::string& text, const char* what) {
  Check(!text.empty() && text.back() == '\n', what);
  Check(text.find('\n') == text.size() - 1, what);
}

}  // namespace
}  // namespace zelm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelm;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  CheckResult result;
  result.file = input.substr(0, nul);
  result.verdict = UploadVerdict{VerdictKind::kFail, "virus",
                                 nul == std::string::npos ? "" : input.substr(nul + 1)};

  const std::string json = JsonLine(result);
  CheckOneLine(json, "the JSON is one line");
  for (size_t at = 0; at < json.size();) {
    const size_t length = Utf8Length(json, at);
    Check(length > 0, "the JSON is valid UTF-8");
    Check(static_cast<unsigned char>(json[at]) >= 0x20 || json[at] == '\n',
          "no raw control byte in the JSON");
    at += length;
  }
  size_t at = std::string("{\"file\":").size();
  Check(json.compare(0, at, "{\"file\":") == 0, "the JSON begins with the file");
  const std::string file = DecodeString(json, &at);
  // Valid UTF-8 passes as it is; every other byte comes back from \u00XX.
  Check(file == result.file, "the file decodes to the bytes given");
  const std::string rest = ",\"verdict\":\"fail\",\"reason\":\"virus\",\"detail\":";
  Check(json.compare(at, rest.size(), rest) == 0, "the fields in order");
  at += rest.size();
  Check(DecodeString(json, &at) == result.verdict.detail,
        "the detail decodes to the bytes given");
  Check(json.substr(at) == "}\n", "nothing after the detail");

  CheckOneLine(TextLine(result), "the text line is one line");
  CheckOneLine(Sentence(result), "the sentence is one line");
  return 0;
}
