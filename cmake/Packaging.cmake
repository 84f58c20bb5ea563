# The Debian package nrvsqldivevi_<version>_<arch>.deb, made by CPack's DEB
# generator from the tree's install rules (scripts/package.sh configures the
# build under /usr and runs it). Beside the programs, the engine, the setup
# library, the icon and the .desktop file, it holds the manual pages and the
# documentation folder; its maintainer scripts register the two ODBC driver
# names with the installed setup library, make the machine-wide settings
# folder, and take both away again (the folder only on purge).
if(WIN32)
  return()
endif()

set(_src ${PROJECT_SOURCE_DIR}/packaging)
set(_out ${PROJECT_BINARY_DIR}/packaging)
find_program(NRV_GZIP gzip REQUIRED)

# Installed paths, as the maintainer scripts and manual pages name them.
set(NRV_SETUP_LIBRARY_INSTALLED "${CMAKE_INSTALL_PREFIX}/${NRV_SETUP_INSTALL_DIR}/libnrvsqldivevi-setup.so")
set(NRV_REGISTER_INSTALLED "${CMAKE_INSTALL_FULL_LIBEXECDIR}/nrvsqldivevi/register-drivers.sh")
set(NRV_ENGINE_INSTALLED "${CMAKE_INSTALL_FULL_LIBEXECDIR}/nrvsqldivevi/nrvsqldivevi-engine")

# Manual pages and the changelog, compressed as Debian keeps them (gzip -9n:
# no name or time stamp inside, so the same input gives the same package).
set(_compressed "")
function(nrv_gzip input output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${NRV_GZIP} -9nc ${input} > ${output}
    DEPENDS ${input} VERBATIM)
  set(_compressed ${_compressed} ${output} PARENT_SCOPE)
endfunction()
# The pages are templates (man/*.1.in) that get the version and the installed
# paths here; read one with man -l build/<preset>/packaging/<page>.
foreach(page nrvsqldivevi.1 nrvsqldivevi-cli.1)
  configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${_out}/${page} @ONLY)
  nrv_gzip(${_out}/${page} ${_out}/${page}.gz)
  install(FILES ${_out}/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
if(NRV_BUILD_TESTS)
  # The manual page names every option the command line takes, and with
  # --help every exit status and value of the JSON report.
  add_test(NAME manual_names_every_option
    COMMAND bash ${PROJECT_SOURCE_DIR}/man/check-options.sh
            ${PROJECT_SOURCE_DIR}/src/cli/CommandLine.cpp ${PROJECT_SOURCE_DIR}/man/nrvsqldivevi-cli.1.in
            ${PROJECT_SOURCE_DIR}/src/cli/CliMain.cpp ${PROJECT_SOURCE_DIR}/src/cli/RunReport.cpp
            ${PROJECT_SOURCE_DIR}/src/cli/JsonReport.cpp)
  set_tests_properties(manual_names_every_option PROPERTIES LABELS unit)
endif()

# Each version gets its entry in the changelog; the newest must be this one.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_src}/changelog)
file(STRINGS ${_src}/changelog _newest LIMIT_COUNT 1)
if(NOT _newest MATCHES "^nrvsqldivevi \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${_newest}\": "
                      "give version ${PROJECT_VERSION} an entry of its own at the top")
endif()
nrv_gzip(${_src}/changelog ${_out}/changelog.gz)
add_custom_target(nrv_packaging_docs ALL DEPENDS ${_compressed})
install(FILES ${_out}/changelog.gz ${_src}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

foreach(script postinst prerm postrm)
  configure_file(${_src}/${script} ${_out}/control/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nrvsqldivevi)
set(CPACK_PACKAGE_VENDOR Norvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Norvane SQL Divevi developers <nrvsqldivevi@norvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run an SQL script against an ODBC database, one statement at a time")
# Debian wants the long description in lines under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Norvane SQL Divevi runs an SQL script file against a database one statement"
  "at a time through unixODBC and logs each statement, its rows or row count,"
  "its time and any error. The target is an existing ODBC data source, an"
  "Access .mdb file (through mdbtools) or a SQL Server database (through"
  "FreeTDS)."
  ""
  "It ships as two programs over one engine: nrvsqldivevi, a Qt dialog, and"
  "nrvsqldivevi-cli, the same run headless for scripts and CI. Installing the"
  "package registers the ODBC driver names \"Microsoft Access Driver (*.mdb)\""
  "and \"SQL Server\" with its driver setup library.")
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link (unixODBC, Qt 6, libsodium, ...) come from
# dpkg-shlibdeps; the maintainer scripts need the odbcinst program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "odbcinst")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "odbc-mdbtools, tdsodbc, libsqliteodbc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_out}/control/postinst ${_out}/control/prerm ${_out}/control/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
