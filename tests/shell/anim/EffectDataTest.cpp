// Effect data: the effect JSON and card-action readers, the parse cache, texture replacement and
// loading through the resource layers.
#include "AnimTest.h"
#include "shell/assets/ResManager.h"

using namespace animtest;

namespace {

// Load parses text under a JSON name, and that name is the key of the parse cache. A second Load
// in the same test under the same name would therefore get the first list back, whatever its text.
class EffectDataTest : public AnimFixture {
protected:
    EffectDataPtr Load(const std::string& json, const std::string& name = "fx_json") {
        auto e = EffectData::MakeEffect("fx", "fx", name);
        EffectData::ResetActions(*e, std::optional<std::string_view>(json));
        return e;
    }
};

TEST_F(EffectDataTest, ActionsComeInKeyOrderWithIndexesAndDefaultFrameCounts) {
    auto e = Load("{\"b\":" + Action(3) + ",\"a_2\":" + Action(1) + ",\"a_10\":" + Action(2) + "}");
    ASSERT_EQ(e->actionList->size(), 3u);
    struct Want {
        const char* name;
        int index, total;
    } want[] = {{"a_10", 10, 2}, {"a_2", 2, 1}, {"b", 0, 3}};
    // Keys sort as text, not as numbers: a_10 comes before a_2 because '1' is less than '2'. The
    // index is the integer after the underscore, and b, which has none, gets 0. Without a
    // totalFrame member the total is the number of members, so Action(3) gives 3.
    for (size_t i = 0; i < 3; ++i) {
        const auto& a = *(*e->actionList)[i];
        EXPECT_EQ(a.actionName, want[i].name);
        EXPECT_EQ(a.actionIndex, want[i].index) << a.actionName;
        EXPECT_EQ(a.totalFrame, want[i].total) << a.actionName;
        EXPECT_TRUE(a.listFrame.empty());
        ASSERT_TRUE(a.frameDict);
        EXPECT_EQ(static_cast<int>(a.frameDict->size()), want[i].total);
    }
}

TEST_F(EffectDataTest, TotalFrameAndActionNameAfterTheFramesLimitWhatIsRead) {
    // Only the first two members are frames: the third would not parse as one.
    auto e = Load("{\"k\":{\"x\":" + Frame(0) + ",\"y\":" + Frame(1) +
                  ",\"z\":{\"frame\":\"bad\"},\"totalFrame\":\"2\",\"actionName\":\"hero_7\"}}");
    // totalFrame is accepted as the text "2". actionName replaces the key k, and the index is
    // taken from the replaced name, so hero_7 gives 7 where k would give 0.
    const auto& a = *e->actionList->front();
    EXPECT_EQ(a.totalFrame, 2);
    EXPECT_EQ(a.actionName, "hero_7");
    EXPECT_EQ(a.actionIndex, 7);
    EXPECT_EQ(a.frameDict->size(), 2u);
}

TEST_F(EffectDataTest, FrameMembersAreReadFromTheirTextAndTypedWhereTheFormatSaysSo) {
    // Four frames cover the forms a member can take: numbers as text, a frame empty by its flag, a
    // frame empty for want of a bitmap, and a full frame with null optional members. Numbers in
    // text may carry an exponent, so "1.5e1" is 15, and position tolerates blanks around both
    // halves.
    auto e = Load(R"({"k":{
        "0":{"frame":"0","bitmapName":"s","rotation":"45","scaleX":"0.5","scaleY":"abc","position":"10,20",
             "alpha":0.25,"flipX":"1","isKeyFrame":1},
        "1":{"frame":1,"bitmapName":"s","isEmpty":true,"isKeyFrame":2},
        "2":{"frame":2,"isKeyFrame":1},
        "3":{"frame":3,"bitmapName":"t","rotation":0,"scaleX":1,"scaleY":"1.5e1","position":" -1.5 , 2",
             "alpha":null,"flipX":null,"isEmpty":false}}})");
    const FrameDict& d = *e->actionList->front()->frameDict;
    const AnimationFrameData* f0 = d.Find(0);
    ASSERT_TRUE(f0);
    EXPECT_FALSE(f0->isEmpty);
    EXPECT_TRUE(f0->isKeyFrame);
    EXPECT_EQ(f0->bitmapName, "s");
    EXPECT_FLOAT_EQ(f0->rotation, 45);
    EXPECT_FLOAT_EQ(f0->scaleX, 0.5f);
    EXPECT_FLOAT_EQ(f0->scaleY, 0) << "\"abc\" fails the number test and leaves 0";
    EXPECT_EQ(f0->position, Vector2(10, 20));
    EXPECT_TRUE(f0->hasAlpha);
    EXPECT_FLOAT_EQ(f0->alpha, 0.25f);
    EXPECT_EQ(f0->flipX, 1);
    // Empty by flag (its other members unread) and by a missing bitmap; key frames still read.
    EXPECT_TRUE(d.Find(1)->isEmpty);
    EXPECT_FALSE(d.Find(1)->isKeyFrame) << "isKeyFrame 2 is not a key frame";
    // The flag stops the reading of the drawing members, which is why this frame may leave out
    // scaleX and position without an error and keeps a scale of 0.
    EXPECT_EQ(d.Find(1)->scaleX, 0);
    EXPECT_TRUE(d.Find(2)->isEmpty);
    EXPECT_TRUE(d.Find(2)->isKeyFrame);
    const AnimationFrameData* f3 = d.Find(3);
    EXPECT_FALSE(f3->isEmpty);
    EXPECT_FLOAT_EQ(f3->scaleY, 15);
    EXPECT_EQ(f3->position, Vector2(-1.5f, 2));
    // A null alpha or flipX counts as absent: the frame reports no alpha of its own and keeps the
    // defaults 1 and 0.
    EXPECT_FALSE(f3->hasAlpha);
    EXPECT_FLOAT_EQ(f3->alpha, 1);
    EXPECT_EQ(f3->flipX, 0);
    // Frames 0 and 2 are the key frames. Frame 2 is empty yet still counts, while the value 2 in
    // frame 1 does not.
    EXPECT_EQ(e->maxKeyFrameCount, 2);
    EXPECT_EQ(e->getTotalKeyFrameNum(), 2);
    // The index is the number of the first key frame plus one, here 0 + 1, which leaves 0 free to
    // mean that there is none.
    EXPECT_EQ(e->actionList->front()->getKeyFrameIndex(), 1);
}

TEST_F(EffectDataTest, MalformedFilesRaiseErrorsNamingEffectActionAndFrameAndCacheNothing) {
    // One hundred nested objects, well past the limit of 64. The text is otherwise valid JSON, so
    // depth alone can be the cause of the error.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "{\"a\":";
    deep += "1" + std::string(100, '}');
    // Each row gives a text, the place its message must name and the reason it must state. The
    // rows also pin down how strict the types are: isKeyFrame refuses true, "1" and 1.0, and
    // scaleY refuses an empty text although "abc" passes as 0. totalFrame is itself a member, so
    // one frame plus totalFrame makes 2, and 5 exceeds it. Placed first, totalFrame takes position
    // 0 and is read as a frame, which fails because it is not an object.
    struct Case {
        std::string json;
        std::string where;  // part of the message naming the place
        std::string what;
    } cases[] = {
        {"", "effect \"bad_json\"", "empty"},
        {"[1,2]", "effect \"bad_json\"", "not a JSON object"},
        {"{\"a\":1", "effect \"bad_json\"", "not JSON"},
        {deep, "effect \"bad_json\"", "nested deeper than 64"},
        {"{\"a\":5}", "action \"a\"", "not a JSON object"},
        {"{\"a\":{\"0\":{\"bitmapName\":\"x\"}}}",
         "action \"a\", member 0: ", "\"frame\" is missing"},
        {"{\"a\":{\"0\":{\"frame\":\"x\"}}}",
         "action \"a\", member 0 (frame \"x\"): ", "\"frame\" is not an integer"},
        {"{\"a\":{\"0\":{\"frame\":1.5}}}",
         "action \"a\", member 0 (frame 1.5): ", "\"frame\" is not an integer"},
        {"{\"a\":{\"0\":" + Frame(0) +
             ",\"1\":{\"frame\":1,\"bitmapName\":\"a\",\"scaleX\":1,\"scaleY\":1,"
             "\"position\":\"0,0\"}}}",
         "action \"a\", member 1 (frame 1): ", "\"rotation\" is missing"},
        {"{\"a\":{\"0\":{\"frame\":0,\"bitmapName\":\"a\",\"rotation\":0,\"scaleY\":1,\"position\":"
         "\"0,0\"}}}",
         "member 0 (frame 0): ", "\"scaleX\" is missing"},
        {"{\"a\":{\"0\":{\"frame\":0,\"bitmapName\":\"a\",\"rotation\":0,\"scaleX\":1,\"position\":"
         "\"0,0\"}}}",
         "member 0 (frame 0): ", "\"scaleY\" is missing"},
        {"{\"a\":{\"0\":" + Frame(0, "\"scaleY\":\"\"") + "}}",
         "member 0 (frame 0): ", "\"scaleY\" is not a number"},
        {"{\"a\":{\"0\":{\"frame\":0,\"bitmapName\":\"a\",\"rotation\":0,\"scaleX\":1,\"scaleY\":1}"
         "}}",
         "member 0 (frame 0): ", "\"position\" is missing"},
        {"{\"a\":{\"0\":{\"frame\":0,\"bitmapName\":\"a\",\"rotation\":0,\"scaleX\":1,\"scaleY\":1,"
         "\"position\":\"10\"}}}",
         "member 0 (frame 0): ", "\"position\" has no comma"},
        {"{\"a\":{\"0\":{\"frame\":0,\"bitmapName\":\"a\",\"rotation\":0,\"scaleX\":1,\"scaleY\":1,"
         "\"position\":\"x,y\"}}}",
         "member 0 (frame 0): ", "\"position\" is not two numbers"},
        {"{\"a\":{\"0\":" + Frame(0, "\"rotation\":\"1,5\"") + "}}",
         "member 0 (frame 0): ", "\"rotation\" is not a number"},
        {"{\"a\":{\"0\":" + Frame(0, "\"alpha\":\"half\"") + "}}",
         "member 0 (frame 0): ", "\"alpha\" is not a number"},
        {"{\"a\":{\"0\":" + Frame(0, "\"flipX\":\"yes\"") + "}}",
         "member 0 (frame 0): ", "\"flipX\" is not an integer"},
        {"{\"a\":{\"0\":{\"frame\":0,\"isEmpty\":1}}}",
         "member 0 (frame 0): ", "\"isEmpty\" is not a boolean"},
        {"{\"a\":{\"0\":{\"frame\":0,\"isKeyFrame\":true}}}",
         "member 0 (frame 0): ", "\"isKeyFrame\" is not an integer"},
        {"{\"a\":{\"0\":{\"frame\":0,\"isKeyFrame\":\"1\"}}}",
         "member 0 (frame 0): ", "\"isKeyFrame\" is not an integer"},
        {"{\"a\":{\"0\":{\"frame\":0,\"isKeyFrame\":1.0}}}",
         "member 0 (frame 0): ", "\"isKeyFrame\" is not an integer"},
        {"{\"a_x\":" + Action(1) + "}", "action \"a_x\"", "does not end in an integer"},
        {"{\"a\":{\"x\":" + Frame(0) + ",\"actionName\":\"b_\"}}", "action \"a\"",
         "does not end in an integer"},
        {"{\"a\":{\"0\":" + Frame(1) + ",\"1\":" + Frame(1) + "}}",
         "action \"a\", member 1 (frame 1): ", "appears twice"},
        // Frames are taken by position; the message gives both the position and the number.
        {"{\"a\":{\"x\":" + Frame(5) + ",\"y\":{\"frame\":2,\"bitmapName\":\"a\"}}}",
         "action \"a\", member 1 (frame 2): ", "\"rotation\" is missing"},
        {"{\"a\":{\"0\":" + Frame(0) + ",\"totalFrame\":5}}", "action \"a\"",
         "exceeds its 2 members"},
        {"{\"a\":{\"0\":" + Frame(0) + ",\"totalFrame\":\"many\"}}", "action \"a\"",
         "\"totalFrame\" is not an integer"},
        {"{\"a\":{\"totalFrame\":1,\"0\":" + Frame(0) + "}}",
         "action \"a\", member 0: ", "not a JSON object"},
    };
    for (const auto& c : cases) {
        // All rows share one JSON name. If a failed parse left a cache entry, the next row would
        // be answered from it and would not throw.
        auto e = EffectData::MakeEffect("bad", "bad", "bad_json");
        try {
            EffectData::ResetActions(*e, std::optional<std::string_view>(c.json));
            // Cut to 120 characters so that the deeply nested row does not flood the report.
            ADD_FAILURE() << "no error for " << c.json.substr(0, 120);
        } catch (const EffectDataError& err) {
            std::string msg = err.what();
            EXPECT_NE(msg.find("effect \"bad_json\""), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.where), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.what), std::string::npos) << msg;
        }
        // The lists and the key frame totals sit in two caches, and a failure must leave both
        // without an entry.
        EXPECT_TRUE(EffectData::actionListCache.empty()) << c.json.substr(0, 80);
        EXPECT_TRUE(EffectData::actionMaxCache.empty());
    }
}

TEST_F(EffectDataTest, AFailedLoadKeepsTheActionsCompletedBeforeIt) {
    auto e = EffectData::MakeEffect("fx", "fx", "half_json");
    std::string json =
        "{\"a\":" + Action(2) + ",\"b\":{\"0\":{\"frame\":\"?\"}},\"c\":" + Action(1) + "}";
    // The second action fails on its frame number, so the third is never reached even though it is
    // well formed.
    EXPECT_THROW(EffectData::ResetActions(*e, std::optional<std::string_view>(json)),
                 EffectDataError);
    // The effect keeps the list holding action a, but that partial list must stay out of the
    // cache, or later effects of the same JSON would take it for the complete one.
    ASSERT_TRUE(e->actionList);
    ASSERT_EQ(e->actionList->size(), 1u);
    EXPECT_EQ(e->actionList->front()->actionName, "a");
    EXPECT_FALSE(EffectData::actionListCache.count("half_json"));
}

TEST_F(EffectDataTest, TheCacheHandsOutTheSameListWhateverTextComesNext) {
    auto first = Load("{\"a\":" + Action(2, 1) + "}", "shared_json");
    auto second = EffectData::MakeEffect("other", "other", "shared_json");
    // This text would throw if it were parsed; that it does not shows the cache is asked first, by
    // JSON name alone. The effect's own name and atlas play no part.
    EffectData::ResetActions(*second, std::optional<std::string_view>("not json at all"));
    EXPECT_EQ(second->actionList.get(), first->actionList.get());
    // The total comes along with the shared list: the second effect never counted key frames
    // itself, yet reports 1.
    EXPECT_EQ(second->maxKeyFrameCount, 1);
    // Without a text only the cache is consulted.
    auto third = EffectData::MakeEffect("x", "x", "shared_json");
    EffectData::ResetActions(*third, std::nullopt);
    EXPECT_EQ(third->actionList.get(), first->actionList.get());
    auto uncached = EffectData::MakeEffect("y", "y", "other_json");
    EffectData::ResetActions(*uncached, std::nullopt);
    // No text and no cache entry is not an error; the effect is simply left without a list, so
    // callers must allow for a null actionList.
    EXPECT_FALSE(uncached->actionList);

    // Clearing empties the caches only. Effects already loaded keep their list, and since second
    // still holds the old one, the comparison of addresses below cannot be fooled by reused
    // memory.
    EffectData::ClearActionListCache();
    EXPECT_TRUE(EffectData::actionListCache.empty() && EffectData::actionMaxCache.empty());
    // Reloaded after clearing: a new list, and the total is not counted twice.
    EffectData::ResetActions(*first,
                             std::optional<std::string_view>("{\"a\":" + Action(2, 1) + "}"));
    EXPECT_NE(first->actionList.get(), second->actionList.get());
    // The effect already had a total of 1 from its first load; the reload sets it afresh rather
    // than adding to it, which would give 2.
    EXPECT_EQ(first->maxKeyFrameCount, 1);
}

TEST_F(EffectDataTest, ReplacementBeforeLoadingWaitsAndAfterLoadingIsSharedAtOnce) {
    auto e = EffectData::MakeEffect("fx", "fx", "rep_json");
    // There is no action list yet, so both requests are parked in replaceCache. The name zz will
    // match no action.
    e->replaceImage("b", "Textures/early");
    e->replaceImage("zz", "Textures/none");
    ASSERT_EQ(e->replaceCache.size(), 2u);
    EffectData::ResetActions(
        *e, std::optional<std::string_view>("{\"a\":" + Action(1) + ",\"b\":" + Action(1) + "}"));
    EXPECT_FALSE((*e->actionList)[1]->isReplaceByTexture) << "not before handleReplaceCache";
    e->handleReplaceCache();
    // Applying the parked requests empties the cache completely: the one for zz is dropped, not
    // kept for a later load.
    EXPECT_TRUE(e->replaceCache.empty());
    EXPECT_TRUE((*e->actionList)[1]->isReplaceByTexture);
    EXPECT_EQ((*e->actionList)[1]->replaceTexturePath, "Textures/early");
    EXPECT_FALSE((*e->actionList)[0]->isReplaceByTexture);

    // This effect takes its list from the cache and so shares its action objects with e. A
    // replacement made through either one changes what both draw, and because the list is present
    // it is applied immediately, with nothing parked.
    auto other = EffectData::MakeEffect("fx2", "fx2", "rep_json");
    EffectData::ResetActions(*other, std::nullopt);
    other->replaceImage("a", "Textures/late");
    EXPECT_TRUE(other->replaceCache.empty());
    EXPECT_TRUE((*e->actionList)[0]->isReplaceByTexture) << "seen by every effect of that JSON";
    EXPECT_EQ((*e->actionList)[0]->replaceTexturePath, "Textures/late");
}

TEST_F(EffectDataTest, ConstructionDefaultsAndQueries) {
    // The JSON name is the effect name with _json appended, and the atlas takes the effect name
    // unchanged.
    auto ui = EffectData::MakeUIEffect("effect/hit");
    EXPECT_EQ(ui->effectName, "effect/hit");
    EXPECT_EQ(ui->atlas, "effect/hit");
    EXPECT_EQ(ui->effectJson, "effect/hit_json");
    EXPECT_EQ(ui->fms, 30);
    EXPECT_EQ(ui->depth, 30);
    EXPECT_FALSE(ui->isLoop);
    EXPECT_FALSE(ui->actionList);
    // With 30 as the third argument the rate comes to 60, against the plain default of 30 above.
    auto fast = EffectData::MakeUIEffect("p", 5, 30, true);
    EXPECT_EQ(fast->fms, 60);
    EXPECT_EQ(fast->depth, 5);
    EXPECT_TRUE(fast->isLoop);
    auto plain = EffectData::MakeEffect("n", "at", "js");
    EXPECT_EQ(plain->depth, 20);
    EXPECT_EQ(plain->fms, 30);
    EXPECT_EQ(plain->offX + plain->offY + plain->maxKeyFrameCount, 0);
    // Both factories give back null for these arguments, so a caller has to test the result before
    // using it.
    EXPECT_FALSE(EffectData::MakeFightEffect("x", true));
    EXPECT_FALSE(EffectData::MakeWarcraftEffect("x", false, 1, 2, true));
    EXPECT_FLOAT_EQ(EffectData::getFrameTime(), 1.0f / 30);
    // The frame time is worked out from the static rate on each call: 1 / 25 is 0.04. A newly
    // constructed EffectData also takes its fms from it. SetUp puts the rate back to 30 for the
    // next test.
    EffectData::fms_defalut = 25;
    EXPECT_FLOAT_EQ(EffectData::getFrameTime(), 0.04f);
    EXPECT_EQ(EffectData().fms, 25);
    plain->maxKeyFrameCount = 4;
    EXPECT_EQ(EffectData::getKeyFrameCount(*plain), 4);
}

TEST_F(EffectDataTest, KeyFramesCountOverTheDictionaryInFileOrderOrOverTheStoredList) {
    auto e = Load("{\"a\":{\"x\":" + Frame(5, "\"isKeyFrame\":1") +
                  ",\"y\":" + Frame(2, "\"isKeyFrame\":1") + "}}");
    // File order decides, not the frame number: x comes first with frame 5, so the result is 5 + 1
    // = 6, where sorting by number would give 2 + 1 = 3.
    EXPECT_EQ(e->actionList->front()->getKeyFrameIndex(), 6);
    EXPECT_EQ(e->actionList->front()->GetKeyFrameCount(), 2);
    // This action has only listFrame filled and no dictionary, so both queries must fall back to
    // the list. Key frames 2 and 3 give a count of 2 and an index of 2 + 1 = 3.
    AnimationAction stored;
    for (int i = 0; i < 4; ++i) {
        auto f = std::make_shared<AnimationFrameData>();
        f->frame = i;
        f->isKeyFrame = i == 2 || i == 3;
        stored.listFrame.push_back(f);
    }
    EXPECT_EQ(stored.GetKeyFrameCount(), 2);
    EXPECT_EQ(stored.getKeyFrameIndex(), 3);
    // With neither a dictionary nor a list the answer is 0, the value for no key frame.
    EXPECT_EQ(AnimationAction().getKeyFrameIndex(), 0);
}

TEST_F(EffectDataTest, LoadingFollowsTheSwitchesAndTheModes) {
    // The effect fx/demo looks for the JSON name fx/demo_json, which in debug mode is this file
    // without its extension. One key frame in each of the two actions makes the total 2.
    WriteResource("fx/demo_json.txt", "{\"a\":" + Action(3, 0) + ",\"b\":" + Action(2, 1) + "}");
    AppConst::DebugMode = true;
    auto e = EffectData::MakeUIEffect("fx/demo");
    // Asked for before loading, so it is parked; loadEffectKeyFrameCount has to apply it without a
    // separate call to handleReplaceCache.
    e->replaceImage("b", "Textures/t");
    EXPECT_EQ(EffectData::loadEffectKeyFrameCount(*e), 2);
    ASSERT_TRUE(e->actionList);
    EXPECT_TRUE((*e->actionList)[1]->isReplaceByTexture) << "the cache of replacements is applied";

    // Switch off: nothing is read.
    Extension::isLoadExAssect = false;
    auto off = EffectData::MakeUIEffect("fx/other");
    // A marker value: getting 9 back shows that the call returned early and left the effect's
    // total alone.
    off->maxKeyFrameCount = 9;
    EXPECT_EQ(EffectData::loadEffectKeyFrameCount(*off), 9);
    EXPECT_FALSE(off->actionList);
    Extension::isLoadExAssect = true;

    // Resource checks off: only the cache.
    GameConfig::isCheckResource = false;
    auto cached = EffectData::MakeUIEffect("fx/demo");
    EXPECT_EQ(EffectData::loadEffectKeyFrameCount(*cached), 2);
    EXPECT_EQ(cached->actionList.get(), e->actionList.get());
    auto missing = EffectData::MakeUIEffect("fx/missing");
    // The name is not in the cache and no resource is read, so the total stays 0 and no error is
    // raised. The same effect throws further down, once resource checks are on again.
    EXPECT_EQ(EffectData::loadEffectKeyFrameCount(*missing), 0);
    GameConfig::isCheckResource = true;

    // Outside debug mode the asset cache answers; a missing file is the empty text, an error.
    AppConst::DebugMode = false;
    EXPECT_THROW(EffectData::loadEffectKeyFrameCount(*missing), EffectDataError);
    // The map is keyed by the JSON name without an extension. Its text goes through the same
    // parser, so Action(2, 1) gives 2 frames and 1 key frame.
    ResManager::Ins()->dictJsonMap["fx/cached_json"] = "{\"a\":" + Action(2, 1) + "}";
    auto fromCache = EffectData::MakeUIEffect("fx/cached");
    EXPECT_EQ(EffectData::loadEffectKeyFrameCount(*fromCache), 1);
    EXPECT_EQ(fromCache->actionList->front()->totalFrame, 2);
    // ResManager is shared by the whole process and the fixture does not reset it, so the entry
    // would otherwise reach later tests.
    ResManager::Ins()->dictJsonMap.clear();
}

TEST_F(EffectDataTest, CardActionsHaveTheirOwnRulesAndAreCachedByPath) {
    AppConst::DebugMode = true;
    WriteResource("cards/ok.txt", R"({"z_1":{"0":{"frame":0,"isKeyFrame":true},
        "1":{"frame":1,"bitmapName":"c","isEmpty":true,"rotation":0,"scaleX":1,"scaleY":2,"position":"1,1",
             "isKeyFrame":0,"flipX":"ignored"},
        "totalFrame":2,"actionName":"card_3"},
        "a":{"0":{"frame":0},"totalFrame":1,"actionName":"first"}})");
    auto* mgr = AnimationManager::Instance();
    ActionPtr a = mgr->GetCardActionData("cards/ok");
    ASSERT_TRUE(a);
    // z_1 stands first in the file, but a sorts before it, and only one action is returned.
    EXPECT_EQ(a->actionName, "first") << "the first action in key order";
    mgr->cardActionDataCache.clear();
    WriteResource("cards/one.txt", R"({"z_1":{"0":{"frame":0,"isKeyFrame":true},
        "1":{"frame":1,"bitmapName":"c","isEmpty":true,"rotation":0,"scaleX":1,"scaleY":2,"position":"1,1",
             "isKeyFrame":0,"flipX":"ignored"},
        "totalFrame":2,"actionName":"card_3"}})");
    ActionPtr c = mgr->GetCardActionData("cards/one");
    ASSERT_TRUE(c);
    // The index follows actionName card_3, not the key z_1, which would give 1.
    EXPECT_EQ(c->actionIndex, 3);
    // These rules differ from those of the effect JSON on purpose-made input: isEmpty is not read,
    // so only the lack of a bitmap makes a frame empty; isKeyFrame counts by being there, even
    // with the value 0; and flipX is not read, so a text that would fail as an integer there
    // passes here.
    const FrameDict& d = *c->frameDict;
    EXPECT_TRUE(d.Find(0)->isEmpty);
    EXPECT_TRUE(d.Find(0)->isKeyFrame) << "isKeyFrame true is a key frame here";
    EXPECT_FALSE(d.Find(1)->isEmpty) << "no isEmpty in card actions";
    EXPECT_TRUE(d.Find(1)->isKeyFrame) << "present is enough";
    EXPECT_EQ(d.Find(1)->flipX, 0);
    EXPECT_FLOAT_EQ(d.Find(1)->scaleY, 2);
    // The second request returns the very same object, so a change made to it by one caller is
    // seen by the others.
    EXPECT_EQ(mgr->GetCardActionData("cards/one").get(), c.get());

    // What the effect reader forgives is an error here: totalFrame and actionName are required,
    // "abc" as scaleY is refused instead of giving 0, and a null alpha is refused instead of
    // counting as absent.
    struct Case {
        const char* json;
        const char* what;
    } bad[] = {
        {R"({"a":{"0":{"frame":0},"actionName":"x"}})", "\"totalFrame\" is missing"},
        {R"({"a":{"0":{"frame":0},"totalFrame":1}})", "\"actionName\" is missing"},
        {R"({"a":{"0":{"frame":0,"bitmapName":"c","rotation":0,"scaleX":1,"scaleY":"abc","position":"1,1"},
             "totalFrame":1,"actionName":"x"}})",
         "\"scaleY\" is not a number"},
        {R"({"a":{"0":{"frame":0,"bitmapName":"c","rotation":0,"scaleX":1,"scaleY":1,"position":"1,1","alpha":null},
             "totalFrame":1,"actionName":"x"}})",
         "\"alpha\" is null"},
    };
    int n = 0;
    for (const auto& b : bad) {
        // Each row gets a path of its own, from cards/bad0 to cards/bad3, because results are
        // cached by path and the message must name the path that failed.
        std::string path = "cards/bad" + std::to_string(n++);
        WriteResource(path + ".txt", b.json);
        try {
            mgr->GetCardActionData(path);
            ADD_FAILURE() << "no error for " << b.json;
        } catch (const EffectDataError& e) {
            EXPECT_NE(std::string(e.what()).find("card action \"" + path + "\""), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(b.what), std::string::npos) << e.what();
        }
        // A failed read leaves no entry, so a corrected file at the same path can still be loaded.
        EXPECT_FALSE(mgr->cardActionDataCache.count(path));
    }

    // No action: no result, nothing cached, so a later file is read.
    WriteResource("cards/empty.txt", "{}");
    EXPECT_FALSE(mgr->GetCardActionData("cards/empty"));
    EXPECT_FALSE(mgr->cardActionDataCache.count("cards/empty"));
    // A path with no file also gives null rather than an exception, so callers check the pointer
    // in both cases.
    EXPECT_FALSE(mgr->GetCardActionData("cards/absent"));
}

}  // namespace
