/*
 * Collects what the binder registers into one process-wide map from Lua path to ClassDoc, for a
 * tool to write out later. Entries are created on first mention, so the Note functions may come in
 * any order, and repeated notes merge into the same entry. The Note functions do not test the
 * recording flag themselves.
 */
#include "engine/lua/ApiDoc.h"

#include <algorithm>
#include <cstdio>

namespace lua::doc {

namespace {
bool g_recording = false;
}

void SetRecording(bool on) { g_recording = on; }
bool Recording() { return g_recording; }

std::map<std::string, ClassDoc>& Classes() {
    static std::map<std::string, ClassDoc> classes;
    return classes;
}

void NoteClass(const std::string& cls, const std::string& base, bool engineObject) {
    ClassDoc& c = Classes()[cls];
    if (!base.empty()) c.base = base;
    c.engineObject = c.engineObject || engineObject;
}

void NoteFunction(const std::string& cls, const std::string& member, Kind kind, TextFn signature) {
    Member& m = Classes()[cls].members[member];
    m.kind = kind;
    // Binding the same class in a second state repeats its overloads: each is listed once.
    if (std::find(m.overloads.begin(), m.overloads.end(), signature) == m.overloads.end())
        m.overloads.push_back(signature);
}

void NoteVariable(const std::string& cls, const std::string& member, Kind kind, bool write,
                  TextFn type) {
    Member& m = Classes()[cls].members[member];
    m.kind = kind;
    // The getter and the setter arrive in separate calls; only the getter's sets typeFn.
    if (write) {
        m.writable = true;
    } else {
        m.readable = true;
        m.typeFn = type;
    }
}

void NoteValue(const std::string& cls, const std::string& member, Kind kind, std::string type) {
    Member& m = Classes()[cls].members[member];
    m.kind = kind;
    m.readable = true;
    m.type = std::move(type);
}

std::string NumberText(double v) {
    char buf[32];
    // Whole numbers come out without a decimal point: 3.0 gives "3".
    std::snprintf(buf, sizeof buf, "%.14g", v);
    return buf;
}

}  // namespace lua::doc
