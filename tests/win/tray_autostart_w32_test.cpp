// Start at login against Wine's real registry: the Run value and its approval entry.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "native/tray/win/autostart_w32.h"

using namespace kv::w32;

namespace {

// A raw registry value: its type and exactly the bytes stored.
struct Value {
  DWORD type = 0;
  std::vector<unsigned char> data;
};

// Read straight from the registry, not through the code under test.
std::optional<Value> readValue(const wchar_t* key, const std::wstring& name) {
  // The first call, with a null buffer, only asks for the size; the second reads into a buffer of
  // that size. RRF_NOEXPAND keeps expandable strings as stored.
  DWORD size = 0, type = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  Value v{type, std::vector<unsigned char>(size)};
  if (RegGetValueW(HKEY_CURRENT_USER, key, name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                   v.data.data(), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The size from the second call is the byte count written, which may be less than the first
  // answer.
  v.data.resize(size);
  return v;
}

void setValue(const wchar_t* key, const std::wstring& name, DWORD type,
              const std::vector<unsigned char>& data) {
  HKEY h;
  // Creates the key if it is missing; ASSERT_EQ only returns from this void helper, so the calling
  // test goes on after a failure.
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(h, name.c_str(), 0, type, data.data(), DWORD(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(h);
}

// Reads the bytes as wide text; the c_str() round trip stops at the first zero character, dropping
// the stored terminator.
std::wstring textOf(const Value& v) {
  return std::wstring(reinterpret_cast<const wchar_t*>(v.data.data()),
                      v.data.size() / sizeof(wchar_t))
      .c_str();
}

class RunKey : public ::testing::Test {
 protected:
  // Switching off after each test removes both the Run value and the approval entry.
  void TearDown() override { autostartWrite(name, program, false); }
  // The name and path carry non-ASCII characters and spaces to exercise wide strings and quoting.
  const std::wstring name = L"example.kivomi.desktoppet 宠物";
  const std::wstring program = L"C:\\Program Files\\Kivomi 桌面宠物\\kivomi-desktop-pet.exe";
};

}  // namespace

TEST(AutostartFormat, RunCommandAndApproval) {
  // The path is wrapped in double quotes so its spaces do not split it.
  EXPECT_EQ(runCommand(L"C:\\Program Files\\Pet\\pet.exe"), L"\"C:\\Program Files\\Pet\\pet.exe\"");
  struct Case {
    std::vector<unsigned char> data;
    bool on;
  } cases[] = {
      {{}, true},
      {approvalOn(), true},
      {{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {{3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x01}, false},  // the user's off
      {{6, 0, 0, 0}, true},
      {{7, 0, 0, 0}, false},
  };
  // An empty approval entry reads as on; the others are judged by their bytes as the table shows.
  for (const Case& c : cases) EXPECT_EQ(approvalEnabled(c.data), c.on) << int(c.data.size());
  EXPECT_EQ(approvalOn().size(), 12u);
  EXPECT_EQ(approvalOn()[0], 2);
}

TEST_F(RunKey, RegistersTheQuotedPathAndAnEnabledApproval) {
  // Before any write, reading reports off without an error.
  EXPECT_EQ(autostartRead(name).enabled, false);
  EXPECT_EQ(autostartRead(name).error, L"");
  ASSERT_EQ(autostartWrite(name, program, true), L"");

  const auto run = readValue(kRunKey, name);
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->type, DWORD(REG_SZ));
  EXPECT_EQ(textOf(*run), L"\"" + program + L"\"");  // no arguments
  const auto approved = readValue(kApprovedKey, name);
  ASSERT_TRUE(approved.has_value());
  EXPECT_EQ(approved->type, DWORD(REG_BINARY));
  EXPECT_EQ(approved->data, approvalOn());
  EXPECT_TRUE(autostartRead(name).enabled);

  ASSERT_EQ(autostartWrite(name, program, false), L"");
  EXPECT_FALSE(readValue(kRunKey, name).has_value());
  EXPECT_FALSE(readValue(kApprovedKey, name).has_value());
  EXPECT_FALSE(autostartRead(name).enabled);
  EXPECT_EQ(autostartWrite(name, program, false), L"");  // already off
}

TEST_F(RunKey, OffInTheSystemsStartupSettingsReadsAsOffUntilSetAgain) {
  ASSERT_EQ(autostartWrite(name, program, true), L"");
  // Overwrites the approval entry with one the table reads as off, as the system's startup
  // settings would.
  setValue(kApprovedKey, name, REG_BINARY,
           {3, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 1});
  EXPECT_FALSE(autostartRead(name).enabled);
  // Writing on again replaces the approval entry with approvalOn().
  ASSERT_EQ(autostartWrite(name, program, true), L"");
  EXPECT_TRUE(autostartRead(name).enabled);
}

TEST_F(RunKey, OnlyATextRunValueCounts) {
  // Registered by hand without an approval entry: the system starts it.
  const std::wstring cmd = L"\"C:\\pet.exe\"";
  // The bytes include the terminating zero, as the system stores strings.
  const auto* bytes = reinterpret_cast<const unsigned char*>(cmd.c_str());
  setValue(kRunKey, name, REG_SZ,
           std::vector<unsigned char>(bytes, bytes + (cmd.size() + 1) * sizeof(wchar_t)));
  EXPECT_TRUE(autostartRead(name).enabled);
  setValue(kRunKey, name, REG_EXPAND_SZ,
           std::vector<unsigned char>(bytes, bytes + (cmd.size() + 1) * sizeof(wchar_t)));
  EXPECT_TRUE(autostartRead(name).enabled);
  // A DWORD and an empty string are no command, so the entry reads as off, still without an error.
  setValue(kRunKey, name, REG_DWORD, {1, 0, 0, 0});
  EXPECT_FALSE(autostartRead(name).enabled);
  setValue(kRunKey, name, REG_SZ, {0, 0});
  EXPECT_FALSE(autostartRead(name).enabled);
  EXPECT_EQ(autostartRead(name).error, L"");
}

TEST(AutostartErrors, SystemTextsAreReadable) {
  EXPECT_FALSE(errorText(ERROR_ACCESS_DENIED).empty());
  // The text is trimmed: it does not end in a newline.
  EXPECT_NE(errorText(ERROR_ACCESS_DENIED).back(), L'\n');
}
