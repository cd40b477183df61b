/*
 * Checks the game configuration: quality colours and names, function switches, values taken from
 * Settings, and conversion of 0 to 255 channels into engine colours. GameConfig and Settings are
 * both static, so the fixture resets them around each of its tests. The MyColor tests need no
 * fixture because they work on their arguments alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "shell/env/GameConfig.h"
#include "shell/env/MyColor.h"
#include "shell/env/Settings.h"

namespace {

// One step of a channel is 1/255, about 0.004, so this tolerance forgives float rounding but not a
// channel that is off by one.
constexpr float kEps = 1e-6f;

void ExpectColor(const engine::Color& c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.r, r, kEps);
    EXPECT_NEAR(c.g, g, kEps);
    EXPECT_NEAR(c.b, b, kEps);
    EXPECT_NEAR(c.a, a, kEps);
}

class GameConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings goes first, as GameConfig takes values such as the recharge address from it.
        Settings::Reset();
        GameConfig::Reset();
    }
    void TearDown() override {
        Settings::Reset();
        GameConfig::Reset();
    }
};

TEST_F(GameConfigTest, QualityTableGivesColourHexAndName) {
    struct Row {
        int quality;
        int r, g, b;
        const char* hex;
        const char* name;
    };
    // The hex text has no # and uses capitals: for quality 3, 65 is 41, 236 is EC and 57 is 39.
    // Qualities 0 and 2 share white, 8 and 10 share gold.
    const Row rows[] = {
        {0, 255, 255, 255, "FFFFFF", "白色"}, {2, 255, 255, 255, "FFFFFF", "白色"},
        {3, 65, 236, 57, "41EC39", "绿色"},   {4, 110, 251, 254, "6EFBFE", "蓝色"},
        {5, 246, 0, 221, "F600DD", "紫色"},   {6, 246, 129, 0, "F68100", "橙色"},
        {7, 255, 0, 0, "FF0000", "红色"},     {8, 255, 246, 0, "FFFE00", "金色"},
        {10, 255, 246, 0, "FFFE00", "金色"},
    };
    for (const Row& row : rows) {
        // Adds the quality to a failure message, as the same expectations run for many rows.
        SCOPED_TRACE(row.quality);
        ExpectColor(GameConfig::getStarLvColor(row.quality), row.r / 255.0f, row.g / 255.0f,
                    row.b / 255.0f, 1);
        EXPECT_EQ(GameConfig::GetQualityColorUint(row.quality), row.hex);
        EXPECT_EQ(GameConfig::GetQualityColorName(row.quality), row.name);
    }
}

TEST_F(GameConfigTest, QualitiesOutsideTheTableAreGoldTextButEngineYellow) {
    // One step outside either end and far outside it. None of these may index past the table. Text
    // and name fall back to gold, while the colour falls back to the engine's yellow, whose
    // channels are spelled out below.
    for (int quality : {-1, 11, -100000, 1 << 30}) {
        SCOPED_TRACE(quality);
        EXPECT_EQ(GameConfig::getStarLvColor(quality), engine::Color::yellow());
        EXPECT_EQ(GameConfig::GetQualityColorUint(quality), "FFFE00");
        EXPECT_EQ(GameConfig::GetQualityColorName(quality), "金色");
    }
    ExpectColor(GameConfig::getStarLvColor(-1), 1, 235 / 255.0f, 4 / 255.0f, 1);
}

TEST_F(GameConfigTest, IsFunOpenOnlyForTagsHeldTrue) {
    using Tag = GameConfig::FunctionTag;
    // A tag missing from the dictionary and a tag stored as false both count as closed. The enum
    // and the plain number 20001 name the same entry, so opening one opens the other and leaves
    // biwu closed.
    EXPECT_FALSE(GameConfig::isFunOpen(Tag::arena));
    EXPECT_FALSE(GameConfig::isFunOpen(20001));
    GameConfig::FunStateDict[Tag::arena] = false;
    EXPECT_FALSE(GameConfig::isFunOpen(Tag::arena));
    GameConfig::FunStateDict[Tag::arena] = true;
    EXPECT_TRUE(GameConfig::isFunOpen(Tag::arena));
    EXPECT_TRUE(GameConfig::isFunOpen(20001));
    EXPECT_FALSE(GameConfig::isFunOpen(Tag::biwu));
    EXPECT_FALSE(GameConfig::isFunOpen(12345));
    EXPECT_EQ(static_cast<int>(Tag::star_hero), 20004);
}

TEST_F(GameConfigTest, DefaultsAndSettings) {
    EXPECT_EQ(GameConfig::port(), 8888);
    EXPECT_EQ(GameConfig::curServerId(), 8);
    EXPECT_EQ(GameConfig::version, "1.3.2");
    EXPECT_TRUE(GameConfig::imageDecode);
    EXPECT_FALSE(GameConfig::isLocalTest);
    EXPECT_EQ(GameConfig::standSize, engine::Vector2(640, 960));
    EXPECT_EQ(GameConfig::rechargeUrl, Settings::GetString("recharge.url"));
    // Changing a setting has no effect on GameConfig until ApplySettings copies it over. The port
    // is stored as text and arrives as a number.
    Settings::Set("recharge.url", "http://127.0.0.1:1/buy/?wid=7");
    Settings::Set("game.host", "10.0.0.9");
    Settings::Set("game.port", "9123");
    GameConfig::ApplySettings();
    EXPECT_EQ(GameConfig::rechargeUrl, "http://127.0.0.1:1/buy/?wid=7");
    EXPECT_EQ(GameConfig::ip(), "10.0.0.9");
    EXPECT_EQ(GameConfig::port(), 9123);
    GameConfig::setPort(7001);
    EXPECT_EQ(GameConfig::_port, 7001);
}

TEST(MyColorTest, MakeDividesEachChannel) {
    // 51/255 is 0.2 and 102/255 is 0.4. The constructor form keeps the whole numbers and divides
    // only in Value().
    ExpectColor(MyColor::Make(255, 0, 51, 102), 1, 0, 0.2f, 0.4f);
    MyColor c(10, 20, 30, 255);
    EXPECT_EQ(c.R, 10);
    EXPECT_EQ(c.A, 255);
    ExpectColor(c.Value(), 10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1);
}

TEST(MyColorTest, Make2TruncatesAlphaAndRejectsChannelsAboveInt32) {
    struct Row {
        float alpha;
        int expected;  // alpha * 255, integer part
    };
    // The alpha is cut, not rounded: 0.5 * 255 is 127.5 and gives 127, and 0.999 * 255 is about
    // 254.7 and gives 254. Rounding would give 128 and 255.
    for (Row row : {Row{0.5f, 127}, Row{1.0f, 255}, Row{0.0f, 0}, Row{0.999f, 254}}) {
        SCOPED_TRACE(row.alpha);
        ExpectColor(MyColor::Make2(120, 37, 0, row.alpha), 120 / 255.0f, 37 / 255.0f, 0,
                    row.expected / 255.0f);
    }
    ExpectColor(GameConfig::defaultBrown(), 120 / 255.0f, 37 / 255.0f, 0, 1);
    // The limit is that of a signed 32-bit number, not 255: 2147483647 is accepted and one more
    // throws. The last line checks blue, so red is not the only channel tested.
    EXPECT_NO_THROW(MyColor::Make2(2147483647u, 0, 0, 1));
    EXPECT_THROW(MyColor::Make2(2147483648u, 0, 0, 1), std::overflow_error);
    EXPECT_THROW(MyColor::Make2(0, 0, 4294967295u, 1), std::overflow_error);
}

}  // namespace
