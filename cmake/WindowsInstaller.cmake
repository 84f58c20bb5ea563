# The Windows installer nrvsqldivevi-<version>-win64.exe, made by CPack's NSIS
# generator (Debian's nsis) from the tree's install rules: the dialog, the
# engine and the command line under Program Files\Norvane SQL Divevi, a
# Start-menu entry for the dialog and an uninstaller. It registers nothing
# with ODBC: the Windows drivers bring their own setup. Both the installer
# and the uninstaller run silently with /S.
if(NOT WIN32)
  return()
endif()

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME nrvsqldivevi)
set(CPACK_PACKAGE_VENDOR Norvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Norvane SQL Divevi: runs an SQL script against an ODBC database")
set(CPACK_PACKAGE_FILE_NAME nrvsqldivevi-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Norvane SQL Divevi")
# The installer keeps its own key beside the program's settings key
# (Software\Norvane\Norvane SQL Divevi), so that the one can go without the
# other.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Norvane SQL Divevi Setup")
set(CPACK_PACKAGE_EXECUTABLES nrvsqldivevi "Norvane SQL Divevi")
# A 64-bit installer: it runs where the programs run, with no 32-bit
# subsystem, and sees the 64-bit Program Files and registry.
# (The vendor's key goes once the uninstaller removed the installer's own
# key inside it, which it does after its extra commands: hence the function.)
string(JOIN "\n" CPACK_NSIS_DEFINES
  "Target amd64-unicode"
  "!include FileFunc.nsh"
  "Function un.onUninstSuccess"
  "  DeleteRegKey /ifempty SHCTX \"Software\\Norvane\""
  "  DeleteRegKey /ifempty HKCU \"Software\\Norvane\""
  "FunctionEnd")
# An uninstall leaves nothing of the program behind: the saved settings and
# the protected password go too, from HKLM and from the HKCU key of a user who
# could not write HKLM. Only an upgrade keeps them: the newer installer runs
# the old uninstaller with /KEEPSETTINGS.
#
# The lock file that runs of Access and SQL Server targets share beside the
# user's ODBC file (%LOCALAPPDATA%\ODBC.INI.nrvsqldivevi-lock) goes too, but
# only when no run holds it: a run holds an exclusive lock on its byte at
# 2^32, which the uninstaller tries to take first (kernel32 through the
# System plug-in). LOCALAPPDATA is read from the environment, as the
# programs read it, whatever shell folders the uninstaller works with.
string(JOIN "\n" CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS
  "  ReadEnvStr $R2 LOCALAPPDATA"
  "  StrCmp $R2 \"\" nrv_lock_done"
  "  StrCpy $R2 \"$R2\\ODBC.INI.nrvsqldivevi-lock\""
  "  IfFileExists $R2 0 nrv_lock_done"
  "  System::Call 'kernel32::CreateFileW(w R2, i 0xC0000000, i 7, p 0, i 3, i 0x80, p 0) p .R3'"
  "  IntPtrCmp $R3 -1 nrv_lock_done"
  "  System::Call '*(p 0, p 0, i 0, i 1, p 0) p .R4'"
  "  System::Call 'kernel32::LockFileEx(p R3, i 3, i 0, i 1, i 0, p R4) i .R5'"
  "  StrCmp $R5 0 nrv_lock_held"
  "  System::Call 'kernel32::UnlockFileEx(p R3, i 0, i 1, i 0, p R4)'"
  "  System::Call 'kernel32::CloseHandle(p R3)'"
  "  Delete $R2"
  "  Goto nrv_lock_freed"
  "  nrv_lock_held:"
  "  System::Call 'kernel32::CloseHandle(p R3)'"
  "  nrv_lock_freed:"
  "  System::Free $R4"
  "  nrv_lock_done:"
  "  \${un.GetParameters} $R0"
  "  ClearErrors"
  "  \${un.GetOptions} $R0 \"/KEEPSETTINGS\" $R1"
  "  IfErrors 0 nrv_keep_settings"
  "    DeleteRegKey HKLM \"Software\\Norvane\\Norvane SQL Divevi\""
  "    DeleteRegKey HKCU \"Software\\Norvane\\Norvane SQL Divevi\""
  "  nrv_keep_settings:")
# An installed version is uninstalled first, in place (_?=, so that this
# installer can wait for it), keeping the settings; the uninstaller is then
# left behind by itself and removed here. CPack's own uninstall-before-install
# passes no switch to the old uninstaller, so it is off.
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL OFF)
string(JOIN "\n" CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS
  "  ReadRegStr $R0 HKLM \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Norvane SQL Divevi Setup\" \"UninstallString\""
  "  StrCmp $R0 \"\" nrv_no_old_version"
  "  StrCpy $R1 $R0 1"
  "  StrCmp $R1 '\"' 0 +2"
  "    StrCpy $R0 $R0 -1 1"
  "  \${GetParent} $R0 $R1"
  "  ClearErrors"
  "  ExecWait '\"$R0\" /S /KEEPSETTINGS _?=$R1'"
  "  IfErrors 0 +3"
  "    MessageBox MB_OK|MB_ICONSTOP \"Uninstalling the installed version failed.\" /SD IDOK"
  "    Abort"
  "  Delete $R0"
  "  RMDir $R1"
  "  SetOutPath $INSTDIR"
  "  nrv_no_old_version:")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "Norvane SQL Divevi")
set(CPACK_NSIS_DISPLAY_NAME "Norvane SQL Divevi ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\nrvsqldivevi.exe")
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_MUI_ICON ${PROJECT_BINARY_DIR}/src/winapp/icon128.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_BINARY_DIR}/src/winapp/icon128.ico)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
