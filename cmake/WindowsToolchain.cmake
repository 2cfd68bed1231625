# Cross-compiles the installer as a 32-bit Windows program with MinGW-w64 (i686, posix threads):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/WindowsToolchain.cmake ...
# scripts/build-windows.sh does that, with the host tools and the libraries it needs.
set (CMAKE_SYSTEM_NAME Windows)

set (CMAKE_SYSTEM_PROCESSOR x86)
set (PLUGSTALL_MINGW_TRIPLE i686-w64-mingw32)

# The posix flavour: JUCE's threads need std::thread and std::mutex, which the win32 flavour lacks.
set (CMAKE_C_COMPILER ${PLUGSTALL_MINGW_TRIPLE}-gcc-posix)
set (CMAKE_CXX_COMPILER ${PLUGSTALL_MINGW_TRIPLE}-g++-posix)
set (CMAKE_ASM_COMPILER ${PLUGSTALL_MINGW_TRIPLE}-gcc-posix)
set (CMAKE_RC_COMPILER ${PLUGSTALL_MINGW_TRIPLE}-windres)

set (CMAKE_FIND_ROOT_PATH /usr/${PLUGSTALL_MINGW_TRIPLE})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything the program needs is linked in, so it runs with nothing but Windows' own DLLs.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
