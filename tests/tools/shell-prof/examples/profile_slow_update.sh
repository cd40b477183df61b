mkdir -p game
cat > game/StartUp.lua <<'EOF'
-- A screen whose Update does too much: the profile names the function to look at.
local Game = {}

local function Shuffle(cards)
    for i = #cards, 2, -1 do
        local j = math.random(i)
        cards[i], cards[j] = cards[j], cards[i]
    end
end

local function Deal()
    local cards = {}
    for i = 1, 20000 do cards[i] = i end
    Shuffle(cards)
    return cards
end

function Game.Update()
    Deal()
end

function main()
    UpdateBeat:Add(Game.Update)
end
EOF
# Frames 21 to 120: past the start-up, which has a profile of its own.
build/bin/shell --debug --headless --fast --frames 120 --set lua.dev_dirs=game \
    --profile frames.json --profile-frames 21-120
build/bin/shell-prof frames.json --top 3 | tee report.txt
# The phase that takes the frames' time, and the two functions that take it.
grep -A2 "^phases by self time" report.txt | grep -q "script Update$"
grep -A3 "^script functions by self time" report.txt | grep -q "StartUp.lua:Deal$"
grep -A4 "^script functions by self time" report.txt | grep -q "StartUp.lua:Shuffle$"
test -s frames.svg
