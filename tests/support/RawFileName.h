#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kgmtest
{
/** A file name that is not UTF-8, as archives made on other systems carry them: an overlong
    encoding of U+0000 (the bytes C0 80), 200 letters and then `ending` (".nam", say). The
    framework's String holds U+FFFD for each of those two bytes. */
[[nodiscard]] std::string nameThatIsNotUtf8 (const std::string& ending);

/** A small file (or an empty folder) in `folder` whose name is exactly the bytes `name`, with
    no text conversion on the way; removed again when the object goes. The framework's own
    folder walks pass such a name by, so File::deleteRecursively (the tests' clean-up) leaves
    it, and the folders holding it, where they are: the object removes its entry itself.
    Movable. */
class EntryNamedByBytes
{
public:
    enum class Kind
    {
        file,
        folder
    };

    EntryNamedByBytes (const juce::File& folder, const std::string& name, Kind kind = Kind::file);
    EntryNamedByBytes (EntryNamedByBytes&& other) noexcept;
    EntryNamedByBytes& operator= (EntryNamedByBytes&&) = delete;
    EntryNamedByBytes (const EntryNamedByBytes&) = delete;
    EntryNamedByBytes& operator= (const EntryNamedByBytes&) = delete;
    ~EntryNamedByBytes();

    /** False when it could not be made. */
    [[nodiscard]] bool exists() const noexcept { return made; }

private:
    std::string path;
    Kind kind;
    bool made = false;
};
} // namespace kgmtest
