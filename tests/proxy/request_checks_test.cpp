/*
 * Table-driven checks of the proxy's request filters: a path must start with the exact,
 * case-sensitive prefix, hold no dot segment or double dot anywhere (the query included) and stay
 * within 1200 bytes; only upper-case GET and POST pass; a body may reach 65536 bytes; header
 * values refuse control bytes other than tab.
 */
#include "native/proxy/request_checks.h"

#include <gtest/gtest.h>

#include <string>

using namespace kv::proxy;

TEST(RequestChecks, PathPrefixDotsAndLength) {
  const std::string base = "/api/desktopPet/";
  struct Case {
    std::string path;
    bool ok;
  } cases[] = {
      {"/api/desktopPet/sync?v=&cursor=0", true},
      {base, true},
      {"/api/desktopPet", false},  // 15 bytes
      {"/api/desktoppet/sync", false},
      {"/API/desktopPet/sync", false},
      {"api/desktopPet/sync", false},
      {"//evil.example/api/desktopPet/", false},
      {"/api/desktopPet/../admin", false},
      {"/api/desktopPet/sync?v=a..b", false},  // the query is covered too
      {"/api/desktopPet/./sync", false},       // a parser would drop the "." segment
      {base + std::string(1200 - base.size(), 'x'), true},
      {base + std::string(1201 - base.size(), 'x'), false},
      {std::string("/api/desktopPet/\0..", 19), false},
      {"", false},
  };
  // Streaming the path into the failure message names the failing row.
  for (const Case& c : cases) EXPECT_EQ(pathAccepted(c.path), c.ok) << c.path;
}

TEST(RequestChecks, MethodBodyAndHeaderValue) {
  EXPECT_TRUE(methodAccepted("GET"));
  EXPECT_TRUE(methodAccepted("POST"));
  for (const char* m : {"get", "Post", "PUT", "DELETE", "GET ", ""})
    EXPECT_FALSE(methodAccepted(m));

  EXPECT_TRUE(bodyAccepted(std::string(65536, 'a')));
  EXPECT_FALSE(bodyAccepted(std::string(65537, 'a')));

  EXPECT_TRUE(headerValueAccepted(std::string(64, 'f')));
  // Tab, space and a byte above 0x7f all pass, so the rule is not limited to printable ASCII.
  EXPECT_TRUE(headerValueAccepted("a\tb c\x80"));
  for (const char* v : {"a\r\nx: y", "a\n", "a\x7f", "\x01"}) EXPECT_FALSE(headerValueAccepted(v));
  // The explicit length keeps the NUL inside the value instead of ending the literal.
  EXPECT_FALSE(headerValueAccepted(std::string("a\0b", 3)));
}
