#pragma once

#include "nam/DSP.h"

#include <filesystem>
#include <memory>

namespace nam
{
/** Loads a `.nam` model file (a path made from UTF-8 text) into a model ready for reset().
    Loading does not prewarm. Throws LoadError, with a message a player can read, when the
    file cannot be read, is not JSON, or describes no model this runtime can run; it checks
    every size and the weight count before allocating, so a broken file never crashes it.
    Any thread except the audio thread. */
[[nodiscard]] std::unique_ptr<DSP> loadModel (const std::filesystem::path& path);
} // namespace nam
