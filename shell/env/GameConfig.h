/*
 * Holds process-wide mutable state next to fixed ids, all static, so there is one copy of each and
 * no instance is needed. The mutable fields start with the defaults below, ApplySettings then
 * overwrites the address, port and recharge page, and later code may change them directly or
 * through the setters. The colour and function-state methods read a table and FunStateDict without
 * changing either. None of the fields is atomic or locked, so threads that share them need their
 * own ordering.
 */
#pragma once
// Game-wide switches, defaults and constants that the scripts read and change, and the colour
// scheme of item qualities.

#include <map>
#include <string>

#include "engine/core/Math.h"

class GameConfig {
public:
    // The numbers are also accepted as plain ints by the second isFunOpen overload, so they must
    // stay in step with the values callers pass.
    enum class FunctionTag { arena = 20001, biwu = 20002, shilianta = 20003, star_hero = 20004 };

    // Each initialiser from here to standSize that is a literal appears again in Reset(); keep
    // both in step.
    static inline bool isCheckResource = true;
    static inline bool isLocalTest = false;
    static inline bool isLoadLocalCsv = true;
    // Settings "recharge.url" and "game.host"; see ApplySettings.
    static inline std::string rechargeUrl;
    // Empty until ApplySettings runs.
    static inline std::string _ip;
    // Holds 8888 only until ApplySettings stores the "game.port" setting.
    static inline int _port = 8888;
    static inline int _curServerId = 8;
    // Versions are kept as text. Comparing them as plain strings would order "1.10.0" before
    // "1.3.2", because '1' sorts before '3', so a comparison has to go by number parts.
    static inline std::string version = "1.3.2";
    static inline std::string standard_version = "1.0.0";
    static inline std::string vesion_limit = "0";
    static inline std::string downloadUrl = "";
    static inline std::string version_test = "1.2.6";
    static inline int qq = 0;
    static inline int qqQun = 0;
    static inline bool useGm = true;
    static inline bool sendQueCd = false;
    static inline bool jumpFight = false;
    static inline bool compress = true;
    static inline bool showFps = false;
    static inline bool imageDecode = true;
    static inline bool fightPreLoadEffect = false;
    static inline std::string BUTTON_SOUND_DEFAULT = "button_01";
    static inline std::string BUTTON_SOUND_MAIN = "effect/zhujiemian";
    static inline std::string BUTTON_SOUND_CLOSE = "effect/guanbi";
    static inline std::string BUTTON_SOUND_TAB = "effect/changtiaoxing";
    // A plain field despite its verb-like name; it stays 0 until something assigns it, so check it
    // before dividing by it.
    static inline float GetScreenHightDeuRatio = 0;
    static inline float g_fElementScaleRatio = 0;
    static inline float g_fScaleX = 1;
    static inline float g_fScaleY = 1;
    // Same 640 by 960 as ManualWidth and ManualHeight in Global, but stored separately: changing
    // one does not change the other.
    static inline engine::Vector2 standSize{640, 960};
    // Starts empty, which makes isFunOpen false for every tag until entries are added.
    static inline std::map<FunctionTag, bool> FunStateDict;

    // The accessors work on the same public fields, so a direct write and a setter are equivalent.
    // Neither writes back to Settings, and the next ApplySettings replaces the address and port
    // again.
    static const std::string& ip() { return _ip; }
    static void setIp(const std::string& v) { _ip = v; }
    static int port() { return _port; }
    static void setPort(int v) { _port = v; }
    static int curServerId() { return _curServerId; }
    static void setCurServerId(int v) { _curServerId = v; }

    // Two notations are mixed here: GREEN and YELLOW are bare hex digits, while GREEN2 and Gray2
    // carry the square brackets as part of the text. Swapping one kind for the other changes the
    // resulting string.
    static inline const std::string GREEN = "00ff00";
    static inline const std::string GREEN2 = "[00ff00]";
    static inline const std::string YELLOW = "ffff00";
    static inline const std::string Gray2 = "[777777]";

    static constexpr int TREASURE_JH = 501010;
    static constexpr int mysteryShopRefreshItem = 60006;
    static constexpr int qiang_gong_qi = 60014;
    static constexpr int Goods_id_tilidan = 1;
    static constexpr int MoneyTreeCopyId = 300001;
    static constexpr int fa_shu_ling = 60015;
    static constexpr int money_tree_exp_id = 201;
    static constexpr int JuHunZhuTID = 60033;
    static constexpr int LianHunYinTID = 60034;
    // Shares id 60012 with ChangeNameCard, so the two cannot be told apart by value or used as
    // separate cases of one switch.
    static constexpr int ChangeNamePai = 60012;
    static constexpr int ChangeNameCard = 60012;
    static constexpr int Jue_Xing_Ling = 60017;
    static constexpr int gold_box = 30003;
    static constexpr int gold_key = 30013;
    static constexpr int PEI_YANG_ZHU = 60059;
    // The numbers do not follow the order of the names: advance is 1, normal 2 and gold 3. The
    // cromine values below reuse 1 and 2, so a number means something only together with its
    // group.
    static constexpr int mine_type_normal = 2;
    static constexpr int mine_type_advance = 1;
    static constexpr int mine_type_gold = 3;
    static constexpr int cromine_type_cro = 1;
    static constexpr int cromine_type_self = 2;

    // Zero is a real type here, so it cannot double as "no reward". The numbering has gaps, such
    // as 6, 9 and 10, and jumps from 39 to 401, so these values suit a switch or a map but not a
    // dense array index or a counting loop.
    static constexpr int reward_type_coin = 0;
    static constexpr int reward_type_gold = 1;
    static constexpr int reward_type_soul = 2;
    static constexpr int reward_type_item = 3;
    static constexpr int reward_type_jewel = 4;
    static constexpr int reward_type_hero = 5;
    static constexpr int reward_type_item2 = 7;
    static constexpr int reward_type_coin2 = 8;
    static constexpr int reward_type_energy = 11;
    static constexpr int reward_type_endurance = 12;
    static constexpr int reward_type_exp = 13;
    static constexpr int reward_type_pet = 15;
    static constexpr int reward_type_prestige = 16;
    static constexpr int reward_type_honor = 17;
    static constexpr int reward_type_duo = 18;
    static constexpr int reward_type_shenbingling = 19;
    static constexpr int reward_type_tiangongling = 21;
    static constexpr int reward_type_ZhenBaLing = 22;
    static constexpr int reward_type_HellPoint = 23;
    static constexpr int reward_type_kfHonor = 25;
    static constexpr int reward_type_jiangxin = 26;
    static constexpr int reward_type_fs_exp = 27;
    static constexpr int reward_type_TallyPoint = 28;
    static constexpr int reward_type_TechBookNum = 29;
    static constexpr int reward_type_TowerMoney = 30;
    static constexpr int reward_type_xingpo = 31;
    static constexpr int reward_type_XuanShangBi = 34;
    static constexpr int reward_type_OfficerPoint = 37;
    static constexpr int reward_type_Rock = 38;
    static constexpr int reward_type_Cereal = 39;
    static constexpr int reward_type_GuildContribute = 401;
    static constexpr int reward_type_exchangeTicket = 402;
    static constexpr int reward_type_rechargeTicket = 403;

    static engine::Color defaultBrown();
    static engine::Color getStarLvColor(int quality);
    static std::string GetQualityColorUint(int quality);
    static std::string GetQualityColorName(int quality);
    static bool isFunOpen(FunctionTag funTag);
    static bool isFunOpen(int funTag);

    // Takes the server address and recharge page from the settings; the boot calls it once the
    // settings are read, before the scripts start.
    static void ApplySettings();
    // Back to the values of a fresh start (tests).
    static void Reset();
};
