# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the POSIX thread model, which C++'s
# threads need), linked statically: one .exe, no runtime DLLs beside it. The libraries built for
# Windows lie under GLIMMERBOX_WINDOWS_DEPS; programs run under wine, in the prefix named by
# GLIMMERBOX_WINEPREFIX, never in the user's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

set(GLIMMERBOX_WINDOWS_DEPS "" CACHE PATH "Where the libraries built for Windows are installed")
# Never the user's own ~/.wine, which wine would make unasked: one of the build folder's by default.
set(GLIMMERBOX_WINEPREFIX "${CMAKE_BINARY_DIR}/wine-prefix" CACHE PATH
    "The wine prefix that the built programs run in")
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${GLIMMERBOX_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the Windows libraries' files only, never the build machine's.
if(GLIMMERBOX_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${GLIMMERBOX_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# There is no 32-bit wine here: the 64-bit loader is run directly.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${GLIMMERBOX_WINEPREFIX} WINEDEBUG=-all
    /usr/lib/wine/wine64)
