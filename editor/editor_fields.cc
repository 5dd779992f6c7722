/*
 * Holds the table of the 26 fields in the order of the file's lines. Each entry gives where the
 * value stands in FieldWindow, one or two help lines, how the second help line is placed, and the
 * rule applied after input. The editing, display and help code all index this table by field
 * number, so its order must match the configuration's line order. Each value column is where the
 * label in the screen code ends. The four archiver rows reuse the same two help texts.
 */
#include "editor/editor_fields.h"

namespace zelm {
namespace {

// Shared by the four program fields at column 41, one per archiver row.
constexpr const char* kProgramHelp = "Name of file that extract these archive";
constexpr const char* kOptionsHelp = "Parameters for this file";

}  // namespace

// Worked column: "BBS Type: " starts at 12 and has 10 characters, so its value starts at 22.
// Likewise "Program for Archive 1: " runs 23 characters from 18, which puts the value at 41.
const std::array<EditorField, kConfigLines> kEditorFields = {{
    {22, 1, "Type of BBS You're using: (SF - TRI)", "SpitFire - TriBBS",
     HelpBreak::kColumn2, FieldRule::kUpperCase},
    {50, 1, "Com Port To Use : 1,2,3 ....", nullptr, HelpBreak::kNone, FieldRule::kNone},
    {66, 1, "Adress Of Com Port: Usually 1:3F8H, 2:2F8H, 3:3E8H, 4:2E8H", nullptr,
     HelpBreak::kNone, FieldRule::kBasePort},
    {17, 3, "Path Where ZELMOR Can Found Files To test", nullptr, HelpBreak::kNone,
     FieldRule::kDirectory},
    {13, 4, "Path Where ZELMOR Can explode Archive",
     " You must use a Sub-Dir --> D:\\TMP", HelpBreak::kLineBreak, FieldRule::kDirectory},
    {13, 5, "Path Where ZELMOR Can move Good File", nullptr, HelpBreak::kNone,
     FieldRule::kDirectory},
    {13, 6, "Path Where ZELMOR Can move Bad File", nullptr, HelpBreak::kNone,
     FieldRule::kDirectory},
    {18, 7, "Path & Name of txt File ZELMOR Could Use, ie c:\\sf\\heysysop.log",
     "OR 'NONE' if you don't want to use this option", HelpBreak::kColumn2,
     FieldRule::kReportFile},
    {67, 7, "Before this Year, ZELMOR Move files To BAD_PATH", nullptr, HelpBreak::kNone,
     FieldRule::kYear},
    {10, 8, "Banner File That ZELMOR can Insert into Archive",
     "Or 'NONE' IF You doesn't want this function", HelpBreak::kColumn2,
     FieldRule::kBannerFile},
    {11, 10, "Anti Virus Scanner that ZELMOR can Use",
     " Please USE Full Path Name ---> c:\\virus\\scan.exe", HelpBreak::kLineBreak,
     FieldRule::kNone},
    {53, 10, "Parameters For the scanner, ie *.* /nomem", nullptr, HelpBreak::kNone,
     FieldRule::kNone},
    {16, 11, "File used to Move Archive file", nullptr, HelpBreak::kNone,
     FieldRule::kNone},
    {53, 11, "Parameters for precedent file", nullptr, HelpBreak::kNone,
     FieldRule::kNone},
    {13, 13, "Suffix for first type of archive, ie ZIP", nullptr, HelpBreak::kNone,
     FieldRule::kNone},
    {41, 13, kProgramHelp, nullptr, HelpBreak::kNone, FieldRule::kNone},
    {64, 13, kOptionsHelp, nullptr, HelpBreak::kNone, FieldRule::kNone},
    {13, 14, "Suffix for 2 type of archive, ie LZH", nullptr, HelpBreak::kNone,
     FieldRule::kNone},
    {41, 14, kProgramHelp, nullptr, HelpBreak::kNone, FieldRule::kNone},
    {64, 14, kOptionsHelp, nullptr, HelpBreak::kNone, FieldRule::kNone},
    {13, 15, "Suffix for 3 type of archive, ie ARJ", nullptr, HelpBreak::kNone,
     FieldRule::kNone},
    {41, 15, kProgramHelp, nullptr, HelpBreak::kNone, FieldRule::kNone},
    {64, 15, kOptionsHelp, nullptr, HelpBreak::kNone, FieldRule::kNone},
    {13, 16, "Suffix for 4 type of archive, ie ARC", nullptr, HelpBreak::kNone,
     FieldRule::kNone},
    {41, 16, kProgramHelp, nullptr, HelpBreak::kNone, FieldRule::kNone},
    {64, 16, kOptionsHelp, nullptr, HelpBreak::kNone, FieldRule::kNone},
}};

}  // namespace zelm
