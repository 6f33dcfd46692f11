#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "native/updater/win/process_w32.h"

using namespace kv::w32;

// The restarted program waits while its predecessor runs and goes on once it has ended.
TEST(UpdaterW32, ARunningProcessRunsAndAnEndedOneDoesNot) {
  EXPECT_TRUE(processRunning(GetCurrentProcessId()));
  EXPECT_FALSE(processRunning(0));

  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  // The test program itself, asked for a test that does not exist, ends at once.
  std::wstring cmd = std::wstring(L"\"") + self + L"\" --gtest_filter=None.None";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &si, &pi));
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  // Our handle keeps the id from being reused; the process has ended all the same.
  EXPECT_FALSE(processRunning(pi.dwProcessId));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}
