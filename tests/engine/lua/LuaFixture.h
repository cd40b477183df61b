/*
 * Gives engine tests a started Lua state with cjson opened, plus ways to feed it script text and
 * read results back as C++ values. Run is the base step: ErrorOf wraps it to catch lua::Error, and
 * Eval and Str build on it.
 */
#pragma once
// A fresh started state per test, with helpers to run and evaluate script text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/lua/Binder.h"
#include "engine/lua/State.h"
#include "tests/support/LogCapture.h"

class LuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = lua::State::Create();
        state->OpenCJson();
        state->Start();
        L = state->L();
    }
    void TearDown() override { state.reset(); }

    void Run(const std::string& code) { state->DoString(code, "@test.lua"); }
    // The script error raised by `code` ("" when none).
    std::string ErrorOf(const std::string& code) {
        try {
            Run(code);
        } catch (const lua::Error& e) {
            return e.message();
        }
        return "";
    }
    template <typename T>
    T Eval(const std::string& expr) {
        // The result travels through the global __r: Eval<int>("1 + 2") runs "__r = 1 + 2",
        // converts the 3 on top, then pops it.
        Run("__r = " + expr);
        lua_getglobal(L, "__r");
        T v = lua::Get<T>(L, -1);
        lua_pop(L, 1);
        return v;
    }
    std::string Str(const std::string& expr) { return Eval<std::string>("tostring(" + expr + ")"); }

    std::unique_ptr<lua::State> state;
    lua_State* L = nullptr;
};

using testsupport::LogCapture;
