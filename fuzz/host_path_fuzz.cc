// Resolution of DOS path text to host paths, against a small fixed tree.
//
// Input: lines (split at LF). Each line is resolved with HostPath, then
// made the current directory when it names one, so that later lines are
// resolved against a current directory of the input's choosing. A path
// resolved against the current directory must name what the same path
// written from the root names on a file system that never left the root.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/drive_table.h"
#include "platform/posix_dos_filesystem.h"

namespace zelm {
namespace {

using fuzz::Check;

constexpr int kDriveC = 3;
constexpr int kDriveD = 4;
constexpr size_t kMaxLines = 16;

// C: is the tree; D: is a directory inside it, so a path on either drive
// has a root that a looser check could confuse with the other's.
struct Tree {
  fuzz::ScratchDirectory scratch;
  std::string c_root = scratch.Join("c");
  std::string d_root = scratch.Join("c/BBS");
  DriveTable drives;

  Tree() {
    for (const char* directory : {"c", "c/BBS", "c/BBS/UP", "c/BBS/Up", "c/BBS/work",
                                  "c/BBS/work/sub", "c/Files", "outside"}) {
      fuzz::MakeHostDirectory(scratch.Join(directory));
    }
    fuzz::WriteHostFile(scratch.Join("c/Files/ReadMe.TXT"), "text\n");
    fuzz::WriteHostFile(scratch.Join("c/BBS/zelmor.cfg"), "SF\n");
    // Links may lead anywhere; the path text still stays on its drive.
    if (symlink("../../outside", scratch.Join("c/BBS/out").c_str()) != 0 ||
        symlink("..", scratch.Join("c/Files/up").c_str()) != 0) {
      fuzz::Die("symlink");
    }
    drives.Map(kDriveC, c_root);
    drives.Map(kDriveD, d_root);
  }
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

// The path with ".", ".." and empty components worked out on the text.
std::string Normalised(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string normalised;
  for (std::string_view part : parts) normalised.append("/").append(part);
  return normalised.empty() ? "/" : normalised;
}

bool Inside(const std::string& path, const std::string& root) {
  return path == root || path.compare(0, root.size() + 1, root + "/") == 0;
}

int DriveOf(std::string_view dos_path, int current_drive) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    char letter = static_cast<char>(dos_path[0] & ~0x20);
    if (letter >= 'A' && letter <= 'Z') return letter - 'A' + 1;
  }
  return current_drive;
}

void CheckHostPath(const PosixDosFileSystem& fs, const Tree& tree,
                   std::string_view dos_path) {
  std::optional<std::string> host = fs.HostPath(dos_path);
  int drive = DriveOf(dos_path, fs.CurrentDrive());
  if (drive != kDriveC && drive != kDriveD) {
    Check(!host.has_value(), "a path on an unmapped drive has no host path");
    return;
  }
  if (!host) {
    Check(dos_path.find('\0') != std::string_view::npos,
          "a path on a mapped drive has a host path (unless it holds a NUL)");
    return;
  }
  Check(host->find('\0') == std::string::npos, "a host path holds no NUL");
  Check(Normalised(*host) == *host, "a host path comes normalised");
  const std::string& root = drive == kDriveC ? tree.c_root : tree.d_root;
  Check(Inside(Normalised(*host), root), "a host path lies inside its drive's root");
}

// `dos_path` written from its drive's root, with the current directory of
// `fs` that it is relative to spelled out.
std::string WrittenFromTheRoot(const PosixDosFileSystem& fs, std::string_view dos_path) {
  const int drive = DriveOf(dos_path, fs.CurrentDrive());
  std::string_view rest = dos_path;
  if (DriveOf(dos_path, 0) != 0) rest.remove_prefix(2);
  std::string text(1, static_cast<char>('A' + drive - 1));
  text += ':';
  if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) return text.append(rest);
  std::string directory;
  if (fs.GetCurrentDirectory(drive, &directory) != kDosOk) return text.append(rest);
  return text.append(directory).append("\\").append(rest);
}

void CheckAgainstTheRoot(const PosixDosFileSystem& fs,
                         const PosixDosFileSystem& from_root, std::string_view dos_path) {
  if (dos_path.find('\0') != std::string_view::npos) return;
  const int drive = DriveOf(dos_path, fs.CurrentDrive());
  if (drive != kDriveC && drive != kDriveD) return;
  Check(fs.HostPath(dos_path) == from_root.HostPath(WrittenFromTheRoot(fs, dos_path)),
        "a path resolves as the same path written from the root");
}

void CheckCurrentDirectories(const PosixDosFileSystem& fs) {
  for (int drive : {kDriveC, kDriveD}) {
    std::string directory;
    Check(fs.GetCurrentDirectory(drive, &directory) == kDosOk,
          "a mapped drive has a current directory");
    Check(!directory.empty() && directory[0] == '\\',
          "a current directory begins with \\");
    std::string components = directory + "\\";
    Check(components.find("\\.\\") == std::string::npos &&
              components.find("\\..\\") == std::string::npos,
          "a current directory has no . or .. component");
  }
}

}  // namespace
}  // namespace zelm

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelm::Tree& tree = zelm::TheTree();
  // A fresh file system per input, so every input starts at C:\.
  if (chdir(tree.c_root.c_str()) != 0) zelm::fuzz::Die("chdir");
  std::string error;
  std::unique_ptr<zelm::PosixDosFileSystem> fs =
      zelm::PosixDosFileSystem::Start(tree.drives, &error);
  if (fs == nullptr) zelm::fuzz::Die(error);
  // Never changes directory, so it matches every path from the root.
  const std::unique_ptr<zelm::PosixDosFileSystem> from_root =
      zelm::PosixDosFileSystem::Start(tree.drives, &error);
  if (from_root == nullptr) zelm::fuzz::Die(error);

  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (size_t line = 0; line < zelm::kMaxLines && !input.empty(); ++line) {
    size_t end = input.find('\n');
    std::string_view dos_path = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    zelm::CheckHostPath(*fs, tree, dos_path);
    zelm::CheckAgainstTheRoot(*fs, *from_root, dos_path);
    // Fails for files and missing directories; the checks hold either way.
    zelm::IgnoreDosError(fs->ChangeDirectory(dos_path));
    zelm::CheckCurrentDirectories(*fs);
    zelm::CheckHostPath(*fs, tree, ".");
  }
  return 0;
}
