# Every JUCE build of the project that holds juce_audio_devices compiles a mended copy of it.
#
# JUCE 7.0.5's JACK device reads its active channels on the audio thread without the lock under
# which the message thread sets them. At configure time the module is copied into the build
# folder, our patch is applied to the copy, and juce::juce_audio_devices compiles the copy's
# juce_audio_devices.cpp in place of Debian's. The patch edits one source file and no header, so
# everything else goes on including Debian's headers, which are the copy's as well. Configuring
# fails when the patch no longer applies.

include(KragmoorJucePatch)

set(KGM_JUCE_AUDIO_DEVICES_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-audio-devices-jack-channels.patch")
set(KGM_JUCE_AUDIO_DEVICES_MODULES "${CMAKE_BINARY_DIR}/juce-audio-devices/modules")

# kgm_use_patched_juce_audio_devices(): makes juce::juce_audio_devices's source the patched
# copy's juce_audio_devices.cpp.
function(kgm_use_patched_juce_audio_devices)
    get_target_property(modules juce::juce_audio_devices INTERFACE_JUCE_MODULE_PATH)

    kgm_patch_juce_copy(
        WHAT "audio devices module"
        PATCH "${KGM_JUCE_AUDIO_DEVICES_PATCH}"
        MODULES "${modules}"
        DESTINATION "${KGM_JUCE_AUDIO_DEVICES_MODULES}"
        COPY juce_audio_devices
        EDITED juce_audio_devices/native/juce_linux_JackAudio.cpp
        NO_HEADERS)

    kgm_compile_patched_copy(
        TARGET juce::juce_audio_devices
        MODULE juce_audio_devices
        SOURCE juce_audio_devices.cpp
        WHAT "audio devices module"
        MODULES "${modules}"
        PATCHED "${KGM_JUCE_AUDIO_DEVICES_MODULES}")
endfunction()
