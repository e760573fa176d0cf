// gob mount's way to the host: a MountTree served as a read-only folder
// through libfuse 3, which is loaded when a mount is asked for, so that the
// programs need only the C library otherwise; and the unmounting.
#pragma once

#include <string>

#include "mount_tree.h"
#include "platform.h"

namespace gobtools {

// Whether the host has mounts of the kind gob makes: FUSE, which the
// Windows and WebAssembly builds lack.
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
constexpr bool HostHasMounts = false;
#else
constexpr bool HostHasMounts = true;
#endif

struct MountRequest {
  platform::Handle archive = -1;  // open for reading; held while mounted, read with pread
  std::string folder;             // the empty folder the tree is mounted on
  bool foreground = false;        // served by this process; else by one of its own, once mounted
  bool allowOther = false;        // other users may look, the kernel checking the modes
};

// Whether this build can mount at all: false where libfuse 3's headers were
// missing when it was built.
bool MountBuilt();
// Mounts the tree read-only and serves it, one request at a time, until it
// is unmounted or the server is interrupted. Without foreground this
// returns once the mount is ready, and a process of its own serves it.
// Gives "" when done, else one line saying why nothing was mounted.
std::string ServeMount(const MountRequest& request, const MountTree& tree);
// Unmounts a folder that a FUSE mount covers: "" when done, else why not.
std::string Unmount(const std::string& folder);

}  // namespace gobtools
