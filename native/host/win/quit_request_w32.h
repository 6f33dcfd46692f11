#pragma once
// How the uninstaller asks the running program to end, as the tray's "退出桌面宠物" does: a
// named event of the user's session that the program waits on and the uninstaller sets
// (app/win/installer.nsi does the same in NSIS). Plain Win32 (no Qt), tested under Wine.

#include <windows.h>

#include <string>

namespace kv::w32 {

// "Local\<app id>.quit.<user name>": one per user in each session.
std::wstring quitEventName(const std::wstring& appId);

// The running program's end of it: an auto-reset event, made with the user's default security,
// so only this user (and the system) may set it. Null when it cannot be made, e.g. when another
// user's object already has the name: the uninstaller then ends the program by force.
HANDLE createQuitEvent(const std::wstring& name);

// The uninstaller's end: true when a running program was asked to end.
bool requestQuit(const std::wstring& name);

}  // namespace kv::w32
