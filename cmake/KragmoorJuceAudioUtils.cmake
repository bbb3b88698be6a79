# Every JUCE build of the project that holds juce_audio_utils compiles a mended copy of it.
#
# JUCE 7.0.5's audio device selector shows the channel names of its ALSA devices ("channel 1",
# "channel 2" ...), which JUCE makes itself in English, untranslated. At configure time the
# module is copied into the build folder, our patch is applied to the copy, and
# juce::juce_audio_utils compiles the copy's juce_audio_utils.cpp in place of Debian's. The
# patch edits one source file and no header, so everything else goes on including Debian's
# headers, which are the copy's as well. Configuring fails when the patch no longer applies.

include(KragmoorJucePatch)

set(KGM_JUCE_AUDIO_UTILS_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-audio-utils-channel-names.patch")

# The patched copy's modules folder, for the tests that read the selector's texts.
set(KGM_JUCE_AUDIO_UTILS_MODULES "${CMAKE_BINARY_DIR}/juce-audio-utils/modules")

# kgm_use_patched_juce_audio_utils(): makes juce::juce_audio_utils's source the patched copy's
# juce_audio_utils.cpp.
function(kgm_use_patched_juce_audio_utils)
    get_target_property(modules juce::juce_audio_utils INTERFACE_JUCE_MODULE_PATH)
    set(editedFiles juce_audio_utils/gui/juce_AudioDeviceSelectorComponent.cpp)

    kgm_patch_juce_copy(
        WHAT "audio utils module"
        PATCH "${KGM_JUCE_AUDIO_UTILS_PATCH}"
        MODULES "${modules}"
        DESTINATION "${KGM_JUCE_AUDIO_UTILS_MODULES}"
        COPY juce_audio_utils
        EDITED ${editedFiles}
        NO_HEADERS)

    kgm_compile_patched_copy(
        TARGET juce::juce_audio_utils
        MODULE juce_audio_utils
        SOURCE juce_audio_utils.cpp
        WHAT "audio utils module"
        MODULES "${modules}"
        PATCHED "${KGM_JUCE_AUDIO_UTILS_MODULES}")
endfunction()
