#!/usr/bin/env bash
# Fetches a Debian source package of bookworm, unpacked, into a folder, and names the folder it
# unpacked into: fetch_debian_source.sh PACKAGE DEST
# The machine's APT sources say where from; its lists, caches and settings are left as they are.
set -euo pipefail
package=$1
dest=$2
mkdir -p "$dest"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The mirror that the machine already takes bookworm from, with the key that it checks it by.
# Sources are in the one-line format or in deb822 stanzas; a disabled stanza does not count.
mirror_of_bookworm() {
  local lists=() stanzas=() file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] && lists+=("$file")
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && stanzas+=("$file")
  done
  {
    [ ${#stanzas[@]} -eq 0 ] || awk -v RS= '
      {
        types = uris = suites = key = ""; enabled = "yes"; n = split($0, line, "\n")
        for (i = 1; i <= n; i++) {
          if (line[i] ~ /^#/ || line[i] !~ /^[A-Za-z-]+:/) continue
          name = tolower(substr(line[i], 1, index(line[i], ":") - 1))
          value = substr(line[i], index(line[i], ":") + 1)
          if (name == "types") types = value
          else if (name == "uris") uris = value
          else if (name == "suites") suites = value
          else if (name == "signed-by") key = value
          else if (name == "enabled") enabled = value
        }
        if (enabled ~ /no/ || (" " types " ") !~ /[ \t]deb(-src)?[ \t]/) next
        if ((" " suites " ") !~ /[ \t]bookworm[ \t]/) next
        split(uris, uri, " ")
        gsub(/[ \t]/, "", key)
        print uri[1], (key ~ /^\//) ? key : ""
      }' "${stanzas[@]}"
    [ ${#lists[@]} -eq 0 ] || awk '
      $1 ~ /^deb(-src)?$/ {
        key = ""; i = 2
        if ($2 ~ /^\[/) {
          for (; i <= NF; i++) {
            if ($i ~ /^\[?signed-by=/) {
              key = $i; sub(/^\[?signed-by=/, "", key); sub(/\]$/, "", key)
            }
            if ($i ~ /\]$/) break
          }
          i++
        }
        if ($(i + 1) == "bookworm") print $i, key
      }' "${lists[@]}"
  } | head -n 1
}

read -r mirror key < <(mirror_of_bookworm) || true
[ -n "${mirror:-}" ] || { echo "No bookworm mirror in the machine's APT sources" >&2; exit 1; }
echo "deb-src ${key:+[signed-by=$key] }$mirror bookworm main" >"$scratch/sources.list"
# A list and cache of its own, so that the machine's are neither read nor changed, and none of
# the machine's hooks after an update run, as they would refresh the machine's own caches.
printf '#clear APT::Update::Post-Invoke-Success;\n#clear APT::Update::Post-Invoke;\n' \
  >"$scratch/apt.conf"
mkdir -p "$scratch/lists/partial" "$scratch/cache/archives/partial"
apt=(apt-get -q -c "$scratch/apt.conf" -o Dir::Etc::sourcelist="$scratch/sources.list"
  -o Dir::Etc::sourceparts=/dev/null -o Dir::State::lists="$scratch/lists"
  -o Dir::Cache="$scratch/cache" -o APT::Sandbox::User=root)
"${apt[@]}" update >&2
(cd "$dest" && "${apt[@]}" source "$package" >&2)
ls -d "$dest/$package"-*/
