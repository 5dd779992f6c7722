// A tester on two host drives in a temporary directory, with recording
// fakes for the screen's log, the plain screen, the caller's line, the
// programs and the clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "fileutil/file_util.h"
#include "platform/caller_line.h"
#include "platform/screen.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_output_handles.h"
#include "platform/testing/fake_program_runner.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/recording_sink.h"
#include "tester/tester_state.h"

namespace zelm {

// The lines of a ZELM_SCREEN_LOG file.
inline std::vector<std::string> ReadLines(const std::string& path) {
  std::istringstream in(ReadHostFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Lines of `lines` that begin with "<window>: ", without that prefix.
inline std::vector<std::string> WindowLines(const std::vector<std::string>& lines,
                                            const std::string& window) {
  std::vector<std::string> found;
  const std::string prefix = window + ": ";
  for (const std::string& line : lines) {
    if (line.compare(0, prefix.size(), prefix) == 0)
      found.push_back(line.substr(prefix.size()));
  }
  return found;
}

// The 26 lines of a zelmor.cfg, with LF ends, from a few named values.
struct ConfigLines {
  std::vector<std::string> lines = std::vector<std::string>(kConfigLines);
  ConfigLines& Set(std::string_view field, std::string value) {
    lines[static_cast<size_t>(ConfigLine(field))] = std::move(value);
    return *this;
  }
  std::string Text(const std::string& line_end = "\n") const {
    std::string text;
    for (const std::string& line : lines) text += line + line_end;
    return text;
  }
};

class TesterCoreTest : public HostDrivesTest {
 protected:
  void SetUp() override {
    HostDrivesTest::SetUp();
    if (HasFatalFailure()) return;
    screen_log_ = temp_.Join("screen.log");
    screen_ = std::make_unique<Screen>(nullptr, screen_log_, "");
    auto sink = std::make_unique<RecordingSink>();
    sent_ = sink->received();
    caller_ = std::make_unique<CallerLine>(std::move(sink), clock_);
    UseFileSystem(*fs_);
  }
  // Rebuilds the tester, with a fresh state, on `fs` (a wrapper of fs_, say).
  void UseFileSystem(DosFileSystem& fs) {
    fileutil_ = std::make_unique<FileUtil>(fs, handles_);
    entries_ = std::make_unique<HostArchiveEntryLister>(fs);
    tester_ = std::make_unique<Tester>(
        Tester{TesterState{}, TesterServices{fs, *screen_, console_, *caller_, runner_,
                                             clock_, *fileutil_, *entries_}});
  }
  void TearDown() override {
    tester_.reset();
    screen_.reset();
    HostDrivesTest::TearDown();
  }

  TesterState& state() { return tester_->state; }
  std::vector<std::string> ScreenLines() { return ReadLines(screen_log_); }
  std::vector<std::string> Lines(const std::string& window) {
    return WindowLines(ScreenLines(), window);
  }

  FakeClock clock_;
  FakeOutputHandles handles_;
  FakeProgramRunner runner_;
  RecordingConsole console_;
  std::string screen_log_;
  std::unique_ptr<Screen> screen_;
  std::shared_ptr<const std::string> sent_;
  std::unique_ptr<CallerLine> caller_;
  std::unique_ptr<FileUtil> fileutil_;
  std::unique_ptr<HostArchiveEntryLister> entries_;
  std::unique_ptr<Tester> tester_;
};

}  // namespace zelm
