/*
 * Settles each upload's final verdict from the pipeline's verdict and where its snapshot ended up,
 * folds a batch of results into the exit status, and renders one result as a text line, a JSON
 * object, or a sentence for people. File names, reasons, details and moves pass through
 * PrintableText or JsonString before they are written, so control bytes come out escaped.
 */
#include "checker/outcome.h"

#include <cstdint>

namespace zelm {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// High nibble first, then low: 0x1B gives "1b".
std::string HexByte(unsigned char byte) {
  return std::string{kHex[byte >> 4], kHex[byte & 0xF]};
}

// Length of the valid UTF-8 sequence starting at `at`, or 0.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  uint32_t minimum = 0, code = 0;
  // Lead bytes C0, C1 and F5 to FF, and continuation bytes 80 to BF, start no sequence. For
  // "\xC3\xA9" the code is (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so the length is 2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, code = lead & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3Fu);
  }
  // Refuses overlong forms below the minimum for their length (E0 80 80 decodes to 0), values past
  // U+10FFFF, and UTF-16 surrogates.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

UploadVerdict FinalVerdict(const UploadVerdict& pipeline, SnapshotPlace place) {
  UploadVerdict verdict = pipeline;
  // Without a pipeline verdict, the snapshot's place decides: still in the download place passes,
  // in bad fails, gone is untested.
  if (verdict.kind == VerdictKind::kNotJudged) {
    switch (place) {
      case SnapshotPlace::kDownload:
        return UploadVerdict{VerdictKind::kPass, "", ""};
      case SnapshotPlace::kBad:
        return UploadVerdict{VerdictKind::kFail, "rejected", ""};
      case SnapshotPlace::kGone:
        return UploadVerdict{VerdictKind::kUntested, "lost",
                             "the copy under test vanished"};
    }
  }
  if (verdict.kind == VerdictKind::kPass && place != SnapshotPlace::kDownload) {
    // The pipeline and the files disagree: never call that a pass.
    return UploadVerdict{VerdictKind::kUntested, "inconsistent",
                         place == SnapshotPlace::kBad ? "passed but moved to bad"
                                                      : "passed but the copy vanished"};
  }
  // A fail or untested verdict with no reason gets a default reason word.
  if (verdict.kind == VerdictKind::kFail && verdict.reason.empty())
    verdict.reason = "rejected";
  if (verdict.kind == VerdictKind::kUntested && verdict.reason.empty()) {
    verdict.reason = "untested";
  }
  return verdict;
}

// Any verdict other than pass or fail, or any trouble, returns kExitTrouble at once; otherwise one
// fail makes kExitRejected. So pass, fail, untested gives kExitTrouble whatever the order.
int ExitStatus(const std::vector<CheckResult>& results) {
  int status = kExitAllPassed;
  for (const CheckResult& r : results) {
    if (r.verdict.kind != VerdictKind::kPass && r.verdict.kind != VerdictKind::kFail) {
      return kExitTrouble;
    }
    if (!r.trouble.empty()) return kExitTrouble;
    if (r.verdict.kind == VerdictKind::kFail) status = kExitRejected;
  }
  return status;
}

// kUntested and kNotJudged both print as "untested".
std::string_view VerdictWord(VerdictKind kind) {
  switch (kind) {
    case VerdictKind::kPass:
      return "pass";
    case VerdictKind::kFail:
      return "fail";
    case VerdictKind::kUntested:
    case VerdictKind::kNotJudged:
      break;
  }
  return "untested";
}

std::string PrintableText(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged; C0 controls and DEL become "\x" escapes, a tab for
    // example "\x09".
    if (byte < 0x20 || byte == 0x7F) {
      text += "\\x" + HexByte(byte);
    } else {
      text += c;
    }
  }
  return text;
}

std::string TextLine(const CheckResult& result) {
  std::string line(VerdictWord(result.verdict.kind));
  line += ' ';
  // An empty reason prints as "-", keeping a word in the reason slot.
  line += result.verdict.reason.empty() ? "-" : PrintableText(result.verdict.reason);
  line += ' ';
  line += PrintableText(result.file);
  if (!result.verdict.detail.empty())
    line += " (" + PrintableText(result.verdict.detail) + ")";
  line += '\n';
  return line;
}

std::string JsonString(std::string_view bytes) {
  std::string text = "\"";
  for (size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x80) {
      const size_t length = Utf8SequenceLength(bytes, i);
      if (length > 0) {
        text.append(bytes.substr(i, length));
        i += length;
      } else {
        text += "\\u00" + HexByte(byte);
        ++i;
      }
      continue;
    }
    // i moves past this byte before the switch, so each branch handles exactly one byte.
    ++i;
    switch (byte) {
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          text += "\\u00" + HexByte(byte);
        } else {
          text += static_cast<char>(byte);
        }
    }
  }
  text += '"';
  return text;
}

std::string JsonLine(const CheckResult& result) {
  std::string line = "{\"file\":" + JsonString(result.file);
  line += ",\"verdict\":" + JsonString(VerdictWord(result.verdict.kind));
  line += ",\"reason\":" + JsonString(result.verdict.reason);
  line += ",\"detail\":" + JsonString(result.verdict.detail);
  // moved_to and error appear only when set; file, verdict, reason and detail are always written.
  if (!result.moved_to.empty()) line += ",\"moved_to\":" + JsonString(result.moved_to);
  if (!result.trouble.empty()) line += ",\"error\":" + JsonString(result.trouble);
  line += "}\n";
  return line;
}

std::string Sentence(const CheckResult& result) {
  std::string sentence;
  const std::string file = PrintableText(result.file);
  const std::string detail =
      result.verdict.detail.empty() ? "" : ": " + PrintableText(result.verdict.detail);
  const std::string& reason = result.verdict.reason;
  // Known reasons get their own sentence; any other reason is shown in parentheses unless it is
  // the default "rejected".
  if (result.verdict.kind == VerdictKind::kFail) {
    if (reason == "virus") {
      sentence = "zelmcheck: " + file + " rejected, the scanner found something" + detail;
    } else if (reason == "archive") {
      sentence = "zelmcheck: " + file + " rejected, the archive is damaged" + detail;
    } else if (reason == "device") {
      sentence = "zelmcheck: " + file + " rejected, an entry is named like a DOS device" +
                 detail;
    } else if (reason == "date") {
      sentence = "zelmcheck: " + file +
                 " rejected, the upload is dated in or before the configured year" +
                 detail;
    } else {
      sentence = "zelmcheck: " + file + " rejected";
      if (reason != "rejected") sentence += " (" + PrintableText(reason) + ")";
      sentence += detail;
    }
    if (!result.moved_to.empty())
      sentence += "; moved to " + PrintableText(result.moved_to);
    sentence += '\n';
  } else if (result.verdict.kind != VerdictKind::kPass) {
    sentence = "zelmcheck: " + file + " could not be tested (" + PrintableText(reason) +
               ")" + detail + '\n';
  }
  // Trouble adds its own line after any verdict sentence, for a pass as well.
  if (!result.trouble.empty()) {
    sentence += "zelmcheck: " + file + ": " + PrintableText(result.trouble) + '\n';
  }
  return sentence;
}

}  // namespace zelm
