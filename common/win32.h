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

namespace bundra::win32 {

inline int32_t LastError() {
  return static_cast<int32_t>(GetLastError());
}

// A name under the root folder, as the system takes it.
inline std::string Rooted(const std::string& root, const std::string& name) {
  if (root.empty()) return name;
  return root + "\\" + name;
}

}  // namespace bundra::win32
