// Handles 1 and 2 around a child whose output is not wanted.
#pragma once

namespace zelm {

class OutputHandles {
 public:
  virtual ~OutputHandles() = default;
  // Saves copies of handles 1 and 2, then points both at /dev/null (never
  // leaves them closed: a child's first file would become its output).
  virtual void Hide() = 0;
  // Puts the saved copies back onto 1 and 2 and closes the copies.
  virtual void Restore() = 0;
};

class PosixOutputHandles : public OutputHandles {
 public:
  void Hide() override;
  void Restore() override;

 private:
  int saved_out_ = -1;
  int saved_err_ = -1;
  bool hidden_ = false;  // a second Hide must not save /dev/null over the copies
};

}  // namespace zelm
