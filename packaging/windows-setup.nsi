; The Windows setup of the VORN-7Q suite: flash.exe and vornctl.exe (and their .com),
; README-windows.txt and the documents in doc\ under Program Files, Start-menu entries for both programs, the README and a command prompt, and an
; uninstaller that Apps & features lists. tools/windows-package.sh builds it with
; makensis, giving VERSION (1.1.0), STAGE (the folder holding the files) and OUTFILE.
;   vorn7q-<version>-setup.exe            asks, then installs
;   vorn7q-<version>-setup.exe /S         installs without a question
;   vorn7q-<version>-setup.exe /S /D=C:\Bench\VORN-7Q
;                                         the same into another folder (/D= last, no quotes)
; A 64-bit setup, as the programs are: it runs where they run, with no 32-bit layer.
Target amd64-unicode
!include "MUI2.nsh"
!include "x64.nsh"

!define PRODUCT "VORN-7Q"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\VORN-7Q"
!define MENU_FOLDER "$SMPROGRAMS\VORN-7Q"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; A former installation's folder is offered again.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT} test set programs"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "VORN-7Q software team"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README-windows.txt"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "The ${PRODUCT} programs need a 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  ; Program Files, the shortcuts of all users and the uninstall entry in the 64-bit view.
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Programs"
  SetOutPath "$INSTDIR"
  File "${STAGE}\flash.exe"
  File "${STAGE}\vornctl.exe"
  File "${STAGE}\flash.com"
  File "${STAGE}\vornctl.com"
  File "${STAGE}\README-windows.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The fault table in Windows words.
  SetOutPath "$INSTDIR\doc"
  File /r "${STAGE}\doc\*.*"
  SetOutPath "$INSTDIR"

  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\VORN-7Q Control Panel.lnk" "$INSTDIR\vornctl.exe"
  CreateShortcut "${MENU_FOLDER}\VORN-7Q Firmware Updater.lnk" "$INSTDIR\flash.exe"
  CreateShortcut "${MENU_FOLDER}\VORN-7Q README.lnk" "$INSTDIR\README-windows.txt"
  ; A Command Prompt in the user's Documents that finds both programs by name.
  CreateShortcut "${MENU_FOLDER}\VORN-7Q Command Prompt.lnk" "$SYSDIR\cmd.exe" \
    '/k "set PATH=$INSTDIR;%PATH% && cd /d %USERPROFILE%\Documents"'
  CreateShortcut "${MENU_FOLDER}\Uninstall VORN-7Q.lnk" "$INSTDIR\uninstall.exe"

  ; Apps & features (and Programs and Features) list the suite with this entry.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} test set programs"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "VORN-7Q software team"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vornctl.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" 4096
SectionEnd

Section "Uninstall"
  ; Only what the setup put there: a folder chosen by hand may hold other files, and
  ; the technician's own files (firmware, flash.ini, records) stay.
  Delete "$INSTDIR\flash.exe"
  Delete "$INSTDIR\vornctl.exe"
  Delete "$INSTDIR\flash.com"
  Delete "$INSTDIR\vornctl.com"
  Delete "$INSTDIR\README-windows.txt"
  Delete "$INSTDIR\doc\FAULTS.md"
  ; What an older setup put in doc\.
  Delete "$INSTDIR\doc\README.md"
  Delete "$INSTDIR\doc\docs\*.md"
  Delete "$INSTDIR\doc\docs\*.png"
  RMDir "$INSTDIR\doc\docs"
  RMDir "$INSTDIR\doc"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "${MENU_FOLDER}\VORN-7Q Control Panel.lnk"
  Delete "${MENU_FOLDER}\VORN-7Q Firmware Updater.lnk"
  Delete "${MENU_FOLDER}\VORN-7Q README.lnk"
  Delete "${MENU_FOLDER}\VORN-7Q Command Prompt.lnk"
  Delete "${MENU_FOLDER}\Uninstall VORN-7Q.lnk"
  RMDir "${MENU_FOLDER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
