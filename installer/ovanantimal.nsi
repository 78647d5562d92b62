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

; Versions are unsigned 64-bit numbers, beyond the installer's 32-bit arithmetic: they are kept
; and compared as decimal texts without leading zeros ("0" for none).

; Pushes the version of a key=value file (HVX.EVD.sig, HVX.VER) read as the programs read it
; (update/update_files.cpp): lines end at LF; a line and its key and value are trimmed of spaces,
; tabs and CRs; blank lines pass; "version=" holds 1 to 18 digits; "signature=" holds base64 giving
; at least one byte. A file that is missing, larger than 1 MiB, has a line without "=", no
; "version=" or two, or a value that breaks these rules counts as a whole as damaged: version 0.
Function VersionOfFile
  Exch $0  ; the file, then the version
  Push $1  ; the file's handle
  Push $2  ; the byte read
  Push $3  ; 0 in the key of a line, 1 in its value
  Push $4  ; the key (at most 12 characters: enough to tell "version" and "signature" from others)
  Push $5  ; the value of "version="
  Push $6  ; 1 when spaces wait to be kept (they count only when something follows them)
  Push $7  ; the line's key: 0 another, 1 "version", 2 "signature"
  Push $8  ; base64 characters in "signature=", or -1 when it holds another one
  Push $9  ; 1 after a "=" of base64 padding
  Push $R0 ; the version found, "" before it
  Push $R1 ; 1 when the file is damaged
  Push $R2 ; 1 when the line holds more than spaces
  Push $R3 ; 1 at the end of the file
  Push $R4 ; the character of the byte
  StrCpy $R0 ""
  StrCpy $R1 0
  StrCpy $R3 0
  ClearErrors
  FileOpen $1 "$0" r
  ${If} ${Errors}
    StrCpy $R1 1
  ${Else}
    FileSeek $1 0 END $2
    ${If} $2 > 1048576
      StrCpy $R1 1
    ${EndIf}
    FileSeek $1 0 SET
  ${EndIf}
  StrCpy $3 0
  StrCpy $4 ""
  StrCpy $5 ""
  StrCpy $6 0
  StrCpy $7 0
  StrCpy $8 0
  StrCpy $9 0
  StrCpy $R2 0
  ${DoWhile} $R1 == 0
    ClearErrors
    FileReadByte $1 $2
    ${If} ${Errors}
      StrCpy $R3 1
      StrCpy $2 10
    ${EndIf}
    ${If} $2 = 10
      ; The end of a line.
      ${If} $3 = 0
        ${If} $R2 = 1
          StrCpy $R1 1  ; not key=value
        ${EndIf}
      ${ElseIf} $7 = 1
        StrLen $2 $5
        ${If} $R0 != ""
        ${OrIf} $2 < 1
        ${OrIf} $2 > 18
          StrCpy $R1 1
        ${Else}
          ${For} $2 0 17
            StrCpy $R4 $5 1 $2
            ${If} $R4 == ""
              ${Break}
            ${EndIf}
            ${If} $R4 S< "0"
            ${OrIf} $R4 S> "9"
              StrCpy $R1 1
            ${EndIf}
          ${Next}
          StrCpy $R0 $5
        ${EndIf}
      ${ElseIf} $7 = 2
        ; No byte, or a character left over that carries none.
        IntOp $2 $8 % 4
        ${If} $8 < 2
        ${OrIf} $2 = 1
          StrCpy $R1 1
        ${EndIf}
      ${EndIf}
      ${If} $R3 = 1
        ${Break}
      ${EndIf}
      StrCpy $3 0
      StrCpy $4 ""
      StrCpy $5 ""
      StrCpy $6 0
      StrCpy $7 0
      StrCpy $8 0
      StrCpy $9 0
      StrCpy $R2 0
      ${Continue}
    ${EndIf}
    ; A byte outside printable ASCII stands for itself as a character no rule accepts.
    ${If} $2 >= 33
    ${AndIf} $2 <= 126
      IntFmt $R4 "%c" $2
    ${Else}
      IntFmt $R4 "%c" 1
    ${EndIf}
    ${If} $2 = 32
    ${OrIf} $2 = 9
    ${OrIf} $2 = 13
      ; Kept only when something follows them in the key or the version.
      ${If} $3 = 0
        ${If} $4 != ""
          StrCpy $6 1
        ${EndIf}
      ${ElseIf} $5 != ""
        StrCpy $6 1
      ${EndIf}
      ${Continue}
    ${EndIf}
    StrCpy $R2 1
    ${If} $3 = 0
      ${If} $2 = 61  ; "="
        StrCpy $3 1
        StrCpy $6 0
        ${If} $4 S== "version"
          StrCpy $7 1
        ${ElseIf} $4 S== "signature"
          StrCpy $7 2
        ${EndIf}
      ${Else}
        ${If} $6 = 1
          StrCpy $4 "$4 "
          StrCpy $6 0
        ${EndIf}
        StrCpy $4 "$4$R4" 12
      ${EndIf}
    ${ElseIf} $7 = 1
      ${If} $6 = 1
        StrCpy $5 "$5 "
        StrCpy $6 0
      ${EndIf}
      StrCpy $5 "$5$R4" 20
    ${ElseIf} $7 = 2
    ${AndIf} $8 >= 0
      ${If} $2 = 61
        StrCpy $9 1
      ${ElseIf} $9 = 0
      ${AndIf} $R4 S>= "A"
      ${AndIf} $R4 S<= "Z"
        IntOp $8 $8 + 1
      ${ElseIf} $9 = 0
      ${AndIf} $R4 S>= "a"
      ${AndIf} $R4 S<= "z"
        IntOp $8 $8 + 1
      ${ElseIf} $9 = 0
      ${AndIf} $R4 S>= "0"
      ${AndIf} $R4 S<= "9"
        IntOp $8 $8 + 1
      ${ElseIf} $9 = 0
      ${AndIf} $R4 S== "+"
        IntOp $8 $8 + 1
      ${ElseIf} $9 = 0
      ${AndIf} $R4 S== "/"
        IntOp $8 $8 + 1
      ${Else}
        StrCpy $8 -1
      ${EndIf}
    ${EndIf}
  ${Loop}
  ${If} $1 != ""
    FileClose $1
  ${EndIf}
  ${If} $R1 = 1
    StrCpy $R0 0
  ${EndIf}
  Push $R0
  Call NormalVersion
  Pop $0
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
  Pop $9
  Pop $8
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Pushes a version's digits without leading zeros; "0" for none.
Function NormalVersion
  Exch $0
  Push $1
  ${Do}
    StrCpy $1 $0 1
    ${If} $1 S!= "0"
      ${Break}
    ${EndIf}
    StrCpy $0 $0 "" 1
  ${Loop}
  ${If} $0 == ""
    StrCpy $0 0
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Pushes 1 when version A is below version B (both as NormalVersion gives them): Push A, Push B.
Function VersionBelow
  Exch $1  ; B
  Exch
  Exch $0  ; A, then the answer
  Push $2
  Push $3
  StrLen $2 $0
  StrLen $3 $1
  ${If} $2 < $3
    StrCpy $0 1
  ${ElseIf} $2 > $3
    StrCpy $0 0
  ${ElseIf} $0 S< $1
    StrCpy $0 1
  ${Else}
    StrCpy $0 0
  ${EndIf}
  Pop $3
  Pop $2
  Exch $0
  Exch
  Pop $1
FunctionEnd

; Pushes the name of a new, empty file "HVX????.tmp" in $INSTDIR, the programs' pattern of
; temporary files there; "" when none can be made.
Function NewTemporaryFile
  Push $0
  Push $1
  System::Call 'kernel32::GetTempFileNameW(w "$INSTDIR", w "HVX", i 0, w .r1) i .r0'
  ${If} $0 = 0
    StrCpy $1 ""
  ${EndIf}
  Exch $1
  Exch
  Pop $0
FunctionEnd

; Pushes 1 when a file written here reached the disk (flushed), else 0: a file is renamed over
; another only then, so that a power cut never leaves a name whose contents were lost.
Function FlushFile
  Exch $0  ; the file, then the answer
  Push $1
  System::Call 'kernel32::CreateFileW(w r0, i 0x40000000, i 0, p 0, i 3, i 0, p 0) p .r1'  ; GENERIC_WRITE, OPEN_EXISTING
  StrCpy $0 0
  ${If} $1 P<> -1
    System::Call 'kernel32::FlushFileBuffers(p r1) i .r0'
    System::Call 'kernel32::CloseHandle(p r1)'
    ${If} $0 <> 0
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Moves a flushed file over its real name in one step (MOVEFILE_REPLACE_EXISTING |
; MOVEFILE_WRITE_THROUGH); $0 is 0 when it failed.
!macro MOVE_OVER FROM TO
  System::Call 'kernel32::MoveFileExW(w "${FROM}", w "${TO}", i 9) i .r0'
!macroend

; Makes HVX.VER (the highest database version ever installed here; the programs accept none
; below it) hold at least a version: written under a temporary name, flushed and renamed in when
; the version is higher than the one it holds. Pushes 1 when HVX.VER holds at least the version,
; else 0.
Function RecordHighestVersion
  Exch $0  ; the version, then the answer
  Push $1
  Push $2
  Push $3
  Push "$INSTDIR\HVX.VER"
  Call VersionOfFile
  Push $0
  Call VersionBelow
  Pop $1
  ${If} $1 = 0
    StrCpy $0 1
  ${Else}
    StrCpy $3 0
    Call NewTemporaryFile
    Pop $1
    ${If} $1 != ""
      ClearErrors
      FileOpen $2 "$1" w
      ${IfNot} ${Errors}
        FileWrite $2 "version=$0$\r$\n"
        ${IfNot} ${Errors}
          System::Call 'kernel32::FlushFileBuffers(p r2) i .r3'
        ${EndIf}
        FileClose $2
      ${EndIf}
      ${If} $3 <> 0
        !insertmacro MOVE_OVER "$1" "$INSTDIR\HVX.VER"
        StrCpy $3 $0
      ${EndIf}
      ${If} $3 = 0
        Delete "$1"
      ${EndIf}
    ${EndIf}
    ${If} $3 <> 0
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Puts the shipped HVX.EVD and HVX.EVD.sig in place of the installed pair so that a kill or a
; failure at any step leaves the database with its own signature or with none (version 0), never
; with another database's version, and the highest version ever installed remembered:
;   1. the shipped database is written as HVX.EVD.new and flushed;
;   2. the installed signature's version goes into HVX.VER when higher, so the programs' floor
;      outlives the signature;
;   3. the installed signature is set aside under a temporary name;
;   4. HVX.EVD.new is renamed to HVX.EVD: when that fails the signature is put back, and the
;      installed pair stays as it was;
;   5. the shipped signature is written as HVX.EVD.sig.new, flushed and renamed in.
; From 3 to 5 the database has no signature: it counts as version 0, with the floor in HVX.VER.
Function ReplaceDatabase
  Push $0
  Push $1  ; the installed signature set aside, "" without one
  Push $2
  StrCpy $1 ""
  File "/oname=HVX.EVD.new" "${BIN}\HVX.EVD"
  Push "$INSTDIR\HVX.EVD.new"
  Call FlushFile
  Pop $2
  ${If} $2 = 1
  ${AndIf} ${FileExists} "$INSTDIR\HVX.EVD.sig"
    Push "$INSTDIR\HVX.EVD.sig"
    Call VersionOfFile
    Call RecordHighestVersion
    Pop $2
    ${If} $2 = 1
      Call NewTemporaryFile
      Pop $1
      StrCpy $2 0
      ${If} $1 != ""
        !insertmacro MOVE_OVER "$INSTDIR\HVX.EVD.sig" "$1"
        StrCpy $2 $0
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $2 <> 0
    !insertmacro MOVE_OVER "$INSTDIR\HVX.EVD.new" "$INSTDIR\HVX.EVD"
    StrCpy $2 $0
    ${If} $2 = 0
    ${AndIf} $1 != ""
      !insertmacro MOVE_OVER "$1" "$INSTDIR\HVX.EVD.sig"
      ${If} $0 = 0
        StrCpy $1 ""  ; left under its temporary name: the database counts as version 0
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $2 = 0
    Delete "$INSTDIR\HVX.EVD.new"
    ${If} $1 != ""
      Delete "$1"  ; the empty temporary file, when the signature was never moved there
    ${EndIf}
    DetailPrint "HVX.EVD could not be replaced: the installed database was kept."
  ${Else}
    ${If} $1 != ""
      Delete "$1"
    ${EndIf}
!ifdef DB_SIG
    File "/oname=HVX.EVD.sig.new" "${BIN}\HVX.EVD.sig"
    Push "$INSTDIR\HVX.EVD.sig.new"
    Call FlushFile
    Pop $2
    ${If} $2 = 1
      !insertmacro MOVE_OVER "$INSTDIR\HVX.EVD.sig.new" "$INSTDIR\HVX.EVD.sig"
      StrCpy $2 $0
    ${EndIf}
    ${If} $2 = 0
      Delete "$INSTDIR\HVX.EVD.sig.new"
      DetailPrint "HVX.EVD.sig could not be written: the new database counts as version 0."
    ${EndIf}
!endif
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The shipped database, unless the one installed is signed with a version at least as new: an
; update may have brought a newer one, and a database is never replaced by an older one.
Function InstallDatabase
  Push $0
  Push $1
  Push $2
  StrCpy $1 ""
  ${If} ${FileExists} "$INSTDIR\HVX.EVD"
  ${AndIf} ${FileExists} "$INSTDIR\HVX.EVD.sig"
    Push "$INSTDIR\HVX.EVD.sig"
    Call VersionOfFile
    Pop $1
  ${EndIf}
  Push "${DB_VERSION}"
  Call NormalVersion
  Pop $2
  StrCpy $0 1
  ${If} $1 != ""
    Push $1
    Push $2
    Call VersionBelow
    Pop $0
  ${EndIf}
  ${If} $0 = 0
    DetailPrint "HVX.EVD of version $1 kept (this installer's is version $2)."
  ${Else}
    Call ReplaceDatabase
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Outside the user's profile the installation folder belongs to the user, the administrators and
; SYSTEM alone: what it would inherit there (on a drive's root, "Authenticated Users" may modify)
; lets another user put a key in HVX.KEY or replace the program that starts at logon. Inheritance
; is broken and the three get full control, passed on to everything in the folder. Inside the
; profile, which is the user's already, the folder keeps what it inherits.
Function ProtectFolder
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  ; Both paths whole and in long names, to tell whether one lies in the other.
  StrCpy $1 $INSTDIR
  StrCpy $3 $PROFILE
  System::Call 'kernel32::GetFullPathNameW(w r1, i ${NSIS_MAX_STRLEN}, w .r2, p 0) i .r0'
  ${If} $0 <> 0
    StrCpy $1 $2
  ${EndIf}
  System::Call 'kernel32::GetLongPathNameW(w r1, w .r2, i ${NSIS_MAX_STRLEN}) i .r0'
  ${If} $0 <> 0
    StrCpy $1 $2
  ${EndIf}
  System::Call 'kernel32::GetLongPathNameW(w r3, w .r2, i ${NSIS_MAX_STRLEN}) i .r0'
  ${If} $0 <> 0
    StrCpy $3 $2
  ${EndIf}
  StrLen $4 "$3\"
  StrCpy $5 "$1\" $4
  ${If} $3 == ""
  ${OrIf} $5 != "$3\"
    ; The installing user: the user of this process's token, as an SDDL SID.
    StrCpy $5 ""
    System::Call 'advapi32::OpenProcessToken(p -1, i 0x8, *p .r1) i .r0'  ; TOKEN_QUERY
    ${If} $0 <> 0
      System::Call 'advapi32::GetTokenInformation(p r1, i 1, p 0, i 0, *i .r2)'  ; TokenUser: its size
      System::Alloc $2
      Pop $3
      System::Call 'advapi32::GetTokenInformation(p r1, i 1, p r3, i r2, *i .r2) i .r0'
      ${If} $0 <> 0
        System::Call '*$3(p .r4)'  ; TOKEN_USER.User.Sid
        System::Call 'advapi32::ConvertSidToStringSidW(p r4, *p .r2) i .r0'
        ${If} $0 <> 0
          System::Call 'kernel32::lstrcpynW(w .r5, p r2, i ${NSIS_MAX_STRLEN})'
          System::Call 'kernel32::LocalFree(p r2)'
        ${EndIf}
      ${EndIf}
      System::Free $3
      System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    StrCpy $0 -1
    ${If} $5 != ""
      ; Protected (no inherited entries); full control for SYSTEM, the administrators and the
      ; user, inherited by the files and folders below.
      System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;$5)", i 1, *p .r1, p 0) i .r0'
      ${If} $0 <> 0
        System::Call 'advapi32::GetSecurityDescriptorDacl(p r1, *i .r2, *p .r3, *i .r4) i .r0'
        ${If} $0 <> 0
          ; SE_FILE_OBJECT; DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION.
          System::Call 'advapi32::SetNamedSecurityInfoW(w "$INSTDIR", i 1, i 0x80000004, p 0, p 0, p r3, p 0) i .r0'
        ${Else}
          StrCpy $0 -1
        ${EndIf}
        System::Call 'kernel32::LocalFree(p r1)'
      ${Else}
        StrCpy $0 -1
      ${EndIf}
    ${EndIf}
    ${If} $0 = 0
      DetailPrint "$INSTDIR: access limited to you, the administrators and SYSTEM."
    ${Else}
      DetailPrint "The permissions of $INSTDIR could not be limited to you, the administrators and SYSTEM."
    ${EndIf}
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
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
  Call ProtectFolder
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
  ; The value of an earlier installation here holds the guard's own choices (/nodrives, the
  ; folders watched): it stays as it is.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  Push $0
  Call StartsThisScanner
  Pop $0
  ${If} $0 == 0
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\ovanantimal.exe" /guard'
  ${EndIf}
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
  ; key and signature, the database it replaced and its signature, a database that gave no entries
  ; and was put aside, the highest version installed, and the files of a write that never ended
  ; (the installer's .new files, the programs' temporary files: HVX????????.tmp, hvx????????.tmp
  ; of the report, alw????????.tmp of the allow list).
  Delete "$INSTDIR\HVX.EVD.sig"
  Delete "$INSTDIR\HVX.EVD.bak"
  Delete "$INSTDIR\HVX.EVD.bak.sig"
  Delete "$INSTDIR\HVX.EVD.broken"
  Delete "$INSTDIR\HVX.EVD.new"
  Delete "$INSTDIR\HVX.EVD.sig.new"
  Delete "$INSTDIR\HVX.VER"
  Delete "$INSTDIR\HVX.LOG"
  Delete "$INSTDIR\HVX.ALW"
  Delete "$INSTDIR\HVX.UPD"
  Delete "$INSTDIR\HVX.KEY"
  Delete "$INSTDIR\HVX*.tmp"
  Delete "$INSTDIR\alw*.tmp"

  ; The quarantine holds the user's files: kept unless the user says otherwise.
  ${If} ${FileExists} "$INSTDIR\Quarantine\*.*"
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Delete the quarantine as well?$\r$\n$\r$\nIt holds the files ${PRODUCT} moved out of harm's way ($INSTDIR\Quarantine). Once deleted they can't be restored." /SD IDNO IDNO keepQuarantine
      RMDir /r "$INSTDIR\Quarantine"
    keepQuarantine:
  ${EndIf}
  ; An empty quarantine holds nothing to keep.
  RMDir "$INSTDIR\Quarantine"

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
