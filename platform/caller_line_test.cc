/*
 * Tests how a port address becomes a target string and a sink, and how CallerLine paces bytes
 * against a fake clock. Each byte waits for a deadline 5000 µs after the previous one, even when
 * the sink swallows or loses it. The CallerLineTest fixture hands a RecordingSink to the line and
 * keeps shared views of what it received and when. The sink tests instead build a PortLine over a
 * real target and read back host files, pipes or FIFOs. Tests that change the working directory,
 * standard handles or signal state run in a child process, so the test runner keeps its own.
 */
#include "platform/caller_line.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/child_process.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/host_files.h"
#include "platform/testing/recording_sink.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

// The line a port leads to, as the program makes it, but written before Send
// returns so that the fake clock sees every pause.
class PortLine : public CallerLine {
 public:
  PortLine(uint16_t port_address, const Environment& environment, Clock& clock)
      : CallerLine(OpenCallerSink(CallerLineTarget(port_address, environment)), clock) {}
};

// One row holds the address, the environment's NAME=VALUE words, the expected target and whether
// that target counts as standard output.
struct TargetCase {
  uint16_t address;
  std::vector<std::string> environment;
  std::string target;
  bool is_stdout;
};

TEST(CallerLineTargetTest, MapsAddressesToTargets) {
  const TargetCase cases[] = {
      {0x3F8, {}, "/dev/ttyS0", false},
      {0x2F8, {}, "/dev/ttyS1", false},
      {0x3E8, {}, "/dev/ttyS2", false},
      {0x2E8, {}, "/dev/ttyS3", false},
      {0x000, {}, "", false},
      {0x278, {}, "", false},  // a printer port: no standard device
      {0x3F8, {"ZELM_PORT_3F8=/tmp/caller.txt"}, "/tmp/caller.txt", false},
      {0x3F8, {"ZELM_PORT_3f8=stdout"}, "stdout", true},
      {0x3F8, {"ZELM_PORT_03F8=fd:5"}, "fd:5", false},
      {0x3F8, {"ZELM_PORT_3F8=fd:1"}, "fd:1", true},
      {0x2F8, {"ZELM_PORT_3F8=stdout"}, "/dev/ttyS1", false},  // other address
      {0x278, {"ZELM_PORT_278=/srv/line"}, "/srv/line", false},
      {0x3F8, {"ZELM_PORT_3F8="}, "", false},  // set empty: leads nowhere
      {0x3F8, {"ZELM_PORT_3F8X=stdout"}, "/dev/ttyS0", false},
      {0x3F8, {"ZELM_PORT_=stdout"}, "/dev/ttyS0", false},
      {0x3F8, {"zelm_port_3F8=stdout"}, "/dev/ttyS0", false},  // names are exact
      {0x3F8, {"ZELM_PORT_3F8=first", "ZELM_PORT_3f8=second"}, "first", false},
  };
  for (const TargetCase& c : cases) {
    Environment environment(c.environment);
    // Without the trace, a failure would not say which row of the table it came from.
    SCOPED_TRACE(testing::Message() << std::hex << c.address << " "
                                    << testing::PrintToString(c.environment));
    EXPECT_EQ(CallerLineTarget(c.address, environment), c.target);
    EXPECT_EQ(CallerLineIsStdout(c.address, environment), c.is_stdout);
  }
}

class CallerLineTest : public testing::Test {
 protected:
  CallerLineTest() {
    auto sink = std::make_unique<RecordingSink>(&clock_);
    // The views are taken while the sink is still in hand: once it moves into the line, only these
    // shared pointers reach what it recorded.
    received_ = sink->received();
    times_ = sink->times();
    line_ = std::make_unique<CallerLine>(std::move(sink), clock_);
  }

  FakeClock clock_;
  std::shared_ptr<const std::string> received_;
  std::shared_ptr<const std::vector<int64_t>> times_;
  std::unique_ptr<CallerLine> line_;
};

// Four bytes from start give deadlines start+5000 up to start+20000, and each byte is recorded at
// its own deadline, so the pause comes before the write, not after it.
TEST_F(CallerLineTest, EachBytePausesFiveMillisecondsFirst) {
  const int64_t start = clock_.MonotonicMicros();
  line_->Send("Ok !");
  EXPECT_EQ(*received_, "Ok !");
  EXPECT_EQ(clock_.pauses(), (std::vector<int64_t>{5000, 5000, 5000, 5000}));
  EXPECT_EQ(*times_, (std::vector<int64_t>{start + 5000, start + 10000, start + 15000,
                                           start + 20000}));
}

TEST_F(CallerLineTest, EmptyTextSendsNothingAndDoesNotPause) {
  line_->Send("");
  EXPECT_EQ(*received_, "");
  EXPECT_TRUE(clock_.pauses().empty());
}

TEST_F(CallerLineTest, NulAndHighBytesPassUnchanged) {
  line_->Send(std::string_view("\0\xE1\xFF", 3));
  EXPECT_EQ(*received_, std::string("\0\xE1\xFF", 3));
}

TEST_F(CallerLineTest, DeadlinesChainAcrossSendsWithoutDrift) {
  const int64_t start = clock_.MonotonicMicros();
  line_->Send("\r");
  line_->Send("\n");
  // Work between two sends that takes less than a pause is absorbed.
  line_->Send("a");
  // After "a" the clock stands at start+15000; 3000 µs of work leaves it at start+18000, so "b"
  // waits only 2000 to reach its deadline of start+20000.
  clock_.Advance(3000);
  line_->Send("b");
  EXPECT_EQ(*received_, "\r\nab");
  EXPECT_EQ(clock_.deadlines(), (std::vector<int64_t>{start + 5000, start + 10000,
                                                      start + 15000, start + 20000}));
  EXPECT_EQ(clock_.pauses(), (std::vector<int64_t>{5000, 5000, 5000, 2000}));
}

// A sink whose first write takes longer than a pause.
class SlowFirstWriteSink : public ByteSink {
 public:
  explicit SlowFirstWriteSink(FakeClock& clock) : clock_(clock) {}
  Offer WriteByte(uint8_t, int64_t) override {
    // Only the first write moves the clock, by 7000, which is more than one 5000 µs pause.
    if (writes_++ == 0) clock_.Advance(7000);
    return Offer::kTaken;
  }

 private:
  FakeClock& clock_;
  int writes_ = 0;
};

TEST(CallerLinePacingTest, SlowWriteInsideATextIsCaughtUpNotCarriedOn) {
  FakeClock clock;
  const int64_t start = clock.MonotonicMicros();
  CallerLine line(std::make_unique<SlowFirstWriteSink>(clock), clock);
  // "a" waits 5000 and its write ends at start+12000. "b" is due at start+10000 and goes without
  // waiting. "c" waits 3000 to reach start+15000, and "d" waits the full 5000, so the late write
  // shifts no later deadline.
  line.Send("abcd");
  EXPECT_EQ(clock.deadlines(), (std::vector<int64_t>{start + 5000, start + 10000,
                                                     start + 15000, start + 20000}));
  EXPECT_EQ(clock.pauses(), (std::vector<int64_t>{5000, 0, 3000, 5000}));
}

TEST_F(CallerLineTest, NewBurstAfterIdleGapPausesFromNow) {
  line_->Send("a");
  // A gap of a second is far past the next deadline. Rather than sending "bc" at once to catch up,
  // the line starts again from now, so both bytes wait 5000 and the last is due at resumed+10000.
  clock_.Advance(1'000'000);
  const int64_t resumed = clock_.MonotonicMicros();
  line_->Send("bc");
  EXPECT_EQ(clock_.deadlines().back(), resumed + 10000);
  EXPECT_EQ(clock_.pauses(), (std::vector<int64_t>{5000, 5000, 5000}));
}

TEST(CallerLineNullTest, NoTargetSwallowsBytesButStillPaces) {
  FakeClock clock;
  // 0x278 has no standard device and the environment is empty, so the target is empty and the
  // bytes go nowhere, yet each byte still takes its pause.
  PortLine line(0x278, Environment(), clock);
  line.Send("ab");
  EXPECT_EQ(clock.pauses().size(), 2u);
}

TEST(CallerSinkTest, FileIsCreatedAndAppendedTo) {
  TempDir dir;
  const std::string path = dir.Join("caller.txt");
  FakeClock clock;
  {
    PortLine line(0x3F8, Environment({"ZELM_PORT_3F8=" + path}), clock);
    line.Send("\r");
    line.Send("\n");
  }
  EXPECT_EQ(ReadHostFile(path), "\r\n");
  {
    // The second line names the variable in lower-case hex, and its bytes must follow the first
    // line's bytes rather than replace them.
    PortLine line(0x3F8, Environment({"ZELM_PORT_3f8=" + path}), clock);
    line.Send("Welcome ");
  }
  EXPECT_EQ(ReadHostFile(path), "\r\nWelcome ");
}

TEST(CallerSinkTest, ProgramsLineWritesInTheBackgroundAndFinishWaitsForIt) {
  TempDir dir;
  const std::string path = dir.Join("caller.txt");
  SystemClock clock;
  // The real clock is used here, and Finish comes before the file is read, so the check at the end
  // needs every byte already written.
  CallerLine line(
      OpenCallerSink(CallerLineTarget(0x3F8, Environment({"ZELM_PORT_3F8=" + path}))),
      clock, CallerLineOptions{kDefaultCallerStallMicros, true});
  line.Send("Welcome ");
  line.Send("JOHN\r\n");
  line.Finish();
  EXPECT_EQ(ReadHostFile(path), "Welcome JOHN\r\n");
  EXPECT_FALSE(line.GivenUp());
}

TEST(CallerSinkTest, FileIsOpenedOnlyAtTheFirstByte) {
  TempDir dir;
  const std::string path = dir.Join("caller.txt");
  FakeClock clock;
  PortLine line(0x2F8, Environment({"ZELM_PORT_2F8=" + path}), clock);
  struct stat info;
  // The path does not exist until a byte is offered: neither building the line nor an empty Send
  // opens it.
  EXPECT_NE(stat(path.c_str(), &info), 0);
  line.Send("");
  EXPECT_NE(stat(path.c_str(), &info), 0);
  line.Send("x");
  EXPECT_EQ(ReadHostFile(path), "x");
}

TEST(CallerSinkTest, RelativePathIsTakenFromTheStartingDirectory) {
  TempDir dir;
  TempDir elsewhere;
  // Run in a child so that the chdir calls leave the test process's working directory alone.
  const int status = RunInChild([&] {
    if (chdir(dir.path().c_str()) != 0) return 10;
    FakeClock clock;
    // The relative name is resolved here, when the sink is built, against the first directory.
    PortLine line(0x3F8, Environment({"ZELM_PORT_3F8=line.txt"}), clock);
    // The program moves on before the first byte is sent.
    if (chdir(elsewhere.path().c_str()) != 0) return 11;
    line.Send("A");
    return 0;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ReadHostFile(dir.Join("line.txt")), "A");
}

TEST(CallerSinkTest, MissingDeviceIsNeverCreated) {
  const std::string path = "/dev/zelm-no-such-serial-device";
  FakeClock clock;
  PortLine line(0x3F8, Environment({"ZELM_PORT_3F8=" + path}), clock);
  line.Send("x");
  struct stat info;
  EXPECT_NE(lstat(path.c_str(), &info), 0);
  // Removes the path in case the open did create it, so no stray file stays under /dev.
  unlink(path.c_str());
}

TEST(CallerSinkTest, UnopenableTargetLosesBytesSilently) {
  TempDir dir;
  FakeClock clock;
  // The five targets are a path under a missing directory, a directory, an fd: prefix with no
  // number, one with a non-numeric value, and a descriptor number.
  for (std::string target : {dir.Join("no/such/dir/line"), dir.path(), std::string("fd:"),
                             std::string("fd:x"), std::string("fd:987")}) {
    PortLine line(0x3F8, Environment({"ZELM_PORT_3F8=" + target}), clock);
    line.Send("lost");
  }
  // Five targets of four bytes each give 20 pauses: a lost byte is paced like one that was
  // written.
  EXPECT_EQ(clock.pauses().size(), 20u);
  struct stat info;
  // Trying the first target must not create the missing directories.
  EXPECT_NE(stat(dir.Join("no").c_str(), &info), 0);
}

TEST(CallerSinkTest, FifoWithoutReaderDoesNotHang) {
  TempDir dir;
  const std::string fifo = dir.Join("line.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FakeClock clock;
  // The FIFO has no reader, so the sink's non-blocking write-only open fails at once instead of
  // waiting; the byte is lost but still paced, giving one pause.
  PortLine line(0x3F8, Environment({"ZELM_PORT_3F8=" + fifo}), clock);
  line.Send("x");  // a blocking open would wait here for ever
  EXPECT_EQ(clock.pauses().size(), 1u);
}

TEST(CallerSinkTest, DescriptorGetsBytesEvenAfterTheOriginalIsClosed) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FakeClock clock;
  {
    PortLine line(0x3F8, Environment({"ZELM_PORT_3F8=fd:" + std::to_string(fds[1])}),
                  clock);
    close(fds[1]);  // the sink keeps its own copy
    line.Send("hi");
  }
  char buffer[8] = {};
  // The line is gone by now, so read sees exactly the two bytes written through the line's own
  // copy of the pipe's write end.
  EXPECT_EQ(read(fds[0], buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer, 2), "hi");
  close(fds[0]);
}

TEST(CallerSinkTest, ReaderGoneDoesNotKillTheProgram) {
  // The child closes the read end first, so every write meets a reader that is gone; a delivered
  // SIGPIPE with its default action would end the child with a status other than 0.
  const int status = RunInChild([] {
    int fds[2];
    if (pipe(fds) != 0) return 10;
    close(fds[0]);
    FakeClock clock;
    PortLine line(0x3F8, Environment({"ZELM_PORT_3F8=fd:" + std::to_string(fds[1])}),
                  clock);
    line.Send("abc");
    // Status 12 means a SIGPIPE was left pending after the writes.
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1 ? 12 : 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(CallerSinkTest, StdoutIsTheHandleTheProgramStartedWith) {
  TempDir dir;
  const std::string path = dir.Join("stdout.txt");
  const int status = RunInChild([&] {
    // Handle 1 points at the file when the line is built, so the line's copy leads there even
    // after handle 1 is switched to /dev/null.
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0 || dup2(file, 1) < 0) return 10;
    close(file);
    FakeClock clock;
    PortLine line(0x3F8, Environment({"ZELM_PORT_3F8=stdout"}), clock);
    // Output hidden for a child, as the tester does, before the first byte.
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) return 11;
    line.Send("CONNECT");
    return 0;
  });
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ReadHostFile(path), "CONNECT");
}

TEST(CallerSinkTest, StandardHandlesLeadNoLongerToTheCallerOnceTheLineHasItsCopy) {
  TempDir dir;
  const std::string path = dir.Join("caller.txt");
  const std::string other = dir.Join("elsewhere.txt");
  const int status = RunInChild([&] {
    // Standard output and error are the caller's terminal, as a BBS hands
    // them over; a second file shows that an error handle elsewhere stays.
    for (int round = 0; round < 2; ++round) {
      int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (file < 0 || dup2(file, 1) < 0) return 10;
      if (round == 0 && dup2(file, 2) < 0) return 11;
      close(file);
      if (round == 1) {
        int elsewhere = open(other.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (elsewhere < 0 || dup2(elsewhere, 2) < 0) return 12;
        close(elsewhere);
      }
      FakeClock clock;
      PortLine line(0x3F8, Environment({"ZELM_PORT_3F8=stdout"}), clock);
      // After this call, the writes of "chatter" and "error" through handles 1 and 2 must miss the
      // caller's file, while the line's own copy still reaches it.
      KeepStandardHandlesOffTheCallersLine();
      if (write(1, "chatter", 7) != 7 || write(2, "error", 5) != 5) return 13;
      line.Send(round == 0 ? "CONNECT " : "AGAIN");
    }
    return 0;
  });
  ASSERT_EQ(status, 0);
  // Only the line's bytes from both rounds are there. "error" appears once in the other file, from
  // round 1, where handle 2 already led elsewhere and stayed pointing there.
  EXPECT_EQ(ReadHostFile(path), "CONNECT AGAIN");
  EXPECT_EQ(ReadHostFile(other), "error");
}

}  // namespace
}  // namespace zelm
