#include "browser/Favorites.h"

#include "services/NameOrder.h"
#include "services/SharedSettings.h"
#include "services/Translation.h"
#include "services/UntrustedJson.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace
{
const char* const favoritesKey = "favorites";

/** The text of a name or a path: strings, numbers and booleans as written, anything else
    (objects, arrays, null) as empty. */
juce::String textOf (const juce::var& value)
{
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return value.toString();

    return {};
}

struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hashCode64(); }
};

/** The stored text of a tree: one line of JSON. */
juce::String favoritesText (const FavFolder& root)
{
    return juce::JSON::toString (favoritesToVar (root), true);
}

/** Changes the stored tree through `change`, which returns false to leave it as it is
    (notFound). The change is applied to the tree as this process reads it, and once more, when
    it is written, to the newest tree in the file; so it holds its node paths and names by
    value. */
FavEdit editFavorites (std::function<bool (FavFolder&)> change, SettingsReport report)
{
    const auto edited = editSetting (
        favoritesKey,
        [change = std::move (change)] (const juce::String& stored) -> std::optional<juce::String>
        {
            auto root = parseFavorites (stored);

            if (! change (root))
                return std::nullopt;

            return favoritesText (root);
        },
        std::move (report));

    return edited.has_value() ? FavEdit::saved : FavEdit::notFound;
}

/** editFavorites() for a change of the one folder at `path`: notFound when there is none. */
FavEdit editFavoriteFolder (const FavPath& path, std::function<void (FavFolder&)> change, SettingsReport report)
{
    return editFavorites ([path, change = std::move (change)] (FavFolder& root)
                          {
                              auto* folder = findFavoriteFolder (root, path);
                              if (folder == nullptr)
                                  return false;

                              change (*folder);
                              return true; },
                          std::move (report));
}

/** Follows a node path; nullptr as soon as an index is out of range. */
template <typename Folder>
Folder* resolve (Folder& root, const FavPath& path)
{
    auto* folder = &root;

    for (const auto index : path)
    {
        if (index < 0 || index >= (int) folder->folders.size())
            return nullptr;

        folder = &folder->folders[(size_t) index];
    }

    return folder;
}

void listInto (std::vector<FavTarget>& targets, const FavFolder& folder, const FavPath& path, const juce::String& label)
{
    targets.push_back ({ path, label });

    for (size_t i = 0; i < folder.folders.size(); ++i)
    {
        auto childPath = path;
        childPath.push_back ((int) i);
        listInto (targets, folder.folders[i], childPath, label + " / " + folder.folders[i].name);
    }
}
} // namespace

//==============================================================================
FavFolder loadFavorites()
{
    return parseFavorites (openSettings()->getValue (favoritesKey, {}));
}

FavFolder parseFavorites (const juce::String& text)
{
    // The reader refuses nesting deeper than its limit before it goes there, so a damaged or
    // hostile setting cannot drive any recursion; a tree read to its deepest level needs about
    // two levels per folder, far below that limit.
    juce::var parsed;

    if (text.isEmpty() || parseUntrustedJson (text, parsed).failed() || parsed.getDynamicObject() == nullptr)
        return {};

    return favoritesFromVar (parsed, 0);
}

void saveFavorites (const FavFolder& root, SettingsReport report)
{
    auto settings = openSettings();
    settings->setValue (favoritesKey, favoritesText (root));
    settings->saveIfNeeded (std::move (report));
}

FavFolder favoritesFromVar (const juce::var& value, int depth)
{
    FavFolder folder;
    auto* object = value.getDynamicObject();

    if (object == nullptr)
        return folder;

    folder.name = textOf (object->getProperty ("name"));

    if (depth < maximumFavoriteDepth)
        if (const auto* folders = object->getProperty ("folders").getArray())
            for (const auto& element : *folders)
                folder.folders.push_back (favoritesFromVar (element, depth + 1));

    if (const auto* files = object->getProperty ("files").getArray())
    {
        // A set keeps the duplicate test linear for a huge list.
        std::unordered_set<juce::String, StringHash> seen;

        for (const auto& element : *files)
            if (auto path = textOf (element); path.isNotEmpty() && seen.insert (path).second)
                folder.files.add (path);
    }

    return folder;
}

juce::var favoritesToVar (const FavFolder& folder)
{
    juce::Array<juce::var> folders;
    for (const auto& child : folder.folders)
        folders.add (favoritesToVar (child));

    juce::Array<juce::var> files;
    for (const auto& path : folder.files)
        files.add (path);

    // The object's properties keep their insertion order, which is the stored key order.
    juce::var object (std::make_unique<juce::DynamicObject>().release());
    object.getDynamicObject()->setProperty ("name", folder.name);
    object.getDynamicObject()->setProperty ("folders", folders);
    object.getDynamicObject()->setProperty ("files", files);
    return object;
}

FavFolder* findFavoriteFolder (FavFolder& root, const FavPath& path)
{
    return resolve (root, path);
}

const FavFolder* findFavoriteFolder (const FavFolder& root, const FavPath& path)
{
    return resolve (root, path);
}

void sortFavoriteFolders (FavFolder& folder)
{
    // Keys first: JUCE's natural comparison is not a strict order for every pair of names.
    std::vector<std::pair<std::string, FavFolder>> keyed;
    keyed.reserve (folder.folders.size());

    for (auto& child : folder.folders)
        keyed.emplace_back (listingSortKey (child.name), std::move (child));

    std::sort (keyed.begin(), keyed.end(), [] (const auto& a, const auto& b)
               { return listsBefore (a.first, a.second.name, b.first, b.second.name); });

    folder.folders.clear();
    for (auto& entry : keyed)
        folder.folders.push_back (std::move (entry.second));
}

std::vector<FavTarget> listFavoriteFolders (const FavFolder& root)
{
    std::vector<FavTarget> targets;
    listInto (targets, root, {}, i18n::tr ("Favoriten"));
    return targets;
}

juce::String favoriteFileName (const juce::String& path)
{
    return path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
}

//==============================================================================
FavEdit addFavoriteFolder (const FavPath& parent, const juce::String& name, SettingsReport report)
{
    return editFavoriteFolder (
        parent,
        [name] (FavFolder& folder)
        {
            folder.folders.push_back ({ name, {}, {} });
            sortFavoriteFolders (folder);
        },
        std::move (report));
}

FavEdit renameFavoriteFolder (const FavPath& path, const juce::String& name, SettingsReport report)
{
    return editFavoriteFolder (
        path,
        [name] (FavFolder& folder)
        { folder.name = name; },
        std::move (report));
}

FavEdit removeFavoriteFolder (const FavPath& path, SettingsReport report)
{
    if (path.empty())
        return FavEdit::notFound;

    return editFavorites ([path] (FavFolder& root)
                          {
                              auto parentPath = path;
                              parentPath.pop_back();
                              auto* parent = findFavoriteFolder (root, parentPath);

                              if (parent == nullptr || findFavoriteFolder (root, path) == nullptr)
                                  return false;

                              parent->folders.erase (parent->folders.begin() + path.back());
                              return true; },
                          std::move (report));
}

FavEdit addFavoriteFile (const FavPath& folder, const juce::String& file, SettingsReport report)
{
    return editFavoriteFolder (
        folder,
        [file] (FavFolder& target)
        { target.files.addIfNotAlreadyThere (file); },
        std::move (report));
}

FavEdit removeFavoriteFile (const FavPath& folder, const juce::String& file, SettingsReport report)
{
    return editFavoriteFolder (
        folder,
        [file] (FavFolder& target)
        { target.files.removeString (file); },
        std::move (report));
}

FavEdit moveFavoriteFile (const FavPath& from, const FavPath& to, const juce::String& file, SettingsReport report)
{
    if (from == to)
        return FavEdit::notFound;

    return editFavorites ([from, to, file] (FavFolder& root)
                          {
                              auto* source = findFavoriteFolder (root, from);
                              auto* destination = findFavoriteFolder (root, to);

                              if (source == nullptr || destination == nullptr)
                                  return false;

                              destination->files.addIfNotAlreadyThere (file);
                              source->files.removeString (file);
                              return true; },
                          std::move (report));
}
