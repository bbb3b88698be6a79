/*
 * Hands out borrowed weights in file order by advancing a position, then checks that the model
 * used exactly all of them.
 */
#include "nam/WeightReader.h"

#include "nam/LoadError.h"

namespace nam
{
WeightReader::WeightReader (const std::vector<float>& w, std::string place)
    : weights (w)
    , where (std::move (place))
{
}

const float* WeightReader::take (std::size_t count)
{
    // Position never passes the size, so this subtraction cannot wrap, and it avoids overflowing
    // position + count; with 10 weights at position 8, take (3) throws.
    if (count > weights.size() - position)
        throw LoadError (where + ": the file has too few weights (" + std::to_string (weights.size()) + ")");
    const float* result = weights.data() + position;
    position += count;
    return result;
}

void WeightReader::expectEnd() const
{
    if (position != weights.size())
        throw LoadError (where + ": the file has " + std::to_string (weights.size()) + " weights, the model uses " + std::to_string (position));
}
} // namespace nam
