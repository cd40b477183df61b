#pragma once
// Desktop stand-in for the phone SDK. Logs every call with its arguments, answers
// "getDeviceID" from its options, and can be scripted from a JSON file so that a headless run
// sees the native side answer:
//
//   [
//     {"on": "Login", "frames": 2, "send": "LoginCallback", "text": "uid=1001"},
//     {"on": "Logout", "send": "LogoutCallback"},
//     {"on": "getDeviceID", "result": "abc"},
//     {"on": "StartPay", "error": "payment service unavailable"}
//   ]
//
// A rule with "send" delivers the engine message `send` with `text` to the object `object`
// (default "GameManager", the boot object) `frames` frames after the call (default 1, at least
// 1: the answer never re-enters the caller). "result" is the method's return value, "error"
// makes the method fail. Every rule whose "on" matches fires, in file order.

#include <optional>
#include <string>
#include <vector>

#include "engine/native/Activity.h"

namespace engine::native {

class DesktopActivity : public ActivityBackend {
public:
    struct Rule {
        std::string on;
        long frames = 1;
        std::string object = "GameManager";
        std::string send;
        std::string text;
        std::optional<std::string> result;
        std::optional<std::string> error;
    };
    struct Options {
        std::string deviceId;              // what "getDeviceID" answers without a rule
        std::vector<std::string> secrets;  // argument values never written to the log
        std::vector<Rule> rules;
    };

    explicit DesktopActivity(Options options) : options_(std::move(options)) {}

    // Reads the rules of a script file. False with `error` naming the file and line (and
    // column, for JSON syntax errors) when it cannot be read, does not parse or holds an
    // unknown or mistyped field.
    [[nodiscard]] static bool LoadScript(const std::string& path, std::vector<Rule>& rules,
                                         std::string& error);
    // The same, from text; `name` stands for the file in messages.
    static bool ParseScript(const std::string& text, const std::string& name,
                            std::vector<Rule>& rules, std::string& error);

    std::optional<std::string> call(const std::string& method,
                                    const std::vector<std::string>& args) override;

    // The log line of a call, secrets masked.
    std::string Describe(const std::string& method, const std::vector<std::string>& args) const;
    const Options& options() const { return options_; }

private:
    Options options_;
};

}  // namespace engine::native
