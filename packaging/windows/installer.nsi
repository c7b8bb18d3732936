; The program's installer for Windows, built on Linux by makensis: packaging/windows/package.sh
; writes the file named by DEFINES (PRODUCT_NAME, PUBLISHER, VERSION, VERSION_QUAD, EXE, ICON,
; OUTFILE, and INSTALL_LIST and UNINSTALL_LIST: the portable folder's files, listed).
;
; Installing
; - For the current user by default, with no administrator's rights: into the user's own programs
;   folder (%LOCALAPPDATA%\Programs\barrier-emulator), the shortcut into the user's Start menu, the
;   uninstall entry under HKCU.
; - /AllUsers: for every user, into Program Files, the shortcut into the common Start menu, the
;   entry under HKLM. It needs administrator's rights: started without them, the installer starts
;   itself again through Windows' elevation prompt and ends (exit code 0: for scripts, start it
;   elevated); where the user declines, it stops with exit code 740 (ERROR_ELEVATION_REQUIRED).
; - /S installs silently; /D=FOLDER (last on the command line, unquoted) chooses the folder.
; - Installing over an earlier installation first runs its uninstaller, which keeps the user's data;
;   while the program runs, that fails, and the installer stops (exit code 2) and changes nothing.
;   The folder offered is the earlier installation's (its uninstall entry's InstallLocation); one
;   installed into another folder chosen now is uninstalled from its own folder the same way, so
;   that no copy is left without its uninstall entry.
; - The finish page offers to start the program only for the current user's installation: an
;   installer for all users runs with administrator's rights, and so would the program, writing
;   settings beside itself in Program Files that the user could then read but not save.
;
; Uninstalling (Settings > Apps, or uninstall.exe in the program's folder; /S silently)
; - An installation for all users is uninstalled with administrator's rights, asked for as above.
; - Stops first (exit code 2, nothing removed) while the program runs: its executable cannot be
;   deleted then, and removing the rest would leave a broken program without an uninstall entry.
; - Removes exactly the files the installer put there (the lists are made when the installer is
;   built), the shortcut and the uninstall entry. The folder goes only when nothing else is in it.
; - Keeps the user's settings (settings.ini beside the executable, or %APPDATA%\barrier-emulator)
;   and journal (%LOCALAPPDATA%\barrier-emulator) unless asked: the component "Settings and
;   journal" in its window, or /RemoveUserData on its command line. Only the current user's data is
;   touched; other users' settings under their own profiles stay.

!include "${DEFINES}"

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

!define PACKAGE_NAME "barrier-emulator"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PACKAGE_NAME}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
!define ERROR_ELEVATION_REQUIRED 740
; FOLDERID_UserProgramFiles: %LOCALAPPDATA%\Programs, where per-user programs belong.
!define FOLDERID_UserProgramFiles {5CD7AEE2-2219-4A67-B85D-6C9CE15660CB}

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT_NAME} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_NAME} ${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

Var AllUsers  ; 1 when installing or uninstalling for every user

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_COMPONENTSPAGE_NODESC

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one used where the system's language is neither.
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString AllUsersNeedAdmin ${LANG_RUSSIAN} "Для установки для всех пользователей (/AllUsers) нужны права администратора."
LangString AllUsersNeedAdmin ${LANG_ENGLISH} "Installing for all users (/AllUsers) needs administrator's rights."
LangString UninstallNeedsAdmin ${LANG_RUSSIAN} "Программа установлена для всех пользователей: для её удаления нужны права администратора."
LangString UninstallNeedsAdmin ${LANG_ENGLISH} "The program is installed for all users: uninstalling it needs administrator's rights."
LangString CloseProgram ${LANG_RUSSIAN} "Закройте программу «${PRODUCT_NAME}» и повторите."
LangString CloseProgram ${LANG_ENGLISH} "Close ${PRODUCT_NAME} and try again."
LangString ComponentProgram ${LANG_RUSSIAN} "Программа"
LangString ComponentProgram ${LANG_ENGLISH} "Program"
LangString ComponentUserData ${LANG_RUSSIAN} "Настройки и журнал"
LangString ComponentUserData ${LANG_ENGLISH} "Settings and journal"

; Runs the uninstaller of the installation in FOLDER in place (_?= keeps it from copying itself
; away and returning at once), so that files the new version no longer has do not stay behind.
!macro UninstallFrom FOLDER
  ExecWait '"${FOLDER}\uninstall.exe" /S _?=${FOLDER}' $R0
  ${If} $R0 != 0
    MessageBox MB_OK|MB_ICONSTOP "$(CloseProgram)" /SD IDOK
    Abort
  ${EndIf}
  Delete "${FOLDER}\uninstall.exe"
!macroend

; The earlier installation in another folder (its entry names it), then one in this folder.
Function RemoveEarlierInstallation
  ReadRegStr $R1 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R1 != ""
  ${AndIf} $R1 != $INSTDIR  ; compared without regard to letter case, as Windows' paths are
  ${AndIf} ${FileExists} "$R1\uninstall.exe"
    !insertmacro UninstallFrom "$R1"
    RMDir "$R1"  ; not /r: what the user keeps there keeps the folder
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    !insertmacro UninstallFrom "$INSTDIR"
  ${EndIf}
FunctionEnd

; The folder offered: the earlier installation's, else DEFAULT. /D= sets $INSTDIR before .onInit
; runs: then nothing changes.
!macro OfferFolder DEFAULT
  ${If} $INSTDIR == ""
    ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
  ${If} $INSTDIR == ""
    StrCpy $INSTDIR "${DEFAULT}"
  ${EndIf}
!macroend

; Starts PROGRAM again through Windows' elevation prompt and ends this copy; where the user
; declines, says what is needed and ends with ERROR_ELEVATION_REQUIRED.
!macro RunElevatedOrStop PROGRAM PARAMETERS MESSAGE
  ClearErrors
  ExecShell "runas" "${PROGRAM}" '${PARAMETERS}'
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "${MESSAGE}" /SD IDOK
    SetErrorLevel ${ERROR_ELEVATION_REQUIRED}
  ${EndIf}
  Quit
!macroend

Function FinishPageShow
  ${If} $AllUsers == 1
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.Run ${SW_HIDE}
  ${EndIf}
FunctionEnd

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${If} ${Errors}
    StrCpy $AllUsers 0
    SetShellVarContext current
    GetKnownFolderPath $R2 ${FOLDERID_UserProgramFiles}
    ${If} $R2 == ""
      StrCpy $R2 "$LOCALAPPDATA\Programs"
    ${EndIf}
    !insertmacro OfferFolder "$R2\${PACKAGE_NAME}"
  ${Else}
    ; An administrator's token that UAC has not raised counts as "User" here.
    UserInfo::GetAccountType
    Pop $R2
    ${If} $R2 != "Admin"
      !insertmacro RunElevatedOrStop "$EXEPATH" "$R0" "$(AllUsersNeedAdmin)"
    ${EndIf}
    StrCpy $AllUsers 1
    SetShellVarContext all
    !insertmacro OfferFolder "$PROGRAMFILES64\${PACKAGE_NAME}"
  ${EndIf}
FunctionEnd

Section "-Program"
  Call RemoveEarlierInstallation
  !include "${INSTALL_LIST}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The program looks for pic\ in its working directory first: the shortcut starts it in its folder.
  SetOutPath "$INSTDIR"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  ; SHCTX is HKLM for all users, HKCU for the current user (SetShellVarContext above).
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $R0 $R1 $R2
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R0  ; in KiB
SectionEnd

Section "un.$(ComponentProgram)"
  SectionIn RO
  ; The running program's executable cannot be deleted: stop before anything is removed.
  ClearErrors
  Delete "$INSTDIR\${EXE}"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "$(CloseProgram)" /SD IDOK
    Abort
  ${EndIf}
  Delete "${SHORTCUT}"
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.$(ComponentUserData)" UserData
  Delete "$INSTDIR\settings.ini"
  ; The user's own folders, whichever way the program was installed.
  SetShellVarContext current
  ${If} $APPDATA != ""
    RMDir /r "$APPDATA\${PACKAGE_NAME}"
  ${EndIf}
  ${If} $LOCALAPPDATA != ""
    RMDir /r "$LOCALAPPDATA\${PACKAGE_NAME}"
  ${EndIf}
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${EndIf}
SectionEnd

Section "-un.Folder"
  RMDir "$INSTDIR"  ; not /r: what the user keeps there keeps the folder
SectionEnd

; After the sections: it selects one by its name.
Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/RemoveUserData" $R1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UserData}
  ${EndIf}
  ; The entry under HKLM that names this folder tells an installation for all users.
  ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 == $INSTDIR
    UserInfo::GetAccountType
    Pop $R1
    ${If} $R1 != "Admin"
      ; This is a copy in %TEMP%: start the uninstaller itself again, with the same options.
      StrCpy $R2 ""
      ${If} ${Silent}
        StrCpy $R2 "/S "
      ${EndIf}
      ${If} ${SectionIsSelected} ${UserData}
        StrCpy $R2 "$R2/RemoveUserData"
      ${EndIf}
      !insertmacro RunElevatedOrStop "$INSTDIR\uninstall.exe" "$R2" "$(UninstallNeedsAdmin)"
    ${EndIf}
    StrCpy $AllUsers 1
    SetShellVarContext all
  ${Else}
    StrCpy $AllUsers 0
    SetShellVarContext current
  ${EndIf}
FunctionEnd
