# Sanitizer and fuzzing builds. Included by the top-level CMakeLists.txt before any target is
# made, so the flags reach everything, JUCE's modules included.
#
# KGM_SANITIZE=address  AddressSanitizer with UndefinedBehaviorSanitizer and LeakSanitizer
# KGM_SANITIZE=thread   ThreadSanitizer
# KGM_FUZZ=ON           the libFuzzer targets of fuzz/ (clang only); implies "address" and adds
#                       libFuzzer's coverage instrumentation to every object
#
# Each sanitizer build defines KGM_SANITIZER_BUILD=1: the test support then leaves malloc alone
# (the sanitizers replace it themselves) and the tests that count allocations skip.

set(KGM_SANITIZE "" CACHE STRING "Sanitizer build: address, thread or empty")
set_property(CACHE KGM_SANITIZE PROPERTY STRINGS "" address thread)
option(KGM_FUZZ "Build the libFuzzer targets in fuzz/ (clang; AddressSanitizer and UndefinedBehaviorSanitizer on everything)" OFF)

if(KGM_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KGM_FUZZ needs clang for C and C++ (libFuzzer): configure with CC=clang-14 CXX=clang++-14")
    endif()
    if(KGM_SANITIZE STREQUAL "")
        set(KGM_SANITIZE address CACHE STRING "Sanitizer build: address, thread or empty" FORCE)
    elseif(NOT KGM_SANITIZE STREQUAL "address")
        message(FATAL_ERROR "KGM_FUZZ runs with AddressSanitizer: leave KGM_SANITIZE empty or set it to address")
    endif()
endif()

# kgm_add_sanitizer_defaults(target): builds the sanitizer options (suppressions, stacks) into
# an executable, so that it runs the same way from CTest, from a shell or from a debugger.
# Does nothing in a build without sanitizers.
function(kgm_add_sanitizer_defaults target)
    if(KGM_SANITIZE)
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/SanitizerDefaults.cpp")
        target_compile_definitions(${target} PRIVATE KGM_SANITIZER_SUPPRESSIONS_DIR="${KGM_SANITIZER_SUPPRESSIONS_DIR}")
    endif()
endfunction()

# kgm_add_planted_reports(target): in a sanitizer build, the program commits the fault that
# KGM_PLANT_SANITIZER_REPORT names as it starts, or while it runs (tests/support/PlantedReports.cpp;
# KGM_PLANTED_REPORTS=1 tells the program to start the latter), so that the sanitizer suite's own
# tests see a report in it fail the test that started it. Does nothing in a build without
# sanitizers: a program made for players never carries it.
function(kgm_add_planted_reports target)
    if(KGM_SANITIZE)
        target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/PlantedReports.cpp")
        target_compile_definitions(${target} PRIVATE KGM_PLANTED_REPORTS=1)
    endif()
endfunction()

# The command that tests put in front of theirs when they start the real program: a sanitizer
# report that any process below it writes fails the test, also one the test would not see
# (tests/support/catch-sanitizer-reports.sh). Without sanitizers it only runs the command.
set(KGM_CATCH_SANITIZER_REPORTS "${PROJECT_SOURCE_DIR}/tests/support/catch-sanitizer-reports.sh")

if(KGM_SANITIZE STREQUAL "")
    return()
endif()

# Line tables are enough for readable stacks and keep the objects small.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(kgmLineTables -gline-tables-only)
else()
    set(kgmLineTables -g1)
endif()

if(KGM_SANITIZE STREQUAL "address")
    # Undefined behaviour stops the program at its first report, as memory errors do, through
    # the runtime option halt_on_error (see SanitizerDefaults.cpp) rather than
    # -fno-sanitize-recover: a check compiled as unrecoverable stops even where a suppression
    # matches.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer ${kgmLineTables})
    add_link_options(-fsanitize=address,undefined)
elseif(KGM_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer ${kgmLineTables})
    add_link_options(-fsanitize=thread)
else()
    message(FATAL_ERROR "KGM_SANITIZE must be address, thread or empty, not \"${KGM_SANITIZE}\"")
endif()

# clang links its sanitizer runtime into programs only: a plug-in takes the runtime's functions
# from the program that loads it, so its link must allow undefined symbols. This overrides the
# --no-undefined that JUCE puts on plug-in targets, as it comes after it on the command line.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    string(APPEND CMAKE_SHARED_MODULE_CREATE_CXX_FLAGS " -Wl,-z,undefs")
    string(APPEND CMAKE_SHARED_LIBRARY_CREATE_CXX_FLAGS " -Wl,-z,undefs")
endif()

if(KGM_FUZZ)
    # Coverage for the fuzzer in every object; the fuzz targets alone link libFuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

add_compile_definitions(KGM_SANITIZER_BUILD=1)

# The suppressions: one file in the source tree, each entry under a comment that gives its
# reason. Every sanitizer runtime rejects the entry kinds of the others, so the file is split
# by kind into one file per runtime in the build tree; the test programs and the fuzz targets
# name those files in their built-in sanitizer options.
set(KGM_SANITIZER_SUPPRESSIONS "${PROJECT_SOURCE_DIR}/tests/sanitizers.supp")
set(KGM_SANITIZER_SUPPRESSIONS_DIR "${CMAKE_BINARY_DIR}/sanitizers")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KGM_SANITIZER_SUPPRESSIONS}")

foreach(kgmTool asan lsan ubsan tsan)
    set(kgmSuppressions_${kgmTool} "")
endforeach()

file(STRINGS "${KGM_SANITIZER_SUPPRESSIONS}" kgmLines)
set(kgmComment "")
foreach(kgmLine IN LISTS kgmLines)
    if(kgmLine MATCHES "^#")
        string(APPEND kgmComment "${kgmLine}\n")
        continue()
    elseif(kgmLine MATCHES "^[ \t]*$")
        set(kgmComment "")
        continue()
    elseif(kgmLine MATCHES "^leak:")
        set(kgmTool lsan)
    elseif(kgmLine MATCHES "^(race|race_top|mutex|thread|signal|deadlock|called_from_lib):")
        set(kgmTool tsan)
    elseif(kgmLine MATCHES "^(interceptor_name|interceptor_via_fun|interceptor_via_lib|odr_violation):")
        set(kgmTool asan)
    elseif(kgmLine MATCHES "^[a-z-]+:")
        set(kgmTool ubsan)
    else()
        message(FATAL_ERROR "${KGM_SANITIZER_SUPPRESSIONS}: not a suppression: ${kgmLine}")
    endif()
    if(kgmComment STREQUAL "")
        message(FATAL_ERROR "${KGM_SANITIZER_SUPPRESSIONS}: give the reason in a comment above: ${kgmLine}")
    endif()
    string(APPEND kgmSuppressions_${kgmTool} "${kgmComment}${kgmLine}\n")
    set(kgmComment "")
endforeach()

foreach(kgmTool asan lsan ubsan tsan)
    file(CONFIGURE OUTPUT "${KGM_SANITIZER_SUPPRESSIONS_DIR}/${kgmTool}.supp" CONTENT "${kgmSuppressions_${kgmTool}}")
endforeach()
