#!/usr/bin/env bash
# usage: install-packages.sh PACKAGE...
# Installs those of the given Debian packages that are not installed yet, non-interactively; with all of them
# present it costs one dpkg query each and changes nothing. Its output goes to standard error, so that the
# scripts that call it keep their standard output for their result. Package scripts are kept from starting
# services during the install: the project never needs a system-wide one (tests start a private Firebird
# server on loopback).
set -euo pipefail

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
policy=/usr/sbin/policy-rc.d
added_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null && $SUDO chmod +x "$policy" && added_policy=1
fi
status=0
{ $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >&2 || status=$?
[ "$added_policy" = 1 ] && $SUDO rm -f "$policy"
exit "$status"
