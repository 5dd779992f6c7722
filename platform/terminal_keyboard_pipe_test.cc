// TerminalKeyboard in this process, its standard input replaced by a pipe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "platform/terminal_keyboard.h"
#include "platform/testing/scripted_keyboard.h"

namespace zelm {
namespace {

// Handle 0 reads from a pipe for the life of the object.
class PipedStdin {
 public:
  // Swaps handle 0 for the read end of a new pipe, keeping a duplicate of the old handle to put
  // back.
  PipedStdin() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    saved_ = dup(0);
    dup2(ends[0], 0);
    // Handle 0 now holds the only read end, so closing the write end gives end of input.
    close(ends[0]);
    write_end_ = ends[1];
  }
  ~PipedStdin() {
    CloseWriteEnd();
    dup2(saved_, 0);
    close(saved_);
  }
  void Type(const std::string& bytes) {
    EXPECT_EQ(write(write_end_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriteEnd() {
    // A second call does nothing, since write_end_ is then -1.
    if (write_end_ >= 0) close(write_end_);
    write_end_ = -1;
  }

 private:
  int saved_ = -1;
  int write_end_ = -1;
};

TEST(TerminalKeyboardPipe, KeyAvailableDoesNotConsumeAndTheScanCodeWaits) {
  PipedStdin input;
  TerminalKeyboard keyboard(nullptr);
  // Nothing has been typed, so KeyAvailable waits 10 ms and reports false.
  EXPECT_FALSE(keyboard.KeyAvailable());
  // Esc [ D is the Left arrow, which DOS gives as 00h and then scan code 4Bh.
  input.Type("\x1b[Dq");
  EXPECT_TRUE(keyboard.KeyAvailable());
  EXPECT_TRUE(keyboard.KeyAvailable());
  EXPECT_EQ(keyboard.ReadKey(), 0x00);
  EXPECT_TRUE(keyboard.KeyAvailable()) << "the scan code is queued";
  EXPECT_EQ(keyboard.ReadKey(), 0x4B);
  EXPECT_EQ(keyboard.ReadKey(), 'q');
  EXPECT_FALSE(keyboard.KeyAvailable());
}

TEST(TerminalKeyboardPipe, EscAloneIsTakenWhenTheInputPauses) {
  PipedStdin input;
  TerminalKeyboard keyboard(nullptr);
  // The lone Esc stays incomplete until the 50 ms poll times out, then decodes as 1Bh.
  input.Type("\x1b");
  EXPECT_EQ(keyboard.ReadKey(), 0x1B);
}

TEST(TerminalKeyboardPipeDeathTest, EndOfInputAndCtrlCEndTheProgramWith31) {
  EXPECT_EXIT(
      {
        PipedStdin input;
        TerminalKeyboard keyboard(nullptr);
        input.CloseWriteEnd();
        if (keyboard.KeyAvailable()) keyboard.ReadKey();
      },
      testing::ExitedWithCode(31), "");
  EXPECT_EXIT(
      {
        PipedStdin input;
        TerminalKeyboard keyboard(nullptr);
        input.Type("\x03");
        keyboard.ReadKey();
      },
      testing::ExitedWithCode(31), "");
}

TEST(ScriptedKeyboard, TypesItsScriptThenFailsTheTest) {
  int waits = 0;
  // The script holds a NUL byte, so its length is given explicitly.
  ScriptedKeyboard keyboard(std::string("a\0\x4B", 3), [&] { ++waits; });
  EXPECT_TRUE(keyboard.KeyAvailable());
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(keyboard.ReadKey(), 'a');
  EXPECT_EQ(keyboard.ReadKey(), 0x00);
  EXPECT_EQ(keyboard.ReadKey(), 0x4B);
  EXPECT_EQ(waits, 1);  // before the first key only
  EXPECT_FALSE(keyboard.KeyAvailable());
  EXPECT_TRUE(keyboard.AllRead());
  EXPECT_THROW(keyboard.ReadKey(), std::runtime_error);
}

TEST(ScriptedKeyboardDeathTest, CtrlCEndsTheProgramWith31) {
  EXPECT_EXIT(
      {
        ScriptedKeyboard keyboard("\x03");
        keyboard.ReadKey();
      },
      testing::ExitedWithCode(31), "");
}

}  // namespace
}  // namespace zelm
