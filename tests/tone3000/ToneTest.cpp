/*
 * Tests how the service's JSON becomes tones and models, how gear keys become labels, and what a
 * default ToneList holds. parse turns UTF-8 JSON text into a juce::var and fails the test on bad
 * JSON, and each test checks which fields parseTone or parseModels read. Values that are missing,
 * of the wrong kind or too large fall back to defaults or are clamped, and gear keys are mapped
 * without changing their case.
 */
#include "tone3000/Tone.h"
#include "services/Translation.h"
#include "tone3000/Model.h"
#include "tone3000/ToneList.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
juce::var parse (const char* json)
{
    juce::var result;
    // EXPECT rather than ASSERT, so the void var is still returned after a parse error.
    EXPECT_TRUE (juce::JSON::parse (juce::String::fromUTF8 (json), result).wasOk()) << json;
    return result;
}

TEST (ParseTone, ReadsEveryField)
{
    // The nested user object supplies the creator fields, and the name fields of the makes and
    // tags objects become plain strings.
    const auto tone = t3k::parseTone (parse (R"({
        "id": 815, "title": "Plexi Lead!", "description": "Hot", "gear": "amp", "format": "nam",
        "license": "cc-by", "url": "https://t3k/tones/815",
        "images": ["https://img/815.png", "https://img/815b.png"],
        "makes": [{"name": "Marshall"}], "tags": [{"name": "lead"}, {"name": "crunch"}],
        "user": {"display_name": "Jörg", "username": "joerg", "url": "https://t3k/joerg",
                 "avatar_url": "https://img/joerg.png", "is_verified": true},
        "models_count": 3, "irs_count": 1, "downloads_count": 1200, "favorites_count": 7})"));

    EXPECT_EQ (tone.id, 815);
    EXPECT_EQ (tone.title, "Plexi Lead!");
    EXPECT_EQ (tone.description, "Hot");
    EXPECT_EQ (tone.gear, "amp");
    EXPECT_EQ (tone.format, "nam");
    EXPECT_EQ (tone.license, "cc-by");
    EXPECT_EQ (tone.url, "https://t3k/tones/815");
    EXPECT_EQ (tone.images, juce::StringArray ({ "https://img/815.png", "https://img/815b.png" }));
    EXPECT_EQ (tone.makes, juce::StringArray ({ "Marshall" }));
    EXPECT_EQ (tone.tags, juce::StringArray ({ "lead", "crunch" }));
    // The expected name is built with fromUTF8, because the literal holds UTF-8 bytes.
    EXPECT_EQ (tone.creator, juce::String::fromUTF8 ("Jörg"));
    EXPECT_EQ (tone.creatorUrl, "https://t3k/joerg");
    EXPECT_EQ (tone.avatarUrl, "https://img/joerg.png");
    EXPECT_TRUE (tone.verified);
    EXPECT_EQ (tone.modelsCount, 3);
    EXPECT_EQ (tone.irsCount, 1);
    EXPECT_EQ (tone.downloadsCount, 1200);
    EXPECT_EQ (tone.favoritesCount, 7);
}

TEST (ParseTone, WithoutUserHasNoCreator)
{
    const auto tone = t3k::parseTone (parse (R"({"id": 1})"));
    EXPECT_TRUE (tone.creator.isEmpty());
    EXPECT_TRUE (tone.creatorUrl.isEmpty());
    EXPECT_TRUE (tone.avatarUrl.isEmpty());
    EXPECT_FALSE (tone.verified);
}

// An empty or null display_name both fall back to username.
TEST (ParseTone, EmptyOrNullDisplayNameFallsBackToUserName)
{
    for (auto* json : { R"({"user": {"display_name": "", "username": "joerg"}})",
                        R"({"user": {"display_name": null, "username": "joerg"}})" })
        EXPECT_EQ (t3k::parseTone (parse (json)).creator, "joerg") << json;
}

TEST (ParseTone, AnythingButAnObjectGivesTheDefaultTone)
{
    // An array, a string, a number and a void var all yield the default tone.
    for (auto value : { parse ("[1, 2]"), juce::var ("tone"), juce::var (42), juce::var() })
    {
        const auto tone = t3k::parseTone (value);
        EXPECT_EQ (tone.id, 0) << value.toString();
        EXPECT_TRUE (tone.title.isEmpty()) << value.toString();
        EXPECT_TRUE (tone.images.isEmpty()) << value.toString();
    }
}

TEST (ParseTone, ValuesOfTheWrongKindReadAsDefaults)
{
    // The string id "42" reads as 42; images given as a string, makes given as an object, an
    // object description and a string user all read as empty, and a models_count of 1e12 clamps to
    // the int maximum.
    const auto tone = t3k::parseTone (parse (R"({"id": "42", "title": null, "images": "https://img/x.png",
                                                 "makes": {"name": "Vox"}, "description": {"text": "x"},
                                                 "user": "someone", "models_count": 1e12})"));
    EXPECT_EQ (tone.id, 42);
    EXPECT_TRUE (tone.title.isEmpty());
    EXPECT_TRUE (tone.images.isEmpty());
    EXPECT_TRUE (tone.makes.isEmpty());
    EXPECT_TRUE (tone.description.isEmpty());
    EXPECT_TRUE (tone.creator.isEmpty());
    EXPECT_EQ (tone.modelsCount, std::numeric_limits<int>::max());
}

struct GearCase
{
    const char* name;
    const char* json;
    const char* gear;
    const char* format;
};

void PrintTo (const GearCase& testCase, std::ostream* out) { *out << testCase.name; }

class GearConversionTest : public ::testing::TestWithParam<GearCase>
{
};

TEST_P (GearConversionTest, MapsTheServiceKeys)
{
    const auto tone = t3k::parseTone (parse (GetParam().json));
    EXPECT_EQ (tone.gear, GetParam().gear);
    EXPECT_EQ (tone.format, GetParam().format);
}

// "ir" becomes "cab", and its format defaults to "ir" only when none is given; "full-rig" becomes
// "amp-cab"; matching is case-sensitive, so "IR" stays as it is and gets no format.
INSTANTIATE_TEST_SUITE_P (Keys,
                          GearConversionTest,
                          ::testing::Values (GearCase { "irWithFormatKeepsIt", R"({"gear": "ir", "format": "nam"})", "cab", "nam" },
                                             GearCase { "irWithoutFormatIsAnIr", R"({"gear": "ir"})", "cab", "ir" },
                                             GearCase { "fullRig", R"({"gear": "full-rig", "format": "nam"})", "amp-cab", "nam" },
                                             GearCase { "capitalsStay", R"({"gear": "IR"})", "IR", "" },
                                             GearCase { "knownKeyStays", R"({"gear": "pedal", "format": "nam"})", "pedal", "nam" }),
                          [] (const auto& testCase)
                          { return std::string (testCase.param.name); });

TEST (ParseModels, ReadsTheDataArrayInOrder)
{
    // The entry that is not an object still takes a slot filled with defaults, so the indexes
    // follow the data array; the numeric size 12 becomes the text "12".
    const auto models = t3k::parseModels (R"({"data": [
        {"id": 4711, "name": "Gain 5", "model_url": "https://t3k/m/4711.nam", "size": 12},
        "not an object",
        {"id": "12", "name": "Clean", "size": "standard"}]})");

    ASSERT_EQ (models.size(), 3);
    EXPECT_EQ (models[0].id, 4711);
    EXPECT_EQ (models[0].name, "Gain 5");
    EXPECT_EQ (models[0].modelUrl, "https://t3k/m/4711.nam");
    EXPECT_EQ (models[0].size, "12");
    EXPECT_EQ (models[1].id, 0);
    EXPECT_TRUE (models[1].name.isEmpty() && models[1].modelUrl.isEmpty() && models[1].size.isEmpty());
    EXPECT_EQ (models[2].id, 12);
    EXPECT_EQ (models[2].size, "standard");
}

TEST (ParseModels, AnythingElseGivesNoModels)
{
    // An empty body, non-JSON, a top-level array, a missing data key, a data object and a null
    // data all give no models.
    for (auto* body : { "", "not json", "[1, 2]", R"({"models": []})", R"({"data": {"id": 1}})", R"({"data": null})" })
        EXPECT_TRUE (t3k::parseModels (body).isEmpty()) << body;
}

TEST (GearLabel, TranslatesKnownKeysAndKeepsOthers)
{
    // The labels are German source strings that pass through tr().
    const std::pair<const char*, const char*> table[] = {
        { "amp", "Verstärker" },
        { "amp-cab", "Verstärker + Box" },
        { "pedal", "Pedal" },
        { "cab", "Box (IR)" },
        { "outboard", "Studiogerät" },
        { "space", "Raum" },
        { "experimental", "Experimentell" },
    };

    for (auto& [key, label] : table)
        EXPECT_EQ (t3k::gearLabel (key), i18n::tr (label)) << key;

    // Unknown keys and keys in another case come back unchanged, and an empty key stays empty.
    EXPECT_EQ (t3k::gearLabel ("bass"), "bass");
    EXPECT_EQ (t3k::gearLabel ("Amp"), "Amp");
    EXPECT_EQ (t3k::gearLabel (""), "");
}

TEST (ToneList, DefaultIsAnEmptyFirstPageOfOne)
{
    const t3k::ToneList list;
    EXPECT_TRUE (list.entries.isEmpty());
    EXPECT_EQ (list.page, 1);
    EXPECT_EQ (list.totalPages, 1);
    EXPECT_FALSE (list.paged);
    // Fixes ListKind::created at the value 4.
    EXPECT_EQ ((int) t3k::ListKind::created, 4);
}
} // namespace
