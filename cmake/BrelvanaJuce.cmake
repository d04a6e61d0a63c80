# Builds a set of JUCE modules into one static library, so that every target that needs them
# links the same objects instead of compiling the modules again.
function(brelvana_add_juce_library name)
    cmake_parse_arguments(ARG "" "" "MODULES;DEFINITIONS" ${ARGN})
    add_library(${name} STATIC)
    target_link_libraries(${name} PRIVATE ${ARG_MODULES})
    # The framework's optimisation flags, where it defines them (a JUCE configured for its modules
    # only does not).
    if(TARGET juce::juce_recommended_config_flags)
        target_link_libraries(${name} PUBLIC juce::juce_recommended_config_flags)
    endif()
    target_compile_definitions(${name} PUBLIC
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        ${ARG_DEFINITIONS})
    # Dependents see the modules' headers and definitions without compiling their sources.
    target_include_directories(${name} INTERFACE
        $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE
        $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    # Hidden, as the framework builds a plug-in's code: a plug-in that links these objects exports
    # only its entry points, and a program that links them is unchanged.
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON)
    # Debian's JUCE uses the system's libpng and libjpeg, which the framework's own targets add
    # to the executable rather than to the graphics module.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(${name} PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endfunction()

# The framework's headers, precompiled: they are most of the time it takes to compile one of the
# tool's files. Libraries and programs differ in position-independent code, which a precompiled
# header must agree with, so there is one for each: brelvana_support's serves every library,
# brelvana-probe's every program, and the other targets reuse them (BRELVANA_PRECOMPILED_HEADERS).
function(brelvana_use_precompiled_juce)
    if(NOT BRELVANA_PRECOMPILED_HEADERS)
        return()
    endif()
    foreach(target IN LISTS ARGN)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            set(owner brelvana-probe)
        else()
            set(owner brelvana_support)
        endif()
        if(target STREQUAL owner)
            target_precompile_headers(${target} PRIVATE <juce_audio_processors/juce_audio_processors.h>)
            # clang records the time of every header in it, and refuses it when the generated
            # header that includes the framework's is newer, as in a fresh build that ccache fills.
            if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
                target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
            endif()
        else()
            target_precompile_headers(${target} REUSE_FROM ${owner})
        endif()
    endforeach()
endfunction()
