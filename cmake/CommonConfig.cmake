# One interface target carries the language level, warnings and sanitizer
# flags, so every library and program of the tree is built the same way.
option(NRV_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
option(NRV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

add_library(nrv_common INTERFACE)
target_compile_features(nrv_common INTERFACE cxx_std_20)
target_compile_options(nrv_common INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  # A switch over an enumeration that misses one of its values does not
  # compile, in every build: a new target kind lists each place to extend.
  -Werror=switch
  $<$<BOOL:${NRV_WARNINGS_AS_ERRORS}>:-Werror>)
# The driver setup library is installed beside the ODBC drivers (on Debian
# /usr/lib/<multiarch>/odbc), where the driver manager's plugins live.
set(NRV_SETUP_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/odbc")
# The one version number: --version of both programs, the About box, the package.
target_compile_definitions(nrv_common INTERFACE NRV_VERSION="${PROJECT_VERSION}")

if(WIN32)
  # Windows 7 APIs and later (the process attribute list among them); no min
  # and max macros from <windows.h> to break std::min and std::max.
  add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX)
endif()

if(NRV_SANITIZE)
  # Applied globally so that test executables, GoogleTest's main and the
  # driver setup library all share one sanitizer runtime.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Gives `target` an include folder of its own in the build tree holding one
# link, <folder> -> `source_dir`. "<folder>/X.h" then resolves for the target
# and for whatever links it, and for nothing else: a header of a layer that
# the target does not link is not found, so an upward include fails to
# compile. Build trees only; nothing installs these headers.
function(nrv_expose_headers target folder source_dir)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(MAKE_DIRECTORY ${root})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${source_dir} ${root}/${folder} SYMBOLIC)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  endif()
endfunction()

# A library of the tree: one folder of src/, one target, named nrv_<folder>,
# whose headers are included as "<folder>/X.h".
function(nrv_add_library name)
  add_library(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE nrv_common)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  nrv_expose_headers(${name} ${folder} ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()
