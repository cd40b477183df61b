// The protocol side of the debugger: requests, responses, events, breakpoints and the stack.

#include "engine/lua/debug/Debugger.h"

#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/lua/debug/Json.h"

namespace {
// Turns a debugging client's JSON requests into debugger state and sends back responses, events
// and log lines over the channel. Poll drains messages while the game runs and ServeUntil while it
// is held; both pass them through Handle to HandleRequest, which replies by Respond. Breakpoint
// requests fill files_, whose entries the hooks look up through caches of pointers, so a change to
// files_ has to be followed by clearing those caches and choosing the hook mode again. Frame and
// variable ids are positions in frames_ and refs_ and hold only until the stop ends.
constexpr engine::LogChannel kLog{engine::LogDomain::Lua};
}  // namespace

namespace lua::debug {

using json::Quote;

// The capture lambda holds `this`, so the object must stay at its address until the destructor
// gives the log its former sink back. The host's callbacks may be left empty: they are tested
// before each call here.
Debugger::Debugger(Channel& channel, DebuggerHost host)
    : channel_(channel), host_(std::move(host)) {
    // The log (the scripts' print included) goes to the client as output events.
    previousSink_ = engine::Log::SetCapture([this](engine::LogLevel level, std::string_view text) {
        OnLogLine(static_cast<int>(level), std::string(text));
    });
    sinkInstalled_ = true;
}

// Detach comes first because it takes the hook and the error observer, which lead back to this
// object, out of the Lua state. The log's capture refers to it too, so the former sink is put back
// before the members go.
Debugger::~Debugger() {
    if (L_) Detach(L_);
    if (sinkInstalled_) engine::Log::SetCapture(std::move(previousSink_));
}

void Debugger::OnLogLine(int level, const std::string& text) {
    // The former sink gets the line first, with or without a client, so attaching a debugger does
    // not silence the normal log.
    if (previousSink_) previousSink_(static_cast<engine::LogLevel>(level), text);
    if (!initialized_) return;
    std::string category = "console";
    std::string_view line = text;
    // The prefix marks script output: an Info line "lua: hi" goes out as stdout "hi", other Info
    // lines as console, and any other level as stderr.
    if (level == static_cast<int>(engine::LogLevel::Info) && line.substr(0, 5) == "lua: ") {
        category = "stdout";
        line.remove_prefix(5);
    } else if (level != static_cast<int>(engine::LogLevel::Info)) {
        category = "stderr";
    }
    // Called under the log's lock from any thread: only queue the message.
    std::string body =
        "{\"category\":" + Quote(category) + ",\"output\":" + Quote(std::string(line) + "\n") + "}";
    // The sequence number is a fixed 0 because seq_ is incremented without a lock by Respond and
    // Event, while this can run on any logging thread.
    std::string msg = "{\"seq\":0,\"type\":\"event\",\"event\":\"output\",\"body\":" + body + "}";
    channel_.Send(std::move(msg));
}

// Takes what is queued without waiting (timeout 0), so it can be called between frames. It gives
// way once stopped_ is set, since ServeUntil then reads the channel.
void Debugger::Poll() {
    Channel::Event e;
    std::string body;
    while (!stopped_ && channel_.Receive(e, body, 0)) {
        // A client gone, or a new one, which starts from nothing.
        if (e == Channel::Event::Message) Handle(body);
        else ClientLeft();
    }
}

// `done` is a reference on purpose: Handle or ClientLeft, called from this loop, changes the flag
// behind it (resume_ or configured_). A copy would never end the wait.
void Debugger::ServeUntil(const bool& done) {
    while (!done) {
        Channel::Event e;
        std::string body;
        if (channel_.Receive(e, body, 10)) {
            if (e == Channel::Event::Message) Handle(body);
            else ClientLeft();
            // Queued messages are worked off before the host gets its turn, so a burst of requests
            // is not spread over several whileStopped calls.
            continue;
        }
        // Reached when 10 ms pass without an event, which lets the host keep its window alive.
        // Returning false abandons the wait although `done` is still false; without a callback the
        // loop just goes on.
        if (host_.whileStopped && !host_.whileStopped()) break;
    }
}

// Holds the game before its scripts run on, so that the client's first breakpoints are in place. A
// client that leaves meanwhile clears configured_, and the wait goes on for the next one.
void Debugger::WaitForConfiguration() {
    kLog.Info("debugger: waiting for a client's configurationDone");
    if (host_.onStop) host_.onStop();
    ServeUntil(configured_);
    if (host_.onResume) host_.onResume();
}

void Debugger::Terminate() {
    if (!initialized_) return;
    Event("terminated", "{}");
    // Makes a second call do nothing and also ends the forwarding of log lines, which OnLogLine
    // ties to this flag.
    initialized_ = false;
}

// Runs for Disconnected, for Connected and for a disconnect or terminate request, so it must be
// harmless when repeated or when nothing was set up.
void Debugger::ClientLeft() {
    // Nobody to report to: breakpoints and stops go, the game runs on.
    initialized_ = configured_ = false;
    files_.clear();
    // Both caches hold pointers into files_, which has just been emptied; a hook finding an old
    // entry would follow a dangling pointer.
    chunkFiles_.clear();
    for (auto& c : cache_) c = CacheEntry();
    breakAll_ = breakUncaught_ = false;
    step_ = Step::None;
    // Ends the ServeUntil loop inside Stop, which would otherwise hold the game with nobody left
    // to continue it.
    if (stopped_) resume_ = true;
    // With no files and no step the mask comes out as 0, so the hook is removed and the game runs
    // without its cost.
    if (L_) ApplyMode();
}

void Debugger::Handle(const std::string& body) {
    rapidjson::Document doc;
    std::string error;
    // Valid JSON that is not an object, such as an array, is refused here too, because the member
    // lookups that follow need an object.
    if (!engine::json::Parse(doc, body, &error) || !doc.IsObject()) {
        kLog.Warning("debugger: a message that is not a JSON object: {}", error);
        return;
    }
    if (json::String(doc, "type") != "request") return;
    HandleRequest(doc);
}

// `bodyJson` is inserted as it stands and must already be valid JSON, while the command and
// message are quoted here. An empty body or message leaves its field out. request_seq repeats the
// request's number, by which the client matches the answer.
void Debugger::Respond(const rapidjson::Value& req, bool ok, const std::string& bodyJson,
                       const std::string& message) {
    std::string msg =
        "{\"seq\":" + std::to_string(seq_++) +
        ",\"type\":\"response\",\"request_seq\":" + std::to_string(json::Int(req, "seq")) +
        ",\"success\":" + (ok ? "true" : "false") +
        ",\"command\":" + Quote(json::String(req, "command"));
    if (!message.empty()) msg += ",\"message\":" + Quote(message);
    if (!bodyJson.empty()) msg += ",\"body\":" + bodyJson;
    msg += "}";
    channel_.Send(std::move(msg));
}

void Debugger::Event(const char* name, const std::string& bodyJson) {
    std::string msg = "{\"seq\":" + std::to_string(seq_++) +
                      ",\"type\":\"event\",\"event\":" + Quote(name) +
                      ",\"body\":" + (bodyJson.empty() ? "{}" : bodyJson) + "}";
    channel_.Send(std::move(msg));
}

namespace {
const rapidjson::Value& Args(const rapidjson::Value& req) {
    // Static because a reference to it is returned. Requests without arguments then read the
    // defaults of the json helpers instead of needing a null check in every branch.
    static const rapidjson::Value kEmpty(rapidjson::kObjectType);
    const rapidjson::Value* a = json::Member(req, "arguments");
    return a && a->IsObject() ? *a : kEmpty;
}

// Each flag makes the client use a feature, so it needs its counterpart in HandleRequest or in the
// breakpoint code. The filter ids "all" and "uncaught" must stay equal to the names compared under
// setExceptionBreakpoints.
constexpr const char* kCapabilities =
    "{\"supportsConfigurationDoneRequest\":true,"
    "\"supportsConditionalBreakpoints\":true,"
    "\"supportsHitConditionalBreakpoints\":true,"
    "\"supportsLogPoints\":true,"
    "\"supportsEvaluateForHovers\":true,"
    "\"supportsSetVariable\":true,"
    "\"supportsExceptionInfoRequest\":true,"
    "\"supportsDelayedStackTraceLoading\":true,"
    "\"supportsTerminateRequest\":true,"
    "\"exceptionBreakpointFilters\":["
    "{\"filter\":\"all\",\"label\":\"Any script error\",\"default\":false,"
    "\"description\":\"Stop where an error is raised, caught by pcall or not\"},"
    "{\"filter\":\"uncaught\",\"label\":\"Uncaught script errors\",\"default\":true,"
    "\"description\":\"Stop where an error is raised that no pcall of the scripts catches\"}]}";
}  // namespace

// Every branch answers exactly once, as a client waits for the reply to each request. Branches
// that can fail share `error`: a text left in it becomes the message of a failed response.
void Debugger::HandleRequest(const rapidjson::Value& req) {
    std::string cmd = json::String(req, "command");
    const rapidjson::Value& args = Args(req);
    std::string error;
    if (cmd == "initialize") {
        linesStartAt1_ = json::Bool(args, "linesStartAt1", true);
        initialized_ = true;
        configured_ = false;  // a new session configures itself again
        Respond(req, true, kCapabilities);
        // Sent after the response: this event tells the client to send its breakpoints and then
        // configurationDone.
        Event("initialized", "{}");
    } else if (cmd == "launch" || cmd == "attach") {
        // The game is already running in this process: both attach to it.
        Respond(req, true, "");
    } else if (cmd == "configurationDone") {
        configured_ = true;
        Respond(req, true, "");
    } else if (cmd == "setBreakpoints") {
        Respond(req, true, SetBreakpoints(args));
    } else if (cmd == "setExceptionBreakpoints") {
        // The request carries the full set of filters, not a change to it, so both flags start
        // from false and an empty list turns error stops off.
        breakAll_ = breakUncaught_ = false;
        if (const rapidjson::Value* f = json::Member(args, "filters"); f && f->IsArray())
            for (const auto& v : f->GetArray()) {
                if (!v.IsString()) continue;
                std::string name = v.GetString();
                if (name == "all") breakAll_ = true;
                if (name == "uncaught") breakUncaught_ = true;
            }
        Respond(req, true, "{\"breakpoints\":[]}");
    } else if (cmd == "threads") {
        Respond(req, true, ThreadsJson());
    } else if (cmd == "stackTrace") {
        if (!stopped_) return Respond(req, false, "", "not stopped");
        Respond(req, true, StackTraceJson(args));
    } else if (cmd == "scopes") {
        std::string body = ScopesJson(static_cast<int>(json::Int(args, "frameId")), error);
        Respond(req, error.empty(), body, error);
    } else if (cmd == "variables") {
        std::string body = VariablesJson(args, error);
        Respond(req, error.empty(), body, error);
    } else if (cmd == "evaluate") {
        std::string body = EvaluateJson(args, error);
        Respond(req, error.empty(), body, error);
    } else if (cmd == "setVariable") {
        std::string body = SetVariableJson(args, error);
        Respond(req, error.empty(), body, error);
    } else if (cmd == "source") {
        long long ref = json::Int(args, "sourceReference");
        // The reference may come at the top level or inside `source`; the inner one wins when
        // present. References count from 1, so 1 reads sourceRefs_[0] and 0 means none.
        if (const rapidjson::Value* s = json::Member(args, "source"))
            ref = json::Int(*s, "sourceReference", ref);
        std::string code;
        if (ref <= 0 || ref > static_cast<long long>(sourceRefs_.size()) || !host_.readChunk ||
            !host_.readChunk(sourceRefs_[ref - 1], code))
            return Respond(req, false, "", "no such source");
        Respond(req, true, "{\"content\":" + Quote(code) + ",\"mimeType\":\"text/x-lua\"}");
    } else if (cmd == "exceptionInfo") {
        if (exceptionText_.empty()) return Respond(req, false, "", "not stopped on an error");
        Respond(req, true,
                "{\"exceptionId\":\"error\",\"description\":" + Quote(exceptionText_) +
                    ",\"breakMode\":" + Quote(breakAll_ ? "always" : "unhandled") +
                    ",\"details\":{\"message\":" + Quote(exceptionText_) +
                    ",\"stackTrace\":" + Quote(exceptionTrace_) + "}}");
    } else if (cmd == "continue" || cmd == "next" || cmd == "stepIn" || cmd == "stepOut") {
        if (!stopped_) return Respond(req, false, "", "not stopped");
        step_ = cmd == "next"      ? Step::Over
                : cmd == "stepIn"  ? Step::In
                : cmd == "stepOut" ? Step::Out
                                   : Step::None;
        stepL_ = stopL_;
        // Depth counts all frames, and stopBase_ takes off those above the function shown to the
        // client, such as error handlers. With 6 frames and base 2 the result is 4: StepDone ends
        // "next" at depth 4 or less and "stepOut" at 3 or less.
        stepDepth_ = Depth(stopL_) - stopBase_;
        // Only lets ServeUntil return; Stop then clears the frames and calls ApplyMode, which
        // turns step_ into a line hook.
        resume_ = true;
        Respond(req, true, cmd == "continue" ? "{\"allThreadsContinued\":true}" : "");
    } else if (cmd == "pause") {
        if (!stopped_ && L_) {
            step_ = Step::Pause;
            // The game is running, so the line hook must be set at once. StepDone accepts
            // Step::Pause at the first script line reached, and the stop is reported from there,
            // after this response.
            ApplyMode();
        }
        Respond(req, true, "");
    } else if (cmd == "disconnect" || cmd == "terminate") {
        bool quit = cmd == "terminate" || json::Bool(args, "terminateDebuggee", false);
        Respond(req, true, "");
        // Follows the response, so the client gets its answer before the session's state is
        // dropped and the host is asked to quit.
        ClientLeft();
        if (quit && host_.quit) host_.quit();
    } else {
        Respond(req, false, "", "unsupported request: " + cmd);
    }
}

// --- breakpoints --------------------------------------------------------------------------

namespace {
// Gives keys of files_ the same absolute, lexically normal form that ResolveChunk builds from the
// source roots: "/game/lua/../ui/menu.lua" becomes "/game/ui/menu.lua". Links are not followed.
std::string Normal(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.is_relative()) p = std::filesystem::absolute(p, ec);
    return p.lexically_normal().string();
}
}  // namespace

bool Debugger::ValidLines(const std::string& path, std::set<int>& lines, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string code = ss.str();
    // Compiled, never run, in a state of its own: the lines of every function's bytecode.
    lua_State* S = luaL_newstate();
    if (!S) {
        error = "out of memory";
        return false;
    }
    // The collector below needs loadstring and require "jit.util", which a bare state lacks.
    luaL_openlibs(S);
    // Walks the bytecode positions of a function for their lines, then its constants at negative
    // indexes, where LuaJIT keeps the prototypes of nested functions, and recurses into those.
    // Without that step lines inside inner functions would count as having no code.
    static const char kCollect[] = R"(
local code, name = ...
local fn, err = loadstring(code, name)
if not fn then return nil, err end
local ju = require "jit.util"
local lines = {}
local function collect(f)
    local info = ju.funcinfo(f)
    for pc = 1, (info.bytecodes or 1) - 1 do
        local l = ju.funcinfo(f, pc).currentline
        if l then lines[#lines + 1] = l end
    end
    local i = -1
    while true do
        local k = ju.funck(f, i)
        if k == nil then break end
        if type(k) == "proto" then collect(k) end
        i = i - 1
    end
end
collect(fn)
return lines
)";
    bool ok = false;
    if (luaL_loadbuffer(S, kCollect, sizeof kCollect - 1, "=lines") == 0) {
        lua_pushlstring(S, code.data(), code.size());
        std::string chunk = "@" + std::filesystem::path(path).filename().string();
        lua_pushstring(S, chunk.c_str());
        // Two results are always on the stack: the table and nil, or nil and the compile error.
        // Hence the table is looked for at -2 and the message at -1.
        if (lua_pcall(S, 2, 2, 0) == 0) {
            if (lua_istable(S, -2)) {
                size_t n = lua_objlen(S, -2);
                for (size_t i = 1; i <= n; ++i) {
                    lua_rawgeti(S, -2, static_cast<int>(i));
                    lines.insert(static_cast<int>(lua_tointeger(S, -1)));
                    lua_pop(S, 1);
                }
                ok = true;
            } else {
                error = lua_isstring(S, -1) ? lua_tostring(S, -1) : "does not compile";
            }
        } else {
            error = lua_tostring(S, -1) ? lua_tostring(S, -1) : "?";
        }
    }
    lua_close(S);
    return ok;
}

// Recomputes where each breakpoint binds and refills file.lines, the set OnLine tests before it
// looks at single breakpoints. `changed`, if given, collects the ids whose outcome differs from
// before; Attach reports those to the client.
void Debugger::VerifyFile(SourceFile& file, std::vector<int>* changed) {
    std::set<int> valid;
    std::string error;
    bool readable = ValidLines(file.path, valid, error);
    file.lines.clear();
    for (auto& bp : file.breakpoints) {
        // -1 stands for unverified, so one number covers both state and line. A move from 10 to 12
        // or a loss of verification counts as a change; staying unverified does not.
        int before = bp.verified ? bp.line : -1;
        if (!readable) {
            // Without the file the line cannot be checked: it binds where it was put.
            bp.verified = false;
            bp.line = bp.requested;
            bp.message = error;
        } else {
            // The first line with code at or after the requested one: with code on 3, 5 and 9, a
            // request for 4 binds to 5, and one for 10 finds nothing.
            auto it = valid.lower_bound(bp.requested);
            if (it == valid.end()) {
                bp.verified = false;
                bp.line = bp.requested;
                bp.message = "no code at or after this line";
            } else {
                bp.verified = true;
                bp.line = *it;
                bp.message.clear();
            }
        }
        file.lines.insert(bp.line);
        if (changed && before != (bp.verified ? bp.line : -1)) changed->push_back(bp.id);
    }
}

std::string Debugger::BreakpointJson(const SourceFile& file, const Breakpoint& bp) const {
    std::string s =
        "{\"id\":" + std::to_string(bp.id) + ",\"verified\":" + (bp.verified ? "true" : "false") +
        ",\"line\":" + std::to_string(bp.line) + ",\"source\":{\"path\":" + Quote(file.path) + "}";
    if (!bp.message.empty()) s += ",\"message\":" + Quote(bp.message);
    return s + "}";
}

// Replaces all breakpoints of one file, since the request lists the full set. An empty list
// removes the file.
std::string Debugger::SetBreakpoints(const rapidjson::Value& args) {
    std::string path;
    if (const rapidjson::Value* src = json::Member(args, "source"))
        path = json::String(*src, "path");
    if (path.empty()) return "{\"breakpoints\":[]}";
    std::string key = Normal(path);
    SourceFile& file = files_[key];
    // The client's own spelling is kept for replies, while the normalized key serves for matching
    // chunks.
    file.path = path;
    std::vector<Breakpoint> old = std::move(file.breakpoints);
    file.breakpoints.clear();
    if (const rapidjson::Value* list = json::Member(args, "breakpoints"); list && list->IsArray()) {
        for (const auto& b : list->GetArray()) {
            Breakpoint bp;
            bp.requested = static_cast<int>(json::Int(b, "line")) + (linesStartAt1_ ? 0 : 1);
            bp.condition = json::String(b, "condition");
            bp.hitCondition = json::String(b, "hitCondition");
            bp.logMessage = json::String(b, "logMessage");
            // The same line keeps its id and hit count, as editors resend the whole file.
            for (const auto& o : old)
                if (o.requested == bp.requested) bp.id = o.id, bp.hits = o.hits;
            // Id 0 means not assigned yet; Stop likewise reads a hit id of 0 as no breakpoint.
            if (!bp.id) bp.id = nextBreakpointId_++;
            file.breakpoints.push_back(std::move(bp));
        }
    }
    VerifyFile(file, nullptr);
    std::string out = "{\"breakpoints\":[";
    for (size_t i = 0; i < file.breakpoints.size(); ++i)
        out += (i ? "," : "") + BreakpointJson(file, file.breakpoints[i]);
    out += "]}";
    // An empty entry must not stay: ApplyMode keeps call and return hooks on as long as files_
    // holds anything. The reply is already built, as `file` dangles after the erase.
    if (file.breakpoints.empty()) {
        // Moved out before the erase because KeepChunksOutOfJit still needs its path and jitOff
        // flag.
        SourceFile gone = std::move(file);
        files_.erase(key);
        if (gone.jitOff && L_) {
            gone.breakpoints.clear();
            KeepChunksOutOfJit(gone);  // lets its chunks back into the JIT
        }
    }
    BreakpointsChanged();
    return out;
}

// Clears the caches first, since they also remember chunks that matched no file and
// KeepChunksOutOfJit resolves chunks through them. Without a Lua state it ends there; Attach calls
// it again for a new one.
void Debugger::BreakpointsChanged() {
    chunkFiles_.clear();
    for (auto& c : cache_) c = CacheEntry();
    if (!L_) return;
    for (auto& [k, f] : files_) KeepChunksOutOfJit(f);
    ApplyMode();
}

// --- threads and stack ----------------------------------------------------------------------

std::string Debugger::ThreadsJson() {
    std::string out = "{\"threads\":[{\"id\":1,\"name\":\"main\"}";
    if (L_ && helperRef_ >= 0) {
        // During a stop the call runs on the thread that stopped, otherwise on the main one.
        lua_State* X = stopped_ ? execL_ : L_;
        int top = lua_gettop(X);
        PushHelper(X, "threads");
        bool was = busy_;
        // Makes OnHook and the error callbacks return at once while the helper runs. The old value
        // is restored rather than false, as the call may be nested in another.
        busy_ = true;
        if (lua_pcall(X, 0, 1, 0) == 0 && lua_istable(X, -1)) {
            size_t n = lua_objlen(X, -1);
            for (size_t i = 1; i <= n; ++i) {
                lua_rawgeti(X, -1, static_cast<int>(i));
                if (lua_istable(X, -1)) {
                    lua_getfield(X, -1, "id");
                    lua_getfield(X, -2, "name");
                    out += ",{\"id\":" + std::to_string(lua_tointeger(X, -2)) +
                           ",\"name\":" + Quote(lua_tostring(X, -1) ? lua_tostring(X, -1) : "") +
                           "}";
                    lua_pop(X, 2);
                }
                lua_pop(X, 1);
            }
        }
        busy_ = was;
        lua_settop(X, top);
    }
    return out + "]}";
}

// Returns an empty string for code without a file name, such as a loaded string, and
// StackTraceJson then marks the frame as subtle.
std::string Debugger::SourceJson(const char* source) {
    if (!source || source[0] != '@') return "";
    std::string chunk(source);
    std::string path = PathOfChunk(chunk);
    std::string name = std::filesystem::path(chunk.substr(1)).filename().string();
    if (!path.empty()) return "{\"name\":" + Quote(name) + ",\"path\":" + Quote(path) + "}";
    // No file here: the client asks for the code by reference.
    auto it = std::find(sourceRefs_.begin(), sourceRefs_.end(), chunk);
    // The position plus one, so a chunk already listed gets its old reference again and a new one
    // gets the number it has once appended.
    size_t ref = it - sourceRefs_.begin() + 1;
    if (it == sourceRefs_.end()) sourceRefs_.push_back(chunk);
    return "{\"name\":" + Quote(chunk.substr(1)) + ",\"sourceReference\":" + std::to_string(ref) +
           "}";
}

std::string Debugger::StackTraceJson(const rapidjson::Value& args) {
    int thread = static_cast<int>(json::Int(args, "threadId", 1));
    int start = std::max(0, static_cast<int>(json::Int(args, "startFrame", 0)));
    int levels = static_cast<int>(json::Int(args, "levels", 0));
    lua_State* T = ThreadById(thread);
    if (!T) return "{\"stackFrames\":[],\"totalFrames\":0}";
    // Hides the frames above the error or breakpoint on the stopped thread only; other threads are
    // shown from their top.
    int base = T == stopL_ ? stopBase_ : 0;
    std::string out = "{\"stackFrames\":[";
    int count = 0, total = 0;
    lua_Debug ar;
    for (int level = base; lua_getstack(T, level, &ar); ++level, ++total) {
        // Skipped frames are still counted, so totalFrames covers the whole stack. With startFrame
        // 2 and levels 3, frames 2 to 4 are returned; levels 0 means no limit.
        if (total < start || (levels > 0 && count >= levels)) continue;
        lua_getinfo(T, "nSl", &ar);
        frames_.push_back({T, level});
        // The id is the index in frames_ plus one. Later requests append, so ids handed out
        // earlier in the same stop remain valid.
        int id = static_cast<int>(frames_.size());
        std::string name;
        if (ar.name) name = ar.name;
        else if (ar.what && std::string(ar.what) == "main") name = "main chunk";
        else if (ar.what && ar.what[0] == 'C') name = "[C]";
        else
            name = "function <" + std::string(ar.short_src) + ":" + std::to_string(ar.linedefined) +
                   ">";
        std::string source = SourceJson(ar.source);
        // C functions report -1 as their line, which is sent as 0.
        int line = ar.currentline > 0 ? ar.currentline : 0;
        out += std::string(count ? "," : "") + "{\"id\":" + std::to_string(id) +
               ",\"name\":" + Quote(name) + ",\"line\":" + std::to_string(line) +
               ",\"column\":" + (line ? "1" : "0");
        if (!source.empty()) out += ",\"source\":" + source;
        else out += ",\"presentationHint\":\"subtle\"";
        out += "}";
        ++count;
    }
    return out + "],\"totalFrames\":" + std::to_string(total) + "}";
}

std::string Debugger::ScopesJson(int frameId, std::string& error) {
    if (!stopped_ || frameId < 1 || frameId > static_cast<int>(frames_.size())) {
        error = "no such frame";
        return "";
    }
    // Appends a reference and returns its position plus one, because the protocol reads 0 as
    // having no children. With refs_ empty the three scopes get 1, 2 and 3; the frame is stored as
    // an index from 0.
    auto add = [&](VarRef::Kind kind) {
        refs_.push_back({kind, frameId - 1, 0, ""});
        return std::to_string(refs_.size());
    };
    std::string locals = add(VarRef::Locals), ups = add(VarRef::Upvalues),
                globals = add(VarRef::Globals);
    return "{\"scopes\":[{\"name\":\"Locals\",\"presentationHint\":\"locals\","
           "\"variablesReference\":" +
           locals + ",\"expensive\":false},{\"name\":\"Upvalues\",\"variablesReference\":" + ups +
           ",\"expensive\":false},{\"name\":\"Globals\",\"variablesReference\":" + globals +
           ",\"expensive\":true}]}";
}

}  // namespace lua::debug
