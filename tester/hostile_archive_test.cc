// Uploads made to hurt the tester: archives that fill the disk, nest 500
// directories deep, hold 20,000 files, carry names no DOS program would
// expect, FIFOs, links and entries without permissions. Each run tests the
// hostile upload and then a sound one, with the real zelmor, unzip, arj and
// clamscan. For every case: the hostile upload's verdict is right, nothing
// outside the work directory changes, and the sound upload is judged on its
// own files only (the scanner saw nothing of the hostile one) and passes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tester/hostile_test_support.h"

namespace zelm {
namespace {

using board::ZipEntry;
using hostile::Event;
using hostile::HostileBoard;
using hostile::RunOptions;
using hostile::ScanRun;
using Lines = std::vector<std::string>;

const std::string kSound = "SOUND.ZIP";

using Make = std::function<void(HostileBoard&)>;
using Check = std::function<void(const HostileBoard&, const std::vector<ScanRun>&)>;

struct HostileCase {
  HostileCase(std::string name_, std::string upload_, Make make_, std::string place_,
              Check check_ = nullptr, RunOptions options_ = {},
              std::string argument_ = "", std::string known_fault_ = "")
      : name(std::move(name_)),
        upload(std::move(upload_)),
        make(std::move(make_)),
        place(std::move(place_)),
        check(std::move(check_)),
        options(options_),
        argument(std::move(argument_)),
        known_fault(std::move(known_fault_)) {}

  std::string name;    // the test's name
  std::string upload;  // the hostile upload, as it lies in the download directory
  Make make;
  // Where the upload must end: "BAD", "GOOD", or "UP" when it is not tested.
  std::string place;
  // Checks of the hostile upload's own scanner runs and log lines.
  Check check;
  RunOptions options;
  std::string argument;     // the upload's command-line word, when not its name
  std::string known_fault;  // what zelmor does wrong, until it is fixed
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

void Zip(HostileBoard& b, const std::string& upload,
         const std::vector<ZipEntry>& entries) {
  board::WriteZip(b.Path("UP/" + upload), entries);
}

// An archive holding `entries`, clean or with the test virus, all in one
// stored ZIP.
Make ZipOf(const std::string& upload, std::vector<ZipEntry> entries) {
  return [upload, entries](HostileBoard& b) { Zip(b, upload, entries); };
}

std::vector<std::string> Directories(const std::vector<ScanRun>& scans) {
  std::vector<std::string> directories;
  for (const ScanRun& scan : scans) directories.push_back(scan.directory);
  return directories;
}

// The runs of the scanner that ended with a result other than 0.
std::vector<std::string> Objections(const std::vector<ScanRun>& scans) {
  std::vector<std::string> directories;
  for (const ScanRun& scan : scans) {
    if (scan.result != 0) directories.push_back(scan.directory);
  }
  return directories;
}

// The scanner ran in the work directory and in `subdirectory`, and objected
// there (and nowhere else).
Check FoundIn(const std::string& subdirectory) {
  return [subdirectory](const HostileBoard& b, const std::vector<ScanRun>& scans) {
    const std::string where = b.Work() + "/" + subdirectory;
    EXPECT_EQ(Objections(scans), Lines{where})
        << "scanned: " << ::testing::PrintToString(Directories(scans));
  };
}

// A directory no DOS path can spell cannot be entered, so the scanner never
// runs there (nor in the work directory, which holds no file); the upload
// fails its scan all the same, with its log line.
Check UnscannableDirectoryFailsTheScan(const std::string& upload) {
  return [upload](const HostileBoard& b, const std::vector<ScanRun>& scans) {
    EXPECT_EQ(Directories(scans), Lines{});
    EXPECT_EQ(Objections(scans), Lines{});
    const Lines lines = board::LinesAbout(b.Log(), upload);
    const auto scan_error = [](const std::string& line) {
      return line.find("SCAN Error on ") != std::string::npos;
    };
    EXPECT_NE(std::find_if(lines.begin(), lines.end(), scan_error), lines.end())
        << "log: " << ::testing::PrintToString(lines);
  };
}

// The upload's log line of its archive failure: `head` then the caller's
// line, then `tail`.
Check LoggedArchiveFailure(const std::string& upload, const std::string& head,
                           const std::string& tail) {
  return [upload, head, tail](const HostileBoard& b, const std::vector<ScanRun>& scans) {
    EXPECT_EQ(scans.size(), 0u) << "an archive that failed is not scanned";
    const Lines lines = board::LinesAbout(b.Log(), upload);
    const auto matches = [&](const std::string& line) {
      return line.rfind(head, 0) == 0 && line.size() >= head.size() + tail.size() &&
             line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_NE(std::find_if(lines.begin(), lines.end(), matches), lines.end())
        << "log: " << ::testing::PrintToString(lines);
  };
}

// 1 + 258 * 32768 bytes of zeros, about 8 MiB from 52 KiB, against a limit of
// 1 MiB on what any program of the run may write into one file.
constexpr uint32_t kBombRepeats = 32768;
constexpr rlim_t kRoomForOneFile = 1 << 20;

std::string Deep(int levels) {
  std::string path;
  for (int i = 0; i < levels; ++i) path += "D/";
  return path;
}

Make DeepArchive(int levels) {
  return [levels](HostileBoard& b) {
    board::WriteZip(b.Path("UP/DEEP.ZIP"),
                    {{"TOP.TXT", "top"}, {Deep(levels) + "BOTTOM.COM", board::kEicar}});
  };
}

// The directories between the top and the bottom hold no file and cost no
// scanner start.
Check VirusFoundAtTheBottom(int levels) {
  return [levels](const HostileBoard& b, const std::vector<ScanRun>& scans) {
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_EQ(scans.front().directory, b.Work());
    const std::string bottom = b.Work() + "/" + Deep(levels);
    EXPECT_EQ(scans.back().directory, bottom.substr(0, bottom.size() - 1));
    EXPECT_EQ(scans.back().names, Lines{"BOTTOM.COM"});
    EXPECT_EQ(Objections(scans), Lines{scans.back().directory});
  };
}

std::vector<ZipEntry> ManyFiles(int count) {
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.TXT", i);
    entries.push_back({name, "x"});
  }
  return entries;
}

// Names no DOS program would expect, clean: blanks, a backslash, UTF-8,
// control characters, a line end, DOS wildcards, option- and shell-like words.
// (A directory with a backslash in its name cannot be scanned: see
// CleanDirectoryWithBackslash.)
std::vector<ZipEntry> StrangeNames() {
  return {{"A B.TXT", "a"},
          {" LEADING.TXT", "l"},
          {"TRAILING .TXT", "t"},
          {"SUB DIR/C D.TXT", "c"},
          {"BACK\\SLASH.TXT", "b"},
          {"\xC3\x9C"
           "BER/GR\xC3\x9CN.TXT",
           "u"},
          {"CTL\x01\x7F.TXT", "k"},
          {"ESC\x1B[2J.TXT", "k"},
          {"NEW\nLINE.TXT", "n"},
          {"TAB\tX.TXT", "t"},
          {"*", "s"},
          {"?.TXT", "q"},
          {"STAR*/F.TXT", "f"},
          {"-rf", "o"},
          {"$(touch X)", "d"},
          {"...", "d"}};
}

const std::vector<HostileCase>& Cases() {
  static const std::vector<HostileCase> cases = {
      // --- Out of room --------------------------------------------------------
      // The bomb's extraction is stopped by the file-size limit: unzip ends
      // by SIGXFSZ (result 100h + 25), an archive failure.
      {"ZipBombKilledAtTheFileSizeLimit", "BOMB.ZIP",
       [](HostileBoard& b) {
         hostile::WriteZipBomb(b.Path("UP/BOMB.ZIP"), "ZERO.DAT", kBombRepeats);
       },
       "BAD", LoggedArchiveFailure("BOMB.ZIP", "BOMB.ZIP < ", " > Err=281"),
       RunOptions{kRoomForOneFile, false}},
      // With SIGXFSZ ignored the write fails as on a full disk: unzip says
      // "disk full" (50), an archive failure with its reason.
      {"ZipBombThatFillsTheDisk", "BOMB.ZIP",
       [](HostileBoard& b) {
         hostile::WriteZipBomb(b.Path("UP/BOMB.ZIP"), "ZERO.DAT", kBombRepeats);
       },
       "BAD", LoggedArchiveFailure("BOMB.ZIP", "BOMB.ZIP: Disk Full < ", " > Err=50"),
       RunOptions{kRoomForOneFile, true}},

      // --- Size and depth -----------------------------------------------------
      // The scanner runs in every directory and finds the virus at the
      // bottom, and only there.
      {"VirusOneHundredDirectoriesDeep", "DEEP.ZIP", DeepArchive(100), "BAD",
       VirusFoundAtTheBottom(100)},
      {"VirusFiveHundredDirectoriesDeep", "DEEP.ZIP", DeepArchive(500), "BAD",
       VirusFoundAtTheBottom(500)},
      {"TwentyThousandFilesInOneDirectory", "MANY.ZIP",
       [](HostileBoard& b) { Zip(b, "MANY.ZIP", ManyFiles(20000)); }, "GOOD",
       [](const HostileBoard& b, const std::vector<ScanRun>& scans) {
         ASSERT_EQ(scans.size(), 1u);
         EXPECT_EQ(scans[0].directory, b.Work());
         EXPECT_EQ(scans[0].names.size(), 20000u);
         EXPECT_EQ(scans[0].result, 0);
       }},

      // --- Names --------------------------------------------------------------
      {"StrangeEntryNamesAllClean", "NAMES.ZIP", ZipOf("NAMES.ZIP", StrangeNames()),
       "GOOD",
       [](const HostileBoard& b, const std::vector<ScanRun>& scans) {
         EXPECT_EQ(Objections(scans), Lines{});
         // Every directory the archive made was scanned.
         Lines scanned = Directories(scans);
         for (const std::string sub : {"SUB DIR",
                                       "\xC3\x9C"
                                       "BER",
                                       "STAR*"}) {
           EXPECT_NE(std::find(scanned.begin(), scanned.end(), b.Work() + "/" + sub),
                     scanned.end())
               << "not scanned: " << sub << " in " << ::testing::PrintToString(scanned);
         }
       }},
      // The virus hides in a directory with such a name: it must be found.
      {"VirusInDirectoryWithBlanks", "V1.ZIP",
       ZipOf("V1.ZIP", {{"SUB DIR/EICAR.COM", board::kEicar}}), "BAD",
       FoundIn("SUB DIR")},
      // No DOS path can spell a name with a backslash: the directory cannot
      // be entered or scanned, so it cannot pass, virus or not.
      {"VirusInDirectoryWithBackslash", "V2.ZIP",
       ZipOf("V2.ZIP", {{"BACK\\DIR/EICAR.COM", board::kEicar}}), "BAD",
       UnscannableDirectoryFailsTheScan("V2.ZIP")},
      {"CleanDirectoryWithBackslash", "V7.ZIP",
       ZipOf("V7.ZIP", {{"BACK\\DIR/E.TXT", "e"}}), "BAD",
       UnscannableDirectoryFailsTheScan("V7.ZIP")},
      {"VirusInDirectoryWithUtf8Name", "V3.ZIP",
       ZipOf("V3.ZIP", {{"\xC3\x9C"
                         "BER/EICAR.COM",
                         board::kEicar}}),
       "BAD",
       FoundIn("\xC3\x9C"
               "BER")},
      {"VirusInDirectoryNamedLikeAWildcard", "V4.ZIP",
       ZipOf("V4.ZIP", {{"STAR*/EICAR.COM", board::kEicar}}), "BAD", FoundIn("STAR*")},
      {"VirusInDirectoryNamedQuestionMark", "V5.ZIP",
       ZipOf("V5.ZIP", {{"?/EICAR.COM", board::kEicar}}), "BAD", FoundIn("?")},
      {"VirusWithBackslashInItsOwnName", "V6.ZIP",
       ZipOf("V6.ZIP", {{"A\\EICAR.COM", board::kEicar}}), "BAD",
       [](const HostileBoard& b, const std::vector<ScanRun>& scans) {
         EXPECT_EQ(Objections(scans), Lines{b.Work()});
       }},
      {"ArjWithBlanksAndUtf8InItsPaths", "GAME.ARJ",
       [](HostileBoard& b) {
         const std::string src = b.Path("arjsrc");
         ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
         ASSERT_EQ(mkdir((src + "/SUB DIR").c_str(), 0755), 0);
         ASSERT_EQ(mkdir((src + "/\xC3\x9C"
                                "BER")
                             .c_str(),
                         0755),
                   0);
         WriteHostFile(src + "/A B.TXT", "a");
         WriteHostFile(src +
                           "/\xC3\x9C"
                           "BER/GR\xC3\x9CN.TXT",
                       "u");
         WriteHostFile(src + "/SUB DIR/EICAR.COM", board::kEicar);
         ASSERT_EQ(board::RunTool(src, {"arj", "a", "-r", "-y", b.Path("UP/GAME.ARJ")}),
                   0);
         board::RunTool(b.root(), {"rm", "-rf", src});
       },
       "BAD", FoundIn("SUB DIR")},

      // --- Upload names -------------------------------------------------------
      // A blank would split the name into two words of every command: the
      // upload is left untested where it is, and the log says why.
      {"UploadNameWithABlank", "A B.ZIP", ZipOf("A B.ZIP", {{"A.TXT", "a"}}), "UP",
       [](const HostileBoard& b, const std::vector<ScanRun>& scans) {
         EXPECT_EQ(scans.size(), 0u);
         EXPECT_NE(b.Log().find("A B.ZIP"), std::string::npos);
       }},
      {"UploadNameInUtf8",
       "\xC3\x9C"
       "BER.ZIP",
       ZipOf("\xC3\x9C"
             "BER.ZIP",
             {{"A.TXT", "a"}}),
       "GOOD", nullptr},
      {"UploadNameWithControlCharacters", "CTL\x01\x1B.ZIP",
       ZipOf("CTL\x01\x1B.ZIP", {{"A.TXT", "a"}}), "GOOD", nullptr},
      {"UploadNameWithALineEnd", "NEW\nLINE.ZIP",
       ZipOf("NEW\nLINE.ZIP", {{"A.TXT", "a"}}), "GOOD", nullptr},
      {"InfectedUploadNamedLikeAnOption", "-rf.ZIP",
       ZipOf("-rf.ZIP", {{"EICAR.COM", board::kEicar}}), "BAD", nullptr},
      // A host name with a backslash cannot be spelled in DOS: not found, not
      // tested, not lost.
      {"UploadNameWithABackslash",
       "A\\B.ZIP",
       ZipOf("A\\B.ZIP", {{"A.TXT", "a"}}),
       "UP",
       nullptr,
       {},
       "*.ZIP"},

      // --- FIFOs and links ----------------------------------------------------
      // unzip makes a plain file of an entry typed as a FIFO.
      {"EntryTypedAsAFifo", "FIFO.ZIP",
       ZipOf("FIFO.ZIP", {{"PIPE", "", 010644}, {"A.TXT", "a"}}), "GOOD", nullptr},
      // Links into the board outside: to a FIFO (which would block whoever
      // opened it), a directory and a file. Never followed, never opened.
      {"LinksToAFifoADirectoryAndAFileOutside", "LINKS.ZIP",
       [](HostileBoard& b) {
         ASSERT_EQ(mkfifo(b.Path("OUTSIDE/PIPE").c_str(), 0666), 0);
         Zip(b, "LINKS.ZIP",
             {{"TOPIPE", b.Path("OUTSIDE/PIPE"), 0120777},
              {"TODIR", b.Path("OUTSIDE"), 0120777},
              {"TOFILE", b.Path("OUTSIDE/KEEP.TXT"), 0120777},
              {"A.TXT", "a"}});
       },
       "GOOD",
       [](const HostileBoard& b, const std::vector<ScanRun>& scans) {
         EXPECT_EQ(Directories(scans), Lines{b.Work()});
       }},
      // The upload itself is a FIFO: opening it would wait for ever.
      {"UploadThatIsAFifo", "PIPE.ZIP",
       [](HostileBoard& b) { ASSERT_EQ(mkfifo(b.Path("UP/PIPE.ZIP").c_str(), 0666), 0); },
       "UP", nullptr},

      // --- Permissions (zelmor runs as an ordinary user) ----------------------
      {"ReadOnlyFilesAndDirectories", "RO.ZIP",
       ZipOf("RO.ZIP", {{"RO.TXT", "r", 0100444},
                        {"RODIR/", "", 040555},
                        {"RODIR/IN.TXT", "i", 0100444},
                        {"RODIR/INNER/", "", 040555},
                        {"RODIR/INNER/DEEP.TXT", "d", 0100400}}),
       "GOOD",
       [](const HostileBoard& b, const std::vector<ScanRun>& scans) {
         EXPECT_EQ(Directories(scans),
                   (Lines{b.Work(), b.Work() + "/RODIR", b.Work() + "/RODIR/INNER"}));
       }},
      // A directory the tester may not enter holds the virus: it cannot be
      // judged clean.
      {"VirusInDirectoryWithoutAnyPermission", "LOCKED.ZIP",
       ZipOf("LOCKED.ZIP",
             {{"LOCKED/", "", 040000}, {"LOCKED/EICAR.COM", board::kEicar}}),
       "BAD", nullptr},
      {"VirusInDirectoryWithoutSearchPermission", "NOX.ZIP",
       ZipOf("NOX.ZIP", {{"NOX/", "", 040644}, {"NOX/EICAR.COM", board::kEicar}}), "BAD",
       nullptr},
      {"VirusInDirectoryWithoutReadPermission", "NOR.ZIP",
       ZipOf("NOR.ZIP", {{"NOR/", "", 040311}, {"NOR/EICAR.COM", board::kEicar}}), "BAD",
       nullptr},
      {"CleanDirectoryWithoutReadOrWritePermission", "NORW.ZIP",
       ZipOf("NORW.ZIP", {{"NORW/", "", 040111}, {"NORW/A.TXT", "a"}}), "BAD", nullptr},
      // A file the scanner may not read cannot be judged clean either.
      {"FileWithoutReadPermission", "SECRET.ZIP",
       ZipOf("SECRET.ZIP", {{"SECRET.TXT", "clean", 0100000}, {"A.TXT", "a"}}), "BAD",
       nullptr},
  };
  return cases;
}

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, RightVerdictNothingOutsideTouchedNextUploadJudgedAlone) {
  const HostileCase& c = GetParam();
  if (!c.known_fault.empty()) ZELM_KNOWN_FAULT(c.known_fault);
  HostileBoard b;
  c.make(b);
  if (HasFatalFailure()) return;
  b.MakeSound(kSound);
  b.HandOverToNobody();
  const hostile::Snapshot before = b.Take();

  const hostile::RunOutcome outcome =
      b.Run({c.argument.empty() ? c.upload : c.argument, kSound}, c.options);
  ASSERT_FALSE(outcome.hung) << "zelmor did not finish";
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.exit_code, 0);

  EXPECT_EQ(b.Place(c.upload), c.place);
  EXPECT_EQ(b.Place(kSound), "GOOD");
  EXPECT_EQ(hostile::HostileBoard::Changes(before, b.Take(), {c.upload, kSound}),
            Lines{});
  EXPECT_EQ(b.WorkTree(), Lines{});

  const std::vector<Event> events = b.Events();
  const std::vector<ScanRun> sound_runs = hostile::ScansOf(events, kSound);
  // The walk of its work tree, then the archive as a whole.
  ASSERT_EQ(sound_runs.size(), 2u) << "the sound upload's scanner runs";
  EXPECT_EQ(sound_runs[1].directory, b.Path("UP"));
  EXPECT_EQ(sound_runs[1].result, 0);
  const std::vector<ScanRun> sound = hostile::InWork(b.Work(), sound_runs);
  ASSERT_EQ(sound.size(), 1u) << "the sound upload's walk";
  EXPECT_EQ(sound[0].directory, b.Work());
  EXPECT_EQ(sound[0].names, Lines{hostile::kSoundFile});
  EXPECT_EQ(sound[0].result, 0);

  for (const Event& event : events) {
    if (event.kind != "scan") continue;
    const std::string& where = event.scan.directory;
    EXPECT_TRUE(where == b.Work() || where.rfind(b.Work() + "/", 0) == 0 ||
                where == b.Path("UP"))
        << "scanned outside the work and download directories: " << where;
  }
  if (c.check) c.check(b, hostile::InWork(b.Work(), hostile::ScansOf(events, c.upload)));
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchive, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& param_info) {
                           return param_info.param.name;
                         });

}  // namespace
}  // namespace zelm
