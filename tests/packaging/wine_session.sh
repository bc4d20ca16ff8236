#!/bin/sh
# Starts or stops the Wine session in which the end-to-end tests run
# ovpack.exe: "wine_session.sh start <ovpack.exe>" or "wine_session.sh stop".
# WINEPREFIX and Wine's other settings come from the environment.
#
# The server is made persistent for the length of the suite: a server that
# a test's first run had to start would start Wine's service processes too,
# and those would inherit that test's pipes and keep them open. Everything
# started here writes to a log beside the prefix for the same reason.
set -eu
log="$WINEPREFIX.log"
case "${1:-}" in
  start)
    if [ ! -f "${2:-}" ]; then
      echo "no Windows executable '${2:-}': build it first (cmake --workflow --preset mingw)" >&2
      exit 1
    fi
    mkdir -p "$WINEPREFIX"
    wineserver -k >/dev/null 2>&1 || true
    # The log is the only trace of why Wine did not start (a new prefix
    # needs about 700 MB, and a full disk fails it within seconds).
    failed() {
      echo "Wine did not start in $WINEPREFIX; its log ($log) ends:" >&2
      tail -n 20 "$log" >&2
      df -h "$WINEPREFIX" >&2 || true
      exit 1
    }
    wineserver -p60 >"$log" 2>&1 || failed
    # Creates the prefix, or updates it after a Wine upgrade; either way
    # the tool's runs then start quietly.
    wine wineboot --init >>"$log" 2>&1 || failed
    # A new prefix of Wine 8 says it is Windows 7; the tool's users have 10
    # and 11, on which it behaves otherwise on a console.
    wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >>"$log" 2>&1 || failed
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: $0 start <ovpack.exe> | stop" >&2
    exit 2
    ;;
esac
