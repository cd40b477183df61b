-- A JSON effect built by the script plays, reports its key frames and completion, goes back to
-- the pool, and plays again from there through AnimationManager.PlayEffect.
local test = require("TestCheck").new("anim")
local check = test.check

-- Two actions; "fx_0" has a key frame at frame 1, "fx_1" at frame 0 and an empty frame.
local EFFECT = [[{
  "fx_1": {
    "a": {"frame": 0, "bitmapName": "b", "rotation": 0, "scaleX": 1, "scaleY": 1, "position": "0,0", "isKeyFrame": 1},
    "b": {"frame": 1, "isEmpty": true}
  },
  "fx_0": {
    "a": {"frame": 0, "bitmapName": "a", "rotation": 0, "scaleX": 1, "scaleY": "1", "position": "4,8"},
    "b": {"frame": 1, "bitmapName": "a", "rotation": 90, "scaleX": 0.5, "scaleY": 1, "position": "10,20",
          "flipX": 1, "isKeyFrame": 1},
    "c": {"frame": 2, "bitmapName": "a", "rotation": 0, "scaleX": 1, "scaleY": 1, "position": "0,0"}
  }
}]]

local events = {}
local rounds = 0
local parent
local effectGo

local function onKey(go) events[#events + 1] = "key:" .. go.name end
local function onFinish(go)
    events[#events + 1] = "done:" .. go.name
    rounds = rounds + 1
end

function main()
    local ed = EffectData.MakeUIEffect("test/fx")
    check(ed.atlas == "test/fx" and ed.effectJson == "test/fx_json", "MakeUIEffect names")
    check(ed.fms == 30 and ed.depth == 30 and ed.isLoop == false, "MakeUIEffect defaults")
    EffectData.ResetActions(ed, EFFECT)
    check(ed.actionList.Count == 2, "two actions")
    check(ed.actionList[0].actionName == "fx_0" and ed.actionList[1].actionIndex == 1, "actions in key order")
    check(ed.maxKeyFrameCount == 2 and ed:getTotalKeyFrameNum() == 2, "key-frame total")
    check(ed.actionList[0]:getKeyFrameIndex() == 2, "first key frame of fx_0 is frame 1")
    check(ed.actionList[0].frameDict[1].position.y == 20, "frame dictionary by number")
    local ok, err = pcall(EffectData.ResetActions, EffectData.MakeUIEffect("test/bad"), '{"x_1": {"a": {"frame": "z"}}}')
    check(not ok and tostring(err):find('action "x_1", member 0 (frame "z"): "frame" is not an integer', 1, true) ~= nil, "bad effect names action, member and frame: " .. tostring(err))

    parent = GameObject.New("Effects")
    effectGo = GameObject.New("fxroot")
    effectGo.transform:SetParent(parent.transform, false)
    local q = effectGo:AddComponent("ActionQueue")
    q:InitData(onFinish, onKey, ed, true)
    q:SetOnEnterFrameCallback(function(i) events[#events + 1] = "enter:" .. i end)

    local frames = 0
    UpdateBeat:Add(function()
        frames = frames + 1
        if rounds == 1 and frames < 1000 then
            rounds = 2
            local pool = AnimationManager.Instance.dictEffectPool
            check(pool:ContainsKey("test/fx"), "finished effect is pooled under its atlas name")
            check(not effectGo.activeSelf, "pooled effect is inactive")
            local again = AnimationManager.Instance:PlayEffect("test/fx", parent, Vector2.New(5, 6), onFinish, onKey)
            check(again ~= nil and again.gameObject == effectGo, "PlayEffect takes the pooled effect")
            check(not pool:ContainsKey("test/fx"), "the key leaves the pool with its last effect")
            check(again.transform.localPosition.x == 5, "placed at the position")
        end
        if rounds == 3 then
            rounds = 4
            local want = "enter:0 key:action_1 key:action_0 enter:1 done:fxroot enter:2"
            local got = table.concat(events, " ", 1, 6)
            check(got == want, "first round callbacks: " .. got)
            local keys = 0
            for _, e in ipairs(events) do
                if e:sub(1, 4) == "key:" then keys = keys + 1 end
            end
            check(keys == 4, "two key frames per round, got " .. keys)
            test.report()
        end
    end)
end
