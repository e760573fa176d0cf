// What the Win32 half's files share among themselves; nothing above the
// seam includes it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "platform.h"

namespace gobtools::platform {

// A root folder on Win32: its name, and its final path once asked (the
// system itself knows its folders).
struct RootState {
  std::string folder;     // "" for the current folder
  std::string finalPath;  // empty until asked
};

}  // namespace gobtools::platform

namespace gobtools::win32 {

inline int32_t LastError() {
  return static_cast<int32_t>(GetLastError());
}

// Writes all bytes to a handle: 0, or the error code.
int32_t WriteAll(HANDLE handle, const char* data, size_t size);

// A name under the root folder, as the system takes it.
inline std::string Rooted(const platform::RootState& root, const std::string& name) {
  if (root.folder.empty()) return name;
  return root.folder + "\\" + name;
}

// An existing file or folder opened for questions only: no access asked,
// nothing refused to others; backup semantics let a folder open.
HANDLE OpenForQuestions(const std::string& name, DWORD flags = 0);
// The path of an open file or folder as the system resolved it, links and
// letter case included; empty when the system cannot tell (a device).
std::string FinalPathOf(HANDLE handle);
// The final path of a root folder, asked once.
std::string RootFinalPath(platform::RootState& root);
// Whether a final path is the folder's own or lies below it.
bool LiesWithin(const std::string& path, const std::string& folder);

}  // namespace gobtools::win32
