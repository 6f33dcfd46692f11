/*
 * Reads and sets start at login on Windows through two values of the current user's registry, the
 * Run value and the StartupApproved entry, both named after the program. Key holds an open key for
 * the length of a scope. queryValue reads a value whose size may change, and deleteValue treats
 * anything already absent as done. autostartRead reports enabled only when Run holds a non-empty
 * text value that the approval entry does not switch off. autostartWrite orders its steps so that
 * a half-done change never leaves a start registered.
 */
#include "native/tray/win/autostart_w32.h"

#include <windows.h>

namespace kv::w32 {

namespace {

// A key of the current user, opened for as long as the object lives.
class Key {
 public:
  Key(const wchar_t* path, bool create, LONG* status) {
    *status = create
                  ? RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0,
                                    KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &h_, nullptr)
                  : RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &h_);
    // On failure h_ is reset, so the destructor never closes a handle that was not opened; callers
    // check status before using get().
    if (*status != ERROR_SUCCESS) h_ = nullptr;
  }
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// A value's type and bytes; ERROR_FILE_NOT_FOUND when it is absent.
LONG queryValue(HKEY key, const std::wstring& name, DWORD* type, std::vector<unsigned char>* data) {
  // The first call asks for the size and the second fills the buffer. If the value grew in
  // between, the pair is retried, up to four times, before ERROR_MORE_DATA is returned.
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = 0;
    LONG s = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
    if (s != ERROR_SUCCESS) return s;
    data->assign(size, 0);
    s = RegQueryValueExW(key, name.c_str(), nullptr, type, data->empty() ? nullptr : data->data(),
                         &size);
    if (s == ERROR_MORE_DATA) continue;  // it grew between the two calls
    // The second call may report fewer bytes than the first, so the buffer is cut to that size.
    if (s == ERROR_SUCCESS) data->resize(size);
    return s;
  }
  return ERROR_MORE_DATA;
}

LONG deleteValue(const wchar_t* path, const std::wstring& name) {
  LONG s;
  Key key(path, false, &s);
  // A missing key means the value is missing too, so the removal counts as done.
  if (s == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (s != ERROR_SUCCESS) return s;
  s = RegDeleteValueW(key.get(), name.c_str());
  return s == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : s;
}

}  // namespace

std::wstring runCommand(const std::wstring& program) { return L"\"" + program + L"\""; }

bool approvalEnabled(const std::vector<unsigned char>& data) {
  // An empty entry counts as on; otherwise bit 0 of the first byte decides, so 2 is on and 3 is
  // off.
  return data.empty() || (data[0] & 1) == 0;
}

std::vector<unsigned char> approvalOn() {
  std::vector<unsigned char> data(12, 0);
  data[0] = 2;
  return data;
}

AutostartResult autostartRead(const std::wstring& name) {
  LONG s;
  DWORD type = 0;
  std::vector<unsigned char> data;
  {
    Key run(kRunKey, false, &s);
    // A missing Run key or value is plain disabled, not an error.
    if (s == ERROR_FILE_NOT_FOUND) return {};
    if (s != ERROR_SUCCESS) return {false, errorText(s)};
    // The text must span at least two wide characters, so a value holding only its terminator
    // registers nothing.
    s = queryValue(run.get(), name, &type, &data);
    if (s == ERROR_FILE_NOT_FOUND) return {};
    if (s != ERROR_SUCCESS) return {false, errorText(s)};
    // Only a text value starts anything at login.
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || data.size() < 2 * sizeof(wchar_t)) return {};
  }
  // Once the Run value is registered, the start stays on if the approval key or entry is missing
  // or the entry is not binary.
  Key approved(kApprovedKey, false, &s);
  if (s == ERROR_FILE_NOT_FOUND) return {true, {}};
  if (s != ERROR_SUCCESS) return {false, errorText(s)};
  s = queryValue(approved.get(), name, &type, &data);
  if (s == ERROR_FILE_NOT_FOUND) return {true, {}};
  if (s != ERROR_SUCCESS) return {false, errorText(s)};
  return {type != REG_BINARY || approvalEnabled(data), {}};
}

std::wstring autostartWrite(const std::wstring& name, const std::wstring& program, bool enabled) {
  if (!enabled) {
    // Run goes first: once it is gone nothing starts, whatever becomes of the approval entry.
    LONG s = deleteValue(kRunKey, name);
    if (s != ERROR_SUCCESS) return errorText(s);
    s = deleteValue(kApprovedKey, name);
    return s == ERROR_SUCCESS ? std::wstring() : errorText(s);
  }
  // The approval entry goes first: should writing Run fail, nothing is registered.
  LONG s;
  {
    Key approved(kApprovedKey, true, &s);
    if (s != ERROR_SUCCESS) return errorText(s);
    const std::vector<unsigned char> on = approvalOn();
    s = RegSetValueExW(approved.get(), name.c_str(), 0, REG_BINARY, on.data(), DWORD(on.size()));
    if (s != ERROR_SUCCESS) return errorText(s);
  }
  Key run(kRunKey, true, &s);
  if (s != ERROR_SUCCESS) return errorText(s);
  const std::wstring command = runCommand(program);
  // The size passed includes the terminating null of the wide string.
  s = RegSetValueExW(run.get(), name.c_str(), 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(command.c_str()),
                     DWORD((command.size() + 1) * sizeof(wchar_t)));
  return s == ERROR_SUCCESS ? std::wstring() : errorText(s);
}

}  // namespace kv::w32
