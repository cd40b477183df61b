/*
 * Walks the hook table with one visitor, which serves both the full list of names and the list of
 * hooks in use. Clear assigns a fresh table over the old one, so a reference taken from Get stays
 * good.
 */
#include "shell/env/Wiring.h"

namespace {

template <class F>
void Each(const Wiring& w, F&& f) {
    f("webUrl", static_cast<bool>(w.webUrl));
    f("unloadUnusedAssets", static_cast<bool>(w.unloadUnusedAssets));
    f("luaFullGc", static_cast<bool>(w.luaFullGc));
    f("audioClip", static_cast<bool>(w.audioClip));
    f("nativeAnswers.login", static_cast<bool>(w.nativeAnswers.login));
    f("nativeAnswers.logout", static_cast<bool>(w.nativeAnswers.logout));
    f("nativeAnswers.pay", static_cast<bool>(w.nativeAnswers.pay));
    f("nativeAnswers.quit", static_cast<bool>(w.nativeAnswers.quit));
    f("effectAtlas", static_cast<bool>(w.effectAtlas));
    f("bindShell", static_cast<bool>(w.bindShell));
    f("resetShell", static_cast<bool>(w.resetShell));
    f("stateOpened", static_cast<bool>(w.stateOpened));
    f("stateClosing", static_cast<bool>(w.stateClosing));
    f("drawLabel", static_cast<bool>(w.drawLabel));
}

// The size stands in for a member count: ten direct hooks plus the four of nativeAnswers make 14,
// so adding a hook stops the build until Each is extended.
static_assert(sizeof(Wiring) == 14 * sizeof(std::function<void()>),
              "a new hook gets its line in Each, and its count here");

}  // namespace

Wiring& Wiring::Get() {
    // Never destroyed: a hook may still be asked after main returns (it is empty by then).
    static Wiring* table = new Wiring();
    return *table;
}

void Wiring::Clear() { Get() = Wiring(); }

std::vector<std::string> Wiring::Names() {
    std::vector<std::string> names;
    // An empty table will do, since the names do not depend on what is set.
    Each(Wiring(), [&](const char* name, bool) { names.emplace_back(name); });
    return names;
}

std::vector<std::string> Wiring::SetHooks() const {
    std::vector<std::string> set;
    Each(*this, [&](const char* name, bool on) {
        if (on) set.emplace_back(name);
    });
    return set;
}
