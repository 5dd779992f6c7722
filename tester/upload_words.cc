#include "tester/upload_words.h"

namespace zelm {

DosError EnterDownloadPath(Tester& t) {
  DosFileSystem& fs = t.services.fs;
  const DosError error = fs.SelectDrive(t.state.DownloadDrive);
  if (error != kDosOk) return error;
  return fs.ChangeDirectory(t.state.config.DownloadPath);
}

std::string UploadWord(const Tester& t, std::string_view directory_path) {
  const std::string& name = t.state.UploadList[t.state.CurrentUpload].name;
  // A caller picks the upload's name: one that begins like an option or a
  // redirection would change what the program does, so it goes by its full
  // path, which begins with the drive.
  if (!name.empty() && (name[0] == '-' || name[0] == '<' || name[0] == '>')) {
    std::string word(directory_path);
    word += '\\';
    word += name;
    return word;
  }
  return name;
}

std::string InCurrentDirectory(std::string_view name) {
  std::string path = ".\\";
  path += name;
  return path;
}

bool UploadNameIsOneWord(std::string_view name) {
  return !name.empty() && name.find_first_of(" \t") == std::string_view::npos;
}

std::string UploadPathIn(const Tester& t, std::string_view directory_path) {
  std::string path(directory_path);
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + t.state.UploadList[t.state.CurrentUpload].name;
}

bool UploadNameIsLiteral(std::string_view name) {
  return name.find_first_of("[]*?") == std::string_view::npos;
}

std::string ClaimSecondName(Tester& t, std::string_view directory_path,
                            std::string_view existing, SecondName how) {
  std::string directory(directory_path);
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  const std::string& suffix = t.Upload().suffix;
  // The link is made only where the name is free, so a name another run
  // claimed at the same moment is passed over, never taken.
  for (int n = 1; n <= 999; ++n) {
    std::string number = std::to_string(n);
    std::string name = "ZLM" + std::string(5 - number.size(), '0') + number;
    if (!suffix.empty()) name += "." + suffix;
    const DosError error = how == SecondName::kLink
                               ? t.services.fs.MakeHardLink(existing, directory + name)
                               : t.services.fs.CopyToNewFile(existing, directory + name);
    if (error == kDosOk) return directory + name;
    if (error != kDosFileExists) return "";
  }
  return "";
}

bool GoodIsDownload(const Tester& t) {
  const auto download = t.services.fs.HostPath(t.state.config.DownloadPath);
  const auto good = t.services.fs.HostPath(t.state.config.MovePath);
  return download.has_value() && good.has_value() && *download == *good;
}

}  // namespace zelm
