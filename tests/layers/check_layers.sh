#!/usr/bin/env bash
# Checks the include lines of every layer folder against layers.txt: a
# folder may include its own headers and those of the folders its line
# names, nothing above or beside it. System headers (any <...> that is not
# a C++ standard header) belong to platform/ and services/ alone.
# Prints the table of the edges found, with how many include lines make
# each, then every offending line; fails when there is one.
#   check_layers.sh SOURCE_ROOT
set -euo pipefail
root=${1:?source root}
table="$root/layers.txt"
[ -f "$table" ] || { echo "check_layers: no $table" >&2; exit 2; }

declare -A allowed
layers=()
while IFS= read -r line; do
  case "$line" in ''|'#'*) continue ;; esac
  name=${line%%:*}
  layers+=("$name")
  allowed[$name]=" $name ${line#*:} "
done < "$table"

is_layer() { [[ " ${layers[*]} " == *" $1 "* ]]; }

declare -A edges
bad=0
for layer in "${layers[@]}"; do
  [ -d "$root/$layer" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}; rest=${hit#*:}; lineno=${rest%%:*}; text=${rest#*:}
    rel=${file#"$root"/}
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z_]+)/ ]]; then
      target=${BASH_REMATCH[1]}
      is_layer "$target" || continue
      [ "$target" = "$layer" ] && continue
      edges["$layer -> $target"]=$(( ${edges["$layer -> $target"]:-0} + 1 ))
      if [[ ${allowed[$layer]} != *" $target "* ]]; then
        echo "not allowed: $rel:$lineno: $layer/ includes $target/ ($text)"
        bad=1
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      # C++ standard headers have no extension and no folder.
      if [[ $header == *.* || $header == */* ]] && [ "$layer" != platform ] && [ "$layer" != services ]; then
        echo "system header outside platform/: $rel:$lineno: <$header>"
        bad=1
      fi
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.cpp' --include='*.h' "$root/$layer" || true)
done

echo "include edges (lines):"
for e in "${!edges[@]}"; do printf '  %-26s %4d\n' "$e" "${edges[$e]}"; done | sort
exit $bad
