#!/usr/bin/env bash
# Builds Corvane and calls the demo board on 127.0.0.1, or the host given:
#   scripts/run.sh              the demo board (port 2323, or the next free one)
#   scripts/run.sh HOST [PORT]  a real board
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# CORVANE_BINARY names a program built elsewhere (the tests' build): then
# nothing is installed or built.
program=${CORVANE_BINARY:-$root/build/corvane}
if [ -z "${CORVANE_BINARY:-}" ]; then
  echo "corvane: checking the packages the build needs..."
  "$root/scripts/deps.sh" g++ cmake make pkg-config libncurses-dev libssh-dev zlib1g-dev python3 inetutils-telnetd
  echo "corvane: building (the first build takes a minute or two)..."
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF >/dev/null
  # corvane_dump too: the README's tool for art that looks wrong.
  cmake --build "$root/build" -j"$(nproc)" --target corvane corvane_dump
  echo "corvane: built $program (and $root/build/corvane_dump)"
fi
if [ $# -gt 0 ]; then
  exec "$program" "$@"
fi
echo "corvane: starting the demo board (it makes its files first)..."
coproc SERVER { exec python3 "$root/tools/demo_board/serve.py" --port 2323 --next-free --demo; }
server_pid=$SERVER_PID
# The server removes its folder when it ends; the script waits for that.
trap 'kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true' EXIT
read -r word port <&"${SERVER[0]}"
[ "$word" = PORT ] || { echo "the demo board did not start" >&2; exit 1; }
read -r word folder <&"${SERVER[0]}"
echo "corvane: the demo board is listening on 127.0.0.1 port $port (a phonebook entry"
echo "corvane: \"127.0.0.1:$port\" reaches it whenever this script runs). Log in with any"
echo "corvane: name and the password demo; D downloads, U uploads (what you send"
echo "corvane: lands in $folder/uploads)."
echo "corvane: calling it now..."
sleep 1
"$program" 127.0.0.1 "$port"
