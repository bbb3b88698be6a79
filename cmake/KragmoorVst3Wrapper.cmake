# The VST3 plug-in compiles a mended copy of JUCE's VST3 wrapper instead of Debian's.
#
# JUCE 7.0.5's wrapper trusts the lengths in the state a host hands it, lets an exception from
# reading or making a state (the memory run out) leave the host's call, and copies a channel map
# on every processed block. At configure time the plug-in client module (and the one header of
# juce_audio_processors that its audio remapping lives in) is copied into the build folder, our
# patch is applied to the copy, and the VST3 wrapper target is pointed at it. Nothing of JUCE
# is kept in the repository; configuring fails when the patch no longer applies to the JUCE
# that was found.

include(KragmoorJucePatch)

set(KGM_VST3_WRAPPER_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-vst3-wrapper.patch")

# kgm_use_patched_vst3_wrapper(target): makes juce::juce_audio_plugin_client_VST3 (the sources
# every juce_add_plugin VST3 target compiles) use the patched copy, and lets `target` (the VST3
# target of juce_add_plugin) find the copy's headers before Debian's, so that the wrapper sees
# one set of the module's headers.
function(kgm_use_patched_vst3_wrapper target)
    get_target_property(modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
    set(patched "${CMAKE_BINARY_DIR}/juce-vst3-wrapper/modules")

    kgm_patch_juce_copy(
        WHAT "VST3 wrapper"
        PATCH "${KGM_VST3_WRAPPER_PATCH}"
        MODULES "${modules}"
        DESTINATION "${patched}"
        COPY
            juce_audio_plugin_client
            juce_audio_processors/format_types/juce_VST3Common.h
        EDITED
            juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
            juce_audio_processors/format_types/juce_VST3Common.h)

    kgm_compile_patched_copy(
        TARGET juce::juce_audio_plugin_client_VST3
        MODULE juce_audio_plugin_client
        SOURCE juce_audio_plugin_client_VST3.cpp
        WHAT "VST3 wrapper"
        MODULES "${modules}"
        PATCHED "${patched}")
    target_include_directories(${target} BEFORE PRIVATE "${patched}")
endfunction()
