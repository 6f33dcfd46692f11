#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "native/host/win/quit_request_w32.h"

using namespace kv::w32;

// The uninstaller reaches the running program by the event's name alone, and only that.
TEST(HostQuitW32, TheUninstallersRequestReachesTheRunningProgram) {
  const std::wstring name = quitEventName(L"example.kivomi.quit-test");
  EXPECT_EQ(name.rfind(L"Local\\example.kivomi.quit-test.quit.", 0), 0u);
  EXPECT_GT(name.size(), std::wstring(L"Local\\example.kivomi.quit-test.quit.").size());

  // No program running: nobody to ask.
  EXPECT_FALSE(requestQuit(name));

  HANDLE program = createQuitEvent(name);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(WaitForSingleObject(program, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // A second maker (a name taken before the program started) gets nothing.
  EXPECT_EQ(createQuitEvent(name), nullptr);
  ASSERT_TRUE(requestQuit(name));
  EXPECT_EQ(WaitForSingleObject(program, 0), WAIT_OBJECT_0);
  // Auto-reset: heard once.
  EXPECT_EQ(WaitForSingleObject(program, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(program);
  EXPECT_FALSE(requestQuit(name));
  // Another application's program is not asked.
  HANDLE other = createQuitEvent(quitEventName(L"example.other"));
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(requestQuit(name));
  CloseHandle(other);
}
