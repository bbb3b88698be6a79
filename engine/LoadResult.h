#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace kgm
{
/** How a file load into a block ended. A plain value. */
struct LoadResult
{
    enum class Outcome
    {
        loaded,    ///< the file is in the block (or the block was emptied as asked)
        failed,    ///< nothing changed; `error` says why
        superseded ///< a newer load, an unload, a removal or a new chain came first: nothing to show
    };

    Outcome outcome = Outcome::loaded;
    juce::String error; ///< translated message when failed, else empty
};

/** The completion callback of AmpEngine::loadFile. */
using LoadCallback = std::function<void (const LoadResult&)>;
} // namespace kgm
