/*
 * Creates and removes file-system entries named by raw bytes through POSIX calls, so no text
 * conversion touches the name; each object owns one entry for its lifetime.
 */
#include "support/RawFileName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace kgmtest
{
std::string nameThatIsNotUtf8 (const std::string& ending)
{
    return "\xc0\x80" + std::string (200, 'a') + ending;
}

EntryNamedByBytes::EntryNamedByBytes (const juce::File& folder, const std::string& name, Kind entryKind)
    : path (folder.getFullPathName().toStdString() + "/" + name)
    , kind (entryKind)
{
    if (kind == Kind::folder)
    {
        made = ::mkdir (path.c_str(), 0755) == 0;
        return;
    }

    // O_EXCL makes the open fail when the name already exists, so an existing file is never
    // written to and made stays false.
    const int descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);

    if (descriptor < 0)
        return;

    const bool written = ::write (descriptor, "x", 1) == 1;
    // The entry counts as made only if the one byte was written and the descriptor closed without
    // error.
    made = ::close (descriptor) == 0 && written;
}

// The source's made is cleared, so it no longer reports the entry as its own.
EntryNamedByBytes::EntryNamedByBytes (EntryNamedByBytes&& other) noexcept
    : path (std::move (other.path))
    , kind (other.kind)
    , made (std::exchange (other.made, false))
{
}

EntryNamedByBytes::~EntryNamedByBytes()
{
    if (path.empty())
        return;

    if (kind == Kind::folder)
        ::rmdir (path.c_str());
    else
        ::unlink (path.c_str());
}
} // namespace kgmtest
