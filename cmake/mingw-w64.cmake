# Cross-building the Qt-free Windows code with Debian's MinGW-w64 (POSIX threads), linked fully
# static so that the executables run under Wine without any DLL of the tool chain.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-shared.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
