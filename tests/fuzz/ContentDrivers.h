#pragma once
// Fuzz drivers of every content loader, shared by the libFuzzer targets and the deterministic
// random-mutation test. Each feeds arbitrary bytes to one reader the way the shell calls it;
// a reader may refuse the bytes, never crash, hang or allocate what the bytes merely claim.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace contentfuzz {

using Driver = void (*)(const uint8_t* data, size_t size);

struct Target {
    const char* name;  // also the corpus folder: tests/fuzz/corpus/<name>
    Driver drive;
};

// Every driver, in a fixed order.
const std::vector<Target>& Targets();
const Target* Find(const std::string& name);

// Quiet logs and small limits (the entry limit is 8 MiB so a mutated size cannot take the
// fuzzer's memory), once per process.
void Setup();

void BundleIndex(const uint8_t* data, size_t size);  // __bundle.json of a bundle
void Bundle(const uint8_t* data, size_t size);       // a whole bundle file, every asset loaded
void Manifest(const uint8_t* data, size_t size);
void Template(const uint8_t* data, size_t size);  // parsed and instantiated with the UI types
void Atlas(const uint8_t* data, size_t size);
void EffectJson(const uint8_t* data, size_t size);  // effect and card-action JSON, generic JSON
void Settings(const uint8_t* data, size_t size);    // settings.toml
void FileList(const uint8_t* data, size_t size);    // fileList.txt, diffed and summed
void VersionText(const uint8_t* data, size_t size);
void Zip(const uint8_t* data, size_t size);       // the streaming ZIP reader, every entry read
void Image(const uint8_t* data, size_t size);     // PNG/JPEG as textures decode them
void Audio(const uint8_t* data, size_t size);     // WAV/OGG as audio assets decode them
void LuaChunk(const uint8_t* data, size_t size);  // the module loader (compiled, never run), cjson

}  // namespace contentfuzz
