# Shared build pieces: one static library that compiles JUCE's modules once, and helpers
# for our own libraries, tests and benchmarks.

# Debian's JUCE leaves out its bundled codecs and compression: link the system's.
pkg_check_modules(KGM_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg zlib libpng libjpeg libcurl fontconfig)

# Settings that change JUCE's headers: every target that includes JUCE sees the same ones.
set(KGM_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_INCLUDE_ZLIB_CODE=0
    JUCE_INCLUDE_PNGLIB_CODE=0
    JUCE_INCLUDE_JPEGLIB_CODE=0
    JUCE_INCLUDE_FLAC_CODE=0
    JUCE_INCLUDE_OGGVORBIS_CODE=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_VST3_CAN_REPLACE_VST2=0)

# kgm_add_juce_modules(name MODULES ... [DEFINITIONS ...]): a static library that compiles the
# given JUCE modules once, with the project's JUCE settings plus DEFINITIONS. Its include paths
# and definitions travel to everything that links it.
function(kgm_add_juce_modules name)
    cmake_parse_arguments(ARG "" "" "MODULES;DEFINITIONS" ${ARGN})
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE ${ARG_MODULES}
        PUBLIC juce::juce_recommended_config_flags PkgConfig::KGM_SYSTEM_LIBS)
    target_compile_definitions(${name} PUBLIC ${KGM_JUCE_DEFINITIONS} ${ARG_DEFINITIONS})
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# Every JUCE build of the project compiles our mended copy of juce_core.
include(KragmoorJuceCore)
kgm_use_patched_juce_core()

# ... and of juce_gui_basics.
include(KragmoorJuceGuiBasics)
kgm_use_patched_juce_gui_basics()
# ... and of juce_audio_utils, whose device selector shows channel names in the interface
# language.
include(KragmoorJuceAudioUtils)
kgm_use_patched_juce_audio_utils()
# ... and of juce_audio_devices, whose JACK device reads its active channels under its lock.
include(KragmoorJuceAudioDevices)
kgm_use_patched_juce_audio_devices()

# kgm_juce: the modules of the program, shared by our libraries, the tests and both deliverables.
kgm_add_juce_modules(kgm_juce
    MODULES
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_cryptography)

# Flags for the project's own code (not JUCE's).
add_library(kgm_code_flags INTERFACE)
target_link_libraries(kgm_code_flags INTERFACE
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags)
target_compile_options(kgm_code_flags INTERFACE -Wno-sign-conversion -Wno-switch-enum)

# kgm_add_library(name FOLDER_SOURCES... LIBS ...): one static library per source folder.
function(kgm_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE kgm_code_flags)
    set_target_properties(${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# kgm_add_test(name SOURCES ... LIBS ... [TIMEOUT seconds] [OWN_DISPLAY]): one GoogleTest
# program per folder of tests/. Each test case runs in a process of its own with a private HOME
# (see TestMain.cpp); with OWN_DISPLAY also on a virtual display of its own.
function(kgm_add_test name)
    cmake_parse_arguments(ARG "OWN_DISPLAY" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE kgm_test_main ${ARG_LIBS} kgm_code_flags)
    kgm_add_sanitizer_defaults(${name})
    if(ARG_OWN_DISPLAY)
        kgm_run_tests_on_own_display(${name})
    endif()
    kgm_discover_tests(${name} TIMEOUT ${ARG_TIMEOUT})
endfunction()

# kgm_discover_tests(target [TIMEOUT seconds]): one CTest test per test case of a GoogleTest
# program (named Suite.Case as GoogleTest names it), listed when CTest starts. A case that
# skips exits with KGM_SKIPPED_EXIT_CODE (see tests/support/TestOutcome.h), the test's
# SKIP_RETURN_CODE; its output decides nothing, so a sanitizer's report, which exits with the
# sanitizer's own status, fails a case that skipped (cmake/KragmoorTestCases.cmake). The cases
# run through the target's CROSSCOMPILING_EMULATOR when it has one.
set(KGM_SKIPPED_EXIT_CODE 77)
function(kgm_discover_tests target)
    cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_cases_include.cmake")
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_cases.cmake")
    set(script "${PROJECT_SOURCE_DIR}/cmake/KragmoorTestCases.cmake")
    file(GENERATE OUTPUT "${include_file}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${target}>]==])
  if(NOT EXISTS [==[${list_file}]==]
     OR NOT [==[${list_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==]
     OR NOT [==[${list_file}]==] IS_NEWER_THAN [==[${script}]==]
     OR NOT [==[${list_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
    include([==[${script}]==])
    kgm_write_test_cases(PROGRAM [==[$<TARGET_FILE:${target}>]==] EMULATOR [==[${emulator}]==]
      LIST_FILE [==[${list_file}]==] TIMEOUT ${ARG_TIMEOUT}
      WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==] SKIP_CODE ${KGM_SKIPPED_EXIT_CODE})
  endif()
  include([==[${list_file}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# kgm_run_tests_on_own_display(target): CTest starts each test case of the program through
# tests/support/own-display.sh, which gives it a virtual display of its own, so that window
# tests running side by side never take each other's keyboard focus (an open popup menu closes
# when its program loses the focus). Call before kgm_discover_tests, which reads the
# property.
# Tests that CTest starts by a command of their own get their display from the same script:
# COMMAND ${KGM_OWN_DISPLAY} [--screen WIDTHxHEIGHT] program ...
set(KGM_OWN_DISPLAY "${PROJECT_SOURCE_DIR}/tests/support/own-display.sh")
function(kgm_run_tests_on_own_display target)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${KGM_OWN_DISPLAY}")
endfunction()

# kgm_add_benchmark(name SOURCES ... LIBS ...): a Google Benchmark program (not run by CTest).
function(kgm_add_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main kgm_code_flags)
endfunction()
