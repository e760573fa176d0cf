// One table of stored names, each row with what every reader does with it:
// spillet writes, skips or fails as its system would; gob extract writes
// the same files or refuses the entry with a diagnostic; gob test names
// what is wrong; gob list --json shows the name; the mount's tree shows what
// extraction leaves. Nothing outside the folder is ever touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../unpacker/unpacker_support.h"
#include "gob.h"
#include "gob_support.h"

using namespace gobtools_test;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// What spillet, run inside the s folder on ../T.GOB, must print, return and leave behind for one
// row.
struct SpilletDoes {
  std::string output;  // after the count line and the empty line
  int exitCode = 0;
  std::string report = {};  // the message of the failure report after the output, "" for none
  Files tree = {};          // every file, and every folder as "path/", afterwards
};

// What gob extract -C x must report and leave in x; its exit code is not stored but derived from
// whether errors is empty.
struct ExtractDoes {
  std::vector<std::string> errors;  // each after "gob: T.GOB: "; exit code 1 when there are any
  Files tree = {};
};

// What gob test must report; when exitCode is 0 its standard output must also be the line that
// Summary builds.
struct TestDoes {
  std::vector<std::string> findings;  // each after "gob: T.GOB: "; notes begin with "note: "
  int exitCode = 0;
};

// One stored-name case; the brace lists in Rows fill the members in this order, so the trailing
// before and linuxOnly may be left out and then mean an empty folder and a row run on every
// target.
struct Row {
  std::string what;
  Files entries;  // stored names and their data, in index order
  SpilletDoes spillet;
  ExtractDoes extract;
  TestDoes test;
  std::vector<std::string> mounted;  // the files the mount's tree shows, "/" between parts
  Files before = {};                 // in each reader's folder before it runs
  bool linuxOnly = false;            // names or words that a Windows system has not
};

// The line spillet prints before writing an entry: Splitting("A.TXT", 5) gives "Splitting into
// A.TXT - 5 bytes".
std::string Splitting(const std::string& name, size_t size) {
  return "Splitting into " + name + " - " + std::to_string(size) + " bytes";
}

// gob test's finding for such a name; it says entry 1 because every row that uses it stores that
// name first.
std::string LeadsOutside(const std::string& name) {
  return "entry 1 (" + name + "): the name leads outside the folder; spillet skips it";
}

// Each name that leads outside, skipped by every reader; the sentinel
// X.DAT lies in the folder above the readers' folders.
std::vector<Row> OutsideRows(const fs::path& root) {
  // The root path again with every "/" turned into "\", so an absolute name is tried with both
  // separators.
  std::string rootBackslashed = root.string();
  std::replace(rootBackslashed.begin(), rootBackslashed.end(), '/', '\\');
  const std::vector<std::string> names = {
      "..\\X.DAT",
      "../X.DAT",
      "A\\..\\..\\X.DAT",
      "A\\..\\B.TXT",  // stays inside, but its ".." part is refused all the same
      "..",
      root.string() + "/X.DAT",
      rootBackslashed + "\\X.DAT",
      "C:X.DAT",
      "c:\\X.DAT",
      "\\ROOT.TXT",
      "/ROOT.TXT",
      "SUB/../../UP.TXT",
      "...",
      "A\\...\\X.DAT",
      ".. ",
      "x:y",
      "C:drive",
  };
  std::vector<Row> rows;
  for (const std::string& name : names) {
    // Each such row stores one entry holding "evil". spillet prints only its skipping line and
    // exits 1 with no failure report. Both folders stay empty and the mount shows nothing.
    rows.push_back({name,
                    {{name, "evil"}},
                    {CrLfLines({"Skipping " + name + ": it leads outside the current folder"}), 1},
                    {{name + ": skipped: it leads outside the folder"}},
                    {{LeadsOutside(name)}, 1},
                    {}});
  }
  return rows;
}

std::vector<Row> Rows(const fs::path& root) {
  // Rows are aggregate-initialised in Row's member order: what, entries, spillet, extract, test,
  // mounted, then the optional before and linuxOnly.
  std::vector<Row> rows = {
      {"a file",
       {{"A.TXT", "hello"}},
       {CrLfLines({Splitting("A.TXT", 5)}), 0, "", {{"A.TXT", "hello"}}},
       {{}, {{"A.TXT", "hello"}}},
       {{}, 0},
       {"A.TXT"}},
      {"folders made on the way",
       {{"3DO\\KY.3DO", "ky"}},
       {CrLfLines({Splitting("3DO\\KY.3DO", 2)}), 0, "", {{"3DO/", ""}, {"3DO/KY.3DO", "ky"}}},
       {{}, {{"3DO/", ""}, {"3DO/KY.3DO", "ky"}}},
       {{}, 0},
       {"3DO/KY.3DO"}},
      // spillet makes folders at "\" alone; "/" still separates them when the file is made.
      {"\"/\" into a missing folder",
       {{"A/B.TXT", "ab"}},
       {CrLfLines({Splitting("A/B.TXT", 2)}), 1, "Invalid filename."},
       {{}, {{"A/", ""}, {"A/B.TXT", "ab"}}},
       {{}, 0},
       {"A/B.TXT"}},
      {"\"/\" into a folder that exists",
       {{"A/B.TXT", "ab"}},
       {CrLfLines({Splitting("A/B.TXT", 2)}),
        0,
        "",
        {{"A/", ""}, {"A/B.TXT", "ab"}, {"A/KEEP.TXT", "keep"}}},
       {{}, {{"A/", ""}, {"A/B.TXT", "ab"}, {"A/KEEP.TXT", "keep"}}},
       {{}, 0},
       {"A/B.TXT"},
       {{"A/KEEP.TXT", "keep"}}},
      {"\".\", the folder itself",
       {{".", "dot"}},
       {CrLfLines({"Skipping .: it leads outside the current folder"}), 1},
       {{".: skipped: it names the folder itself, not a file"}},
       {{"entry 1 (.): the name stands for the folder itself, not a file; extraction skips it"}, 1},
       {}},
      // As the Win32 build: the folder is made, the opening refused.
      {"a name ending in \"\\\"",
       {{"sub\\", "hello"}},
       {CrLfLines({Splitting("sub\\", 5)}), 1, "File access denied.", {{"sub/", ""}}},
       {{"sub\\: not extracted: it ends as a folder's name, not a file's"}},
       {{"entry 1 (sub\\): the name ends as a folder's name, not a file's; extraction fails for "
         "it"},
        1},
       {}},
      {"a name ending in \"\\\" over a file",
       {{"sub\\", "hello"}},
       {CrLfLines({Splitting("sub\\", 5)}), 1, "Invalid filename.", {{"sub", "old"}}},
       {{"sub\\: not extracted: it ends as a folder's name, not a file's"}, {{"sub", "old"}}},
       {{"entry 1 (sub\\): the name ends as a folder's name, not a file's; extraction fails for "
         "it"},
        1},
       {},
       {{"sub", "old"}}},
      {"a name ending in \"\\\" over a folder",
       {{"sub\\", "hello"}},
       {CrLfLines({Splitting("sub\\", 5)}),
        1,
        "File access denied.",
        {{"sub/", ""}, {"sub/KEEP", "keep"}}},
       {{"sub\\: not extracted: it ends as a folder's name, not a file's"},
        {{"sub/", ""}, {"sub/KEEP", "keep"}}},
       {{"entry 1 (sub\\): the name ends as a folder's name, not a file's; extraction fails for "
         "it"},
        1},
       {},
       {{"sub/KEEP", "keep"}}},
      {"a name ending in \".\"",
       {{"sub\\.", "hello"}},
       {CrLfLines({Splitting("sub\\.", 5)}), 1, "File access denied.", {{"sub/", ""}}},
       {{"sub\\.: not extracted: it ends as a folder's name, not a file's"}},
       {{"entry 1 (sub\\.): the name ends as a folder's name, not a file's; extraction fails "
         "for it"},
        1},
       {}},
      // spillet's data go to its standard output, straight after the line.
      {"an empty name",
       {{"", "hello"}, {"B.TXT", "hi"}},
       {CrLfLines({Splitting("", 5)}) + "hello" + CrLfLines({Splitting("B.TXT", 2)}),
        0,
        "",
        {{"B.TXT", "hi"}}},
       {{"(empty name): not extracted; gob cat writes its data"}, {{"B.TXT", "hi"}}},
       {{"entry 1 (): an empty name; spillet writes its data to standard output, gob extract "
         "skips it"},
        1},
       {"B.TXT"}},
      {"the run goes on after a name skipped",
       {{"..\\X.DAT", "evil"}, {"B.TXT", "b"}},
       {CrLfLines(
            {"Skipping ..\\X.DAT: it leads outside the current folder", Splitting("B.TXT", 1)}),
        1,
        "",
        {{"B.TXT", "b"}}},
       {{"..\\X.DAT: skipped: it leads outside the folder"}, {{"B.TXT", "b"}}},
       {{LeadsOutside("..\\X.DAT")}, 1},
       {"B.TXT"}},
      {"a file where a later name needs a folder",
       {{"X", "x"}, {"X\\y.txt", "y"}},
       {CrLfLines({Splitting("X", 1), Splitting("X\\y.txt", 1)}),
        1,
        "Invalid filename.",
        {{"X", "x"}}},
       {{"X\\y.txt: Not a directory"}, {{"X", "x"}}},
       {{"entry 1 (X): a file where entry 2 (X\\y.txt) needs a folder; extraction and "
         "gob mount keep the earlier of the two"},
        1},
       {"X"},
       {},
       true},
      {"a folder where a later name needs a file",
       {{"Art\\Pal", "3"}, {"ART", "4"}},
       {CrLfLines({Splitting("Art\\Pal", 1), Splitting("ART", 1)}),
        1,
        "File access denied.",
        {{"Art/", ""}, {"Art/Pal", "3"}}},
       {{"ART: Is a directory"}, {{"Art/", ""}, {"Art/Pal", "3"}}},
       {{"entry 2 (ART): a file where entry 1 (Art\\Pal) needs a folder; extraction and "
         "gob mount keep the earlier of the two"},
        1},
       {"Art/Pal"},
       {},
       true},
      {"names equal ignoring case: the later data win",
       {{"Art\\A.TXT", "1"}, {"ART/a.txt", "2"}},
       {CrLfLines({Splitting("Art\\A.TXT", 1), Splitting("ART/a.txt", 1)}),
        0,
        "",
        {{"Art/", ""}, {"Art/A.TXT", "2"}}},
       {{}, {{"Art/", ""}, {"Art/A.TXT", "2"}}},
       {{"entry 2 (ART/a.txt): the same name ignoring case as entry 1 (Art\\A.TXT); this later "
         "one wins on extraction"},
        1},
       {"Art/A.TXT"}},
      // Extraction drops a "." part: these two are one file.
      {"names equal once \".\" parts are dropped",
       {{"A\\.\\B", "1"}, {"a\\b", "2"}},
       {CrLfLines({Splitting("A\\.\\B", 1), Splitting("a\\b", 1)}),
        0,
        "",
        {{"A/", ""}, {"A/B", "2"}}},
       {{}, {{"A/", ""}, {"A/B", "2"}}},
       {{"entry 2 (a\\b): the same name ignoring case as entry 1 (A\\.\\B); this later one "
         "wins on extraction"},
        1},
       {"A/B"}},
      // Written here; a Windows system refuses them, and gob test says so.
      {"names only Windows cannot hold",
       {{"a<b>c|d\"e", "1"}, {"ctl\x01", "2"}, {"sub\\x:y", "3"}},
       {CrLfLines({Splitting("a<b>c|d\"e", 1), Splitting("ctl\x01", 1), Splitting("sub\\x:y", 1)}),
        0,
        "",
        {{"a<b>c|d\"e", "1"}, {"ctl\x01", "2"}, {"sub/", ""}, {"sub/x:y", "3"}}},
       {{}, {{"a<b>c|d\"e", "1"}, {"ctl\x01", "2"}, {"sub/", ""}, {"sub/x:y", "3"}}},
       {{"note: entry 1 (a<b>c|d\"e): a name that Windows cannot hold; extraction there fails",
         "note: entry 2 (ctl?): a name that Windows cannot hold; extraction there fails",
         "note: entry 3 (sub\\x:y): a name that Windows cannot hold; extraction there fails"},
        0},
       {"a<b>c|d\"e", "ctl\x01", "sub/x:y"},
       {},
       true},
  };
  // The rows for names that lead outside come after the fixed ones.
  for (Row& row : OutsideRows(root)) rows.push_back(std::move(row));
  return rows;
}

// The index entries of an archive as BuildArchive lays it out.
std::vector<gobtools::TIndexEntry> IndexOf(const Files& entries) {
  std::vector<gobtools::TIndexEntry> index;
  // Data follow a 16-byte header and one 136-byte index entry per name; with two entries of one
  // byte each, the first data sit at 16 + 272 = 288 and the second at 289.
  auto offset = static_cast<int32_t>(16 + 136 * entries.size());
  for (const auto& [name, data] : entries) {
    gobtools::TIndexEntry entry;
    entry.offset = offset;
    entry.size = static_cast<int32_t>(data.size());
    // At most 128 bytes of the name are copied, so a longer name is cut there.
    std::memcpy(entry.name.data(), name.data(), std::min<size_t>(name.size(), 128));
    index.push_back(entry);
    // Data lie back to back in index order, so each offset is the previous one plus the previous
    // size.
    offset += entry.size;
  }
  return index;
}

// Walks the mount tree depth first. A folder's children are the nodes from first to first + count
// - 1. A child folder recurses with its name and "/" added to the path. Only files are collected,
// so an empty folder adds no line.
void MountedFiles(const gobtools::MountTree& tree, uint32_t at, const std::string& path,
                  std::vector<std::string>& out) {
  const gobtools::MountNode& folder = tree.Node(at);
  for (uint32_t index = folder.first; index < folder.first + folder.count; ++index) {
    const gobtools::MountNode& node = tree.Node(index);
    const std::string name(tree.NameOf(node));
    if (node.folder()) {
      MountedFiles(tree, index, path + name + "/", out);
    } else {
      out.push_back(path + name);
    }
  }
}

// Builds the tree gob mount would show from the same index and the archive's byte size, then lists
// its files from the top node.
std::vector<std::string> Mounted(const Files& entries, int64_t archiveSize) {
  std::vector<std::string> files;
  MountedFiles(gobtools::MountTreeOf(IndexOf(entries), archiveSize), gobtools::MountTree::Top, "",
               files);
  return files;
}

// Counted(1, "entry", "entries") gives "1 entry"; a count of 0 or 2 takes the plural.
std::string Counted(size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// gob test's line for an archive with no problems.
std::string Summary(const Row& row) {
  // Counts the findings that are notes: three in the row of names Windows cannot hold, whose line
  // becomes "T.GOB: 3 entries, no problems found, 3 notes". With no notes the tail is left off.
  const auto notes = static_cast<size_t>(
      std::count_if(row.test.findings.begin(), row.test.findings.end(),
                    [](const std::string& finding) { return finding.starts_with("note: "); }));
  std::string line =
      "T.GOB: " + Counted(row.entries.size(), "entry", "entries") + ", no problems found";
  if (notes > 0) line += ", " + Counted(notes, "note", "notes");
  return GobLines({line});
}

std::vector<std::string> Diagnostics(const std::vector<std::string>& lines) {
  std::vector<std::string> prefixed;
  // Puts back what gob writes before each diagnostic about T.GOB, so rows hold only the part after
  // it.
  for (const std::string& line : lines) prefixed.push_back("gob: T.GOB: " + line);
  return prefixed;
}

// Everything under the root except the readers' folders s and x, such as T.GOB and the sentinel
// X.DAT. Comparing it before and after the runs shows whether any reader wrote outside its folder.
Files Outside(const fs::path& root) {
  Files outside = TreeContents(root, Entries::All);
  std::erase_if(outside, [](const auto& entry) {
    return entry.first.starts_with("s/") || entry.first.starts_with("x/");
  });
  return outside;
}

TEST(StoredNames, WhatEveryReaderDoesWithEachName) {
  TempFolder root;
  // Written once and never rewritten, so a change to it in any row shows up in the Outside
  // comparison.
  WriteFile(root / "X.DAT", "sentinel");
  for (const Row& row : Rows(root.path())) {
    // Rows marked linuxOnly are skipped when the programs are built for Windows.
    if (row.linuxOnly && TargetIsWindows()) continue;
    SCOPED_TRACE(row.what);
    // T.GOB is replaced before the outside snapshot is taken, so the rewrite for a new row does
    // not count as a change.
    const std::string archive = BuildArchive(row.entries);
    WriteFile(root / "T.GOB", archive);
    // Both readers start from a fresh folder holding only the row's before files, so no row sees
    // another's output.
    for (const char* folder : {"s", "x"}) {
      fs::remove_all(root / folder);
      fs::create_directory(root / folder);
      for (const auto& [path, contents] : row.before) WriteFile(root / folder / path, contents);
    }
    const Files outsideBefore = Outside(root.path());

    // spillet runs inside s with the archive one level up; its expected output is the banner, the
    // count line and an empty line, then the row's own lines.
    const RunResult spillet = RunSpillet(root / "s", {"../T.GOB"});
    const std::string spilletOutput =
        SpilletBanner() +
        CrLfLines({"Number of files in archive: " + std::to_string(row.entries.size()), ""}) +
        row.spillet.output;
    EXPECT_EQ(spillet.exitCode, row.spillet.exitCode);
    // With no report the output must match exactly. With one, IsFailureReport gets the expected
    // output, the program's module name and the row's message.
    if (row.spillet.report.empty()) {
      EXPECT_EQ(spillet.output, spilletOutput);
    } else {
      EXPECT_TRUE(IsFailureReport(spillet.output, spilletOutput, ModuleFileName(SpilletPath()),
                                  row.spillet.report));
    }
    EXPECT_EQ(TreeContents(root / "s", Entries::All), row.spillet.tree);

    const RunResult extract = RunGob(root.path(), {"extract", "-C", "x", "T.GOB"});
    // Extraction's exit code must be 1 exactly when the row expects any error.
    EXPECT_EQ(extract.exitCode, row.extract.errors.empty() ? 0 : 1);
    EXPECT_EQ(extract.errors, GobLines(Diagnostics(row.extract.errors)));
    EXPECT_EQ(TreeContents(root / "x", Entries::All), row.extract.tree);

    const RunResult test = RunGob(root.path(), {"test", "T.GOB"});
    EXPECT_EQ(test.exitCode, row.test.exitCode);
    EXPECT_EQ(test.errors, GobLines(Diagnostics(row.test.findings)));
    // Standard output must be the summary for a run that exits 0 and empty for one that fails.
    EXPECT_EQ(test.output, row.test.exitCode == 0 ? Summary(row) : "");

    const RunResult list = RunGob(root.path(), {"list", "--json", "T.GOB"});
    EXPECT_EQ(list.exitCode, 0) << list.errors;
    const Json json = ParseJson(list.output);
    // An ASSERT ends the whole test here, not just this row, and indexing json.items below relies
    // on the sizes matching.
    ASSERT_EQ(json.items.size(), row.entries.size());
    for (size_t i = 0; i < row.entries.size(); ++i) {
      // Each listed name must equal the stored name byte for byte, including names that spillet or
      // extraction refuse.
      EXPECT_EQ(json.items[i].Member("name")->text, row.entries[i].first);
    }

    // The mount's tree is built from the index in process, without running a program.
    EXPECT_EQ(Mounted(row.entries, static_cast<int64_t>(archive.size())), row.mounted);
    // Checked last, after every reader and the mount, so a stray write by any of them is caught.
    EXPECT_EQ(Outside(root.path()), outsideBefore) << "something changed outside the folder";
  }
}

}  // namespace
