# Mended copies of parts of Debian's JUCE, made at configure time (see KragmoorVst3Wrapper.cmake,
# KragmoorJuceCore.cmake and KragmoorJuceGuiBasics.cmake). Nothing of JUCE is kept in the
# repository, only our patches.

# kgm_patch_juce_copy(WHAT name PATCH files... MODULES folder DESTINATION folder COPY paths...
#                     EDITED files... [NO_HEADERS]): copies the files and folders COPY (relative
# to JUCE's modules folder MODULES) into DESTINATION and applies the PATCH files to the copy in
# their order (patch -p1 from the modules folder); WHAT names the mended part in messages.
# EDITED names the files the patches edit: JUCE's files have Windows line ends, our patches
# plain ones, so these are made plain first. With NO_HEADERS configuring fails unless the
# patches together edit exactly the EDITED files and none of them is a header (a copy whose
# header differed from Debian's, which the rest of the program includes, would give the
# program two definitions of one class). Configuring fails when a patch does not apply. Files move into DESTINATION only when they
# changed, so that configuring again rebuilds nothing; a changed patch or JUCE package
# configures again, and so checks again.
function(kgm_patch_juce_copy)
    cmake_parse_arguments(ARG "NO_HEADERS" "WHAT;MODULES;DESTINATION" "PATCH;COPY;EDITED" ${ARGN})

    if(ARG_NO_HEADERS)
        set(patchedFiles)
        foreach(patchFile IN LISTS ARG_PATCH)
            file(STRINGS "${patchFile}" filesOfPatch REGEX "^\\+\\+\\+ b/")
            list(TRANSFORM filesOfPatch REPLACE "^\\+\\+\\+ b/([^\t]*).*$" "\\1")
            list(APPEND patchedFiles ${filesOfPatch})
        endforeach()
        list(REMOVE_DUPLICATES patchedFiles)
        set(editedFiles ${ARG_EDITED})
        list(SORT patchedFiles)
        list(SORT editedFiles)
        if(NOT patchedFiles STREQUAL editedFiles OR editedFiles MATCHES "\\.(h|hpp)(;|$)")
            message(FATAL_ERROR "The patches ${ARG_PATCH} edit ${patchedFiles}; the copy of the ${ARG_WHAT} may differ from Debian's only in ${editedFiles}, and in no header")
        endif()
    endif()

    find_program(KGM_PATCH_PROGRAM patch)
    if(NOT KGM_PATCH_PROGRAM)
        message(FATAL_ERROR "JUCE's ${ARG_WHAT} is patched at configure time and needs the 'patch' program (Debian package patch; ./setup.sh installs it)")
    endif()

    set(stage "${ARG_DESTINATION}-stage")
    file(REMOVE_RECURSE "${stage}")

    foreach(path IN LISTS ARG_COPY)
        get_filename_component(folder "${stage}/${path}" DIRECTORY)
        file(COPY "${ARG_MODULES}/${path}" DESTINATION "${folder}")
    endforeach()

    foreach(file IN LISTS ARG_EDITED)
        file(READ "${stage}/${file}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${stage}/${file}" "${text}")
    endforeach()

    foreach(patchFile IN LISTS ARG_PATCH)
        execute_process(
            COMMAND "${KGM_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                    -p1 -d "${stage}" -i "${patchFile}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR
                "The ${ARG_WHAT} patch does not apply to JUCE ${JUCE_VERSION} in ${ARG_MODULES}.\n"
                "It was written for JUCE 7.0.5; see ${patchFile}.\n${output}")
        endif()
    endforeach()

    file(GLOB_RECURSE stagedFiles LIST_DIRECTORIES FALSE RELATIVE "${stage}" "${stage}/*")
    foreach(file IN LISTS stagedFiles)
        get_filename_component(folder "${ARG_DESTINATION}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${stage}/${file}" "${ARG_DESTINATION}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${stage}")

    set(watched "${ARG_PATCH}")
    foreach(file IN LISTS ARG_EDITED)
        list(APPEND watched "${ARG_MODULES}/${file}")
    endforeach()
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${watched})
    list(JOIN ARG_PATCH ", " patchNames)
    message(STATUS "${ARG_WHAT}: JUCE ${JUCE_VERSION} patched with ${patchNames}")
endfunction()

# kgm_compile_patched_copy(TARGET juceTarget MODULE name SOURCE file WHAT name MODULES folder
#                          PATCHED folder): makes the JUCE interface target TARGET compile the
# patched copy's sources of MODULE (below PATCHED) in place of Debian's (below MODULES).
# Configuring fails when the target does not compile MODULE's SOURCE, which the copy replaces.
function(kgm_compile_patched_copy)
    cmake_parse_arguments(ARG "" "TARGET;MODULE;SOURCE;WHAT;MODULES;PATCHED" "" ${ARGN})

    get_target_property(juceTarget ${ARG_TARGET} ALIASED_TARGET)
    get_target_property(sources ${juceTarget} INTERFACE_SOURCES)
    set(patchedSources)
    foreach(source IN LISTS sources)
        string(REPLACE "${ARG_MODULES}/${ARG_MODULE}/" "${ARG_PATCHED}/${ARG_MODULE}/" source "${source}")
        list(APPEND patchedSources "${source}")
    endforeach()

    if(NOT "${ARG_PATCHED}/${ARG_MODULE}/${ARG_SOURCE}" IN_LIST patchedSources)
        message(FATAL_ERROR "${ARG_TARGET} of JUCE ${JUCE_VERSION} does not compile ${ARG_MODULES}/${ARG_MODULE}/${ARG_SOURCE}; the patched ${ARG_WHAT} cannot replace it")
    endif()
    set_property(TARGET ${juceTarget} PROPERTY INTERFACE_SOURCES ${patchedSources})
endfunction()
