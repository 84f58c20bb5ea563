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
# (Software\Norvane\Norvane SQL Divevi), which the uninstaller would
# otherwise delete with the user's saved settings in it.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Norvane SQL Divevi Setup")
set(CPACK_PACKAGE_EXECUTABLES nrvsqldivevi "Norvane SQL Divevi")
# A 64-bit installer: it runs where the programs run, with no 32-bit
# subsystem, and sees the 64-bit Program Files and registry.
# (The vendor's key goes once the uninstaller removed the installer's own
# key inside it, which it does after its extra commands: hence the function.)
string(JOIN "\n" CPACK_NSIS_DEFINES
  "Target amd64-unicode"
  "Function un.onUninstSuccess"
  "  DeleteRegKey /ifempty SHCTX \"Software\\Norvane\""
  "FunctionEnd")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_PACKAGE_NAME "Norvane SQL Divevi")
set(CPACK_NSIS_DISPLAY_NAME "Norvane SQL Divevi ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\nrvsqldivevi.exe")
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MUI_ICON ${PROJECT_BINARY_DIR}/src/winapp/icon128.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_BINARY_DIR}/src/winapp/icon128.ico)
set(CPACK_STRIP_FILES ON)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
