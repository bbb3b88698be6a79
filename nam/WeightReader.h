#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nam
{
/** Hands out a model's weights in file order. Borrows the weights, which must outlive it.
    Loaders check the total count against the config before building; this is the second
    guard that every weight is used exactly once. */
class WeightReader
{
public:
    WeightReader (const std::vector<float>& weights, std::string where);

    /** The next `count` weights; throws LoadError when fewer remain. */
    [[nodiscard]] const float* take (std::size_t count);

    /** The next weight. */
    [[nodiscard]] float takeOne() { return *take (1); }

    /** Throws LoadError unless every weight was taken. */
    void expectEnd() const;

private:
    const std::vector<float>& weights;
    std::size_t position = 0;
    std::string where;
};
} // namespace nam
