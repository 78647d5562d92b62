# Shared by the two toolchain files: cross-compile Windows GUI programs with MinGW-w64.
# OVA_MINGW_THREADS picks the compiler variant: "posix" (std::thread and std::mutex, which
# GoogleTest needs; links winpthread) or "win32" (no winpthread, so the programs import nothing
# that Windows 2000 lacks). The shipped programs come from the win32 variant.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${OVA_MINGW_PROCESSOR})

if(NOT DEFINED OVA_MINGW_THREADS)
  set(OVA_MINGW_THREADS posix)
endif()
set(OVA_MINGW_THREADS ${OVA_MINGW_THREADS} CACHE STRING "MinGW-w64 thread model: posix or win32")
# try_compile projects get the toolchain file again and need the same choice.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OVA_MINGW_THREADS)

set(CMAKE_C_COMPILER   ${OVA_MINGW_TRIPLET}-gcc-${OVA_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${OVA_MINGW_TRIPLET}-g++-${OVA_MINGW_THREADS})
set(CMAKE_RC_COMPILER  ${OVA_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OVA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
