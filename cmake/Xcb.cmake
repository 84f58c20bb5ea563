# The X protocol library, as one target: the companion-window check of the
# system layer and the X11 tests that make foreign windows both link it.
if(WIN32)
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
add_library(nrv_xcb INTERFACE)
target_link_libraries(nrv_xcb INTERFACE PkgConfig::XCB)
