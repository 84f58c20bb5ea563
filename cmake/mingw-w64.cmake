# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model:
# the win32 model of GCC 12 has no std::thread). The programs link the C and
# C++ runtimes statically, so an .exe needs only the system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NRV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NRV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NRV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NRV_MINGW_TRIPLE}-windres)

# Libraries, headers and packages come from the mingw tree only, never the
# host's; programs (the host's tools) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${NRV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config would otherwise answer with the host's unixODBC and libsodium.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${NRV_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
