#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace nam
{
/** Reads the values of one JSON object of a model file, checking each one's type and range.
    Every failure throws a LoadError naming the place in the file and the key, e.g.
    `WaveNet layer array 2: "channels" must be a whole number from 1 to 1024 (found 0)`.

    Keys holding null count as absent. Borrows the object, which must outlive the reader.
*/
class ConfigReader
{
public:
    /** Throws when `object` is not a JSON object. `where` names it for messages. */
    ConfigReader (const nlohmann::json& object, std::string where);

    /** Whether the key is present and not null. */
    [[nodiscard]] bool has (const char* key) const;

    /** The key's value; throws when it is absent or null. */
    [[nodiscard]] const nlohmann::json& value (const char* key) const;

    /** A whole number in [min, max] (a number with a fraction is refused). */
    [[nodiscard]] int integer (const char* key, int min, int max) const;
    [[nodiscard]] int integer (const char* key, int min, int max, int fallback) const;

    /** A finite number. */
    [[nodiscard]] double number (const char* key) const;
    [[nodiscard]] double number (const char* key, double fallback) const;

    [[nodiscard]] bool boolean (const char* key) const;
    [[nodiscard]] bool boolean (const char* key, bool fallback) const;

    [[nodiscard]] std::string text (const char* key) const;

    /** A non-empty array of whole numbers in [min, max], at most maxCount long. */
    [[nodiscard]] std::vector<int> integers (const char* key, int min, int max, int maxCount) const;

    /** A reader for the object under `key`; `name` describes it in messages. */
    [[nodiscard]] ConfigReader object (const char* key, const std::string& name) const;

    /** Throws a LoadError: "<where>: <message>". */
    [[noreturn]] void fail (const std::string& message) const;

    /** Where the object sits, for messages. */
    [[nodiscard]] const std::string& where() const noexcept { return place; }

    //==============================================================================
    /** A whole number in [min, max] read from any JSON value; `what` names it for messages. */
    [[nodiscard]] int toInteger (const nlohmann::json& v, const std::string& what, int min, int max) const;

    /** A finite number read from any JSON value. */
    [[nodiscard]] double toNumber (const nlohmann::json& v, const std::string& what) const;

    /** A short description of a JSON value for messages: its text, shortened. */
    [[nodiscard]] static std::string describe (const nlohmann::json& v);

private:
    const nlohmann::json& node;
    std::string place;
};
} // namespace nam
