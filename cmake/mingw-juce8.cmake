# mingw-w64 against JUCE 8: JUCE 8 is written for MSVC and the Windows SDK. What it needs beyond
# Debian's mingw-w64 10 comes from here, for every target that compiles or includes the modules:
# - the newer Direct2D and UI Automation headers of mingw-w64 14 (BRELVANA_MINGW_HEADERS, an
#   extracted folder), searched before the system's;
# - scripts/windows/juce8-shims: a prelude read before every C++ file and two wrapper headers;
# - Windows 10 TH2 and later interfaces (ID2D1DeviceContext3 and up) declared;
# - the system libraries, which JUCE 8 names only through #pragma comment (lib), ignored by GCC.
# The framework's own sources also need scripts/windows/juce-8.0.4-mingw.patch.
set(BRELVANA_MINGW_HEADERS "" CACHE PATH "mingw-w64 14 headers (d2d1_3.h and others) for a JUCE 8 build")
if(NOT EXISTS "${BRELVANA_MINGW_HEADERS}/d2d1_3.h")
    message(FATAL_ERROR "JUCE 8 with mingw-w64 needs BRELVANA_MINGW_HEADERS: a folder with mingw-w64 14's d2d1_3.h and its companions")
endif()

set(brelvana_juce8_shims "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows/juce8-shims")
target_compile_options(brelvana_juce PUBLIC
    "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${brelvana_juce8_shims}/juce8_mingw_prelude.h>")
target_include_directories(brelvana_juce BEFORE PUBLIC "${brelvana_juce8_shims}")
target_include_directories(brelvana_juce SYSTEM BEFORE PUBLIC "${BRELVANA_MINGW_HEADERS}")
target_compile_definitions(brelvana_juce PUBLIC NTDDI_VERSION=0x0A000002)
target_link_libraries(brelvana_juce PUBLIC
    d2d1 dwrite d3d11 dxgi dcomp dxguid dbghelp sapi
    uuid wsock32 wininet version ole32 oleaut32 ws2_32 imm32 comdlg32 comctl32 dwmapi shlwapi rpcrt4 winmm)
