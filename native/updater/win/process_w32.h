#pragma once
// Whether a process still runs, plain Win32 (no Qt) so it is tested on its own under Wine.

namespace kv::w32 {

// True while the process with this id has not ended; a process we may not open runs.
bool processRunning(unsigned long pid);

}  // namespace kv::w32
