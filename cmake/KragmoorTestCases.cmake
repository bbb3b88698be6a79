# Read by CTest, not by the configure step: turns the test cases of one GoogleTest program into
# CTest tests, one process per case (see kgm_discover_tests in KragmoorTargets.cmake).
#
# The cases are listed when CTest starts, so a case added since the last configure runs without
# one; the list is kept beside the program and made again only when the program (or this file)
# is newer. A case that skips counts as skipped through its exit status only (SKIP_RETURN_CODE,
# see tests/support/TestOutcome.h), never through the "[  SKIPPED ]" line GoogleTest prints: a
# sanitizer's report changes the exit status to its own, so it fails a case that skipped
# before or after it.

# kgm_write_test_cases(PROGRAM path EMULATOR command LIST_FILE path TIMEOUT seconds
#                      WORKING_DIRECTORY path SKIP_CODE code): writes LIST_FILE, the add_test
# and set_tests_properties calls of every case of PROGRAM, started through EMULATOR when set.
function(kgm_write_test_cases)
    cmake_parse_arguments(ARG "" "PROGRAM;EMULATOR;LIST_FILE;TIMEOUT;WORKING_DIRECTORY;SKIP_CODE" "" ${ARGN})

    execute_process(
        COMMAND ${ARG_EMULATOR} "${ARG_PROGRAM}" --gtest_list_tests
        WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
        TIMEOUT 60
        OUTPUT_VARIABLE listing
        ERROR_VARIABLE errors
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Listing the test cases of ${ARG_PROGRAM} failed (${result}):\n${listing}${errors}")
    endif()

    # "Suite." (or "Prefix/Suite.  # TypeParam = ...") starts a suite; "  Case" (or
    # "  Case/Name  # GetParam() = ...") is one of its cases. Names are C++ identifiers, digits
    # and slashes only, so they need no escaping in the commands below.
    string(REPLACE ";" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(launcher "")
    if(ARG_EMULATOR)
        set(launcher "[==[${ARG_EMULATOR}]==]")
    endif()
    set(suite "")
    set(script "")
    set(count 0)
    foreach(line IN LISTS lines)
        if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
            set(suite "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$" AND NOT suite STREQUAL "")
            set(name "${suite}.${CMAKE_MATCH_1}")
            string(APPEND script "add_test([==[${name}]==] ${launcher} [==[${ARG_PROGRAM}]==] [==[--gtest_filter=${name}]==] --gtest_also_run_disabled_tests)\n")
            string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES TIMEOUT ${ARG_TIMEOUT} SKIP_RETURN_CODE ${ARG_SKIP_CODE} WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==])\n")
            if(name MATCHES "(^|[./])DISABLED_")
                string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
            endif()
            math(EXPR count "${count} + 1")
        elseif(NOT line STREQUAL "")
            message(FATAL_ERROR "${ARG_PROGRAM} --gtest_list_tests: a line that is neither a suite nor a case: \"${line}\"")
        endif()
    endforeach()

    if(count EQUAL 0)
        message(FATAL_ERROR "${ARG_PROGRAM} lists no test case")
    endif()

    file(WRITE "${ARG_LIST_FILE}" "${script}")
endfunction()
