#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kgmtest
{
/** Draws a component on the window's background colour, as it would appear in the editor. */
inline juce::Image renderOnBackground (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff061430));
    component.paintEntireComponent (g, false);
    return image;
}

/** The picture on the window's background colour, scaled by `scale` (for a closer look). */
inline juce::Image onBackground (const juce::Image& picture, float scale = 1.0f)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) picture.getWidth() * scale), juce::roundToInt ((float) picture.getHeight() * scale), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff061430));
    g.drawImageTransformed (picture, juce::AffineTransform::scale (scale));
    return image;
}

/** Saves a picture as `<name>.png` in the folder named by KGM_SNAPSHOT_DIR, when it is set, so a
    developer can look at the panels; without it nothing is written. */
inline void saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("KGM_SNAPSHOT_DIR", {});
    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
        return;

    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    juce::PNGImageFormat png;
    if (auto stream = file.createOutputStream())
        png.writeImageToStream (image, *stream);
}

/** A picture of a screen of the display's size with the windows (the lowest first) where
    they stand on it, and the desktop's panels (the display outside its user area) drawn dark
    above them; whatever of a window lies off the display or under a panel is cut off, as on a
    real screen. */
inline juce::Image pictureOfScreen (std::initializer_list<juce::Component*> windows, juce::Rectangle<int> display, juce::Rectangle<int> userArea)
{
    juce::Image screen (juce::Image::RGB, display.getWidth(), display.getHeight(), true);
    juce::Graphics g (screen);
    g.fillAll (juce::Colour (0xff30343a));

    for (auto* window : windows)
    {
        const auto at = window->getScreenPosition() - display.getPosition();
        g.drawImageAt (window->createComponentSnapshot (window->getLocalBounds()), at.x, at.y);
    }

    juce::RectangleList<int> panels (display);
    panels.subtract (userArea);
    panels.offsetAll (-display.getPosition());
    g.setColour (juce::Colour (0xff101214));
    g.fillRectList (panels);
    return screen;
}

/** Whether any pixel inside `area` has exactly this colour. */
inline bool containsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (pixels.getPixelColour (x, y) == colour)
                return true;

    return false;
}
} // namespace kgmtest
