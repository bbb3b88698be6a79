/*
 * Reads a model file into text after checking that it exists, is a regular file and is within
 * limits::fileBytes. It then parses the text as JSON and builds it through the factory as the
 * depth-0 object named "model". Every failure leaves loadModel as a LoadError.
 */
#include "nam/ModelLoader.h"

#include "nam/Limits.h"
#include "nam/LoadError.h"
#include "nam/ModelFactory.h"

#include <fstream>
#include <iterator>
#include <new>

namespace nam
{
namespace
{
std::string readFile (const std::filesystem::path& path)
{
    const auto name = "\"" + path.u8string() + "\"";

    std::error_code error;
    // The error_code overloads report a missing or unreachable path as a value instead of
    // throwing.
    const auto status = std::filesystem::status (path, error);
    if (error || ! std::filesystem::exists (status))
        throw LoadError ("The model file " + name + " does not exist");
    if (! std::filesystem::is_regular_file (status))
        throw LoadError ("The model file " + name + " is not a file");

    const auto size = std::filesystem::file_size (path, error);
    if (error)
        throw LoadError ("The model file " + name + " cannot be read");
    // The size is checked before reading, so the whole-file read is bounded. The message rounds
    // down to whole MB: 100000000 bytes shows as 95 MB.
    if (size > limits::fileBytes)
        throw LoadError ("The model file " + name + " is too large (" + std::to_string (size / (1024 * 1024)) + " MB; at most " + std::to_string (limits::fileBytes / (1024 * 1024)) + " MB are supported)");

    std::ifstream stream (path, std::ios::binary);
    if (! stream)
        throw LoadError ("The model file " + name + " cannot be opened");
    std::string text ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
    if (stream.bad())
        throw LoadError ("The model file " + name + " cannot be read");
    return text;
}
} // namespace

std::unique_ptr<DSP> loadModel (const std::filesystem::path& path)
{
    try
    {
        const auto text = readFile (path);

        nlohmann::json root;
        try
        {
            root = nlohmann::json::parse (text);
        }
        catch (const nlohmann::json::exception& e)
        {
            throw LoadError (std::string ("The model file is not valid JSON: ") + e.what());
        }

        return ModelFactory::buildNested (root, "model", 0);
    }
    catch (const LoadError&)
    {
        // A LoadError passes through unchanged. This handler must come before the std::exception
        // handler below, which would otherwise wrap it again; bad_alloc must likewise come before
        // that handler.
        throw;
    }
    catch (const std::bad_alloc&)
    {
        throw LoadError ("Not enough memory to load the model");
    }
    catch (const std::exception& e)
    {
        // Anything else (a JSON value of an unexpected type deep inside) still becomes a
        // load error with its text.
        throw LoadError (std::string ("The model cannot be loaded: ") + e.what());
    }
}
} // namespace nam
