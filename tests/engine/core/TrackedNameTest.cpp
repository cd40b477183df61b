// A tracked name's revision stands for its text: whatever was done to names, two with the same
// revision hold the same text, and only a change of text gives a new revision.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/TrackedName.h"

using engine::TrackedName;

namespace {

// Runs one chain of changes on the same two names, so a step starts from the text the step before
// it left. Moving or removing a step can change what the next one expects.
TEST(TrackedNameTest, ARevisionChangesWithTheTextAndOnlyThen) {
    TrackedName a, b;
    struct Step {
        const char* what;
        std::function<void()> op;
        const char* text;  // a's text after it
        bool changed;      // a's revision is new
    } steps[] = {
        {"set", [&] { a = "icon"; }, "icon", true},
        {"the same text", [&] { a = std::string("icon"); }, "icon", false},
        {"Assign of the same text", [&] { EXPECT_FALSE(a.Assign("icon")); }, "icon", false},
        {"Assign of another text", [&] { EXPECT_TRUE(a.Assign(std::string_view("frame"))); },
         "frame", true},
        {"a copy of an equal name",
         [&] {
             // b gets "frame" by an assignment of its own and so has another revision than a. The
             // copy takes over b's revision, which is why a's changes here although its text does
             // not; assigning b once more then changes nothing.
             b = "frame";
             a = b;
         },
         "frame", true},
        {"Assign of that copy again", [&] { EXPECT_FALSE(a.Assign(b)); }, "frame", false},
        {"a copy of another name",
         [&] {
             // Assign returns whether the name changed, here because both text and revision
             // differ.
             b = "bar";
             EXPECT_TRUE(a.Assign(b));
         },
         "bar", true},
        {"cleared", [&] { a.clear(); }, "", true},
        {"the empty text", [&] { a = ""; }, "", false},
        {"moved from",
         [&] {
             // a is empty before this step and again after it, and the moved-from name is back at
             // the very revision it had then, so nothing counts as changed.
             a = "x";
             b = std::move(a);
         },
         "", false},
        {"back to an old text", [&] { a = "icon"; }, "icon", true},
        // Longer than what is kept in place.
        {"a long text", [&] { a = "effect_sprite_frame_0001_glow"; },
         "effect_sprite_frame_0001_glow", true},
        {"a copy of a long name",
         [&] {
             b = "effect_sprite_frame_0002_glow";
             a = b;
         },
         "effect_sprite_frame_0002_glow", true},
        {"a long name moved in",
         [&] {
             // A long text may be handed over rather than copied, and the source must end up empty
             // all the same.
             TrackedName c = "effect_sprite_frame_0003_glow";
             a = std::move(c);
             EXPECT_TRUE(c.empty());
         },
         "effect_sprite_frame_0003_glow", true},
        {"its own text, shortened", [&] { a = a.view().substr(0, 6); }, "effect", true},
        {"short again after long", [&] { a = "a"; }, "a", true},
    };
    // Every (revision, text) met: one revision, one text.
    std::vector<std::pair<uint64_t, std::string>> seen{{a.revision(), a.str()}};
    for (const Step& s : steps) {
        // Taken before the step as a whole: a revision that comes and goes within it is not seen.
        uint64_t before = a.revision();
        s.op();
        EXPECT_EQ(a, s.text) << s.what;
        EXPECT_EQ(a.revision() != before, s.changed) << s.what;
        // b is recorded as well, since copies and moves carry revisions from one name to the
        // other.
        seen.emplace_back(a.revision(), a.str());
        seen.emplace_back(b.revision(), b.str());
    }
    for (auto& [rev, text] : seen)
        for (auto& [otherRev, otherText] : seen)
            if (rev == otherRev) {
                // Only this direction has to hold. Two names with the same text may have different
                // revisions, as the next test shows.
                EXPECT_EQ(text, otherText) << "revision " << rev;
            }
    EXPECT_EQ(TrackedName().revision(), 0u) << "the empty name";
}

// Comparison goes by the text, so unlike revisions do not make names unequal. A revision can
// therefore show that two texts are the same, but not that they differ.
TEST(TrackedNameTest, NamesAreEqualByTextWhateverTheirRevisions) {
    TrackedName a = "icon", b = "frame";
    EXPECT_NE(a, b);
    b = "icon";
    // The two were given the text by separate assignments, and each of those made a revision of
    // its own.
    EXPECT_NE(a.revision(), b.revision()) << "set apart";
    EXPECT_EQ(a, b);
    TrackedName moved = std::move(b);
    EXPECT_EQ(moved, a);
    EXPECT_TRUE(b.empty());
    EXPECT_NE(b, moved) << "a moved-from name no longer claims the text";
}

}  // namespace
