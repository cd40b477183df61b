// The worked example of docs/binding.md: the block between the two markers is quoted there
// verbatim (the docs_examples test checks it), so what the page shows is what compiles and runs.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// example begins
#include "engine/lua/Binder.h"
#include "engine/lua/State.h"

// A game-side class the scripts use.
struct Wallet {
    Wallet() = default;
    explicit Wallet(std::string who) : owner(std::move(who)) {}

    void Add(int n) { Change(n); }
    void Add(int n, const std::string& why) {  // a second form, chosen by the arguments
        lastReason = why;
        Change(n);
    }
    int64_t Lifetime() const { return lifetime; }  // int64_t reaches Lua as an int64 value

    std::string owner;
    std::string lastReason;
    int gold = 0;
    std::function<void(int)> onChange;  // a script assigns a function(gold)
    static inline int limit = 999999;

private:
    void Change(int n) {
        gold += n;
        lifetime += n > 0 ? n : 0;
        if (onChange) onChange(gold);
    }
    int64_t lifetime = 5000000000;
};

void BindWallet(lua_State* L) {
    lua::Class<Wallet>(L, "Game.Wallet")  // Lua: Game.Wallet
        .ctor<>()                         // Game.Wallet.New()
        .ctor<std::string>()              // Game.Wallet.New("ann")
        .method("Add", lua::overload<int>(&Wallet::Add),
                lua::overload<int, const std::string&>(&Wallet::Add))
        .method("Lifetime", &Wallet::Lifetime)
        .readonly("owner", &Wallet::owner)                // writing raises an error
        .var("gold", &Wallet::gold)                       // read-write
        .var("onChange", &Wallet::onChange)               // reads back the script's function
        .staticVar("limit", &Wallet::limit)               // Game.Wallet.limit, read-write
        .constant("KIND", 3)                              // Game.Wallet.KIND
        .enumeration("Coin", {{"gold", 0}, {"gem", 1}});  // Game.Wallet.Coin.gem
    lua::Def(L, "Game.Greeting", [](const Wallet& w) { return "hello " + w.owner; });
}

const char* kWalletScript = R"(
    local w = Game.Wallet.New("ann")
    local seen = {}
    w.onChange = function(gold) seen[#seen + 1] = gold end
    w:Add(5)
    w:Add(2, "quest")
    assert(w.gold == 7 and seen[1] == 5 and seen[2] == 7)
    assert(w.lastReason == nil)              -- not bound: unknown to the scripts
    assert(tostring(w:Lifetime()) == "5000000007")
    assert(Game.Wallet.Coin.gem == 1 and Game.Wallet.KIND == 3)
    assert(Game.Greeting(w) == "hello ann")
    local ok, err = pcall(function() w.owner = "bob" end)
    assert(not ok and err:find("read%-only"))
    ok, err = pcall(function() w:Add("lots") end)
    assert(not ok and err:find("invalid arguments to method: Game.Wallet.Add", 1, true))
    Game.Wallet.limit = 10
)";
// example ends

TEST(BindingExampleTest, TheDocumentedBindingWorksFromScripts) {
    auto state = lua::State::Create();
    state->Start();
    BindWallet(state->L());
    ASSERT_NO_THROW(state->DoString(kWalletScript, "@wallet.lua"));
    EXPECT_EQ(Wallet::limit, 10);
    Wallet::limit = 999999;
}
