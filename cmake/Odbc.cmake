# The ODBC driver manager and its installer library, as two targets every
# folder links: unixODBC's through pkg-config on Linux, the system's odbc32 and
# odbccp32 on Windows (mingw ships no pkg-config files for them, and a cross
# build must never pick up the host's).
add_library(nrv_odbc INTERFACE)
add_library(nrv_odbcinst INTERFACE)
if(WIN32)
  target_link_libraries(nrv_odbc INTERFACE odbc32)
  target_link_libraries(nrv_odbcinst INTERFACE odbccp32)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
  pkg_check_modules(ODBCINST REQUIRED IMPORTED_TARGET odbcinst)
  target_link_libraries(nrv_odbc INTERFACE PkgConfig::ODBC)
  target_link_libraries(nrv_odbcinst INTERFACE PkgConfig::ODBCINST)
endif()

# Drivers load the ODBC installer library and keep their ini cache in it;
# linking it into a program keeps it resident, so the cache is not cut loose
# (and reported as leaked) each time the driver manager unloads the last
# driver. Windows keeps odbccp32 loaded itself.
function(nrv_keep_odbcinst_resident target)
  target_link_libraries(${target} PRIVATE nrv_odbcinst)
  if(NOT WIN32)
    target_link_options(${target} PRIVATE "LINKER:--no-as-needed")
  endif()
endfunction()
