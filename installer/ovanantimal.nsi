; The installer of Ovan Antimalware for one width, made by scripts/package.sh:
;   makensis -DVERSION=1.7.0 -DARCH=x86|x64 -DBIN=<the shipped programs' folder> -DOUTFILE=<setup.exe>
;            -DICON=<program icon> -DDB_VERSION=<version= of the HVX.EVD.sig shipped, 0 without one>
;            [-DDB_SIG] installer/ovanantimal.nsi
; It installs for the current user alone (no administrator rights): the three programs and HVX.EVD
; into %LOCALAPPDATA%\Programs\Ovan Antimalware, Start menu shortcuts, the Explorer verb and the
; "Start With Windows" value on request, and an entry in the list of installed programs.
; Silent: /S, [/ExplorerMenu=yes|no] [/StartWithWindows=yes|no] and /D=FOLDER (last, unquoted).

Unicode true
!if "${ARCH}" == "x64"
  Target amd64-unicode
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include TextFunc.nsh
!include Sections.nsh

!define PRODUCT "Ovan Antimalware"
!define PUBLISHER "Halvex"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ovan Antimalware"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Ovan Antimalware"
; What the scanner holds while it runs (shell/frmLoading.cpp).
!define INSTANCE_MUTEX "Local\HalvexOvanAntimalware.Instance"
; The Explorer verb: the keys and values `ovanantimal.exe /register` writes (shell/context_menu*).
!define VERB "OvanAntimalware.Scan"
!define VERB_TEXT "Scan with Ovan Antimalware"
!define VERB_MADE "OvanMadeKeys"
!define START_MENU "$SMPROGRAMS\Ovan Antimalware"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An upgrade goes where the earlier version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup (${ARCH})"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "ovanantimal-${VERSION}-setup-${ARCH}.exe"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartScanner
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; ---------------------------------------------------------------------------------------------
; Shared by installer and uninstaller (the uninstaller's functions carry "un.").

; Pushes 1 when the scanner runs or one of the three programs in $INSTDIR is in use, else 0.
!macro DEFINE_IS_RUNNING UN
Function ${UN}IsRunning
  Push $0
  Push $1
  StrCpy $1 0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${INSTANCE_MUTEX}") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $1 1
  ${EndIf}
  ; A program file that is running can't be opened for writing.
  ${If} $1 == 0
    !insertmacro IN_USE_CHECK "$INSTDIR\ovanantimal.exe"
    !insertmacro IN_USE_CHECK "$INSTDIR\ovanscan.exe"
    !insertmacro IN_USE_CHECK "$INSTDIR\sumprobe.exe"
  ${EndIf}
  StrCpy $0 $1
  Pop $1
  Exch $0
FunctionEnd
!macroend

!macro IN_USE_CHECK FILE
  ${If} ${FileExists} "${FILE}"
    ClearErrors
    FileOpen $0 "${FILE}" a
    ${If} ${Errors}
      StrCpy $1 1
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend

; Nothing is replaced or removed while the scanner runs: the user is asked to close it. A silent
; run ends with an error instead.
!macro DEFINE_ENSURE_NOT_RUNNING UN
Function ${UN}EnsureNotRunning
  Push $0
  ${Do}
    Call ${UN}IsRunning
    Pop $0
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT} is running.$\r$\n$\r$\nClose the scanner, and any console scan or Sum Probe started from $INSTDIR, then press Retry." /SD IDCANCEL IDRETRY retry
    DetailPrint "${PRODUCT} is running: nothing was changed."
    Abort "${PRODUCT} is running: nothing was changed."
    retry:
  ${Loop}
  Pop $0
FunctionEnd
!macroend

; Pushes 1 when HKCU\<key> exists.
!macro DEFINE_KEY_EXISTS UN
Function ${UN}KeyExists
  Exch $0
  Push $1
  ClearErrors
  EnumRegKey $1 HKCU "$0" 0
  ${If} ${Errors}
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd
!macroend

; Pushes 1 when the text starts with '"$INSTDIR\ovanantimal.exe"' (in any case): a command of this
; installation's scanner.
!macro DEFINE_STARTS_THIS_SCANNER UN
Function ${UN}StartsThisScanner
  Exch $0
  Push $1
  Push $2
  StrCpy $1 '"$INSTDIR\ovanantimal.exe"'
  StrLen $2 $1
  StrCpy $0 $0 $2
  ${If} $0 == $1
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend

; Removes the verb below HKCU\Software\Classes\<class> when it starts this installation's scanner,
; and the keys above it that registering made, as `ovanantimal.exe /unregister` does.
!macro DEFINE_UNREGISTER_VERB UN
Function ${UN}UnregisterVerbOf
  Exch $0  ; the class key
  Push $1
  Push $2
  ReadRegStr $1 HKCU "$0\shell\${VERB}\command" ""
  Push $1
  Call ${UN}StartsThisScanner
  Pop $1
  ${If} $1 == 1
    ClearErrors
    ReadRegDWORD $2 HKCU "$0\shell\${VERB}" "${VERB_MADE}"
    ${If} ${Errors}
      StrCpy $2 0
    ${EndIf}
    DeleteRegKey HKCU "$0\shell\${VERB}"
    ${If} $2 >= 1
      DeleteRegKey /ifempty /ifnovalues HKCU "$0\shell"
    ${EndIf}
    ${If} $2 >= 2
      DeleteRegKey /ifempty /ifnovalues HKCU "$0"
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Function ${UN}UnregisterVerb
  Push "Software\Classes\Directory"
  Call ${UN}UnregisterVerbOf
  Push "Software\Classes\Drive"
  Call ${UN}UnregisterVerbOf
FunctionEnd
!macroend

; Removes the "Start With Windows" value when it starts this installation's scanner.
!macro DEFINE_REMOVE_RUN_VALUE UN
Function ${UN}RemoveRunValue
  Push $0
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  Push $0
  Call ${UN}StartsThisScanner
  Pop $0
  ${If} $0 == 1
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}
  Pop $0
FunctionEnd
!macroend

!insertmacro DEFINE_IS_RUNNING ""
!insertmacro DEFINE_IS_RUNNING "un."
!insertmacro DEFINE_ENSURE_NOT_RUNNING ""
!insertmacro DEFINE_ENSURE_NOT_RUNNING "un."
!insertmacro DEFINE_KEY_EXISTS ""
!insertmacro DEFINE_STARTS_THIS_SCANNER ""
!insertmacro DEFINE_STARTS_THIS_SCANNER "un."
!insertmacro DEFINE_UNREGISTER_VERB ""
!insertmacro DEFINE_UNREGISTER_VERB "un."
!insertmacro DEFINE_REMOVE_RUN_VALUE ""
!insertmacro DEFINE_REMOVE_RUN_VALUE "un."

; ---------------------------------------------------------------------------------------------
; Installer

; Writes the verb below HKCU\Software\Classes\<class>, noting how many keys above it had to be made.
Function RegisterVerbOf
  Exch $0  ; the class key
  Push $1
  Push $2
  Push "$0\shell\${VERB}"
  Call KeyExists
  Pop $1
  ${If} $1 == 1
    ; Registered before: what that made stays noted.
    ClearErrors
    ReadRegDWORD $2 HKCU "$0\shell\${VERB}" "${VERB_MADE}"
    ${If} ${Errors}
      StrCpy $2 0
    ${ElseIf} $2 > 2
      StrCpy $2 2
    ${EndIf}
  ${Else}
    Push "$0"
    Call KeyExists
    Pop $1
    ${If} $1 == 0
      StrCpy $2 2
    ${Else}
      Push "$0\shell"
      Call KeyExists
      Pop $1
      ${If} $1 == 0
        StrCpy $2 1
      ${Else}
        StrCpy $2 0
      ${EndIf}
    ${EndIf}
  ${EndIf}
  WriteRegStr HKCU "$0\shell\${VERB}" "" "${VERB_TEXT}"
  WriteRegDWORD HKCU "$0\shell\${VERB}" "${VERB_MADE}" $2
  WriteRegStr HKCU "$0\shell\${VERB}\command" "" '"$INSTDIR\ovanantimal.exe" "%1"'
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Pushes the version of a database signature file: its line "version=N"; 0 without one.
Function SignatureVersion
  Exch $0  ; the file
  Push $1
  Push $2
  Push $3
  StrCpy $3 0
  ClearErrors
  FileOpen $1 "$0" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $1 $2
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      StrCpy $0 $2 8
      ${If} $0 == "version="
        StrCpy $2 $2 "" 8
        ${TrimNewLines} "$2" $2
        IntOp $3 $2 + 0
        ${Break}
      ${EndIf}
    ${Loop}
    FileClose $1
  ${EndIf}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Moves a freshly written file over its real name in one step.
!macro REPLACE_WITH NEW NAME
  System::Call 'kernel32::MoveFileExW(w "${NEW}", w "${NAME}", i 9) i .r0'  ; REPLACE_EXISTING | WRITE_THROUGH
  ${If} $0 == 0
    Delete "${NAME}"
    Rename "${NEW}" "${NAME}"
  ${EndIf}
!macroend

; The shipped database, unless the one installed is signed with a version at least as new: an
; update may have brought a newer one, and a database is never replaced by an older one.
Function InstallDatabase
  Push $0
  StrCpy $0 -1
  ${If} ${FileExists} "$INSTDIR\HVX.EVD"
  ${AndIf} ${FileExists} "$INSTDIR\HVX.EVD.sig"
    Push "$INSTDIR\HVX.EVD.sig"
    Call SignatureVersion
    Pop $0
  ${EndIf}
  ${If} $0 != -1
  ${AndIf} ${DB_VERSION} U<= $0
    DetailPrint "HVX.EVD of version $0 kept (this installer's is version ${DB_VERSION})."
  ${Else}
    File "/oname=HVX.EVD.new" "${BIN}\HVX.EVD"
    !insertmacro REPLACE_WITH "$INSTDIR\HVX.EVD.new" "$INSTDIR\HVX.EVD"
!ifdef DB_SIG
    File "/oname=HVX.EVD.sig.new" "${BIN}\HVX.EVD.sig"
    !insertmacro REPLACE_WITH "$INSTDIR\HVX.EVD.sig.new" "$INSTDIR\HVX.EVD.sig"
!else
    ; A signature of another database would give this one its version.
    Delete "$INSTDIR\HVX.EVD.sig"
!endif
  ${EndIf}
  Pop $0
FunctionEnd

Function StartScanner
  ; Through the shell: the scanner asks for the user's full rights, which a plain start can't give.
  ExecShell "open" "$INSTDIR\ovanantimal.exe"
FunctionEnd

Section "${PRODUCT}" SecPrograms
  SectionIn RO
  Call EnsureNotRunning
  SetOutPath "$INSTDIR"
  File "${BIN}\ovanantimal.exe"
  File "${BIN}\ovanscan.exe"
  File "${BIN}\sumprobe.exe"
  Call InstallDatabase
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetShellVarContext current
  CreateDirectory "${START_MENU}"
  CreateShortCut "${START_MENU}\${PRODUCT}.lnk" "$INSTDIR\ovanantimal.exe" "" "$INSTDIR\ovanantimal.exe" 0
  CreateShortCut "${START_MENU}\Sum Probe.lnk" "$INSTDIR\sumprobe.exe" "" "$INSTDIR\sumprobe.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ovanantimal.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; What the installation takes: the programs, the uninstaller and the database, in KiB.
  ${GetSize} "$INSTDIR" "/M=*.exe /S=0K /G=0" $0 $1 $2
  ${GetSize} "$INSTDIR" "/M=HVX.EVD /S=0K /G=0" $3 $1 $2
  IntOp $0 $0 + $3
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Scan From Explorer" SecVerb
  Push "Software\Classes\Directory"
  Call RegisterVerbOf
  Push "Software\Classes\Drive"
  Call RegisterVerbOf
SectionEnd

Section /o "Start With Windows" SecRun
  WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\ovanantimal.exe" /guard'
SectionEnd

; A choice left unticked takes back what an earlier installation here had registered.
Section "-Choices left out"
  ${IfNot} ${SectionIsSelected} ${SecVerb}
    Call UnregisterVerb
  ${EndIf}
  ${IfNot} ${SectionIsSelected} ${SecRun}
    Call RemoveRunValue
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPrograms} "The scanner, its console scanner ovanscan, the checksum tool Sum Probe, the signature database and Start menu shortcuts."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecVerb} "Adds $\"${VERB_TEXT}$\" to the context menu of folders and drives."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecRun} "Starts the scanner's guard when you log on."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; yes/no of a command-line option, or the default when it isn't given.
!macro CHOICE_OPTION OPTION SECTION
  ClearErrors
  ${GetOptions} $R0 "/${OPTION}=" $R1
  ${IfNot} ${Errors}
    ${If} $R1 == "yes"
      !insertmacro SelectSection ${SECTION}
    ${ElseIf} $R1 == "no"
      !insertmacro UnselectSection ${SECTION}
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  ; The choices of an earlier installation in this folder are the defaults of this one.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} $0 == $INSTDIR
    ReadRegStr $1 HKCU "Software\Classes\Directory\shell\${VERB}\command" ""
    Push $1
    Call StartsThisScanner
    Pop $1
    ${If} $1 == 0
      !insertmacro UnselectSection ${SecVerb}
    ${EndIf}
  ${EndIf}
  ReadRegStr $1 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  Push $1
  Call StartsThisScanner
  Pop $1
  ${If} $1 == 1
    !insertmacro SelectSection ${SecRun}
  ${EndIf}
  ${GetParameters} $R0
  !insertmacro CHOICE_OPTION "ExplorerMenu" ${SecVerb}
  !insertmacro CHOICE_OPTION "StartWithWindows" ${SecRun}
FunctionEnd

; ---------------------------------------------------------------------------------------------
; Uninstaller

Section "Uninstall"
  Call un.EnsureNotRunning
  Delete "$INSTDIR\ovanantimal.exe"
  Delete "$INSTDIR\ovanscan.exe"
  Delete "$INSTDIR\sumprobe.exe"
  Delete "$INSTDIR\HVX.EVD"
  ; What the programs write beside themselves: the report, the allow list, the update's source,
  ; key, signature and the database it replaced.
  Delete "$INSTDIR\HVX.EVD.sig"
  Delete "$INSTDIR\HVX.EVD.bak"
  Delete "$INSTDIR\HVX.EVD.new"
  Delete "$INSTDIR\HVX.EVD.sig.new"
  Delete "$INSTDIR\HVX.LOG"
  Delete "$INSTDIR\HVX.ALW"
  Delete "$INSTDIR\HVX.UPD"
  Delete "$INSTDIR\HVX.KEY"

  ; The quarantine holds the user's files: kept unless the user says otherwise.
  ${If} ${FileExists} "$INSTDIR\Quarantine\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Delete the quarantine as well?$\r$\n$\r$\nIt holds the files ${PRODUCT} moved out of harm's way ($INSTDIR\Quarantine). Once deleted they can't be restored." /SD IDNO IDNO keepQuarantine
      RMDir /r "$INSTDIR\Quarantine"
    keepQuarantine:
  ${EndIf}

  SetShellVarContext current
  Delete "${START_MENU}\${PRODUCT}.lnk"
  Delete "${START_MENU}\Sum Probe.lnk"
  RMDir "${START_MENU}"

  Call un.UnregisterVerb
  Call un.RemoveRunValue
  ; The entry, unless an installation elsewhere has taken it over since.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}

  Delete "$INSTDIR\uninstall.exe"
  ; The folder only when nothing else is left in it.
  RMDir "$INSTDIR"
SectionEnd
