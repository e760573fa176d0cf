// The bash completion of the three programs, run in a clean bash on names
// that hold $(...), backticks, *, blanks and quotes: Tab runs nothing, and
// what it inserts gives the program the name, byte for byte, once Enter is
// pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "test_support.h"

using namespace gobtools_test;

namespace {

// Calls a program's completion function as bash does for the words given,
// the last one being completed, then enters each text offered as bash would
// put it on the line: readline replaces the text after a quote left open and
// closes that quote. Prints each offer, NUL-ended: the text inserted, how
// many arguments the program would get, and those arguments.
// The user's shell has settings that change patterns and unset variables;
// the completion must not mind them.
constexpr const char* CompleteAndEnter = R"script(
completion=$1 gob_folder=$2
shift 2
export HOME=$PWD/home PATH=$gob_folder:$PATH
shopt -s failglob nocaseglob dotglob extglob
set -u
source "$completion"
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
word=${COMP_WORDS[COMP_CWORD]}
quote="" text=$word
case $word in [\'\"]*) quote=${word:0:1} text=${word:1} ;; esac
"_$1" "$1" "$text" "${COMP_WORDS[COMP_CWORD - 1]}"
for reply in "${COMPREPLY[@]}"; do
  line=$quote$reply
  if [ -n "$quote" ] && [ "${line: -1}" != "$quote" ]; then line+=$quote; fi
  eval "entered=($line)"
  printf '%s\0' "$reply" "${#entered[@]}" "${entered[@]}"
done
)script";

struct Offer {
  std::string inserted;
  std::vector<std::string> arguments;  // what the program gets for it
  auto operator<=>(const Offer&) const = default;
};

void PrintTo(const Offer& offer, std::ostream* out) {
  *out << "inserted [" << offer.inserted << "], arguments";
  for (const std::string& argument : offer.arguments) *out << " [" << argument << "]";
}

std::vector<Offer> ReadOffers(const std::string& output) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end = output.find('\0'); end != std::string::npos;
       start = end + 1, end = output.find('\0', start)) {
    fields.push_back(output.substr(start, end - start));
  }
  std::vector<Offer> offers;
  for (size_t i = 0; i + 1 < fields.size();) {
    Offer offer{fields[i], {}};
    const size_t count = std::stoul(fields[i + 1]);
    i += 2;
    for (size_t k = 0; k < count && i < fields.size(); ++k) offer.arguments.push_back(fields[i++]);
    offers.push_back(offer);
  }
  std::sort(offers.begin(), offers.end());
  return offers;
}

struct Case {
  std::vector<std::string> words;  // the command line up to the cursor
  std::vector<Offer> offers;       // in any order
};

class Completion : public testing::Test {
 protected:
  void SetUp() override {
    if (TargetIsWindows()) GTEST_SKIP() << "bash completion is for Linux";
    for (const char* name : {"$(id>owned).GOB", "`id>owned`.GOB", "it's \"q\".GOB", "LEVEL1.GOB"}) {
      WriteFile(folder / "GOB" / name, BuildArchive({}));
    }
    for (const char* name : {"$(id>owned).gob", "`id>owned`.gob", "a b*.gob", "~x.gob", "notes.txt",
                             "sub dir/LEVEL1.GOB", "home/MINE.GOB"}) {
      WriteFile(folder / name, "");
    }
    WriteFile(folder / "EVIL.GOB", BuildArchive({{"$(id>~/owned)", "1"},
                                                 {"SOUNDS\\`id>~/owned`", "2"},
                                                 {"SOUNDS\\A B*.WAV", "3"},
                                                 {"SOUNDS\\it's \"q\"!", "4"}}));
  }

  // Runs in the folder given, below the fixture's.
  void Check(const Case& c, const fs::path& within = {}) {
    std::string shown;
    for (const std::string& word : c.words) shown += word + " ";
    std::vector<std::string> arguments = {"--norc",
                                          "--noprofile",
                                          "-c",
                                          CompleteAndEnter,
                                          "bash",
                                          COMPLETION_FILE,
                                          fs::path(GobPath()).parent_path().string()};
    arguments.insert(arguments.end(), c.words.begin(), c.words.end());
    RunOptions options;
    options.captureErrors = true;
    const RunResult run = RunProgram("bash", folder.path() / within, arguments, options);
    EXPECT_EQ(run.exitCode, 0) << shown << run.errors;
    EXPECT_EQ(run.errors, "") << shown;
    std::vector<Offer> expected = c.offers;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ReadOffers(run.output), expected) << shown;
    // Neither Tab nor Enter ran anything.
    EXPECT_FALSE(fs::exists(folder / "owned")) << shown;
    EXPECT_FALSE(fs::exists(folder / "home" / "owned")) << shown;
  }

  TempFolder folder;
};

TEST_F(Completion, BundraOffersTheArchivesInGobQuoted) {
  const std::vector<Case> cases = {
      {{"bundra", ""},
       {{"\\$\\(id\\>owned\\)", {"$(id>owned)"}},
        {"\\`id\\>owned\\`", {"`id>owned`"}},
        {"it\\'s\\ \\\"q\\\"", {"it's \"q\""}},
        {"LEVEL1", {"LEVEL1"}}}},
      {{"bundra", "le"}, {{"LEVEL1", {"LEVEL1"}}}},
      {{"bundra", "'it"}, {{"it'\\''s \"q\"", {"it's \"q\""}}}},
      {{"bundra", "\"$"}, {{"\\$(id>owned)", {"$(id>owned)"}}}},
      {{"bundra", "LEVEL1", ""}, {}},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(Completion, SpilletOffersFoldersAndArchivesQuoted) {
  const std::string home = fs::canonical(folder.path()).string() + "/home/";
  const std::vector<Case> cases = {
      {{"spillet", ""},
       {{"\\$\\(id\\>owned\\).gob", {"$(id>owned).gob"}},
        {"\\`id\\>owned\\`.gob", {"`id>owned`.gob"}},
        {"a\\ b\\*.gob", {"a b*.gob"}},
        {"\\~x.gob", {"~x.gob"}},
        {"EVIL.GOB", {"EVIL.GOB"}},
        {"GOB/", {"GOB/"}},
        {"home/", {"home/"}},
        {"sub\\ dir/", {"sub dir/"}}}},
      {{"spillet", "\"$"}, {{"\\$(id>owned).gob", {"$(id>owned).gob"}}}},
      {{"spillet", "sub\\ dir/le"}, {{"sub\\ dir/LEVEL1.GOB", {"sub dir/LEVEL1.GOB"}}}},
      {{"spillet", "~/"}, {{"~/MINE.GOB", {home + "MINE.GOB"}}}},
      {{"spillet", "EVIL.GOB", ""}, {}},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(Completion, GobOffersTheEntryNamesQuotedWithSlashes) {
  const std::vector<Case> cases = {
      // Letter case ignored, "\" given as "/"; a folder first, then what lies in it.
      {{"gob", "x", "EVIL.GOB", "so"}, {{"SOUNDS/", {"SOUNDS/"}}}},
      {{"gob", "x", "EVIL.GOB", ""}, {{"SOUNDS/", {"SOUNDS/"}}, {"\\$\\(id\\>~/", {"$(id>~/"}}}},
      // A "/" in a stored name separates folders, as gob reads names.
      {{"gob", "cat", "EVIL.GOB", "\\$\\(id\\>~/"}, {{"\\$\\(id\\>~/owned\\)", {"$(id>~/owned)"}}}},
      {{"gob", "x", "EVIL.GOB", "sounds/"},
       {{"SOUNDS/\\`id\\>~/", {"SOUNDS/`id>~/"}},
        {"SOUNDS/A\\ B\\*.WAV", {"SOUNDS/A B*.WAV"}},
        {"SOUNDS/it\\'s\\ \\\"q\\\"\\!", {"SOUNDS/it's \"q\"!"}}}},
      {{"gob", "cat", "EVIL.GOB", "$"}, {{"\\$\\(id\\>~/", {"$(id>~/"}}}},
      // The archive named with quotes; the word begun with a backslash.
      {{"gob", "cat", "\"EVIL\".GOB", "\\$"}, {{"\\$\\(id\\>~/", {"$(id>~/"}}}},
      {{"gob", "x", "EVIL.GOB", "'sounds/a"}, {{"SOUNDS/A B*.WAV", {"SOUNDS/A B*.WAV"}}}},
      {{"gob", "rm", "EVIL.GOB", "\"sounds\\\\it"},
       {{"SOUNDS/it's \\\"q\\\"\"\\!\"\"", {"SOUNDS/it's \"q\"!"}}}},
      {{"gob", "t", "EVIL.GOB", ""}, {}},
      {{"gob", "list", "--n"}, {{"--null", {"--null"}}}},
      {{"gob", "x", "ev"}, {{"EVIL.GOB", {"EVIL.GOB"}}}},
      {{"gob", "x", "-C", "s"}, {{"sub\\ dir/", {"sub dir/"}}}},
      // The long options, and a folder given to --directory.
      {{"gob", "x", "--v"}, {{"--verbose", {"--verbose"}}}},
      {{"gob", "x", "--s"},
       {{"--skip-old-files", {"--skip-old-files"}},
        {"--strip-components", {"--strip-components"}}}},
      {{"gob", "x", "--to"}, {{"--to-stdout", {"--to-stdout"}}}},
      {{"gob", "x", "--k"}, {{"--keep-old-files", {"--keep-old-files"}}}},
      {{"gob", "list", "--v"}, {{"--verbose", {"--verbose"}}}},
      // The count after --strip-components is no archive.
      {{"gob", "x", "--strip-components", ""}, {}},
      {{"gob", "x", "--strip-components", "1", "ev"}, {{"EVIL.GOB", {"EVIL.GOB"}}}},
      {{"gob", "x", "--strip-components", "=", "1", "ev"}, {{"EVIL.GOB", {"EVIL.GOB"}}}},
      // -T takes a file of names, --exclude a pattern; neither is the archive.
      {{"gob", "rm", "-T", "ev"}, {{"EVIL.GOB", {"EVIL.GOB"}}}},
      {{"gob", "add", "--files-from", "=", "ev"}, {{"EVIL.GOB", {"EVIL.GOB"}}}},
      {{"gob", "x", "-T", "LIST", "EVIL.GOB", "$"}, {{"\\$\\(id\\>~/", {"$(id>~/"}}}},
      {{"gob", "add", "--exclude", "ev"}, {}},
      {{"gob", "add", "--exclude", "x", "ev"}, {{"EVIL.GOB", {"EVIL.GOB"}}}},
      {{"gob", "add", "--ex"}, {{"--exclude", {"--exclude"}}}},
      // create takes what add takes: paths after the archive.
      {{"gob", "cr"}, {{"create", {"create"}}}},
      {{"gob", "c", "--ex"}, {{"--exclude", {"--exclude"}}}},
      {{"gob", "create", "NEW.GOB", "su"}, {{"sub\\ dir/", {"sub dir/"}}}},
      {{"gob", "add", "--d"}, {{"--directory", {"--directory"}}}},
      {{"gob", "list", "--l"}, {{"--long", {"--long"}}}},
      {{"gob", "t", "--q"}, {{"--quiet", {"--quiet"}}}},
      {{"gob", "x", "--directory", "s"}, {{"sub\\ dir/", {"sub dir/"}}}},
      // bash splits "--directory=s" at the "=".
      {{"gob", "x", "--directory", "=", "s"}, {{"sub\\ dir/", {"sub dir/"}}}},
      {{"gob", "x", "--directory", "=", "sub", "ev"}, {{"EVIL.GOB", {"EVIL.GOB"}}}},
      {{"gob", "add", "-C", "sub dir", "ev"}, {{"EVIL.GOB", {"EVIL.GOB"}}}},
      {{"gob", "x", "--directory", "sub", "EVIL.GOB", "$"}, {{"\\$\\(id\\>~/", {"$(id>~/"}}}},
      // mount: an archive, then a folder; its -o takes allow_other alone.
      {{"gob", "mo"}, {{"mount", {"mount"}}}},
      {{"gob", "mount", "--f"}, {{"--foreground", {"--foreground"}}}},
      {{"gob", "mount", "-o", ""}, {{"allow_other", {"allow_other"}}}},
      {{"gob", "mount", "-o", "allow_other", "ev"}, {{"EVIL.GOB", {"EVIL.GOB"}}}},
      {{"gob", "mount", "EVIL.GOB", "s"}, {{"sub\\ dir/", {"sub dir/"}}}},
      {{"gob", "umount", "sub", ""}, {}},
  };
  for (const Case& c : cases) Check(c);
}

// gob takes a word that starts with "-" for an option wherever it stands,
// until "--": an entry named "-C../elsewhere" inserted bare would extract
// into ../elsewhere. Such a name is offered only after "--", which is
// offered in its place; a path gets "./" before it.
TEST_F(Completion, GobNeverOffersANameStartingWithADashAsAnOption) {
  WriteFile(
      folder / "dashes/DASH.GOB",
      BuildArchive({{"-C..\\elsewhere", "1"}, {"-v", "2"}, {"data\\-x.txt", "3"}, {"a.txt", "4"}}));
  WriteFile(folder / "dashes/-X.GOB", BuildArchive({}));
  WriteFile(folder / "dashes/-k.txt", "");
  WriteFile(folder / "dashes/b.txt", "");
  fs::create_directories(folder / "dashes/-dir");
  const Offer dashC = {"-C../elsewhere", {"-C../elsewhere"}};
  const Offer dashV = {"-v", {"-v"}};
  const Offer ended = {"--", {"--"}};
  const std::vector<Case> cases = {
      {{"gob", "x", "DASH.GOB", ""}, {{"a.txt", {"a.txt"}}, {"data/", {"data/"}}, ended}},
      {{"gob", "rm", "DASH.GOB", "'"}, {{"a.txt", {"a.txt"}}, {"data/", {"data/"}}, ended}},
      {{"gob", "rm", "DASH.GOB", "data/"}, {{"data/-x.txt", {"data/-x.txt"}}}},
      {{"gob", "cat", "DASH.GOB", "-"}, {{"-h", {"-h"}}, {"--help", {"--help"}}, ended}},
      {{"gob", "cat", "DASH.GOB", "-C"}, {}},
      {{"gob", "cat", "DASH.GOB", "--", ""},
       {{"-C../", {"-C../"}}, dashV, {"a.txt", {"a.txt"}}, {"data/", {"data/"}}}},
      {{"gob", "cat", "DASH.GOB", "--", "-"}, {{"-C../", {"-C../"}}, dashV}},
      {{"gob", "x", "--", "DASH.GOB", "-c../"}, {dashC}},
      {{"gob", "add", "DASH.GOB", ""},
       {{"./-X.GOB", {"./-X.GOB"}},
        {"./-dir/", {"./-dir/"}},
        {"./-k.txt", {"./-k.txt"}},
        {"DASH.GOB", {"DASH.GOB"}},
        {"b.txt", {"b.txt"}}}},
      {{"gob", "add", "DASH.GOB", "--", ""},
       {{"-X.GOB", {"-X.GOB"}},
        {"-dir/", {"-dir/"}},
        {"-k.txt", {"-k.txt"}},
        {"DASH.GOB", {"DASH.GOB"}},
        {"b.txt", {"b.txt"}}}},
      {{"gob", "x", ""},
       {{"./-X.GOB", {"./-X.GOB"}}, {"./-dir/", {"./-dir/"}}, {"DASH.GOB", {"DASH.GOB"}}}},
  };
  for (const Case& c : cases) Check(c, "dashes");
}

// gob umount offers the folders that show a mount of gob's, as the
// kernel's table names them, by their path from the current folder where
// they lie beneath it; no other mount and no plain folder.
TEST_F(Completion, GobUmountOffersTheFoldersGobMounted) {
  const std::string here = fs::canonical(folder.path()).string();
  WriteFile(folder / "mounts", "36 25 0:45 / " + here +
                                   "/sub\\040dir/mnt rw,nosuid - fuse.gob gob rw\n"
                                   "37 25 0:46 / /elsewhere/look rw - fuse.gob gob rw\n"
                                   "38 25 0:47 / " +
                                   here + "/other rw - fuse.sshfs host: rw\n" + "39 25 0:48 / " +
                                   here + "/sub rw - tmpfs tmpfs rw\n");
  setenv("__gob_mounts_table", (folder / "mounts").c_str(), 1);
  const std::vector<Case> cases = {
      {{"gob", "umount", ""},
       {{"sub\\ dir/mnt", {"sub dir/mnt"}}, {"/elsewhere/look", {"/elsewhere/look"}}}},
      {{"gob", "umount", "/e"}, {{"/elsewhere/look", {"/elsewhere/look"}}}},
      {{"gob", "umount", "SUB"}, {{"sub\\ dir/mnt", {"sub dir/mnt"}}}},
      {{"gob", "umount", "o"}, {}},
  };
  for (const Case& c : cases) Check(c);
  // Without a mount of gob's, nothing is offered.
  WriteFile(folder / "mounts", "39 25 0:48 / " + here + "/sub rw - tmpfs tmpfs rw\n");
  Check({{"gob", "umount", ""}, {}});
  unsetenv("__gob_mounts_table");
}

}  // namespace
