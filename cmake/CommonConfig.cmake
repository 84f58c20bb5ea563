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
  $<$<BOOL:${NRV_WARNINGS_AS_ERRORS}>:-Werror>)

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

# A library of the tree: one folder, one target, named nrv_<folder>.
function(nrv_add_library name)
  add_library(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE nrv_common)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
endfunction()
