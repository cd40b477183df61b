/*
 * Finds and instantiates the templates of the start-up panels. InstantiateStartupTemplate first
 * makes sure the component types are registered, then tries the packaged bundle and after it the
 * built-in resource. A null result is an expected outcome, on which the panels build their trees
 * in code.
 */
#include "shell/update/UpdateRegistry.h"

#include "engine/asset/AssetBundle.h"
#include "engine/asset/ComponentRegistry.h"
#include "engine/asset/Instantiate.h"
#include "engine/asset/Prefab.h"
#include "engine/asset/Resources.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/files/Files.h"
#include "engine/io/Download.h"
#include "engine/ui/UIRegistry.h"
#include "shell/update/UIProgressPanel.h"
#include "shell/update/UITip.h"

namespace {
constexpr engine::LogChannel kLog{engine::LogDomain::Update};
}  // namespace

void RegisterUpdateComponents(engine::ComponentRegistry& registry) {
    registry.Register<UIProgressPanel>("UIProgressPanel");
    registry.Register<UITip>("UITip");
}

namespace {

engine::Ref<engine::AssetBundle> LoadPackagedBundle(const std::string& file) {
    const std::string& packaged = engine::Application::streamingAssetsPath;
    std::string error;
    // Android's packaged files lie inside the application package and have no ordinary file path,
    // so the existence test and LoadFromFile below cannot serve there.
    if (engine::Application::platform == engine::RuntimePlatform::Android) {
        // Inside the package: read through the package URL, then open from memory.
        auto www = engine::Download::Get(packaged + "/" + file);
        // Nothing waits here: a download that is not finished when Get returns counts as a missing
        // bundle.
        if (!www->isDone() || !www->error().empty()) return nullptr;
        return engine::AssetBundle::LoadFromMemory(www->bytes(), file, &error);
    }
    if (!engine::io::FileExists(packaged + "/" + file)) return nullptr;
    return engine::AssetBundle::LoadFromFile(packaged + "/" + file, &error);
}

}  // namespace

engine::Ref<engine::GameObject> InstantiateStartupTemplate(const std::string& bundleFile,
                                                           const std::string& builtin,
                                                           engine::Transform* parent) {
    auto& registry = engine::ComponentRegistry::Get();
    // The start-up UI appears before anything else could have registered the types.
    if (!registry.Has("UILabel")) engine::ui::RegisterComponents(registry);
    // One name stands for the whole set, so later calls skip the registration.
    if (!registry.Has("UIProgressPanel")) RegisterUpdateComponents(registry);

    engine::Ref<engine::GameObject> go;
    std::string error;
    if (auto bundle = LoadPackagedBundle(bundleFile)) {
        // A main asset that is not a prefab leaves go null, and the built-in template gets its
        // turn.
        if (auto prefab = engine::RefCast<engine::Prefab>(bundle->mainAsset()))
            go = engine::Instantiate(*prefab, parent, &error);
        // Reached whether or not an instance was made, so a failed instantiation does not leave
        // the bundle loaded.
        bundle->Unload(false);
    }
    if (!go) {
        if (auto prefab = engine::Resources::Load<engine::Prefab>(builtin))
            go = engine::Instantiate(*prefab, parent, &error);
    }
    // The error text comes from Instantiate. It is empty when no prefab was found to instantiate,
    // and the message then names the places searched.
    if (!go)
        kLog.Warning(
            "no template {}: {}", builtin,
            (error.empty() ? "no bundle " + engine::Application::streamingAssetsPath + "/" +
                                 bundleFile + ", not in " + engine::Resources::FoldersText()
                           : error));
    return go;
}
