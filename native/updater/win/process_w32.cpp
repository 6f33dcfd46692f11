#include "native/updater/win/process_w32.h"

#include <windows.h>

namespace kv::w32 {

bool processRunning(unsigned long pid) {
  if (pid == 0) return false;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  // Another user's process (or an elevated installer) refuses to be opened but exists.
  if (!h) return GetLastError() == ERROR_ACCESS_DENIED;
  const bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

}  // namespace kv::w32
