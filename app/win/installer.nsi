; The Windows installer: a per-user install (no administrator rights), a Start-menu entry, an
; uninstaller registered for the user, and the unattended mode (/S) the program's updater uses.
;
; Each version goes into its own folder and only replaces the Start-menu entry, the registration
; and the start-at-login value once it is whole, so an installer stopped halfway leaves the old
; program as it was. Defines (makensis -D): VERSION, APP_ID, DEPLOY (the program's folder),
; ICON, OUTFILE.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Kivomi 桌面宠物"
!define EXE "kivomi-desktop-pet.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
!define APP_DIR "app-${VERSION}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\KivomiDesktopPet"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "CompanyName" "Kivomi"
VIAddVersionKey /LANG=2052 "LegalCopyright" "Kivomi"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_DIR}\${EXE}"
!define MUI_FINISHPAGE_RUN_TEXT "启动 ${PRODUCT}"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Var OldFolder
Var Waited

; Waits until the program in folder $0 has ended: its executable can be opened for writing only
; then. Silent: up to 60 s, then the install ends with error level 3 and nothing changed.
; Interactive: the user is asked to quit it from the tray.
Function WaitForProgram
  StrCpy $Waited 0
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\${EXE}"
    Return
  ${EndIf}
  ${Do}
    ClearErrors
    FileOpen $1 "$0\${EXE}" a
    ${IfNot} ${Errors}
      FileClose $1
      Return
    ${EndIf}
    ${If} ${Silent}
      ${If} $Waited >= 120
        SetErrorLevel 3
        Quit
      ${EndIf}
      Sleep 500
      IntOp $Waited $Waited + 1
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} 正在运行。请在托盘菜单里选“退出桌面宠物”，再点“重试”。" IDRETRY retry
      SetErrorLevel 3
      Quit
      retry:
    ${EndIf}
  ${Loop}
FunctionEnd

; $1: 1 when the program in folder $0 has ended (its executable can be opened for writing).
Function un.ProgramGone
  ClearErrors
  FileOpen $1 "$0\${EXE}" a
  ${If} ${Errors}
    StrCpy $1 0
  ${Else}
    FileClose $1
    StrCpy $1 1
  ${EndIf}
FunctionEnd

; $1: 1 when the program in folder $0 ends within $2 half-seconds.
Function un.WaitGone
  StrCpy $Waited 0
  ${Do}
    Call un.ProgramGone
    ${If} $1 == 1
    ${OrIf} $Waited >= $2
      Return
    ${EndIf}
    Sleep 500
    IntOp $Waited $Waited + 1
  ${Loop}
FunctionEnd

; Ends by force every process of this user whose program is $0\${EXE}, and no other.
Function un.KillProgram
  System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r5'
  ${If} $5 == 0
  ${OrIf} $5 == -1
    Return
  ${EndIf}
  ; PROCESSENTRY32W: 568 bytes on x64, the process id at offset 8.
  System::Alloc 568
  Pop $6
  System::Call '*$6(i 568)'
  System::Call 'kernel32::Process32FirstW(p r5, p r6) i .r7'
  ${DoWhile} $7 != 0
    System::Call '*$6(i, i, i .r8)'
    ; PROCESS_TERMINATE, PROCESS_QUERY_LIMITED_INFORMATION, SYNCHRONIZE
    System::Call 'kernel32::OpenProcess(i 0x101001, i 0, i r8) p .r9'
    ${If} $9 != 0
      System::Call 'kernel32::QueryFullProcessImageNameW(p r9, i 0, w .R0, *i ${NSIS_MAX_STRLEN}) i .R1'
      ${If} $R1 != 0
      ${AndIf} $R0 == "$0\${EXE}"
        System::Call 'kernel32::TerminateProcess(p r9, i 1)'
        System::Call 'kernel32::WaitForSingleObject(p r9, i 5000)'
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r9)'
    ${EndIf}
    System::Call 'kernel32::Process32NextW(p r5, p r6) i .r7'
  ${Loop}
  System::Free $6
  System::Call 'kernel32::CloseHandle(p r5)'
FunctionEnd

; The uninstaller ends a running program itself, interactive or not: it asks it to quit as the
; tray's "退出桌面宠物" does (by the event the program waits on, native/host/win/
; quit_request_w32.h) and ends it by force when it is still there 5 s later. A program whose
; files are still held 10 s after that ends the unattended uninstall with error level 3 and
; nothing removed; interactive, the user may try again.
Function un.EndProgram
  ${If} $0 == ""
  ${OrIfNot} ${FileExists} "$0\${EXE}"
    Return
  ${EndIf}
  Call un.ProgramGone
  ${If} $1 == 1
    Return
  ${EndIf}
  System::Call 'advapi32::GetUserNameW(w .r3, *i ${NSIS_MAX_STRLEN}) i .r4'
  System::Call 'kernel32::OpenEventW(i 2, i 0, w "Local\${APP_ID}.quit.$3") p .r4'
  ${If} $4 != 0
    System::Call 'kernel32::SetEvent(p r4)'
    System::Call 'kernel32::CloseHandle(p r4)'
  ${EndIf}
  StrCpy $2 10
  Call un.WaitGone
  ${Do}
    ${If} $1 == 1
      Return
    ${EndIf}
    Call un.KillProgram
    StrCpy $2 20
    Call un.WaitGone
    ${If} $1 == 1
      Return
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel 3
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "无法结束正在运行的${PRODUCT}。请在托盘菜单里选“退出桌面宠物”，再点“重试”。" IDRETRY retry
    SetErrorLevel 3
    Quit
    retry:
    Call un.ProgramGone
  ${Loop}
FunctionEnd

; One installer or uninstaller at a time.
!macro SingleInstance
  System::Call 'kernel32::CreateMutexW(p 0, i 0, w "Local\${APP_ID}.setup") p .r1 ?e'
  Pop $0
  ${If} $0 == 183
    ${IfNot} ${Silent}
      MessageBox MB_OK|MB_ICONEXCLAMATION "另一个${PRODUCT}安装程序正在运行。"
    ${EndIf}
    SetErrorLevel 4
    Quit
  ${EndIf}
!macroend

Function .onInit
  !insertmacro SingleInstance
FunctionEnd

Function un.onInit
  !insertmacro SingleInstance
FunctionEnd

Section "Install"
  SetShellVarContext current
  ReadRegStr $OldFolder HKCU "${UNINST_KEY}" "ProgramFolder"
  StrCpy $0 $OldFolder
  Call WaitForProgram

  ; Unpack beside the installed versions, under a name nothing starts.
  RMDir /r "$INSTDIR\${APP_DIR}.partial"
  ClearErrors
  CreateDirectory "$INSTDIR\${APP_DIR}.partial"
  ${If} ${Errors}
    Goto failed
  ${EndIf}
  SetOutPath "$INSTDIR\${APP_DIR}.partial"
  ClearErrors
  File /r "${DEPLOY}/*.*"
  ${If} ${Errors}
    Goto failed
  ${EndIf}
  SetOutPath "$INSTDIR"

  ; The same version again: the earlier copy steps aside until the new one is in place.
  ${If} ${FileExists} "$INSTDIR\${APP_DIR}\*.*"
    RMDir /r "$INSTDIR\${APP_DIR}.previous"
    Rename "$INSTDIR\${APP_DIR}" "$INSTDIR\${APP_DIR}.previous"
  ${EndIf}
  ClearErrors
  Rename "$INSTDIR\${APP_DIR}.partial" "$INSTDIR\${APP_DIR}"
  ${If} ${Errors}
    Rename "$INSTDIR\${APP_DIR}.previous" "$INSTDIR\${APP_DIR}"
    Goto failed
  ${EndIf}

  ClearErrors
  WriteUninstaller "$INSTDIR\uninstall.new.exe"
  ${If} ${Errors}
    Goto failed
  ${EndIf}
  Delete "$INSTDIR\uninstall.exe"
  Rename "$INSTDIR\uninstall.new.exe" "$INSTDIR\uninstall.exe"

  ; From here on the new version is the installed one.
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${APP_DIR}\${EXE}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "Kivomi"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${APP_DIR}\${EXE}"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "ProgramFolder" "$INSTDIR\${APP_DIR}"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR\${APP_DIR}" "/S=0K" $1 $2 $3
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $1

  ; Start at login follows the program to its new folder when the user had it on.
  ReadRegStr $1 HKCU "${RUN_KEY}" "${APP_ID}"
  ${If} $1 != ""
    WriteRegStr HKCU "${RUN_KEY}" "${APP_ID}" '"$INSTDIR\${APP_DIR}\${EXE}"'
  ${EndIf}

  ; Earlier versions, now unused.
  RMDir /r "$INSTDIR\${APP_DIR}.previous"
  FindFirst $1 $2 "$INSTDIR\app-*"
  ${DoWhile} $2 != ""
    ${If} $2 != "${APP_DIR}"
      RMDir /r "$INSTDIR\$2"
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1

  ; Unattended (the updater): the program starts again with the arguments it had, which
  ; follow the /S switch.
  ${If} ${Silent}
    ${GetParameters} $1
    StrCpy $2 $1 2
    ${If} $2 == "/S"
      StrCpy $1 $1 "" 3
    ${EndIf}
    Exec '"$INSTDIR\${APP_DIR}\${EXE}" $1'
  ${EndIf}
  Return

failed:
  RMDir /r "$INSTDIR\${APP_DIR}.partial"
  ${IfNot} ${Silent}
    MessageBox MB_OK|MB_ICONSTOP "无法写入安装文件夹 $INSTDIR。原来的${PRODUCT}没有改动。"
  ${EndIf}
  SetErrorLevel 2
  Quit
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ReadRegStr $0 HKCU "${UNINST_KEY}" "ProgramFolder"
  Call un.EndProgram

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegValue HKCU "${RUN_KEY}" "${APP_ID}"
  DeleteRegValue HKCU "${APPROVED_KEY}" "${APP_ID}"
  DeleteRegKey HKCU "${UNINST_KEY}"
  ; The device token, the installation identifier, the preferences and the log.
  System::Call 'advapi32::CredDeleteW(w "device-token.${APP_ID}", i 1, i 0) i .r1'
  RMDir /r "$APPDATA\${APP_ID}"
  RMDir /r "$LOCALAPPDATA\${APP_ID}"
  RMDir /r "$INSTDIR"
SectionEnd
