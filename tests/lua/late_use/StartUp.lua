-- Sound, text and screenshots first used well after the start: the audio output, the font
-- library and the offscreen frame are opened by their first use, and must work from there.
local test = require("TestCheck").new("late first use")
local check = test.check

-- Waits up to `seconds` of real time inside one frame; the fixed clock does not move, so only
-- an output that pulls samples on its own thread can end a sound meanwhile.
local function playsOut(source, seconds)
    local t0 = os.clock()
    while source.isPlaying and os.clock() - t0 < seconds do end
    return not source.isPlaying
end

local function lateSound()
    local clip = ResManager.Ins:getAudioClip("sounds/blip")
    check(clip ~= nil, "the clip loads")
    if not clip then return end
    check(clip.samples == 441 and clip.frequency == 22050, "clip format: " .. clip.samples)
    local go = GameObject.New("LateSound")
    local source = go:AddComponent("AudioSource")
    source.clip = clip
    source:Play()
    check(source.isPlaying, "the first sound plays")
    check(playsOut(source, 3), "the first sound plays out in real time")
    source:PlayOneShot(clip, 0.5)
    check(source.isPlaying, "a second sound plays")
    check(playsOut(source, 3), "the second sound plays out")
end

local function label(text)
    local go = GameObject.New("LateLabel")
    go.transform:SetParent(GameObject.Find("UI_Root").transform, false)
    local l = UITools.AddLabel(go)
    l.width, l.height, l.fontSize, l.depth = 600, 60, 32, 10
    l.overflowMethod = UILabel.Overflow.ResizeFreely
    l.text = text
    return l
end

local function readAll(path)
    local f = io.open(path, "rb")
    if not f then return nil end
    local bytes = f:read("*a")
    f:close()
    return bytes
end

function main()
    coroutine.start(function()
        coroutine.step(20)
        local ok, err = pcall(lateSound)
        check(ok, tostring(err))
        local short, long = label("late"), label("late text, drawn long after the start")
        check(short.printedSize.x > 0, "text is measured: " .. short.printedSize.x)
        check(long.printedSize.x > short.printedSize.x, "longer text is wider")
        local dir = Application.persistentDataPath
        check(UITest.Screenshot(dir .. "/late-a.png"), "screenshot queued")
        coroutine.step(1)
        long.text = "other words"
        check(UITest.Screenshot(dir .. "/late-b.png"), "second screenshot queued")
        coroutine.step(2)
        local a, b = readAll(dir .. "/late-a.png"), readAll(dir .. "/late-b.png")
        check(a and #a > 1000, "the first screenshot is written")
        check(b and #b > 1000, "the second screenshot is written")
        check(a ~= b, "the screenshots show the text that was set")
        test.report()
    end)
end
