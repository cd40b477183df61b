#pragma once
// Names of the tracking events the hot update reports through SDKCommon::TrackEvent.

#include <string>

class TrackEvent {
public:
    static inline std::string LOAD = "LOAD";
    static inline std::string LOAD_END = "LOAD_END";
};
