// The fault hook: in test builds (GOBTOOLS_FAULT_HOOK), a test's plan can make
// any primitive fail, in the manner of SQLite's I/O-error tests. The shipped
// programs are built without it: there the hook is a constant 0.
#pragma once

#include <cstdint>

namespace gobtools {

// The kinds of primitive at which a test can make the layer fail.
enum class Operation : uint32_t {
  Open = 1u << 0,        // opening or creating a file
  Read = 1u << 1,        // reading from a file, or asking its size
  Write = 1u << 2,       // writing to a file, or copying into it
  Seek = 1u << 3,        // setting a file's position
  Close = 1u << 4,       // closing a file
  Rename = 1u << 5,      // putting a finished file in place
  MakeFolder = 1u << 6,  // creating a folder
  List = 1u << 7,        // reading a folder's entries
  Console = 1u << 8,     // writing to standard output
  // Inside the POSIX half: one step of resolving a name (an opening, a stat,
  // or reading a folder's names to match letter case). Counted by tests that
  // show the cost per entry flat; a planned fault answers "no such name".
  Lookup = 1u << 9,
  OpenInPlace = 1u << 10,  // opening the file a run replaces, for writing without emptying it
  Lock = 1u << 11,         // locking the file a run replaces
  Link = 1u << 12,         // naming a temporary made without a name
  Sync = 1u << 13,         // writing a file or a folder through to the disk
  // Reading bytes before they are needed (the index, a block at a time). No
  // failure of the run's work: the bytes are read where needed instead, and
  // the hook sees them as Read when they are taken.
  ReadAhead = 1u << 14,
  Attributes = 1u << 15,  // giving a new file the attributes of the one it replaces
  Unmount = 1u << 16,     // unmounting a mount of gob's (root's gob umount)
};
// The kinds at which a failure is a failure of the run's work.
constexpr uint32_t AllOperations = 0x1FF | 0xF << 10 | 1u << 15;

// What the hook answers for a read or write that is to move fewer bytes than asked.
constexpr int32_t ShortTransfer = -1;

#ifdef GOBTOOLS_FAULT_HOOK
// 0 in every normal run. Under a test's fault plan: the error code the
// operation is to fail with instead of running, or ShortTransfer.
int32_t InjectedFault(Operation operation);
#else
constexpr int32_t InjectedFault(Operation) {
  return 0;
}
#endif

}  // namespace gobtools
