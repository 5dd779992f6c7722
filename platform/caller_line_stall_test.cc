// A caller who stops reading: the line is given up, the program goes on.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/caller_line.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/recording_sink.h"
#include "platform/testing/temp_dir.h"

namespace zelm {
namespace {

constexpr int64_t kSecond = 1'000'000;

CallerLineOptions Stall(int64_t micros, bool background = false) {
  CallerLineOptions options;
  options.stall_micros = micros;
  options.background = background;
  return options;
}

TEST(CallerLineStallTest, LineThatTakesNothingForTheStallIsGivenUp) {
  struct Case {
    int64_t stall;
    std::vector<int64_t> offers;  // the waits the stopped line was offered
  };
  const Case cases[] = {
      {kSecond / 4, {100'000, 100'000, 50'000}},
      {50'000, {50'000}},
      {kCallerOfferSliceMicros, {100'000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stall);
    FakeClock clock;
    auto sink = std::make_unique<StoppingSink>(&clock, 2);
    auto received = sink->received();
    auto offered = sink->offered();
    CallerLine line(std::move(sink), clock, Stall(c.stall));
    line.Send("abcd");
    EXPECT_EQ(*received, "ab");
    EXPECT_EQ(*offered, c.offers);
    EXPECT_TRUE(line.GivenUp());
    // Given up for the rest of the run: nothing offered, nothing paced.
    const size_t pauses = clock.pauses().size();
    line.Send("more");
    line.Finish();
    EXPECT_EQ(*received, "ab");
    EXPECT_EQ(offered->size(), c.offers.size());
    EXPECT_EQ(clock.pauses().size(), pauses);
  }
}

// Refuses `refusals` offers in a row before its second byte (Ctrl-S and,
// later, Ctrl-Q), letting the fake clock run by each wait offered.
class PausingSink : public ByteSink {
 public:
  PausingSink(FakeClock* clock, int refusals) : clock_(clock), refusals_(refusals) {}
  Offer WriteByte(uint8_t byte, int64_t wait_micros) override {
    if (received_->size() == 1 && refusals_ > 0) {
      --refusals_;
      clock_->Advance(wait_micros);
      return Offer::kNotTaken;
    }
    received_->push_back(static_cast<char>(byte));
    times_->push_back(clock_->MonotonicMicros());
    return Offer::kTaken;
  }
  std::shared_ptr<const std::string> received() const { return received_; }
  std::shared_ptr<const std::vector<int64_t>> times() const { return times_; }

 private:
  FakeClock* clock_;
  int refusals_;
  std::shared_ptr<std::string> received_ = std::make_shared<std::string>();
  std::shared_ptr<std::vector<int64_t>> times_ = std::make_shared<std::vector<int64_t>>();
};

TEST(CallerLineStallTest, LineThatResumesWithinTheStallGetsEveryByteOnItsChain) {
  FakeClock clock;
  const int64_t start = clock.MonotonicMicros();
  auto sink = std::make_unique<PausingSink>(&clock, 9);  // 0.9 s stopped
  auto received = sink->received();
  auto times = sink->times();
  CallerLine line(std::move(sink), clock, Stall(kSecond));
  line.Send("abcd");
  EXPECT_FALSE(line.GivenUp());
  EXPECT_EQ(*received, "abcd");
  // The deadlines stay on the 5 ms chain; what fell behind goes at once.
  EXPECT_EQ(clock.deadlines(), (std::vector<int64_t>{start + 5000, start + 10000,
                                                     start + 15000, start + 20000}));
  const int64_t resumed = start + 10000 + 900'000;
  EXPECT_EQ(*times, (std::vector<int64_t>{start + 5000, resumed, resumed, resumed}));
}

// The system clock, recording every deadline slept for (from any thread).
class RecordingSystemClock : public SystemClock {
 public:
  void SleepUntil(int64_t deadline_micros) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      deadlines_.push_back(deadline_micros);
    }
    SystemClock::SleepUntil(deadline_micros);
  }
  std::vector<int64_t> deadlines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return deadlines_;
  }

 private:
  std::mutex mutex_;
  std::vector<int64_t> deadlines_;
};

// A line the test holds shut, as a caller's Ctrl-S, until it opens it. It
// keeps to its contract: it never waits longer than it was offered.
class GateSink : public ByteSink {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int offers = 0;
    std::string received;
  };
  explicit GateSink(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  Offer WriteByte(uint8_t byte, int64_t wait_micros) override {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    ++shared_->offers;
    shared_->changed.notify_all();
    if (!shared_->changed.wait_for(lock, std::chrono::microseconds(wait_micros),
                                   [&] { return shared_->open; })) {
      return Offer::kNotTaken;
    }
    shared_->received.push_back(static_cast<char>(byte));
    return Offer::kTaken;
  }

 private:
  std::shared_ptr<Shared> shared_;
};

TEST(CallerLineBackgroundTest, SendNeverWaitsForTheLineAndOrderIsKept) {
  SystemClock clock;
  auto gate = std::make_shared<GateSink::Shared>();
  CallerLine line(std::make_unique<GateSink>(gate), clock, Stall(60 * kSecond, true));
  // The line is shut: Send coming back at all shows that it only queues.
  line.Send("Processing : ");
  line.Send("GAME.ZIP");
  line.Send("\r\n");
  {
    std::lock_guard<std::mutex> lock(gate->mutex);
    EXPECT_EQ(gate->received, "");
    gate->open = true;
  }
  gate->changed.notify_all();
  line.Finish();
  EXPECT_FALSE(line.GivenUp());
  std::lock_guard<std::mutex> lock(gate->mutex);
  EXPECT_EQ(gate->received, "Processing : GAME.ZIP\r\n");
}

TEST(CallerLineBackgroundTest, BytesKeepTheirFiveMillisecondChain) {
  RecordingSystemClock clock;
  auto sink = std::make_unique<RecordingSink>();
  auto received = sink->received();
  CallerLine line(std::move(sink), clock, Stall(60 * kSecond, true));
  const std::string text = "Some test will be applied to the upload(s)";
  line.Send(text);
  line.Finish();
  EXPECT_EQ(*received, text);
  const std::vector<int64_t> deadlines = clock.deadlines();
  ASSERT_EQ(deadlines.size(), text.size());
  for (size_t i = 1; i < deadlines.size(); ++i) {
    EXPECT_EQ(deadlines[i] - deadlines[i - 1], kCallerBytePauseMicros) << i;
  }
}

TEST(CallerLineBackgroundTest, StoppedLineIsGivenUpAndFinishReturns) {
  SystemClock clock;
  auto gate = std::make_shared<GateSink::Shared>();  // never opened
  CallerLine line(std::make_unique<GateSink>(gate), clock, Stall(kSecond / 5, true));
  line.Send("Welcome JOHN");
  line.Finish();
  EXPECT_TRUE(line.GivenUp());
  line.Send("dropped");
  line.Finish();
  std::lock_guard<std::mutex> lock(gate->mutex);
  EXPECT_EQ(gate->received, "");
}

TEST(CallerLineBackgroundTest, DestroyingAbandonsTheQueueWithoutWaitingForTheStall) {
  SystemClock clock;
  auto gate = std::make_shared<GateSink::Shared>();
  {
    CallerLine line(std::make_unique<GateSink>(gate), clock, Stall(600 * kSecond, true));
    line.Send("abc");
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->offers > 0; });
  }
  // Torn down after the first offer: its slice ran out and nothing more was
  // offered, although the stall had ten minutes to go.
  std::lock_guard<std::mutex> lock(gate->mutex);
  EXPECT_EQ(gate->offers, 1);
  EXPECT_EQ(gate->received, "");
}

// Takes a byte only every 150 ms: never stalled, but far slower than 5 ms.
class TrickleSink : public ByteSink {
 public:
  Offer WriteByte(uint8_t byte, int64_t wait_micros) override {
    const int64_t needed = 150'000 - waited_;
    if (wait_micros < needed) {
      usleep(static_cast<useconds_t>(wait_micros));
      waited_ += wait_micros;
      return Offer::kNotTaken;
    }
    usleep(static_cast<useconds_t>(needed));
    waited_ = 0;
    received_->push_back(static_cast<char>(byte));
    return Offer::kTaken;
  }
  std::shared_ptr<const std::string> received() const { return received_; }

 private:
  int64_t waited_ = 0;
  std::shared_ptr<std::string> received_ = std::make_shared<std::string>();
};

TEST(CallerLineBackgroundTest, FinishWaitsNoLongerThanPacingAndStallForASlowLine) {
  SystemClock clock;
  auto sink = std::make_unique<TrickleSink>();
  auto received = sink->received();
  CallerLine line(std::move(sink), clock, Stall(3 * kSecond / 10, true));
  line.Send("0123456789");
  // Paced, the ten bytes would take 50 ms; with the stall on top Finish
  // gives the line 0.35 s, in which it takes two or three of them.
  line.Finish();
  EXPECT_TRUE(line.GivenUp());
  EXPECT_LT(received->size(), 10u);
}

// Real descriptors that stop taking bytes.

// Fills the pipe or socket behind `fd` until a write would block.
void Fill(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::string chunk(4096, 'f');
  while (write(fd, chunk.data(), chunk.size()) > 0) {
  }
  fcntl(fd, F_SETFL, flags);
}

void Empty(int fd) {
  char buffer[4096];
  while (true) {
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, 0) <= 0 || read(fd, buffer, sizeof buffer) <= 0) return;
  }
}

TEST(CallerSinkStallTest, FifoWhoseReaderReadsNothingDoesNotBlock) {
  TempDir dir;
  const std::string fifo = dir.Join("line.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const int filler = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(filler, 0);
  Fill(filler);
  close(filler);
  std::unique_ptr<ByteSink> sink = OpenCallerSink(fifo);
  EXPECT_EQ(sink->WriteByte('x', 1000), ByteSink::Offer::kNotTaken);
  Empty(reader);
  EXPECT_EQ(sink->WriteByte('y', 1000), ByteSink::Offer::kTaken);
  char got = 0;
  EXPECT_EQ(read(reader, &got, 1), 1);
  EXPECT_EQ(got, 'y');
  close(reader);
}

TEST(CallerSinkStallTest, HandedDescriptorsThatStopReadingDoNotBlock) {
  struct Case {
    const char* kind;
    bool socket;
  };
  for (const Case& c : {Case{"pipe", false}, Case{"socket", true}}) {
    SCOPED_TRACE(c.kind);
    int fds[2];
    ASSERT_EQ(c.socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : pipe(fds), 0);
    Fill(fds[1]);
    std::unique_ptr<ByteSink> sink = OpenCallerSink("fd:" + std::to_string(fds[1]));
    EXPECT_EQ(sink->WriteByte('x', 1000), ByteSink::Offer::kNotTaken);
    // The descriptor the BBS handed over keeps its own (blocking) mode.
    EXPECT_EQ(fcntl(fds[1], F_GETFL) & O_NONBLOCK, 0);
    Empty(fds[0]);
    EXPECT_EQ(sink->WriteByte('y', 1000), ByteSink::Offer::kTaken);
    close(fds[0]);
    close(fds[1]);
  }
}

TEST(CallerSinkStallTest, TerminalStoppedWithCtrlSDoesNotBlock) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios modes{};
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  cfmakeraw(&modes);
  modes.c_iflag |= IXON;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
  std::unique_ptr<ByteSink> sink = OpenCallerSink("fd:" + std::to_string(slave));
  EXPECT_EQ(sink->WriteByte('a', 1000), ByteSink::Offer::kTaken);
  const char stop = 0x13, go = 0x11;
  ASSERT_EQ(write(master, &stop, 1), 1);  // the caller types Ctrl-S
  // The line discipline takes the key in a moment of its own.
  for (int i = 0; i < 200; ++i) {
    pollfd entry{slave, POLLOUT, 0};
    if (poll(&entry, 1, 0) == 0) break;
    usleep(10'000);
  }
  EXPECT_EQ(sink->WriteByte('b', 50'000), ByteSink::Offer::kNotTaken);
  EXPECT_EQ(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);
  ASSERT_EQ(write(master, &go, 1), 1);  // and Ctrl-Q
  EXPECT_EQ(sink->WriteByte('b', 1'000'000), ByteSink::Offer::kTaken);
  std::string got;
  char buffer[16];
  for (int i = 0; i < 50 && got.size() < 2; ++i) {
    pollfd entry{master, POLLIN, 0};
    if (poll(&entry, 1, 100) > 0) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
  }
  EXPECT_EQ(got, "ab");
  close(slave);
  close(master);
}

}  // namespace
}  // namespace zelm
