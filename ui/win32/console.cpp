/*
 * Hands the parent's console to whichever of stdout and stderr has no handle. A stream that
 * already has one, such as a redirected one, is left as it is.
 */
#include "ui/win32/console.h"

#include <windows.h>

#include <cstdio>

namespace vorn::win32 {

namespace {

bool HasHandle(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

}  // namespace

void UseParentConsole() {
  const bool out = HasHandle(STD_OUTPUT_HANDLE), err = HasHandle(STD_ERROR_HANDLE);
  if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
  if (!out) std::freopen("CONOUT$", "w", stdout);
  if (!err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace vorn::win32
