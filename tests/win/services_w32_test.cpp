/*
 * Checks the system information helpers on the running machine: the DNS host name, the kernel
 * version string and the UTF-16 validity test used on the name.
 */
#include <gtest/gtest.h>

#include <regex>

#include "native/services/win/system_info_w32.h"

using namespace kv::w32;

TEST(ServicesW32, HostNameIsTheReadableDnsName) {
  const auto name = physicalDnsHostName();
  ASSERT_TRUE(name.has_value());
  EXPECT_FALSE(name->empty());
  EXPECT_EQ(name->find(L'\0'), std::wstring::npos);  // the size call's terminator is not kept
  EXPECT_TRUE(isValidUtf16(*name));
}

TEST(ServicesW32, KernelVersionIsThreeNumbers) {
  const auto v = kernelVersion();
  ASSERT_TRUE(v.has_value());
  std::smatch m;
  ASSERT_TRUE(std::regex_match(*v, m, std::regex(R"((\d+)\.(\d+)\.(\d+))"))) << *v;
  // The major number must be at least 5.
  EXPECT_GE(std::stoi(m[1].str()), 5);
  EXPECT_EQ(joinVersion(10, 0, 22631), "10.0.22631");
}

TEST(ServicesW32, Utf16ValidityRejectsLoneSurrogates) {
  struct Case {
    std::wstring s;
    bool ok;
  } cases[] = {
      {L"", true},
      {L"studio-pc", true},
      {std::wstring{wchar_t(0xD83D), wchar_t(0xDC36)}, true},  // a pair
      {std::wstring{L'a', wchar_t(0xD83D)}, false},            // high at the end
      {std::wstring{wchar_t(0xDC36), L'a'}, false},            // low alone
      {std::wstring{wchar_t(0xD83D), L'a'}, false},            // high then no low
  };
  // Every surrogate must be paired, a high one directly followed by a low one; an empty string is
  // valid.
  for (const Case& c : cases) EXPECT_EQ(isValidUtf16(c.s), c.ok);
}
