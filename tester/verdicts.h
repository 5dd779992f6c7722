// Recording what the pipeline concluded about the current upload. The first
// failure or refusal stands: a later step of the same upload (the archive
// failure path after a failed device test, say) does not overwrite why.
#pragma once

#include <string>
#include <string_view>

#include "tester/tester_state.h"

namespace zelm {

inline constexpr std::string_view kReasonVirus = "virus";
inline constexpr std::string_view kReasonArchive = "archive";
// The scanner did not start or failed on its own: nothing was judged.
inline constexpr std::string_view kReasonScanner = "scanner";
inline constexpr std::string_view kReasonDevice = "device";
inline constexpr std::string_view kReasonDate = "date";
inline constexpr std::string_view kReasonEmpty = "empty";
inline constexpr std::string_view kReasonName = "name";
inline constexpr std::string_view kReasonLink = "link";
inline constexpr std::string_view kReasonUnreadable = "unreadable";
inline constexpr std::string_view kReasonWorkDirectory = "work-directory";

inline void SetVerdict(UploadEntry& upload, VerdictKind kind, std::string_view reason,
                       std::string detail) {
  if (upload.verdict.kind == VerdictKind::kFail ||
      upload.verdict.kind == VerdictKind::kUntested) {
    return;
  }
  upload.verdict = UploadVerdict{kind, std::string(reason), std::move(detail)};
}

inline void JudgePass(Tester& t) { SetVerdict(t.Upload(), VerdictKind::kPass, "", ""); }
inline void JudgeFail(Tester& t, std::string_view reason, std::string detail = "") {
  SetVerdict(t.Upload(), VerdictKind::kFail, reason, std::move(detail));
}
inline void JudgeUntested(Tester& t, std::string_view reason, std::string detail = "") {
  SetVerdict(t.Upload(), VerdictKind::kUntested, reason, std::move(detail));
}

inline std::string ExitDetail(uint16_t result) {
  return "exit " + std::to_string(result);
}

}  // namespace zelm
