#pragma once
// Built-in resources: files under Application::dataPath + "/Resources", addressed by path without
// extension ("Prefabs/Fonts/main" finds Resources/Prefabs/Fonts/main.prefab). The kind comes
// from the extension: .prefab -> template, .png/.jpg/.jpeg -> texture, .wav/.ogg -> audio,
// .atlas -> atlas (JSON), .ttf/.ttc/.otf -> font, anything else -> text; a load of one kind
// takes a file of that kind before files of others with the same path. An atlas's texture
// ("sheet.png") is looked for beside the atlas first, then from the root, without its extension.
// Paths with ".." or an absolute path find nothing. A loaded resource is kept and returned again
// until UnloadAll.

#include <string>
#include <string_view>
#include <vector>

#include "engine/asset/Asset.h"

namespace engine {

// The kind of a file by its extension, as above (any case; anything unknown is text).
AssetKind KindOfFile(const std::string& file);

class Resources {
public:
    // Null when nothing is at `path`. Throws AssetError when the resource exists but is of
    // another kind than `kind` (a picture is no text) or fails to decode.
    static Ref<Object> Load(std::string_view path, AssetKind kind);
    template <typename T>
    static Ref<T> Load(std::string_view path) {
        return RefCast<T>(Load(path, AssetKindOf<T>::value));
    }
    // The file a path names, or "" when there is none. Files of `kind` come first when several
    // share the path (an atlas "sheet.atlas" beside its texture "sheet.png", an effect's
    // "hit.json" beside "hit.png").
    static std::string FindFile(std::string_view path, AssetKind kind = AssetKind::Text);
    static std::string Root();
    // Development folders searched, in order, after Root() (the "resources.dev_dirs" setting).
    static void SetExtraFolders(std::vector<std::string> folders);
    // Every folder searched, in order: Root(), then the development folders.
    static std::vector<std::string> Folders();
    // The same, as a text for a miss: "<root>, <dev 1>, <dev 2>".
    static std::string FoldersText();
    // Forgets every cached resource (destroying those that nothing else holds is the engine's
    // release of unused assets).
    static void UnloadUnusedAssets();
    static void UnloadAll();

private:
    static std::string FindFileIn(const std::string& folder, std::string_view path, AssetKind kind);
};

}  // namespace engine
