#pragma once
// The script debugger: a Debug Adapter Protocol server for the one Lua state. Requests arrive
// through a Channel (DapServer: TCP, its own I/O thread) and are handled on the main thread,
// between frames (Poll) and, while the scripts are stopped, inside the stop itself, which
// keeps the host's window answering (DebuggerHost::whileStopped) until the client lets the
// scripts go on.
//
//   lua::debug::Debugger dbg(server, host);
//   dbg.Attach(L);              // a new state, before the game's first chunk runs
//   each frame: dbg.Poll();
//   dbg.Detach(L);              // before the state closes
//
// Cost. Not attached: nothing. Attached without breakpoints: no hook. With breakpoints: a
// call and a return hook (every Lua call asks which chunk it enters: one lua_getinfo and a
// pointer compare) and a line hook only inside functions of chunks that have breakpoints;
// those chunks' functions are kept out of the JIT (LuaJIT runs no hooks inside compiled
// traces), and any hook makes LuaJIT abandon traces that contain calls. Stepping and pause
// use a line hook everywhere with the JIT off, for the length of the step only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <rapidjson/document.h>

#include "engine/core/Log.h"
#include "engine/lua/debug/DapServer.h"

struct lua_State;
struct lua_Debug;

namespace lua::debug {

// What the debugger needs of the program it lives in.
struct DebuggerHost {
    // About every 10 ms while the scripts are stopped (and while waiting for the client's
    // configuration): keeps the window alive. False when the application is quitting: the
    // scripts then go on.
    std::function<bool()> whileStopped;
    // The scripts stop and go on: the frame clock leaves the time between out.
    std::function<void()> onStop, onResume;
    // Folders where chunk names resolve to files ("@ui/Login.lua" -> FOLDER/ui/Login.lua).
    std::function<std::vector<std::string>()> sourceRoots;
    // The code of a chunk ("@ui/Login.lua"), for clients that do not have the file.
    std::function<bool(const std::string& chunk, std::string& code)> readChunk;
    // "disconnect" asking to end the game.
    std::function<void()> quit;
};

class Debugger {
public:
    Debugger(Channel& channel, DebuggerHost host);
    ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    // A new Lua state: installs the debugger's wrappers before any of the game's chunks run.
    void Attach(lua_State* L);
    // The state is about to close (hooks off, references dropped).
    void Detach(lua_State* L);
    // Handles what the client sent; the main thread calls it between frames.
    void Poll();
    // Holds the caller, handling requests, until a client sent configurationDone or the host
    // is quitting.
    void WaitForConfiguration();
    // The game is ending: "terminated" goes to the client.
    void Terminate();

    bool configured() const { return configured_; }
    bool stopped() const { return stopped_; }

    // Hook and wrapper entry points (C functions reach the one debugger through these).
    void OnHook(lua_State* L, lua_Debug* ar);
    void OnChunkLoaded(lua_State* L);
    // An error inside a protected call the scripts made (message handler at level 0).
    void OnCaughtError(lua_State* L);
    // An error that reached the host's call (message handler at level 0).
    void OnUncaughtError(lua_State* L);
    // A coroutine ended with an error; `resumer` runs, `co` holds the dead stack.
    void OnCoroutineError(lua_State* resumer, lua_State* co);
    void OnLogLine(int level, const std::string& text);

    struct Breakpoint {
        int id = 0;
        int line = 0;       // where it binds (a line with code)
        int requested = 0;  // where the client put it
        bool verified = false;
        std::string message;  // why it is not verified
        std::string condition, hitCondition, logMessage;
        int hits = 0;
    };
    struct SourceFile {
        std::string path;  // as the client named it
        std::vector<Breakpoint> breakpoints;
        std::set<int> lines;  // lines with a breakpoint
        bool jitOff = false;  // its chunks' functions were kept out of the JIT
    };

private:
    enum class Step { None, In, Over, Out, Pause };
    struct Frame {
        lua_State* L;
        int level;
    };
    struct VarRef {
        enum Kind { Locals, Upvalues, Globals, Value } kind;
        int frame = 0;  // Locals, Upvalues, Globals: index into frames_
        int value = 0;  // Value: slot in the values table
        std::string evaluateName;
    };

    // Protocol (Debugger.cpp).
    void Handle(const std::string& body);
    void HandleRequest(const rapidjson::Value& req);
    void Respond(const rapidjson::Value& req, bool ok, const std::string& bodyJson,
                 const std::string& message = {});
    void Event(const char* name, const std::string& bodyJson);
    void ClientLeft();
    // Serves the client until `done` is set, or until the host's whileStopped says to go on.
    void ServeUntil(const bool& done);
    std::string SetBreakpoints(const rapidjson::Value& args);
    void VerifyFile(SourceFile& file, std::vector<int>* changed);
    bool ValidLines(const std::string& path, std::set<int>& lines, std::string& error);
    void BreakpointsChanged();
    std::string BreakpointJson(const SourceFile& file, const Breakpoint& bp) const;
    std::string ThreadsJson();
    std::string StackTraceJson(const rapidjson::Value& args);
    std::string SourceJson(const char* source);
    std::string ScopesJson(int frameId, std::string& error);

    // Hooks and stopping (DebugHooks.cpp).
    void InstallWrappers(lua_State* L);
    void ApplyMode();
    void SetLine(bool on);
    void SetJit(bool on);
    void KeepChunksOutOfJit(SourceFile& file);
    SourceFile* FileOf(const char* source);
    SourceFile* ResolveChunk(const std::string& chunk);
    std::string PathOfChunk(const std::string& chunk);
    void OnLine(lua_State* L, lua_Debug* ar, bool stepping);
    bool StepDone(lua_State* L);
    int Depth(lua_State* L) const;
    bool CheckBreakpoints(lua_State* L, SourceFile& file, int line);
    void Stop(lua_State* exec, lua_State* inspected, int base, const std::string& reason,
              const std::string& text, int hitId = 0);
    void StopForError(lua_State* exec, lua_State* inspected, int base, const std::string& text,
                      bool uncaught);
    int FirstLuaLevel(lua_State* L, int from) const;
    int ThreadIdOf(lua_State* L);
    lua_State* ThreadById(int id);
    void PushHelper(lua_State* X, const char* name);

    // Values (Inspect.cpp).
    std::string VariablesJson(const rapidjson::Value& args, std::string& error);
    std::string VariableJson(lua_State* X, const std::string& name, int idx,
                             const std::string& evaluateName);
    std::string Describe(lua_State* X, int idx, std::string* type);
    int ChildrenRef(lua_State* X, int idx, const std::string& evaluateName, int* indexed,
                    int* named);
    void PushValueRef(lua_State* X, int slot);
    int EvaluateIn(int frameIndex, const std::string& code, bool statements, std::string& error);
    std::string EvaluateJson(const rapidjson::Value& args, std::string& error);
    std::string SetVariableJson(const rapidjson::Value& args, std::string& error);
    std::string Interpolate(int frameIndex, const std::string& text);
    void ClearValues();

    Channel& channel_;
    DebuggerHost host_;
    lua_State* L_ = nullptr;  // the main state
    int helperRef_ = -1;      // registry reference of the helper table
    int seq_ = 1;
    bool initialized_ = false, configured_ = false;
    bool linesStartAt1_ = true;

    std::map<std::string, SourceFile> files_;
    int nextBreakpointId_ = 1;
    std::unordered_map<std::string, SourceFile*> chunkFiles_;  // resolved chunk names
    struct CacheEntry {
        const char* source = nullptr;
        SourceFile* file = nullptr;
        std::string name;
    };
    CacheEntry cache_[64];
    bool breakAll_ = false, breakUncaught_ = false;

    int mask_ = 0;  // the hook mask in force
    bool lineOn_ = false;
    bool jitWasOn_ = true, jitOn_ = true;
    Step step_ = Step::None;
    lua_State* stepL_ = nullptr;
    int stepDepth_ = 0;
    bool busy_ = false;  // running the debugger's own Lua (evaluate, getters): no hooks, no stops

    bool stopped_ = false;
    bool resume_ = false;
    lua_State* execL_ = nullptr;  // the thread that runs while stopped
    lua_State* stopL_ = nullptr;  // the thread that stopped
    int stopBase_ = 0;
    std::string exceptionText_, exceptionTrace_;
    std::vector<Frame> frames_;
    std::vector<VarRef> refs_;
    int nextValue_ = 1;
    std::vector<std::string> sourceRefs_;  // sourceReference - 1 -> chunk name
    engine::Log::Sink previousSink_;
    bool sinkInstalled_ = false;
};

}  // namespace lua::debug
