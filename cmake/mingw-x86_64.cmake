# 64-bit Windows programs (x64 Windows; their memory scan reaches 64-bit processes).
set(OVA_MINGW_PROCESSOR x86_64)
set(OVA_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
