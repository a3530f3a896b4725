# Cross build for 64-bit Windows with Debian's mingw-w64 compilers
# (packages gcc-mingw-w64-x86-64-posix, g++-mingw-w64-x86-64-posix).
#
# The posix-thread variants are the ones to use: their libstdc++ has
# std::thread and std::mutex, which GoogleTest and the tests need; the
# win32-thread variants lack them.
#
# Everything is linked statically, so each .exe runs on its own, without
# libgcc_s, libstdc++ or libwinpthread DLLs beside it.
#
# The test binaries run through wine, which serves as the emulator for ctest
# and for the test discovery of GoogleTest. wine gets its own prefix in the
# build directory (it never touches ~/.wine), prints no debug chatter, and
# skips the Mono and Gecko installers and the menu builder, which want a
# display or the network and which a console program never needs.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TALSIFT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TALSIFT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALSIFT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TALSIFT_MINGW_TRIPLET}-windres)

# Headers and libraries come from the mingw-w64 sysroot only; programs
# (wine, gzip, the compilers) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TALSIFT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian's wine64 package puts its loader in /usr/lib/wine and only the wine
# package adds /usr/bin/wine; either will do.
find_program(TALSIFT_WINE NAMES wine64 wine PATHS /usr/lib/wine DOC "wine loader that runs the test binaries")
if(TALSIFT_WINE)
  set(TALSIFT_WINEPREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH "wine prefix for running the test binaries")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env
        WINEPREFIX=${TALSIFT_WINEPREFIX}
        WINEDEBUG=-all
        WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=
        ${TALSIFT_WINE})
endif()
