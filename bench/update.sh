# Hot-update figures: diff download against wget, first-run extraction against bsdtar and unzip
# (and, at 60 fps, against the floor its frame yields set), file-list parsing and comparison
# against awk. Everything runs on loopback in a temporary folder.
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

# Diff download of 2,000 files of 10 KiB from nginx at 60 fps, against wget of the same URLs.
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
    access_log off;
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
o=(); a=()
for i in $(seq "$RUNS"); do
    rm -rf "$W/data"; mkdir -p "$W/data"
    o+=("$("$B" diff "$URL" "$W/data" 2>/dev/null)")
    rm -rf "$W/wget"; mkdir -p "$W/wget"
    a+=("$(secs wget -q -i "$W/urls.txt" -P "$W/wget")")
done
emit diff_download_2000x10k_60fps "$(median "${o[@]}")" "$(median "${a[@]}")" s "<=1.3"
kill "$NGINX_PID" 2>/dev/null; wait "$NGINX_PID" 2>/dev/null; NGINX_PID=""

# First run: 7,500 entries, about 200 MiB, against bsdtar and unzip of the same archive.
mkdir -p "$W/packaged"
"$B" genzip "$W/packaged/Android.zip" 7500 200 1234
o=(); bt=(); uz=()
for i in $(seq "$RUNS"); do
    rm -rf "$W/data"; mkdir -p "$W/data"
    o+=("$("$B" extract "$W/packaged" "$W/data" 2>/dev/null)")
    rm -rf "$W/x"; mkdir -p "$W/x"
    bt+=("$(secs bsdtar -xf "$W/packaged/Android.zip" -C "$W/x")")
    rm -rf "$W/x"; mkdir -p "$W/x"
    uz+=("$(secs unzip -q -o "$W/packaged/Android.zip" -d "$W/x")")
done
emit first_run_extract_vs_bsdtar "$(median "${o[@]}")" "$(median "${bt[@]}")" s "<1"
emit first_run_extract_vs_unzip "$(median "${o[@]}")" "$(median "${uz[@]}")" s "<1"
rm -rf "$W/data" "$W/x"; mkdir -p "$W/data"
capped=$("$B" extract "$W/packaged" "$W/data" capped 2>/dev/null)
floor=$(awk 'BEGIN{printf "%.4f", 7500 / 8 / 60}')
emit first_run_extract_60fps_vs_floor "$capped" "$floor" s "<=1.1"
