# Hot-update figures: diff download against wget (one at a time) and curl --parallel (update.parallel
# 8), the bytes a resumed update fetches again, first-run extraction against bsdtar and unzip (and,
# at 60 fps, against the floor its frame yields set), file-list parsing and comparison against
# awk. Everything runs on loopback in a temporary folder; each side must do all its work.
. "$(dirname "$0")/lib.sh"
B="$SHELL_BUILD/bench/update_bench"
if [ ! -x "$B" ]; then echo "# update: $B not built"; exit 0; fi
RUNS="${RUNS:-3}"
W=$(mktemp -d /tmp/update-bench-XXXXXX)
chmod 755 "$W"
NGINX_PID=""
cleanup() {
    if [ -n "$NGINX_PID" ]; then kill "$NGINX_PID" 2>/dev/null; wait "$NGINX_PID" 2>/dev/null; fi
    rm -rf "$W"
}
trap cleanup EXIT
secs() { local s e; s=$(now_ns); "$@" >/dev/null 2>&1; e=$(now_ns); awk -v a="$s" -v b="$e" 'BEGIN{printf "%.4f", (b-a)/1e9}'; }

# File lists: TableToDict and the comparison against awk.
"$B" genlists "$W/a.txt" "$W/b.txt" 100000 42
o=(); a=()
for i in $(seq "$RUNS"); do
    o+=("$("$B" compare "$W/a.txt" "$W/b.txt" 2>/dev/null)")
    a+=("$(secs awk -F'\t' 'NR==FNR{a[$1]=$3;next} a[$1]!=$3' "$W/a.txt" "$W/b.txt")")
done
emit filelist_compare_100k "$(median "${o[@]}")" "$(median "${a[@]}")" s "<1"

# Diff downloads of 2,000 files of 10 KiB from nginx at 60 fps: one at a time against wget of
# the same URLs, update.parallel 8 against curl --parallel-max 8, and a resumed update after a
# kill at half way (bytes fetched again against the first attempt's). Ours is the launch from
# the update's start to its callback (version check, lists, downloads, verification, commit);
# the parallel figure takes off what a launch with nothing to fetch spends (version check and
# callback, measured in the same round), so it compares the update's own work with curl's.
# Both sides run threads: wall and CPU (user + system of every thread) are printed for each.
"$B" gencontent "$W/content" 2000 10 7
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
mkdir -p "$W/nginx/tmp"
cat > "$W/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $W/nginx/nginx.pid;
error_log $W/nginx/error.log;
events { worker_connections 256; }
http {
    log_format bytes '\$body_bytes_sent';
    access_log $W/nginx/access.log bytes;
    keepalive_requests 100000;
    client_body_temp_path $W/nginx/tmp/body; proxy_temp_path $W/nginx/tmp/proxy;
    fastcgi_temp_path $W/nginx/tmp/fcgi; uwsgi_temp_path $W/nginx/tmp/uwsgi; scgi_temp_path $W/nginx/tmp/scgi;
    server { listen 127.0.0.1:$PORT; root $W/content; }
}
CONF
chmod -R a+rX "$W/content"
nginx -p "$W/nginx" -c "$W/nginx/nginx.conf" -e "$W/nginx/error.log" &
NGINX_PID=$!
for i in $(seq 200); do (echo >/dev/tcp/127.0.0.1/$PORT) 2>/dev/null && break; sleep 0.01; done
URL="http://127.0.0.1:$PORT"
sed "s#^#$URL#" "$W/content/paths.txt" > "$W/urls.txt"
awk -v d="$W/curl" '{ n = $0; sub(/.*\//, "", n); sub(/\?.*/, "", n); printf "url = \"%s\"\noutput = \"%s/%s\"\n", $0, d, n }' \
    "$W/urls.txt" > "$W/curl.cfg"
FILES=$(wc -l < "$W/urls.txt")
# count DIR: regular files below DIR.
count() { find "$1" -type f -name '*.pakka3d' | wc -l; }
# ok NAME COUNT: both sides must have fetched every file.
ok() { [ "$2" = "$FILES" ] || { echo "# update: $1 fetched $2 of $FILES files"; exit 1; }; }
o=(); oc=(); a=(); ac=(); po=(); pa=(); pc=(); pac=(); cur=(); curc=(); beyond=()
for i in $(seq "$RUNS"); do
    rm -rf "$W/data"; mkdir -p "$W/data"
    t=$("$B" diff "$URL" "$W/data" 2>/dev/null) || { echo "# update: sequential diff failed"; exit 1; }
    ok ours "$(count "$W/data/Android")"; o+=("${t% *}"); oc+=("${t#* }")
    rm -rf "$W/wget"; mkdir -p "$W/wget"
    r=$(wallcpu wget -q -i "$W/urls.txt" -P "$W/wget") || { echo "# update: wget failed"; exit 1; }
    ok wget "$(find "$W/wget" -type f | wc -l)"; a+=("${r% *}"); ac+=("${r#* }")
    rm -rf "$W/data"; mkdir -p "$W/data"
    t=$("$B" current "$URL" "$W/data" update.parallel=8 2>/dev/null) || { echo "# update: launch without update failed"; exit 1; }
    [ "$(count "$W/data/Android")" = 0 ] || { echo "# update: the launch without update fetched files"; exit 1; }
    cur+=("${t% *}"); curc+=("${t#* }"); n=${t% *}
    rm -rf "$W/data"; mkdir -p "$W/data"
    t=$("$B" diff "$URL" "$W/data" update.parallel=8 2>/dev/null) || { echo "# update: parallel diff failed"; exit 1; }
    ok "ours parallel" "$(count "$W/data/Android")"; po+=("${t% *}"); pc+=("${t#* }")
    beyond+=("$(awk -v a="${t% *}" -v b="$n" 'BEGIN{d = a - b; printf "%.4f", (d > 0 ? d : 0)}')")
    rm -rf "$W/curl"; mkdir -p "$W/curl"
    r=$(wallcpu curl -s --no-progress-meter --fail --parallel --parallel-max 8 --config "$W/curl.cfg") || { echo "# update: curl failed"; exit 1; }
    ok curl "$(count "$W/curl")"; pa+=("${r% *}"); pac+=("${r#* }")
done
emit diff_download_2000x10k_60fps "$(median "${o[@]}")" "$(median "${a[@]}")" s "<=1.3"
emit diff_download_2000x10k_60fps_cpu "$(median "${oc[@]}")" "$(median "${ac[@]}")" s "-"
emit diff_download_2000x10k_parallel8 "$(median "${beyond[@]}")" "$(median "${pa[@]}")" s "<=1.2"
emit diff_download_2000x10k_parallel8_whole_launch "$(median "${po[@]}")" "$(median "${pa[@]}")" s "-"
emit diff_download_2000x10k_parallel8_cpu "$(median "${pc[@]}")" "$(median "${pac[@]}")" s "-"
echo "# update: launch without update: wall $(median "${cur[@]}") s, CPU $(median "${curc[@]}") s"

# Resumed update: killed once half the files are staged, then run to the end.
rm -rf "$W/data"; mkdir -p "$W/data"; : > "$W/nginx/access.log"
"$B" diff "$URL" "$W/data" update.resume=true >/dev/null 2>&1 &
RUN=$!
while kill -0 "$RUN" 2>/dev/null; do
    n=$(find "$W/data/Android.staging" -name '*.pakka3d' 2>/dev/null | wc -l)
    [ "$n" -ge $((FILES / 2)) ] && break
    sleep 0.005
done
kill -9 "$RUN" 2>/dev/null; wait "$RUN" 2>/dev/null
first=$(awk '{s += $1} END {print s + 0}' "$W/nginx/access.log")
: > "$W/nginx/access.log"
"$B" diff "$URL" "$W/data" update.resume=true >/dev/null 2>&1 || { echo "# update: resumed diff failed"; exit 1; }
ok "resumed" "$(count "$W/data/Android")"
second=$(awk '{s += $1} END {print s + 0}' "$W/nginx/access.log")
total=$(find "$W/content/Res/Android" -name '*.pakka3d' -printf '%s\n' | awk '{s += $1} END {print s}')
# Bytes fetched twice: what both attempts fetched beyond the content's size (lists included once).
listed=$(( $(stat -c %s "$W/content/Res/Android/fileList.txt") + $(stat -c %s "$W/content/Res/Android/version.txt") ))
again=$(( first + second - total - 2 * listed ))
[ "$again" -lt 0 ] && again=0
emit resumed_update_bytes_fetched_again "$again" "$first" B "<0.01"
kill "$NGINX_PID" 2>/dev/null; wait "$NGINX_PID" 2>/dev/null; NGINX_PID=""

# First run against bsdtar and unzip of the same archive: 7,500 entries of about 200 MiB, and
# 7,500 small incompressible entries (1 to 16 KiB, about 65 MiB). Like for like, every side is a
# whole process timed from outside (ours: the archive copied and extracted on its worker
# threads, from the process start to its exit); wall and CPU (user + system, all threads).
mkdir -p "$W/packaged" "$W/small"
"$B" genzip "$W/packaged/Android.zip" 7500 200 1234
"$B" gensmall "$W/small/Android.zip" 7500 99
for set in packaged small; do
    o=(); oc=(); bt=(); btc=(); uz=(); uzc=()
    for i in $(seq "$RUNS"); do
        rm -rf "$W/data"; mkdir -p "$W/data"
        r=$(wallcpu "$B" extract "$W/$set" "$W/data") || { echo "# update: extraction failed"; exit 1; }
        ours=$(find "$W/data/Android" -type f | wc -l); o+=("${r% *}"); oc+=("${r#* }")
        rm -rf "$W/x"; mkdir -p "$W/x"
        r=$(wallcpu bsdtar -xf "$W/$set/Android.zip" -C "$W/x") || { echo "# update: bsdtar failed"; exit 1; }
        bt+=("${r% *}"); btc+=("${r#* }")
        theirs=$(find "$W/x/Android" -type f | wc -l)
        [ "$ours" = "$theirs" ] || { echo "# update: extracted $ours files, bsdtar $theirs"; exit 1; }
        rm -rf "$W/x"; mkdir -p "$W/x"
        r=$(wallcpu unzip -q -o "$W/$set/Android.zip" -d "$W/x") || { echo "# update: unzip failed"; exit 1; }
        uz+=("${r% *}"); uzc+=("${r#* }")
        theirs=$(find "$W/x/Android" -type f | wc -l)
        [ "$ours" = "$theirs" ] || { echo "# update: extracted $ours files, unzip $theirs"; exit 1; }
    done
    name=first_run_extract; [ "$set" = small ] && name=first_run_extract_small
    emit "${name}_vs_bsdtar" "$(median "${o[@]}")" "$(median "${bt[@]}")" s "<=0.6"
    emit "${name}_cpu_vs_bsdtar" "$(median "${oc[@]}")" "$(median "${btc[@]}")" s "-"
    emit "${name}_vs_unzip" "$(median "${o[@]}")" "$(median "${uz[@]}")" s "<1"
    emit "${name}_cpu_vs_unzip" "$(median "${oc[@]}")" "$(median "${uzc[@]}")" s "-"
done
# An extraction run again over the folder a first run left (init.txt gone, a cached file added):
# ours renames each extracted file over its live name and keeps the cached one; unzip -o writes
# over the files in place. Wall and CPU (user + system, all threads) of each whole process.
o=(); oc=(); uz=(); uc=()
for i in $(seq "$RUNS"); do
    rm -rf "$W/data"; mkdir -p "$W/data"
    "$B" extract "$W/small" "$W/data" >/dev/null 2>&1 || { echo "# update: extraction failed"; exit 1; }
    echo cached >"$W/data/Android/kept.png"; rm -f "$W/data/init.txt"
    r=$(wallcpu "$B" extract "$W/small" "$W/data") || { echo "# update: extraction again failed"; exit 1; }
    [ -f "$W/data/init.txt" ] && [ "$(cat "$W/data/Android/kept.png")" = cached ] ||
        { echo "# update: the extraction again lost a file or its marker"; exit 1; }
    ours=$(find "$W/data/Android" -type f | wc -l)
    rm -rf "$W/x"; mkdir -p "$W/x"
    unzip -q -o "$W/small/Android.zip" -d "$W/x" >/dev/null 2>&1; echo cached >"$W/x/Android/kept.png"
    t=$(wallcpu unzip -q -o "$W/small/Android.zip" -d "$W/x") || { echo "# update: unzip failed"; exit 1; }
    theirs=$(find "$W/x/Android" -type f | wc -l)
    [ "$ours" = "$theirs" ] || { echo "# update: extracted again $ours files, unzip $theirs"; exit 1; }
    o+=("${r% *}"); oc+=("${r#* }"); uz+=("${t% *}"); uc+=("${t#* }")
done
emit first_run_extract_again_vs_unzip_o "$(median "${o[@]}")" "$(median "${uz[@]}")" s "<1"
emit first_run_extract_again_cpu_vs_unzip_o "$(median "${oc[@]}")" "$(median "${uc[@]}")" s "-"
rm -rf "$W/data" "$W/x"; mkdir -p "$W/data"
capped=$("$B" extract "$W/packaged" "$W/data" capped 2>/dev/null)
floor=$(awk 'BEGIN{printf "%.4f", 7500 / 8 / 60}')
emit first_run_extract_60fps_vs_floor "$capped" "$floor" s "<=1.1"
