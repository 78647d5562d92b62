# 32-bit Windows programs (the Windows 2000 and later build).
set(OVA_MINGW_PROCESSOR i686)
set(OVA_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
