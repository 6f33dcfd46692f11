#include "native/host/win/quit_request_w32.h"

namespace kv::w32 {

std::wstring quitEventName(const std::wstring& appId) {
  wchar_t user[257] = {};
  DWORD size = static_cast<DWORD>(std::size(user));
  if (!GetUserNameW(user, &size)) user[0] = 0;
  return L"Local\\" + appId + L".quit." + user;
}

HANDLE createQuitEvent(const std::wstring& name) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  // One the program did not make itself may be set, or held, by someone else.
  if (event && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(event);
    return nullptr;
  }
  return event;
}

bool requestQuit(const std::wstring& name) {
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
  if (!event) return false;
  const bool set = SetEvent(event);
  CloseHandle(event);
  return set;
}

}  // namespace kv::w32
