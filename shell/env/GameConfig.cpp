/*
 * Looks up the colour, hex text and name of an item quality in one table indexed by the quality
 * number, and fills the mutable GameConfig fields from Settings. ApplySettings copies values at
 * the moment it runs, so a later change in Settings reaches these fields only through another
 * call.
 */
#include "shell/env/GameConfig.h"

#include "shell/env/MyColor.h"
#include "shell/env/Settings.h"

namespace {

// One row per quality, starting at 0, so the position in kQualities is the key and inserting a row
// renumbers the rest.
struct Quality {
    int r, g, b;
    const char* hex;  // deliberately not always the RGB above: 8-10 say FFFE00 but draw 255,246,0
    const char* name;
};

const Quality kWhite{255, 255, 255, "FFFFFF", "白色"};
const Quality kGold{255, 246, 0, "FFFE00", "金色"};
const Quality kQualities[] = {
    kWhite,
    kWhite,
    kWhite,
    {65, 236, 57, "41EC39", "绿色"},
    {110, 251, 254, "6EFBFE", "蓝色"},
    {246, 0, 221, "F600DD", "紫色"},
    {246, 129, 0, "F68100", "橙色"},
    {255, 0, 0, "FF0000", "红色"},
    kGold,
    kGold,
    kGold,
};

// Returns null for a quality outside 0 to 10, which makes each caller choose its own fallback.
const Quality* Find(int quality) {
    if (quality < 0 || quality >= static_cast<int>(std::size(kQualities))) return nullptr;
    return &kQualities[quality];
}

}  // namespace

engine::Color GameConfig::defaultBrown() { return MyColor::Make2(120, 37, 0, 1); }

// An unknown quality gives the engine's yellow here, while the text lookups below fall back to the
// gold row.
engine::Color GameConfig::getStarLvColor(int quality) {
    if (const Quality* q = Find(quality)) return MyColor::Make(q->r, q->g, q->b, 255);
    return engine::Color::yellow();
}

std::string GameConfig::GetQualityColorUint(int quality) {
    const Quality* q = Find(quality);
    return q ? q->hex : kGold.hex;
}

std::string GameConfig::GetQualityColorName(int quality) {
    const Quality* q = Find(quality);
    return q ? q->name : kGold.name;
}

// Uses find rather than operator[], so asking about a tag never adds it; a tag without an entry
// counts as closed.
bool GameConfig::isFunOpen(FunctionTag funTag) {
    auto it = FunStateDict.find(funTag);
    return it != FunStateDict.end() && it->second;
}

bool GameConfig::isFunOpen(int funTag) { return isFunOpen(static_cast<FunctionTag>(funTag)); }

void GameConfig::ApplySettings() {
    rechargeUrl = Settings::GetString("recharge.url");
    _ip = Settings::GetString("game.host");
    _port = static_cast<int>(Settings::GetInt("game.port"));
}

// Repeats the initialisers of the header, so a default changed there has to change here too.
// ApplySettings comes last because it replaces the 8888 set above with the configured port.
void GameConfig::Reset() {
    isCheckResource = true;
    isLocalTest = false;
    isLoadLocalCsv = true;
    _port = 8888;
    _curServerId = 8;
    version = "1.3.2";
    standard_version = "1.0.0";
    vesion_limit = "0";
    downloadUrl = "";
    version_test = "1.2.6";
    qq = qqQun = 0;
    useGm = true;
    sendQueCd = jumpFight = false;
    compress = true;
    showFps = false;
    imageDecode = true;
    fightPreLoadEffect = false;
    BUTTON_SOUND_DEFAULT = "button_01";
    BUTTON_SOUND_MAIN = "effect/zhujiemian";
    BUTTON_SOUND_CLOSE = "effect/guanbi";
    BUTTON_SOUND_TAB = "effect/changtiaoxing";
    GetScreenHightDeuRatio = g_fElementScaleRatio = 0;
    g_fScaleX = g_fScaleY = 1;
    standSize = {640, 960};
    FunStateDict.clear();
    ApplySettings();
}
