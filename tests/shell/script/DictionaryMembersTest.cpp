// Every dictionary member behaves one way: a live view, replaced by assigning a table.

#include <gtest/gtest.h>

#include "engine/lua/State.h"
#include "shell/assets/ResManager.h"
#include "shell/bind/Bind.h"
#include "shell/env/GameConfig.h"

namespace {

// The script runs the same steps on each row, and a failing assert raises an error that names the
// member. The atlas row has nil for its values, so it skips the part that writes entries and
// checks the rest: one shared view, an empty start, assignment of itself, emptying by nil and
// refusal of a number.
TEST(DictionaryMembers, EveryDictionaryMemberIsALiveViewReplacedByATable) {
    auto state = lua::State::Create();
    state->Start();
    // The bindings must be in place before the script runs, because it reaches the members through
    // their global names.
    bind::BindAll(state->L());
    // The maps belong to C++ and outlive a Lua state. The script asserts that they start empty, so
    // entries from an earlier test would fail it.
    GameConfig::FunStateDict.clear();
    ResManager::Ins()->dictJsonMap.clear();
    // One script over the three members: each row gives the member's access, two keys and two
    // values of its types.
    state->DoString(R"lua(
        local rows = {
            {"ResManager.dictJsonMap", function() return ResManager.Ins.dictJsonMap end,
             function(v) ResManager.Ins.dictJsonMap = v end, "a", "b", "x", "y"},
            {"ResManager.dictAtlasMap", function() return ResManager.Ins.dictAtlasMap end,
             function(v) ResManager.Ins.dictAtlasMap = v end, "a", "b", nil, nil},
            {"GameConfig.FunStateDict", function() return GameConfig.FunStateDict end,
             function(v) GameConfig.FunStateDict = v end, 20001, 20002, true, false},
        }
        for _, r in ipairs(rows) do
            local name, get, set, k1, k2, v1, v2 = unpack(r)
            local d = get()
            assert(d == get(), name .. ": one view")
            assert(d.Count == 0, name .. ": starts empty")
            if v1 ~= nil then
                d[k1] = v1
                assert(get()[k1] == v1 and d:get_Item(k1) == v1, name .. ": writes are live")
                d:Add(k2, v2)
                assert(not pcall(d.Add, d, k2, v2), name .. ": Add of a present key raises")
                assert(d.Count == 2 and d:ContainsKey(k2), name .. ": Add")
                local found, value = d:TryGetValue(k2)
                assert(found and value == v2, name .. ": TryGetValue")
                assert(d:TryGetValue(type(k1) == "number" and 99999 or "zz") == false, name .. ": TryGetValue miss")
                local copy = d:ToTable()
                assert(copy[k1] == v1 and copy[k2] == v2, name .. ": ToTable")
                copy[k1] = nil
                assert(d[k1] == v1, name .. ": the copy is a copy")
                set({[k2] = v1})
                assert(d.Count == 1 and d[k2] == v1 and d[k1] == nil, name .. ": a table replaces the contents")
                assert(d:Remove(k2) and not d:Remove(k2) and d.Count == 0, name .. ": Remove")
                d[k1] = v1
                d[k1] = nil
                assert(d.Count == 0, name .. ": nil removes")
                d[k1] = v1
                assert(not pcall(set, {[k1] = {}}), name .. ": a table of the wrong types raises")
                assert(d[k1] == v1, name .. ": and changes nothing")
                assert(not pcall(function() d[k1] = {} end), name .. ": a wrong value raises")
            end
            set(get())
            set(nil)
            assert(d.Count == 0, name .. ": nil empties")
            assert(not pcall(set, 5), name .. ": a number is refused")
        end
    )lua");
    // The script's last accepted assignment was nil, which must have emptied the C++ map itself
    // and not a copy on the Lua side.
    EXPECT_TRUE(GameConfig::FunStateDict.empty());
    // Key 20001 is the one the arena tag reads, so a write from Lua must show in the C++ query.
    state->DoString("GameConfig.FunStateDict[20001] = true");
    EXPECT_TRUE(GameConfig::isFunOpen(GameConfig::FunctionTag::arena));
    // The same in the other direction for texts: the key written by the script is the path that
    // the C++ loader is asked for.
    state->DoString("ResManager.Ins.dictJsonMap['effect/x'] = '{}'");
    EXPECT_EQ(ResManager::Ins()->LoadEffectJsonTxt("effect/x"), "{}");
    // Leaves the shared maps empty for tests that run later in the same process.
    GameConfig::FunStateDict.clear();
    ResManager::Ins()->dictJsonMap.clear();
}

}  // namespace
