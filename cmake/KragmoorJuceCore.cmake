# Every JUCE build of the project compiles a mended copy of Debian's juce_core module.
#
# JUCE 7.0.5's String writes past its buffer when it is made from bytes that are not
# well-formed UTF-8 (a HOME, a link, a folder entry's name, the clipboard), and its Linux
# directory iterator and special locations made text of such bytes unchecked; the special
# locations also took an empty or relative HOME as it was and opened the user's folder list
# whatever it was (a named pipe there blocked). Its XML reader took time quadratic in the
# length of an attribute's value of many references. At configure
# time the module is copied into the build folder, our patches are applied to the copy, and
# juce::juce_core compiles the copy's juce_core.cpp in place of Debian's (still once per JUCE
# build). The patches edit only files that juce_core.cpp
# includes, never a header, so everything else goes on including Debian's headers, which are
# the copy's as well. Configuring fails when a patch no longer applies.

include(KragmoorJucePatch)

set(KGM_JUCE_CORE_PATCH
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-core-ill-formed-utf8.patch"
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-core-xml-values.patch")

# kgm_use_patched_juce_core(): makes juce::juce_core's source the patched copy's juce_core.cpp.
function(kgm_use_patched_juce_core)
    get_target_property(modules juce::juce_core INTERFACE_JUCE_MODULE_PATH)
    set(patched "${CMAKE_BINARY_DIR}/juce-core/modules")
    set(editedFiles juce_core/text/juce_String.cpp juce_core/native/juce_linux_CommonFile.cpp juce_core/native/juce_linux_Files.cpp
                    juce_core/xml/juce_XmlDocument.cpp)

    kgm_patch_juce_copy(
        WHAT "core module"
        PATCH "${KGM_JUCE_CORE_PATCH}"
        MODULES "${modules}"
        DESTINATION "${patched}"
        COPY juce_core
        EDITED ${editedFiles}
        NO_HEADERS)

    kgm_compile_patched_copy(
        TARGET juce::juce_core
        MODULE juce_core
        SOURCE juce_core.cpp
        WHAT "core module"
        MODULES "${modules}"
        PATCHED "${patched}")
endfunction()
