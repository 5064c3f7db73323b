#!/usr/bin/env bash
# Builds Corvane and calls the demo board on 127.0.0.1, or the host given:
#   scripts/run.sh              the demo board
#   scripts/run.sh HOST [PORT]  a real board
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" g++ cmake make pkg-config libncurses-dev libssh-dev python3 inetutils-telnetd
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target corvane >/dev/null
if [ $# -gt 0 ]; then
  exec "$root/build/corvane" "$@"
fi
coproc SERVER { exec python3 "$root/tools/demo_board/serve.py" --port 0; }
server_pid=$SERVER_PID
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
read -r word port <&"${SERVER[0]}"
[ "$word" = PORT ] || { echo "the demo board did not start" >&2; exit 1; }
"$root/build/corvane" 127.0.0.1 "$port"
