mkdir -p game
echo 'function main() end' > game/StartUp.lua
printf '@overlay on\n@wait 30\n@screenshot overlay.png\n@wait 2\n@quit\n' |
    build/bin/shell --debug --headless --fast --control --frames 600 --set lua.dev_dirs=game
test -s overlay.png
