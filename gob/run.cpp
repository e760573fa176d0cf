// gob's run: the command line read, the command's row run, diagnostics and
// the exit code, the archive's index read.
#include <algorithm>
#include <new>

#include "command_tables.h"
#include "progress.h"
#include "system.h"

#ifndef GOB_VERSION
#define GOB_VERSION "0"
#endif

namespace gobtools {

namespace {

// What one run of gob keeps, made afresh by RunGob for each run.
struct GobRun {
  std::string archiveShown;  // the archive as diagnostics name it; empty before it is known
  int exitCode = ExitDone;   // the highest noted so far
};
// RunGob's, while it runs; none for a step called on its own (a test's),
// whose diagnostics name no archive and whose exit codes are not kept.
GobRun* thisRun = nullptr;

// Whether a command reads an archive that exists; create and add (which
// make one) and umount (given a folder) do not.
bool ReadsAnArchive(Command command) {
  return command != Command::Create && command != Command::Add && command != Command::Unmount;
}

// What a stream cannot be: changed in place, mounted, or read for names
// and for the archive at once.
void RefuseStreamsThatCannotBe(const GobOptions& options) {
  if (!IsStandardStream(options.archive)) return;
  const Command command = options.command;
  if (command == Command::Add || command == Command::Remove) {
    Diagnose("standard input cannot be changed in place; name an archive file");
    EndRun(ExitUnusable);
  }
  if (command == Command::Mount) {
    Diagnose("standard input cannot be mounted; name an archive file");
    EndRun(ExitUnusable);
  }
  const bool namesFromInput =
      std::find(options.namesFrom.begin(), options.namesFrom.end(), "-") != options.namesFrom.end();
  if (command != Command::Create && namesFromInput) {
    Diagnose("-T - and the archive - would both read standard input");
    EndRun(ExitUnusable);
  }
}

void Dispatch() {
  GobOptions options;
  if (!ReadCommandLine(Arguments(), options)) EndRun(ExitUnusable);
  if (options.version) return WriteLine(std::string("gob ") + GOB_VERSION);
  const CommandRow* row = RowOf(options.command);
  if (options.help && row == nullptr) return WriteMainHelp();
  if (options.help) return WriteCommandHelp(*row);
  thisRun->archiveShown = options.archive;
  if (ReadsAnArchive(options.command)) {
    options.archive = FoundArchive(options.archive);
    thisRun->archiveShown = options.archive;
  }
  RefuseStreamsThatCannotBe(options);
  ReadListedNames(options);
  // A command reads its archive's index first, and a failure there ends the
  // run with exit 2; one after it leaves entries failed (gob add making a
  // new archive, which has no index, keeps exit 2).
  WithFailureExit(ExitProblems, [row, &options] { row->run(options); });
}

// Every failure of gob becomes a diagnostic and an exit code, never the
// failure report of bundra and spillet; before a command runs, exit 2.
void GobJob() {
  WithFailureExit(ExitUnusable, Dispatch);
  ExitWith(thisRun->exitCode);
}

std::string Entries(int64_t count) {
  return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// The archive's index; an archive that is not one ends the run.
TArchiveIndex IndexOf(TCheckedFile& archive, CutIndex cut) {
  TArchiveIndex index;
  switch (ReadIndex(archive, index)) {
    case IndexVerdict::Sound:
      return index;
    case IndexVerdict::Cut:
      Diagnose("the index holds " + Entries(index.header.entryCount) +
               ", but the file ends after " + std::to_string(index.entries.size()));
      if (cut == CutIndex::Read) {
        NoteExit(ExitProblems);
        return index;
      }
      break;
    case IndexVerdict::TooShort:
      Diagnose("not a GOB archive: shorter than its 16-byte header");
      break;
    case IndexVerdict::WrongMagic:
      Diagnose("not a GOB archive: it does not start with \"GOB \"");
      break;
    case IndexVerdict::WrongVersion:
      Diagnose("version " + std::to_string(index.header.version) + ", not 20");
      break;
    case IndexVerdict::BadCount:
      Diagnose("entry count " + std::to_string(index.header.entryCount) + " is outside 0 to 8192");
      break;
    case IndexVerdict::IndexOutside:
      Diagnose("the index lies outside the file (at offset " +
               std::to_string(index.header.indexOffset) + ", in a file of " +
               std::to_string(index.fileSize) + " bytes)");
      break;
  }
  EndRun(ExitUnusable);
}

}  // namespace

void Diagnose(std::string_view what) {
  std::string line = "gob: ";
  if (thisRun != nullptr && !thisRun->archiveShown.empty()) {
    line += Shown(thisRun->archiveShown) + ": ";
  }
  line += what;
  line += LineEnd();
  ProgressBar::BeforeLine();
  WriteError(line);  // standard error that cannot be written leaves nothing to tell
  ProgressBar::AfterLine();
}

void NoteExit(int code) {
  if (thisRun != nullptr) thisRun->exitCode = std::max(thisRun->exitCode, code);
}

void EndRun(int code) {
  NoteExit(code);
  ExitWith(thisRun != nullptr ? thisRun->exitCode : code);
}

void EndAfterFailure(int code) {
  try {
    throw;
  } catch (const EInOutError& failure) {
    // A reader that has gone (`gob cat A.GOB X | head -c 10`) ends the run
    // as an interruption does, without a word.
    if (!ReaderHasGone(failure.Code())) Diagnose(HostMessage(failure));
    EndRun(ReaderHasGone(failure.Code()) ? ExitProblems : code);
  } catch (const EOutOfMemory&) {
    Diagnose("Out of memory");
    EndRun(code);
  } catch (const std::bad_alloc&) {
    Diagnose("Out of memory");
    EndRun(code);
  }
}

TArchiveIndex ReadWholeIndex(TCheckedFile& archive, CutIndex cut, bool* streamed) {
  return WithFailureExit(ExitUnusable, [&archive, cut, streamed] {
    const std::string& name = thisRun->archiveShown;
    if (IsExistingFolder(RunRoot(), name)) {
      Diagnose("a folder, not an archive");
      EndRun(ExitUnusable);
    }
    std::optional<TArchiveIndex> inOrder = OpenArchiveToRead(archive, name, streamed != nullptr);
    if (streamed != nullptr) *streamed = inOrder.has_value();
    return inOrder ? std::move(*inOrder) : IndexOf(archive, cut);
  });
}

TArchiveIndex ReadOpenIndex(TCheckedFile& archive) {
  return WithFailureExit(ExitUnusable, [&archive] { return IndexOf(archive, CutIndex::Refused); });
}

Root& FolderRoot(const std::string& folder, std::optional<Root>& held) {
  if (folder.empty()) return RunRoot();
  if (!IsExistingFolder(RunRoot(), folder)) {
    Diagnose(Shown(folder) + ": no such folder");
    EndRun(ExitUnusable);
  }
  return held.emplace(folder);
}

int RunGob() {
  ResetOut();
  const bool utf8 = UserTextIsUtf8();
  ShowNamesDecoded(utf8);
  WriteUtf8Text(utf8);
  GobRun run;
  thisRun = &run;
  int code = RunGuarded(GobJob);
  if (const int32_t written = PassOnOut(); written != 0) {
    run.archiveShown.clear();
    if (!ReaderHasGone(written)) Diagnose("standard output: " + HostMessageFor(written));
    code = std::max(code, ExitProblems);
  }
  thisRun = nullptr;
  return code;
}

}  // namespace gobtools
