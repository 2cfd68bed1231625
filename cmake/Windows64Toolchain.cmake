# A 64-bit Windows build of the same sources. The product is the 32-bit one (WindowsToolchain.cmake); this
# one exists so that the Windows code can be run under Wine on machines whose kernel runs no 32-bit code.
set (PLUGSTALL_MINGW_TRIPLE x86_64-w64-mingw32)
include ("${CMAKE_CURRENT_LIST_DIR}/WindowsToolchain.cmake")
