// A board on drive C: of a temporary directory (C:\BBS, C:\UP, C:\WORK,
// C:\GOOD, C:\BAD) with a tester whose programs are scripted: the fake
// runner answers by program name and acts out the move program's move.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_text.h"
#include "platform/testing/host_files.h"
#include "tester/display.h"
#include "tester/tester_core_test_support.h"

namespace zelm {

// The line head of every log and report line of the fixture's run.
inline const std::string kStamp = "3/5/1993 - 9:05 \xC4\xC4> ";
inline const std::string kCrLf = "\r\n";

// The names in a host directory, sorted.
inline std::vector<std::string> ListHostDirectory(const std::string& path) {
  return HostNames(path);
}

class PipelineTest : public TesterCoreTest {
 protected:
  void SetUp() override {
    TesterCoreTest::SetUp();
    if (HasFatalFailure()) return;
    for (const char* dir : {"BBS", "UP", "WORK", "GOOD", "BAD"})
      MakeHostDirectory(C(dir));
    WriteHostFile(C("BBS/BANNER.TXT"), "Tested on the board\n");

    Configuration& c = state().config;
    c.BbsType = "SF";
    c.DownloadPath = "C:\\UP";
    c.WorkPath = "C:\\WORK";
    c.MovePath = "C:\\GOOD";
    c.BadPath = "C:\\BAD";
    c.ReportFile = "C:\\BBS\\REPORT.TXT";
    c.DateYear = "1990";
    c.BannerFile = "C:\\BBS\\BANNER.TXT";
    c.ScannerProgram = "clamscan";
    c.ScannerOptions = " --no-summary";
    c.MoveProgram = "mv";
    c.MoveOptions = "-f";
    c.ArchiverSuffix = {"ZIP", "LZH", "ARJ", "ARC"};
    c.ArchiverProgram = {"unzip", "lhasa", "arj", "arc"};
    c.ArchiverOptions = {"-o", "xf", "x -y", "xo"};

    TesterState& s = state();
    s.PortAddress = 0x3F8;
    s.LocalMode = false;
    s.LogFilePath = "C:\\BBS\\zelmor.log";
    s.CallerLine = "JOHN SMITH";
    s.StartDrive = 3;
    s.StartDir = "\\";
    s.Run = RunStamp{1993, 3, 5, 9, 5};
    s.DownloadDrive = s.WorkDrive = s.MoveDrive = s.BadDrive = 3;
    s.DownloadDir = "\\UP";
    s.WorkDir = "\\WORK";
    s.MoveDir = "\\GOOD";
    s.BadDir = "\\BAD";
    OpenTesterWindows(*tester_);

    runner_.snapshot = [this] { return Place() + (handles_.hidden() ? " hidden" : ""); };
    runner_.answer = [this](const RecordedCall& call) { return Answer(call); };
  }

  // The current DOS drive and directory, "C:\UP".
  std::string Place() {
    std::string dir;
    EXPECT_EQ(fs_->GetCurrentDirectory(0, &dir), kDosOk);
    return DriveLetterText(fs_->CurrentDrive()) + dir;
  }

  // An upload lying in C:\UP, dated 2020 unless changed.
  void AddUpload(const std::string& name, const std::string& bytes = "data") {
    WriteHostFile(C("UP/" + name), bytes);
    SetHostDate(C("UP/" + name), 2020, 6, 1);
    const size_t dot = name.rfind('.');
    std::string suffix =
        dot == std::string::npos ? name.substr(0, 3) : name.substr(dot + 1, 3);
    state().UploadList.push_back(UploadEntry{name, suffix, {}});
  }

  // Results by program name (0 when not set); "mv" moves the file for real,
  // and an archiver that succeeds in the work directory unpacks one file.
  uint16_t Answer(const RecordedCall& call) {
    if (call.name == "mv") return ActOutMove(call.text);
    const uint16_t result = NextResult(call);
    const bool extraction = call.kind == RecordedCall::Kind::kProgram &&
                            call.name != state().config.ScannerProgram &&
                            call.text.find("C:\\UP\\") != std::string::npos &&
                            call.snapshot.rfind("C:\\WORK", 0) == 0;
    if (result == 0 && unpack_ && extraction) {
      WriteHostFile(C("WORK/UNPACKED.TXT"), "unpacked");
    }
    return result;
  }

  uint16_t NextResult(const RecordedCall& call) {
    auto it = results_.find(call.kind == RecordedCall::Kind::kCommand ? "(command)"
                                                                      : call.name);
    if (it == results_.end()) return 0;
    if (it->second.empty()) return 0;
    const uint16_t result = it->second.front();
    if (it->second.size() > 1) it->second.erase(it->second.begin());
    return result;
  }

  // " C:\UP\NAME C:\DEST -f": renames the host file as mv would.
  uint16_t ActOutMove(const std::string& text) {
    std::vector<std::string> words;
    for (size_t i = 0; i < text.size();) {
      while (i < text.size() && text[i] == ' ') ++i;
      size_t start = i;
      while (i < text.size() && text[i] != ' ') ++i;
      if (i > start) words.push_back(text.substr(start, i - start));
    }
    if (words.size() < 2) return 1;
    auto from = fs_->HostPath(words[0]);
    auto to = fs_->HostPath(words[1]);
    if (!from || !to || !HostExists(*from)) return 1;
    const std::string name = from->substr(from->rfind('/') + 1);
    return std::rename(from->c_str(), (*to + "/" + name).c_str()) == 0 ? 0 : 1;
  }

  // Every call of the fake runner as "name|text|place".
  std::vector<std::string> Calls() {
    std::vector<std::string> out;
    for (const RecordedCall& call : runner_.calls()) {
      const std::string name =
          call.kind == RecordedCall::Kind::kCommand ? "(command)" : call.name;
      out.push_back(name + "|" + call.text + "|" + call.snapshot);
    }
    return out;
  }

  std::string Log() { return ReadHostFile(C("BBS/zelmor.log")); }
  std::string Report() { return ReadHostFile(C("BBS/REPORT.TXT")); }
  std::string Sent() { return *sent_; }

  std::map<std::string, std::vector<uint16_t>> results_;
  bool unpack_ = true;  // a succeeding archiver leaves a file in C:\WORK
};

}  // namespace zelm
