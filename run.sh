#!/usr/bin/env bash
# Installs what is missing, builds the client and the local development
# server, starts the server and the client against it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
# The plain g++ tree in build/ (optimised, with debug information), and in it
# only what runs here: the client with its modules, and the development
# server. The tests and benchmarks are ./test.sh's to build. A first build
# wants the precompiled headers and batches (cmake/ParvokBuildSpeed.cmake):
# without them each of its files compiles several times slower, most of the
# time going to the Qt headers.
PARVOK_SANITIZE= PARVOK_TARGETS="parvok parvok_devserver_app" ./scripts/build.sh -DPARVOK_PCH=ON -DPARVOK_UNITY=ON
BUILD_DIR="${PARVOK_BUILD_DIR:-build}"

# The client keeps its data under its own root here, apart from a real one.
# It holds a sign-in token, a private key and the server's control key:
# readable by this user alone.
export PARVOK_HOME="${PARVOK_HOME:-$PWD/.run-home}"
(umask 077; mkdir -p "$PARVOK_HOME")
chmod 700 "$PARVOK_HOME"
export PARVOK_ENV=test

DEVSERVER="$BUILD_DIR/tools/devserver/parvok-devserver"
if [ -x "$DEVSERVER" ]; then
  PORTS_FILE="$PARVOK_HOME/devserver.ports"
  rm -f "$PORTS_FILE"
  # One local account, so the client has someone to sign in as. Its SMS code
  # is made by the server when the sign-in page asks for one, and "sent" to
  # this terminal; nothing secret is kept in the repository.
  DEV_PHONE="${PARVOK_DEV_PHONE:-13800000000}"
  echo "Sign in with phone number $DEV_PHONE: click 获取验证码 and the code appears here"
  echo "as \"SMS code for $DEV_PHONE: NNNN\" (any other mobile number makes a new account)."
  # A key pair of this machine's own for the object-store credentials: the
  # server seals them to the public half, the client opens them with the
  # private half named by the settings. Never committed.
  KEY="$PARVOK_HOME/oss-dev-key.pem"
  if [ ! -s "$KEY" ]; then
    (umask 077; openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$KEY" 2>/dev/null)
  fi
  openssl pkey -in "$KEY" -pubout -out "$PARVOK_HOME/oss-dev-key.pub.pem" 2>/dev/null
  export PARVOK_OSS_PRIVATE_KEY_FILE="$KEY"
  "$DEVSERVER" --data "$PARVOK_HOME/devserver.db" --ports-file "$PORTS_FILE" \
    --oss-public-key "$PARVOK_HOME/oss-dev-key.pub.pem" --seed-user "local-user,$DEV_PHONE,," \
    >/dev/null 2> >(grep --line-buffered '^SMS code for ' >&2) &
  SERVER_PID=$!
  trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do [ -s "$PORTS_FILE" ] && break; sleep 0.1; done
  # shellcheck disable=SC1090
  . "$PORTS_FILE"
  # The control key stays in this shell: the client has no use for it.
  export PARVOK_HTTP_BASE PARVOK_WS_URL PARVOK_OSS_HOST
  echo "Control routes ($PARVOK_HTTP_BASE/__control/...) take the header X-Control-Key with"
  echo "PARVOK_DEVSERVER_CONTROL_KEY from $PORTS_FILE."
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; starting the client under xvfb-run."
  xvfb-run -a -s "-screen 0 1600x1000x24" "$BUILD_DIR/src/parvok"; exit $?
fi
"$BUILD_DIR/src/parvok"; exit $?
