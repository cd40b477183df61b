-- Focus and pause as the scripts receive them, reported through --control (control.txt): the
-- same steps a window's focus and minimise/restore make.
local seen = {}

-- As in docs/platform.md:
function appFocusCallBack(focus)
    seen[#seen + 1] = "focus:" .. tostring(focus)
end

function appPauseCallBack(pause)
    seen[#seen + 1] = "pause:" .. tostring(pause)
end

local frames = 0

function main()
    UpdateBeat:Add(function()
        frames = frames + 1
        if frames == 15 then
            local got = table.concat(seen, ",")
            local want = "focus:false,pause:true,pause:false,focus:true"
            if got == want and Application.isFocused then
                print("TEST PASSED: focus")
            else
                print("TEST FAILED: got " .. got .. ", want " .. want)
            end
        end
    end)
end
