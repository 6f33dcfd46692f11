#pragma once
// The device token in the Windows Credential Manager, plain Win32 and the standard library (no
// Qt), so it can be cross-built and tested on its own. One generic credential per service and
// account, kept on this computer only: a binding belongs to the machine, not to a roaming profile.

#include <string>

namespace kv::w32 {

struct CredentialRead {
  enum Kind { Found, Missing, Failed };
  Kind kind = Missing;
  std::string secret;  // the stored bytes, when Found
  std::wstring error;  // the system's text, when Failed
};

// "<account>.<service>": the credential's name as the Credential Manager lists it.
std::wstring credentialTarget(const std::wstring& service, const std::wstring& account);

CredentialRead credentialRead(const std::wstring& service, const std::wstring& account);
// Replaces any earlier secret. Empty on success, else the system's text.
std::wstring credentialWrite(const std::wstring& service, const std::wstring& account,
                             const std::string& secret);
// A missing credential counts as deleted. Empty on success, else the system's text.
std::wstring credentialDelete(const std::wstring& service, const std::wstring& account);

}  // namespace kv::w32
