; The VuduDoro installer for Windows: one user, no administrator rights.
;   makensis -DVERSION=4.1.2 -DSTAGE=<folder of the zip> -DOUTFILE=<setup.exe> installer.nsi
; Installs into %LOCALAPPDATA%\Programs\VuduDoro, adds a Start-menu entry, registers the
; uninstaller with "Apps and features", lets preset files (.zqm) open in VuduDoro and, when the
; user picks it (or passes /PATH), puts matrixctl on the user's PATH (through a small matrixctl.cmd in the bin
; folder, so that Qt's DLLs never come onto the PATH).
; A 64-bit installer for a 64-bit program (it also runs where Wine has no 32-bit side).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include "MUI2.nsh"
!include "StrFunc.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
${StrStr}
${UnStrRep}

!define APP "VuduDoro"
!define PUBLISHER "Harnoke"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define PROGID "VuduDoro.PresetFile"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "Software\${PUBLISHER}\${APP}Install" ""
!ifdef ICON
Icon "${ICON}"
UninstallIcon "${ICON}"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!endif

!define MUI_FINISHPAGE_RUN "$INSTDIR\vududoro.exe"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"


Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "VuduDoro" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "Software\${PUBLISHER}\${APP}Install" "" "$INSTDIR"

  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\vududoro.exe"
  CreateShortcut "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk" "$INSTDIR\uninstall.exe"

  ; Preset files open in VuduDoro (per user: HKCU\Software\Classes).
  WriteRegStr HKCU "Software\Classes\.zqm" "" "${PROGID}"
  WriteRegStr HKCU "Software\Classes\${PROGID}" "" "VuduDoro preset file"
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\vududoro.exe,0"
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\vududoro.exe" "%1"'

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\vududoro.exe"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
SectionEnd

Section /o "matrixctl on the PATH" SecPath
  CreateDirectory "$INSTDIR\bin"
  FileOpen $0 "$INSTDIR\bin\matrixctl.cmd" w
  FileWrite $0 '@"%~dp0..\matrixctl.exe" %*$\r$\n'
  FileClose $0
  ReadRegStr $1 HKCU "Environment" "Path"
  ${StrStr} $2 "$1" "$INSTDIR\bin"
  StrCmp $2 "" 0 path_done
  StrCmp $1 "" 0 +3
  StrCpy $1 "$INSTDIR\bin"
  Goto +2
  StrCpy $1 "$1;$INSTDIR\bin"
  WriteRegExpandStr HKCU "Environment" "Path" "$1"
  WriteRegDWORD HKCU "Software\${PUBLISHER}\${APP}Install" "OnPath" 1
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
path_done:
SectionEnd

Section "Uninstall"
  ; The PATH entry, when the installer made one.
  ReadRegDWORD $0 HKCU "Software\${PUBLISHER}\${APP}Install" "OnPath"
  StrCmp $0 1 0 path_clean
  ReadRegStr $1 HKCU "Environment" "Path"
  ${UnStrRep} $1 "$1" ";$INSTDIR\bin" ""
  ${UnStrRep} $1 "$1" "$INSTDIR\bin;" ""
  ${UnStrRep} $1 "$1" "$INSTDIR\bin" ""
  WriteRegExpandStr HKCU "Environment" "Path" "$1"
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
path_clean:
  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  Delete "$SMPROGRAMS\${APP}\Uninstall ${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  ReadRegStr $0 HKCU "Software\Classes\.zqm" ""
  StrCmp $0 "${PROGID}" 0 +2
  DeleteRegKey HKCU "Software\Classes\.zqm"
  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  DeleteRegKey HKCU "${UNINST_KEY}"
  DeleteRegKey HKCU "Software\${PUBLISHER}\${APP}Install"
  ; The program's files only: the settings record (HKCU\Software\Harnoke\ZqVuduDoro) and the
  ; user's preset files, logs and pictures stay.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\bin"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\vududoro.exe"
  Delete "$INSTDIR\matrixctl.exe"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\vududoro.ico"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd

Function .onInit
  SetShellVarContext current
  ; /PATH on the command line ticks "matrixctl on the PATH" (for silent installs: /S /PATH).
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  IfErrors path_option_done
  !insertmacro SelectSection ${SecPath}
path_option_done:
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

LangString DESC_Main ${LANG_ENGLISH} "The window (vududoro.exe) and the command line (matrixctl.exe)."
LangString DESC_Path ${LANG_ENGLISH} "Lets a command prompt run matrixctl from any folder."
LangString DESC_Main ${LANG_SIMPCHINESE} "The window (vududoro.exe) and the command line (matrixctl.exe)."
LangString DESC_Path ${LANG_SIMPCHINESE} "Lets a command prompt run matrixctl from any folder."
LangString DESC_Main ${LANG_TRADCHINESE} "The window (vududoro.exe) and the command line (matrixctl.exe)."
LangString DESC_Path ${LANG_TRADCHINESE} "Lets a command prompt run matrixctl from any folder."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} $(DESC_Main)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} $(DESC_Path)
!insertmacro MUI_FUNCTION_DESCRIPTION_END
