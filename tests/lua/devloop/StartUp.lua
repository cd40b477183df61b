-- Reports what the scripts and the loose content say; devloop_run.sh edits both between runs.
local Gen = require "Gen"

function main()
    local res = ResManager.Ins
    local json = res:LoadEffectJsonTxt("effect/hit")
    local fps = string.match(json, '"fps"%s*:%s*(%d+)') or "none"
    local prefab = res:LoadPrefab("prefabs/panels/hello")
    local missing = res:LoadPrefab("prefabs/panels/nothing")
    print("devloop: gen " .. Gen .. " fps " .. fps .. " prefab " .. tostring(prefab ~= nil) .. " missing " .. tostring(missing == nil))
    -- A template naming a texture of its dependency's dependency (devloop_run.sh's chain folder).
    local chain = res:LoadPrefab("prefabs/chain")
    local ok, copy = pcall(GameObject.Instantiate, chain)
    local pic = ok and copy and copy.transform:Find("pic")
    local tex = pic and pic.gameObject:GetComponent("UITexture")
    print("devloop: chain " .. tostring(tex ~= nil and tex.mainTexture ~= nil))
end
