# Cross-compiles for 64-bit Windows with Debian's mingw-w64, posix thread model (the framework uses
# std::mutex and std::thread), linked statically so that no MinGW DLL has to travel with a binary.
#
# BRELVANA_WIN_PREFIX: where the Windows builds of the libraries that Debian does not package for
# mingw (libpng, libjpeg-turbo, GoogleTest) are installed. The framework's own CMake package is the
# host's (Debian's juce-modules-source), found through the package search path below; its juceaide
# is a host program, which is what the build runs.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_AR ${mingw_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT BRELVANA_WIN_PREFIX)
    set(BRELVANA_WIN_PREFIX "$ENV{BRELVANA_WIN_PREFIX}")
endif()
# Kept for try_compile projects, which see only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRELVANA_WIN_PREFIX)

# Libraries and headers come from the mingw sysroot and the prefix only; the framework's package
# config lives under the host's /usr, which is searched for packages alone.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet} ${BRELVANA_WIN_PREFIX})
set(CMAKE_PREFIX_PATH ${BRELVANA_WIN_PREFIX} /usr/lib/x86_64-linux-gnu/cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# No libgcc, libstdc++ or winpthread DLL at run time, for the tool and the plug-ins alike.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The static zlib, not the import library of zlib1.dll that a plain search would find first.
if(EXISTS /usr/${mingw_triplet}/lib/libz.a)
    set(ZLIB_LIBRARY /usr/${mingw_triplet}/lib/libz.a CACHE FILEPATH "zlib for Windows, static")
    set(ZLIB_INCLUDE_DIR /usr/${mingw_triplet}/include CACHE PATH "zlib's headers for Windows")
endif()
