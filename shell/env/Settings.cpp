/*
 * Answers settings lookups from two layers: a map of values given at run time, and under it the
 * built-in table of keys with their defaults. Files, key=value arguments and direct calls write
 * into the same map, so whichever comes last wins for a key. Values are stored as text and
 * converted when read, so a malformed number is reported at the read and not at loading. An
 * unknown key in a file brings a warning, while an argument with one is refused. The summary shows
 * a marker in place of a secret that is set.
 */
#include "shell/env/Settings.h"

#include <filesystem>
#include <map>
#include <sstream>

#include <toml++/toml.h>

#include "engine/core/Log.h"
#include "engine/files/Files.h"
#include "engine/files/TomlText.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Boot};
}  // namespace

namespace {

// Loopback demo values by default; a game ships its own settings.toml.
const std::vector<Settings::Key> kKeys = {
    {"content.url", "http://127.0.0.1:8080/", false, "content server root (hot update)"},
    {"content.url_test", "http://127.0.0.1:8080/", false, "content server root for test channels"},
    {"data.url", "http://127.0.0.1:8080/data/", false, "data server root (remote resources)"},
    {"data.file_servers", "http://127.0.0.1:8080/data/", false,
     "comma-separated file servers for remote resources"},
    {"game.host", "127.0.0.1", false, "game server host"},
    {"game.port", "8888", false, "game server port (GameConfig.port)"},
    {"recharge.url", "http://127.0.0.1:8080/recharge", false, "recharge page URL"},
    {"chat.group_key", "", true, "chat group key"},
    {"image.scramble_mask", "", true, "mask of scrambled image files"},
    {"device.id", "desktop-device", false, "what the desktop SDK stand-in answers for getDeviceID"},
    {"native.script", "", false, "JSON file scripting the desktop SDK stand-in"},
    {"download.connect_timeout", "10", false, "seconds to connect before a download fails"},
    {"download.stall_timeout", "20", false, "seconds without data before a download fails"},
    {"download.low_speed_limit", "1024", false,
     "bytes a second a download must average over download.low_speed_time seconds"},
    {"download.low_speed_time", "30", false,
     "seconds over which a download's speed is averaged against download.low_speed_limit"},
    {"download.deadline", "1800", false, "seconds one download may take in all"},
    {"download.ca_bundle", "", false,
     "CA bundle file for https content URLs (empty: the system's)"},
    {"update.indicator_step", "8", false, "archive entries extracted between two progress frames"},
    {"update.parallel", "1", false, "files of an update downloaded at once (1: one after another)"},
    {"update.retries", "0", false,
     "further attempts of a failed file download, with back-off (a 404 is final)"},
    {"update.resume", "false", false,
     "keep the staged files of an interrupted update and resume them"},
    {"update.verify_local", "false", false,
     "check the stored files against the local list at launch"},
    {"update.holdback_seconds", "3600", false,
     "how long a version whose scripts failed to start is held back"},
    {"update.unfinished_starts", "2", false,
     "starts of new content in a row that never finish (killed, crashed) before it is rolled back"},
    {"update.version_max_bytes", "4096", false,
     "largest version file (and file-list signature) accepted, in bytes"},
    {"update.list_max_bytes", "8388608", false, "largest file list accepted, in bytes"},
    {"lua.dev_dirs", "", false, "extra folders searched for loose Lua files (colon-separated)"},
    {"lua.debugger", "", false,
     "[HOST:]PORT of the script debugger (Debug Adapter Protocol; empty: off; loopback unless "
     "HOST is given)"},
    {"lua.debugger_wait", "false", false,
     "hold the scripts' start until the debugger's client sent configurationDone"},
    {"lua.debugger_sources", "", false,
     "folders the packed scripts' chunk names resolve in for the debugger (colon-separated)"},
    {"assets.dev_dirs", "", false,
     "debug mode: content source folders (with pack.toml) read as bundles (colon-separated)"},
    {"resources.dev_dirs", "", false,
     "extra folders searched for built-in resources (colon-separated)"},
    {"content.json_max_depth", "1000", false,
     "deepest nesting of arrays and objects accepted in any JSON the shell or cjson reads"},
    {"content.entry_max_bytes", "268435456", false,
     "largest archive entry (or GZIP stream, or decoded image) read, in bytes"},
    {"content.label_max_chars", "20000", false,
     "characters of its text a label draws (the rest is left out, with a warning)"},
    {"content.text_max_pixels", "16777216", false,
     "pixels of the bitmap a label's text is drawn into (at most 16384 a side; a larger block is "
     "cut at its right and bottom, with a warning)"},
    {"content.trust_bytecode", "false", false,
     "load precompiled LuaJIT bytecode from content; LuaJIT does not check bytecode, so only for "
     "content trusted completely"},
    {"net.send_queue_max_bytes", "67108864", false,
     "bytes queued behind the write in progress before a send fails and the link closes"},
    {"net.receive_queue_max_bytes", "16777216", false,
     "bytes of received messages waiting for the scripts before the link stops reading (the "
     "server waits; nothing is dropped)"},
    {"net.receive_budget_ms", "8", false,
     "milliseconds of a frame spent handing received messages to the scripts (0: no limit; "
     "never more than were queued when the frame began)"},
    {"net.connect_timeout", "5", false,
     "seconds a connect to the game server may take before it fails (state 4; 0: the "
     "system's own)"},
    {"audio.log_plays", "false", false,
     "log one line for each sound started: clip, object, volume (hear a run without a sound card)"},
    {"log.domains", "*", false,
     "which domains log from which level: comma-separated NAME or NAME=info|warning|error|off, "
     "NAME a domain or * for all; domains not named log errors only"},
    {"log.show_domain", "false", false, "write each line's domain after its level: \"[net] \""},
    {"app.version", "1.0.0", false, "the package version the platform reports"},
    {"app.debug", "false", false, "development switch (AppConst.DebugMode)"},
    {"app.show_fps", "false", false, "frame-rate label (AppConst.IsShowFps)"},
};

// Holds the given values alone; a key missing here falls back to its default in GetString. The
// static inside the function is built at the first call, so callers need no set-up.
std::map<std::string, std::string>& Values() {
    static std::map<std::string, std::string> v;
    return v;
}
std::vector<std::string>& Warn() {
    static std::vector<std::string> w;
    return w;
}

// Walks nested tables depth first and joins their names with dots, so host under [game] becomes
// game.host. A bad entry is noted and skipped, and the rest of the file still counts.
void Flatten(const toml::table& t, const std::string& prefix, const std::string& file) {
    for (auto&& [k, node] : t) {
        std::string key =
            prefix.empty() ? std::string(k.str()) : prefix + "." + std::string(k.str());
        if (auto* sub = node.as_table()) {
            Flatten(*sub, key, file);
            continue;
        }
        std::string value;
        // The typed queries match a node of their own kind, so the number 8080 is not taken as a
        // string here but reaches the integer branch and becomes "8080".
        if (auto s = node.value<std::string>()) {
            value = *s;
        } else if (auto b = node.as_boolean()) {
            value = b->get() ? "true" : "false";
        } else if (auto i = node.as_integer()) {
            value = std::to_string(i->get());
        } else if (auto f = node.as_floating_point()) {
            std::ostringstream os;
            // The stream writes up to six significant digits and drops trailing zeros, so 2.50 is
            // stored as "2.5".
            os << f->get();
            value = os.str();
        } else {
            Warn().push_back(file + ":" + std::to_string(node.source().begin.line) + ": " + key +
                             " has an unsupported value type");
            continue;
        }
        // Checked against the table so that a misspelt key shows up as a warning instead of lying
        // unread in the map.
        if (!Settings::Find(key)) {
            Warn().push_back(file + ":" + std::to_string(node.source().begin.line) +
                             ": unknown setting " + key);
            continue;
        }
        Values()[key] = value;
    }
}

}  // namespace

const std::vector<Settings::Key>& Settings::Keys() { return kKeys; }

const Settings::Key* Settings::Find(const std::string& name) {
    for (auto& k : kKeys)
        if (name == k.name) return &k;
    return nullptr;
}

bool Settings::LoadFile(const std::string& path, std::string& error) {
    // A missing file is a success that leaves the values as they are, so the defaults can serve
    // alone.
    if (!std::filesystem::exists(path)) return true;
    std::string readError;
    std::optional<std::string> text = engine::io::ReadText(path, &readError);
    if (!text) {
        error = path + ": " + readError;
        return false;
    }
    // Runs before the parser; a non-empty answer describes the problem and is put behind the path.
    if (std::string problem = engine::io::TomlTextProblem(*text); !problem.empty()) {
        error = path + ":" + problem;
        return false;
    }
    try {
        // Parsing finishes before the first value is stored, so a syntax error leaves the map
        // untouched.
        toml::table t = toml::parse(*text, path);
        // Warnings of earlier files stay in the list until Reset; logging from this index on keeps
        // them from being repeated.
        size_t before = Warn().size();
        Flatten(t, "", path);
        for (size_t i = before; i < Warn().size(); ++i) kLog.Warning("settings: {}", Warn()[i]);
    } catch (const toml::parse_error& e) {
        std::ostringstream os;
        os << path << ":" << e.source().begin.line << ": " << e.description();
        error = os.str();
        return false;
    }
    return true;
}

namespace {

bool IsKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_';
}

std::string SectionOf(const std::string& key) { return key.substr(0, key.find('.')); }

// What an error may show of a --set argument that is not a known key=value: its key part, never
// anything of a value. The key part ends at the first character no key has (':' where '=' was
// meant); a secret key's name that runs straight on into its value ("chat.group_keyTOPSECRET")
// shows as the name alone, and an unknown key in a section that holds a secret as the section
// alone (`section` set), since a value may be glued to it. "..." marks what was left out.
std::string ShownKey(const std::string& text, std::string* section = nullptr) {
    size_t end = 0;
    while (end < text.size() && IsKeyChar(text[end])) ++end;
    std::string key = text.substr(0, end);
    for (const Settings::Key& k : Settings::Keys()) {
        std::string_view name(k.name);
        // A prefix test, not equality: it also catches a secret name with more key characters run
        // on behind it. It has to come before the unknown-key case below, which would show just
        // the section.
        if (k.secret && key.starts_with(name))
            return std::string(name) + (end > name.size() || end < text.size() ? "..." : "");
    }
    // For "chat.foo" the section chat holds a secret key, so the answer is "chat..." and section
    // becomes "chat"; an unknown "game.foo" has no such neighbour and is shown in full.
    if (!Settings::Find(key) && key.find('.') != std::string::npos)
        for (const Settings::Key& k : Settings::Keys())
            if (k.secret && SectionOf(key) == SectionOf(k.name)) {
                if (section) *section = SectionOf(key);
                return SectionOf(key) + "...";
            }
    return key + (end < text.size() ? "..." : "");
}

// The keys of a section, for the error that had to hide which one was meant.
std::string KeysOf(const std::string& section) {
    // Joins names in table order: "game" gives "game.host, game.port".
    std::string out;
    for (const Settings::Key& k : Settings::Keys())
        if (SectionOf(k.name) == section) out += (out.empty() ? "" : ", ") + std::string(k.name);
    return out;
}

}  // namespace

// Returns false with error filled and the map unchanged when the text has no key, no "=" or an
// unknown key. An empty value is accepted: "device.id=" overrides the default with nothing.
bool Settings::Assign(const std::string& assignment, std::string& error) {
    // The first "=" splits, so a value may hold more of them: "native.script=a=b.json" sets
    // "a=b.json".
    size_t eq = assignment.find('=');
    std::string key = eq == std::string::npos ? assignment : assignment.substr(0, eq);
    if (eq == std::string::npos || eq == 0) {
        // Without "=" nothing says where a key would end: a word without a dot is no key (all
        // are section.name) and may be a value alone.
        std::string shown = ShownKey(key);
        error = shown.find('.') == std::string::npos
                    ? "--set expects key=value (a key is section.name, as game.host)"
                    : "--set expects key=value, got \"" + shown + "\" without \"=\"";
        return false;
    }
    if (!Find(key)) {
        std::string section;
        // "chat.foo=1" yields "--set: unknown setting chat... (the keys there: chat.group_key)";
        // just the part before "=" is passed on, so the 1 does not appear.
        error = "--set: unknown setting " + ShownKey(key, &section);
        if (!section.empty()) error += " (the keys there: " + KeysOf(section) + ")";
        return false;
    }
    Values()[key] = assignment.substr(eq + 1);
    return true;
}

// Takes the key without checking it; an unknown one can be read back with GetString but is left
// out of Describe, which walks the table.
void Settings::Set(const std::string& key, const std::string& value) { Values()[key] = value; }

std::string Settings::GetString(const std::string& key) {
    auto it = Values().find(key);
    // A stored empty string counts as set and hides the default.
    if (it != Values().end()) return it->second;
    const Key* k = Find(key);
    return k ? k->defaultValue : "";
}

long Settings::GetInt(const std::string& key) {
    try {
        // stol throws on text without a leading number, which includes the empty string, and on a
        // number outside the range of long; trailing characters are ignored, so "12ms" reads as
        // 12.
        return std::stol(GetString(key));
    } catch (...) {
        const Key* k = Find(key);
        kLog.Warning("settings: {} is not an integer; using its default", key);
        try {
            // The default may itself be plain text, as for device.id, hence the second catch and
            // its 0.
            return k ? std::stol(k->defaultValue) : 0;
        } catch (...) {
            return 0;
        }
    }
}

// Differs from GetInt on bad text: the answer is 0, not the key's default, so a caller that needs
// a positive number has to check for it.
double Settings::GetDouble(const std::string& key) {
    try {
        return std::stod(GetString(key));
    } catch (...) {
        kLog.Warning("settings: {} is not a number; using 0", key);
        return 0;
    }
}

// Just these four lower-case spellings are true; "True", "ON" and the empty text give false
// without a warning.
bool Settings::GetBool(const std::string& key) {
    std::string v = GetString(key);
    return v == "true" || v == "1" || v == "yes" || v == "on";
}

bool Settings::IsSecret(const std::string& key) {
    const Key* k = Find(key);
    return k && k->secret;
}

const std::vector<std::string>& Settings::Warnings() { return Warn(); }

std::string Settings::Describe() {
    std::string out;
    for (auto& k : kKeys) {
        if (!out.empty()) out += ", ";
        out += k.name;
        out += "=";
        // A secret that is set shows as "(secret)" and an empty one as nothing, so the reader can
        // still tell whether it was given.
        out += k.secret ? (GetString(k.name).empty() ? "" : "(secret)") : GetString(k.name);
    }
    return out;
}

// Puts each key back to its default; a reference obtained from Warnings stays valid but sees an
// emptied list.
void Settings::Reset() {
    Values().clear();
    Warn().clear();
}
