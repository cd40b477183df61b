// Mutated effect and card-action files either load or raise EffectDataError; nothing else
// escapes, nothing crashes, and a failed load leaves the cache empty.
#include <random>

#include "AnimTest.h"
#include "shell/anim/EffectJson.h"

using namespace animtest;

namespace {

TEST(EffectRandomInput, MutatedFilesLoadOrFailCleanly) {
    const std::string seed =
        "{\"b_1\":{\"0\":" + Frame(0, "\"isKeyFrame\":1,\"alpha\":\"0.5\",\"flipX\":1") +
        ",\"1\":{\"frame\":1,\"isEmpty\":true},\"totalFrame\":\"2\",\"actionName\":\"b_1\"}," +
        "\"a\":" + Action(3, 2) + "}";
    // These are the characters JSON is built from, so many edits damage the structure and not just
    // the text inside strings. The index leaves out the closing zero byte of the array.
    const char pieces[] = "{}[]\",:0123456789.-eE truefalsenull\\";
    // The fixed seed gives the same mutations on every run of a build, so a failure can be
    // repeated.
    std::mt19937 rng(20261223);
    int loaded = 0, failed = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string s = seed;
        int edits = 1 + static_cast<int>(rng() % 6);
        // Erasing can empty the text, and the remainder by a size of 0 below would be undefined.
        for (int k = 0; k < edits && !s.empty(); ++k) {
            size_t at = rng() % s.size();
            switch (rng() % 4) {
                case 0:
                    s[at] = pieces[rng() % (sizeof pieces - 1)];
                    break;
                case 1:
                    s.erase(at, 1 + rng() % 8);
                    break;
                case 2:
                    s.insert(at, 1, pieces[rng() % (sizeof pieces - 1)]);
                    break;
                default:
                    s.insert(at, s.substr(rng() % s.size(), rng() % 40));
                    break;
            }
        }
        // Every round uses the same JSON name, so without this a list cached earlier would be
        // returned and the new text never parsed.
        EffectData::ClearActionListCache();
        auto e = EffectData::MakeEffect("r", "r", "random_json");
        try {
            EffectData::ResetActions(*e, std::optional<std::string_view>(s));
            ++loaded;
            EXPECT_EQ(EffectData::actionListCache.count("random_json"), 1u);
        } catch (const EffectDataError&) {
            ++failed;
            EXPECT_TRUE(EffectData::actionListCache.empty()) << s;
        }
        // The card reader is called directly, past its cache. Its result does not matter here,
        // just that no other exception type escapes.
        ActionList cards;
        try {
            effectjson::ReadCardActions("random", s, cards);
        } catch (const EffectDataError&) {
        }
    }
    // Both counts must be above 0, or the edits were too harsh or too mild to test both outcomes.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(failed, 0);
    EffectData::ClearActionListCache();
}

}  // namespace
