/*
 * Finds a card's vertical offset in a table built on the first call; a name without an entry gets
 * 33.
 */
#include "shell/env/Global.h"

int Global::GetHeroCardOffY(const std::string& cardName) {
    if (!HeroCardOffYDict) {
        HeroCardOffYDict = std::make_unique<std::map<std::string, int>>(std::map<std::string, int>{
            {"zhan_jiang_sunce", 24}, {"zhan_jiang_diaochan", 38}, {"zhan_jiang_zhangfei", 53}});
    }
    auto it = HeroCardOffYDict->find(cardName);
    return it == HeroCardOffYDict->end() ? 33 : it->second;
}
