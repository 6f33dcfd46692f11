/*
 * Writes, reads and deletes one generic Windows credential named "<account>.<service>" through the
 * Cred* API. Each call derives the same target name from the service and account pair, so a secret
 * written for a pair is found again by that pair. A missing credential is reported as Missing on
 * read and as success on delete. Every other failure comes back as the system's text from
 * errorText.
 */
#include "native/services/win/credential_w32.h"

// clang-format off
#include <windows.h>
#include <wincred.h>
// clang-format on

#include "common/win/error_text_w32.h"

namespace kv::w32 {

std::wstring credentialTarget(const std::wstring& service, const std::wstring& account) {
  return account + L"." + service;
}

CredentialRead credentialRead(const std::wstring& service, const std::wstring& account) {
  CredentialRead r;
  const std::wstring target = credentialTarget(service, account);
  PCREDENTIALW cred = nullptr;
  // ERROR_NOT_FOUND is the only failure read as "no credential"; any other code is a refusal.
  if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) {
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_FOUND) {
      r.kind = CredentialRead::Missing;
    } else {
      r.kind = CredentialRead::Failed;
      r.error = errorText(long(code));
    }
    return r;
  }
  r.kind = CredentialRead::Found;
  // A credential with an empty blob still counts as Found, with an empty secret.
  if (cred->CredentialBlob && cred->CredentialBlobSize)
    r.secret.assign(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
  // The bytes are copied before CredFree releases the buffer that CredReadW allocated.
  CredFree(cred);
  return r;
}

std::wstring credentialWrite(const std::wstring& service, const std::wstring& account,
                             const std::string& secret) {
  // Windows caps a generic secret at 5 * 512 bytes (older headers still say 512); say so
  // instead of a bare parameter error.
  constexpr size_t kMaxSecret = 5 * 512;
  // Checked before any system call: a 2561-byte secret gets the fixed text and never reaches
  // CredWriteW.
  if (secret.size() > kMaxSecret) return L"凭据太长";
  std::wstring target = credentialTarget(service, account);
  std::wstring user = account;
  // A local copy is handed to the API, so it can be zeroed afterwards whether the write succeeded
  // or not.
  std::string blob = secret;
  CREDENTIALW cred{};
  cred.Type = CRED_TYPE_GENERIC;
  cred.TargetName = target.data();
  cred.UserName = user.data();
  cred.CredentialBlobSize = DWORD(blob.size());
  cred.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
  cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
  const bool ok = CredWriteW(&cred, 0);
  // The error code is taken right after CredWriteW, before anything else runs.
  const DWORD code = ok ? ERROR_SUCCESS : GetLastError();
  SecureZeroMemory(blob.data(), blob.size());
  return ok ? std::wstring() : errorText(long(code));
}

std::wstring credentialDelete(const std::wstring& service, const std::wstring& account) {
  const std::wstring target = credentialTarget(service, account);
  if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) return {};
  const DWORD code = GetLastError();
  // Deleting a credential that does not exist returns empty, like success.
  return code == ERROR_NOT_FOUND ? std::wstring() : errorText(long(code));
}

}  // namespace kv::w32
