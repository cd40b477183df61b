/*
 * Keeps plain static values beside one map that GetHeroCardOffY fills on demand.
 */
#pragma once
// Screen constants and per-card picture offsets read by the scripts.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class Global {
public:
    static inline int DEFAULT_HEIGHT = 960;
    static inline int ManualHeight = 960;
    static inline int ManualWidth = 640;
    static inline bool isUseThirdLogin = false;
    static inline int64_t SystemTimeMs = 0;
    static inline float SystemBeginTimer = 0;
    // Null until the first lookup, so code reading it directly must test it.
    static inline std::unique_ptr<std::map<std::string, int>> HeroCardOffYDict;

    static int GetHeroCardOffY(const std::string& cardName);
};
