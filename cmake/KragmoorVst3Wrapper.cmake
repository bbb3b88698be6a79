# The VST3 plug-in compiles a mended copy of JUCE's VST3 wrapper instead of Debian's.
#
# JUCE 7.0.5's wrapper trusts the lengths in the state a host hands it and copies a channel map
# on every processed block. At configure time the plug-in client module (and the one header of
# juce_audio_processors that its audio remapping lives in) is copied into the build folder, our
# patch is applied to the copy, and the VST3 wrapper target is pointed at it. Nothing of JUCE
# is kept in the repository; configuring fails when the patch no longer applies to the JUCE
# that was found.

set(KGM_VST3_WRAPPER_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-vst3-wrapper.patch")

# kgm_use_patched_vst3_wrapper(target): makes juce::juce_audio_plugin_client_VST3 (the sources
# every juce_add_plugin VST3 target compiles) use the patched copy, and lets `target` (the VST3
# target of juce_add_plugin) find the copy's headers before Debian's, so that the wrapper sees
# one set of the module's headers.
function(kgm_use_patched_vst3_wrapper target)
    find_program(KGM_PATCH_PROGRAM patch)
    if(NOT KGM_PATCH_PROGRAM)
        message(FATAL_ERROR "The VST3 wrapper is patched at configure time and needs the 'patch' program (Debian package patch; ./setup.sh installs it)")
    endif()

    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(root "${CMAKE_BINARY_DIR}/juce-vst3-wrapper")
    set(stage "${root}/stage")
    set(patched "${root}/modules")

    # The files the patch edits, relative to the modules folder.
    set(editedFiles
        juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
        juce_audio_processors/format_types/juce_VST3Common.h)

    file(REMOVE_RECURSE "${stage}")
    file(COPY "${modules}/juce_audio_plugin_client" DESTINATION "${stage}")
    file(COPY "${modules}/juce_audio_processors/format_types/juce_VST3Common.h"
         DESTINATION "${stage}/juce_audio_processors/format_types")

    # JUCE's files have Windows line ends; the patch is written with plain ones.
    foreach(file IN LISTS editedFiles)
        file(READ "${stage}/${file}" text)
        string(REPLACE "\r\n" "\n" text "${text}")
        file(WRITE "${stage}/${file}" "${text}")
    endforeach()

    execute_process(
        COMMAND "${KGM_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch
                -p1 -d "${stage}" -i "${KGM_VST3_WRAPPER_PATCH}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR
            "The VST3 wrapper patch does not apply to JUCE ${JUCE_VERSION} in ${modules}.\n"
            "It was written for JUCE 7.0.5; see ${KGM_VST3_WRAPPER_PATCH}.\n${output}")
    endif()

    # Files move from the stage only when they changed, so that configuring again does not
    # rebuild the wrapper.
    file(GLOB_RECURSE stagedFiles LIST_DIRECTORIES FALSE RELATIVE "${stage}" "${stage}/*")
    foreach(file IN LISTS stagedFiles)
        get_filename_component(folder "${patched}/${file}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${stage}/${file}" "${patched}/${file}" ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE "${stage}")

    get_target_property(wrapperTarget juce::juce_audio_plugin_client_VST3 ALIASED_TARGET)
    get_target_property(sources ${wrapperTarget} INTERFACE_SOURCES)
    set(patchedSources)
    foreach(source IN LISTS sources)
        string(REPLACE "${modules}/juce_audio_plugin_client/" "${patched}/juce_audio_plugin_client/" source "${source}")
        list(APPEND patchedSources "${source}")
    endforeach()

    set(wrapperSource "${patched}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp")
    if(NOT wrapperSource IN_LIST patchedSources)
        message(FATAL_ERROR "The VST3 wrapper target of JUCE ${JUCE_VERSION} does not compile ${modules}/juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp; the patched wrapper cannot replace it")
    endif()
    set_property(TARGET ${wrapperTarget} PROPERTY INTERFACE_SOURCES ${patchedSources})
    target_include_directories(${target} BEFORE PRIVATE "${patched}")

    # A changed patch or an updated JUCE package configures again, and so checks again.
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        "${KGM_VST3_WRAPPER_PATCH}"
        "${modules}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp"
        "${modules}/juce_audio_processors/format_types/juce_VST3Common.h")
    message(STATUS "VST3 wrapper: JUCE ${JUCE_VERSION} patched with ${KGM_VST3_WRAPPER_PATCH}")
endfunction()
