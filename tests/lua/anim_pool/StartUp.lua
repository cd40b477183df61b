-- The effect pool filled before a battle, played from and counted, with an effect of the demo
-- content (effect/burst: its JSON text and its atlas template in one bundle). docs/anim.md
-- shows this file as its pool example.
local test = require("TestCheck").new("effect pool")
local check = test.check

local PATH = "effect/burst"

function main()
    local res, anim = ResManager.Ins, AnimationManager.Instance

    -- The atlas of an effect comes out of its bundle: the first template there with a UIAtlas.
    -- A JSON effect of your own takes it as preSetAtlas before its first frame.
    local atlas = res:LoadEffectUIAtlas(PATH)
    local ed = EffectData.MakeUIEffect(PATH, 40)
    EffectData.ResetActions(ed, res:LoadEffectJsonTxt(PATH))  -- cached as PATH .. "_json"
    local own = GameObject.New("burst"):AddComponent("ActionQueue")
    own.preSetAtlas = atlas
    own:InitData(nil, nil, ed, false)

    -- Three copies ready in the pool ahead of the battle (their actions from the cache above,
    -- their atlas from the bundle); the counters say what was made and what waits.
    local before = anim:GetPoolStats()
    local added = anim:Prewarm(PATH, 3)
    local stats = anim:GetPoolStats()
    print("prewarmed " .. added .. ", pooled " .. stats.pooled)                -- 3, 3
    check(added == 3 and stats.pooled == 3, "three effects in the pool")
    check(stats.created - before.created == 3, "three effects made")

    local battle = GameObject.New("Battle")
    local finished = 0
    local function onFinish(go) finished = finished + 1 end
    local queue = anim:PlayEffect(PATH, battle, Vector2.New(0, 0), onFinish, nil)
    stats = anim:GetPoolStats()
    print("reused " .. (stats.reused - before.reused) .. ", pooled " .. stats.pooled)  -- 1, 2
    check(queue ~= nil and queue.listPlayer.Count == 2, "played from the pool, players ready")
    check(stats.reused - before.reused == 1 and stats.pooled == 2, "one taken out")
    check(queue.listPlayer[0].atlas == atlas, "with the bundle's atlas")
    -- Each play from the pool runs at its own call's rate: fmsOff 30 (the default) is 60 frames
    -- a second, fmsOff 0 is Fms_defalut's 30.
    local slower = anim:PlayEffect(PATH, battle, Vector2.New(0, 0), onFinish, nil, 30, 0)
    check(queue.listPlayer[0].framesPerSecond == 60 and slower.listPlayer[0].framesPerSecond == 30,
          "the rate of each call")

    -- Nothing pooled and no template: nil and one warning. No parent: an error, the pool kept.
    check(anim:PlayEffect("effect/none", battle, Vector2.New(0, 0), onFinish, nil) == nil, "nil")
    local ok, err = pcall(anim.PlayEffect, anim, PATH, nil, Vector2.New(0, 0), onFinish, nil)
    check(not ok and anim:GetPoolStats().pooled == 1, "no parent: " .. tostring(err))

    local frames = 0
    UpdateBeat:Add(function()
        frames = frames + 1
        if finished < 2 and frames < 300 then return end
        local after = anim:GetPoolStats()
        check(finished == 2, "the played effects finished: " .. finished)
        check(after.pooled == 3, "and went back to the pool: " .. after.pooled)
        check(own.listPlayer.Count == 2 and own.listPlayer[1].atlas == atlas, "own effect drawn from the bundle's atlas")
        test.report()
        Application.Quit()
    end)
end
