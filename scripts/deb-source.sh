#!/usr/bin/env bash
# Fetches and unpacks Debian source packages through a private apt configuration whose deb-src entries are made
# from the system's own apt sources (deb822 .sources files and one-line lists alike), so that a machine with a
# mirror uses it and the system's apt setup is left as it is.
#
#   bash scripts/deb-source.sh WORK NAME=VERSION[:FOLDER] ...
#
# Each package is unpacked into WORK/src/FOLDER (default: NAME). Progress goes to standard error.
set -euo pipefail
work=$1
shift
apt=$work/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$work/src"
: >"$apt/sources.list"
for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] && sed 's/^Types:.*$/Types: deb-src/' "$f" >"$apt/parts/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" >>"$apt/sources.list"
done
opts=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=$apt/parts"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache")
apt-get "${opts[@]}" update -qq >&2
for spec in "$@"; do
    pkg=${spec%%:*}
    folder=${spec#*:}
    [[ "$folder" == "$spec" ]] && folder=${pkg%%=*}
    name=${pkg%%=*}
    version=${pkg#*=}
    rm -rf "${work:?}/src/$folder"
    (cd "$work/src" && apt-get "${opts[@]}" source --download-only "$pkg" 2>&1 |
        grep -v '^W: Download is performed unsandboxed' >&2 || true)
    dsc=$work/src/${name}_${version#*:}.dsc
    [[ -f "$dsc" ]] || { echo "the source of $pkg could not be fetched" >&2; exit 1; }
    (cd "$work/src" && dpkg-source --no-check -x "$dsc" "$folder" >/dev/null)
done
