# Every JUCE build of the project compiles a mended copy of Debian's juce_gui_basics module.
#
# JUCE 7.0.5 on X11 gives every display its whole area as its user area, so windows and the
# constrainers take no notice of the desktop's panels; its popup menus go by the whole area
# anyway; and it drops the sideways wheel (buttons 6 and 7). At configure time the module is
# copied into the build folder, our patch is applied to the copy, and juce::juce_gui_basics
# compiles the copy's juce_gui_basics.cpp in place of Debian's (still once per JUCE build). The
# patch edits only files that juce_gui_basics.cpp includes, never a header, so everything else
# goes on including Debian's headers, which are the copy's as well. Configuring fails when the
# patch no longer applies.

include(KragmoorJucePatch)

set(KGM_JUCE_GUI_BASICS_PATCH "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-gui-basics-x11.patch")

# kgm_use_patched_juce_gui_basics(): makes juce::juce_gui_basics's source the patched copy's
# juce_gui_basics.cpp.
function(kgm_use_patched_juce_gui_basics)
    get_target_property(modules juce::juce_gui_basics INTERFACE_JUCE_MODULE_PATH)
    set(patched "${CMAKE_BINARY_DIR}/juce-gui-basics/modules")

    # The copy's headers must stay Debian's, which the rest of the program includes.
    kgm_patch_juce_copy(
        WHAT "GUI basics module"
        PATCH "${KGM_JUCE_GUI_BASICS_PATCH}"
        MODULES "${modules}"
        DESTINATION "${patched}"
        COPY juce_gui_basics
        EDITED juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp
               juce_gui_basics/menus/juce_PopupMenu.cpp
        NO_HEADERS)

    kgm_compile_patched_copy(
        TARGET juce::juce_gui_basics
        MODULE juce_gui_basics
        SOURCE juce_gui_basics.cpp
        WHAT "GUI basics module"
        MODULES "${modules}"
        PATCHED "${patched}")
endfunction()
