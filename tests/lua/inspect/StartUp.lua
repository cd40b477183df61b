-- The scene inspector in a debug run (docs/debugging.md, "Scene inspector"): the control lines of
-- control.txt dump a small board and set its title; then the script does the same through
-- UITest.Dump and UITest.Set.
local cjson = require "cjson"

local failures = {}
local function check(cond, what)
    if not cond then failures[#failures + 1] = what end
end

local function child(parent, name, x, y)
    local go = GameObject.New(name)
    go.transform:SetParent(parent.transform, false)
    go.transform.localPosition = Vector3.New(x, y, 0)
    return go
end

-- As in docs/debugging.md:
local function InspectBoard()
    -- The board and what is below it, as JSON text (UITest.Dump() gives the whole scene).
    local board = cjson.decode(UITest.Dump("UI_Root/Board")).objects[1]
    local title = board.children[1]
    local label
    for _, c in ipairs(title.components) do
        if c.class == "UILabel" then label = c.fields end
    end
    print("inspect: " .. title.path .. " reads \"" .. label.text .. "\" at " .. title.rect.x ..
          "," .. title.rect.y .. " (" .. title.rect.width .. "x" .. title.rect.height .. " pixels)")
    -- A variable set by its path, as `label.text = ...` would, with the same type checks.
    local ok = UITest.Set("UI_Root/Board/title.UILabel.text", "Best scores")
    local refused, why = UITest.Set("UI_Root/Board/title.UILabel.fontSize", "big")
    print("inspect: refused: " .. why)
    return label, ok, refused, why
end

function main()
    local board = child(GameObject.Find("UI_Root"), "Board", 0, 100)
    local title = child(board, "title", 0, 0)
    local label = title:AddComponent("UILabel")
    label.text, label.fontSize, label.width, label.height = "Top scores", 30, 300, 40
    local rows = child(board, "rows", 0, -60)
    rows:SetActive(false)

    coroutine.start(function()
        -- The control lines act at the start of a frame: wait for their effect, a bounded time.
        for _ = 1, 300 do
            if label.text == "Set from outside" then break end
            coroutine.step(1)
        end
        check(label.text == "Set from outside", "@set changed the title: " .. label.text)
        local f = io.open("board.json", "rb")
        check(f ~= nil, "@dump wrote board.json")
        if f then
            local dumped = cjson.decode(f:read("*a")).objects[1]
            f:close()
            os.remove("board.json")
            check(dumped.path == "UI_Root/Board" and #dumped.children == 2, "the dump holds the board")
            check(dumped.children[2].name == "rows" and dumped.children[2].activeSelf == false,
                  "the inactive rows are in the dump")
        end

        local fields, ok, refused, why = InspectBoard()
        check(fields.text == "Set from outside" and fields.fontSize == 30, "the dump read the label")
        check(ok == true and label.text == "Best scores", "UITest.Set changed the title")
        check(refused == false and why:find("expects int, given string", 1, true),
              "a wrong type is refused with the binder's reason: " .. tostring(why))
        check(label.fontSize == 30, "the refused value changed nothing")

        local none, missing = UITest.Dump("UI_Root/Nowhere")
        check(none == nil and missing == "no object UI_Root/Nowhere", "a missing object: " .. tostring(missing))
        local scene = cjson.decode(UITest.Dump())
        check(scene.scripts and scene.count >= 4 and scene.screen.width == Screen.width, "the whole scene")
        check(UITest.Set("UI_Root/Board.Transform.localPosition", Vector3.New(5, 6, 0)) and
              board.transform.localPosition.x == 5, "a value type set from a script")
        local bad, reason = UITest.Set("UI_Root/Board.UILabel.text", "x")
        check(bad == false and reason:find("no component UILabel on UI_Root/Board", 1, true),
              "a component the object lacks: " .. tostring(reason))

        if #failures == 0 then
            print("TEST PASSED: inspector")
        else
            print("TEST FAILED: " .. table.concat(failures, "; "))
        end
        Application.Quit()
    end)
end
