# Lua figures: bound variables, calls and callbacks from Lua against raw lua_CFunctions (and a
# raw lua_pcall) doing the same work in the same run. The programs print only figures whose two
# sides succeeded with equal checksums.
. "$(dirname "$0")/lib.sh"
B="$SHELL_BUILD/bench/lua_bench"
C="$SHELL_BUILD/bench/lua_callback_bench"
if [ -x "$B" ]; then
    declare -A target=([var_read_10m]="<=1.5" [var_write_10m]="<=1.5" [instance_call_10m]="<=1.5"
                       [static_call_10m]="<=1.5" [overloaded_call_10m]="<=2.5")
    "$B" 5 | while read -r name o a; do emit "$name" "$o" "$a" ms "${target[$name]}"; done
else
    echo "# lua: $B not built"
fi
if [ -x "$C" ]; then
    "$C" | while read -r name o a; do
        if [ "$name" = "#" ]; then echo "# $o $a"; else emit "$name" "$o" "$a" ms "<=2"; fi
    done
else
    echo "# lua: $C not built"
fi
D="$SHELL_BUILD/bench/lua_debug_bench"
if [ -x "$D" ]; then
    # Frames of 2,000 components and a script update; the script update alone is information.
    declare -A dtarget=([debugger_frame_bps_elsewhere]="<=1.5" [debugger_frame_bp_untaken_line]="<=3"
                        [debugger_script_bps_elsewhere]="info" [debugger_script_bp_untaken_line]="info")
    "$D" | while read -r name o a; do
        case $name in \#*) echo "$name $o $a" ;; *) emit "$name" "$o" "$a" ms "${dtarget[$name]}" ;; esac
    done
else
    echo "# lua: $D not built"
fi
