#include "tone3000/CaptureInfo.h"

#include "services/RegularFile.h"
#include "services/UntrustedJson.h"
#include "tone3000/Json.h"
#include "tone3000/Library.h"
#include "tone3000/Picture.h"

#include <map>
#include <mutex>

namespace t3k
{
namespace
{
/** The two process-wide caches and the one mutex that guards both. */
struct SidecarCaches
{
    SidecarCaches()
    {
        // Debug builds count images; making one first lets the counters outlive this cache,
        // so pictures still held at process exit are not reported as leaks.
        const juce::Image countersFirst (juce::Image::ARGB, 1, 1, false);
    }

    std::mutex mutex;
    std::map<juce::String, std::pair<juce::int64, CaptureInfo>> infos;    // folder path -> (sidecar time, record)
    std::map<juce::String, std::pair<juce::int64, juce::Image>> pictures; // picture path -> (file time, picture)
};

SidecarCaches& caches()
{
    static SidecarCaches instance;
    return instance;
}

/** A sidecar holds six short values; anything longer is not one. */
constexpr juce::int64 maximumSidecarBytes = 1 << 20;

juce::int64 modificationTime (const juce::File& file)
{
    return file.existsAsFile() ? file.getLastModificationTime().toMilliseconds() : 0;
}

CaptureInfo readSidecar (const juce::File& folder, const juce::File& sidecar)
{
    CaptureInfo info;

    if (! isRegularFile (sidecar))
        return info;

    info.folder = folder.getFullPathName();

    juce::FileInputStream input (sidecar);
    juce::MemoryBlock bytes;
    juce::var root;

    if (! input.openedOk() || input.getTotalLength() > maximumSidecarBytes)
        return info;

    input.readIntoMemoryBlock (bytes, (ssize_t) maximumSidecarBytes);

    if (input.getStatus().failed() || parseUntrustedJson (bytes, root).failed())
        return info;

    info.id = jsonInt (root, "id");
    info.title = jsonString (root, "title");
    info.creator = jsonString (root, "creator");
    info.url = jsonString (root, "url");
    info.license = jsonString (root, "license");
    info.image = jsonString (root, "image");
    return info;
}
} // namespace

CaptureInfo readCaptureInfo (const juce::File& captureFile)
{
    // juce::File folds "." and ".." away, so a path that climbs out of the library is outside.
    if (captureFile.getFullPathName().isEmpty() || ! captureFile.isAChildOf (downloadFolder()))
        return {};

    const auto folder = captureFile.getParentDirectory();
    const auto sidecar = folder.getChildFile ("capture.json");
    const auto time = modificationTime (sidecar);
    const auto key = folder.getFullPathName();

    auto& c = caches();
    const std::lock_guard<std::mutex> lock (c.mutex);

    if (auto found = c.infos.find (key); found != c.infos.end() && found->second.first == time)
        return found->second.second;

    auto info = readSidecar (folder, sidecar);
    c.infos[key] = { time, info };
    return info;
}

juce::Image CaptureInfo::picture() const
{
    if (id <= 0 || ! juce::File::isAbsolutePath (folder))
        return {};

    const auto file = juce::File (folder).getChildFile ("bild.png");
    const auto time = modificationTime (file);
    const auto key = file.getFullPathName();

    auto& c = caches();
    const std::lock_guard<std::mutex> lock (c.mutex);

    if (auto found = c.pictures.find (key); found != c.pictures.end() && found->second.first == time)
        return found->second.second;

    // Through the program's own decoder: the file may have been put there by anyone.
    auto loaded = file.existsAsFile() ? loadPictureFile (file) : juce::Image();
    c.pictures[key] = { time, loaded };
    return loaded;
}

void clearSidecarCaches()
{
    auto& c = caches();
    const std::lock_guard<std::mutex> lock (c.mutex);
    c.infos.clear();
    c.pictures.clear();
}

juce::ChangeBroadcaster& pictureNotifier()
{
    static juce::ChangeBroadcaster notifier;
    return notifier;
}
} // namespace t3k
