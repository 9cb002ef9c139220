#!/usr/bin/env bash
# Drives the installed bash completion of aflitters-sim as bash's readline would: loads
# bash-completion and the installed script, finds the function that `complete` registered for
# the command, fills COMP_WORDS/COMP_CWORD/COMP_LINE/COMP_POINT for a command line and calls
# it, then compares COMPREPLY with the expected words.
# Usage: completion.sh <bash_completion script> <installed completion> <installed bin dir>
# Not -u: bash-completion reads variables that may be unset.
bash_completion=$1 completion=$2 bin=$3

# shellcheck source=/dev/null
source "$bash_completion" || exit 1
# shellcheck source=/dev/null
source "$completion" || exit 1
PATH=$bin:$PATH

registered=$(complete -p aflitters-sim 2>/dev/null) || {
  echo "the completion registers nothing for aflitters-sim" >&2
  exit 1
}
if [[ ! $registered =~ -F\ ([^ ]+)\ aflitters-sim$ ]]; then
  echo "unexpected registration: $registered" >&2
  exit 1
fi
function=${BASH_REMATCH[1]}

# Files to complete: the names are chosen so that each prefix below picks a known few.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/runs"
touch "$dir/rows.csv" "$dir/world.json" "$dir/world-2.json" "$dir/clip.mp4" "$dir/clip.txt"

# Completes <line> (the cursor at its end) and prints COMPREPLY, one word a line, sorted.
complete_line() {
  local line=$1
  # readline splits at blanks and makes '=' a word of its own (COMP_WORDBREAKS).
  local spaced=${line//=/ = }
  read -r -a COMP_WORDS <<<"$spaced"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  local prev=""
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  "$function" aflitters-sim "${COMP_WORDS[COMP_CWORD]}" "$prev"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort
}

failures=0
# Each row: the command line | the completions expected, blank-separated ('' for none).
while IFS='|' read -r line expected; do
  [[ -z $line ]] && continue
  line=${line//DIR/$dir} expected=${expected//DIR/$dir}
  got=$(complete_line "$line" | tr '\n' ' ')
  got=${got% }
  if [[ $got != "$expected" ]]; then
    echo "'$line': got '$got', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
done <<'ROWS'
aflitters-sim --ste|--steps
aflitters-sim --sum|--summary
aflitters-sim --seed 3 --tr|--trace
aflitters-sim --width|--width
aflitters-sim --sa|--save --save-every
aflitters-sim --save-every |
aflitters-sim --seed |
aflitters-sim --trace=|
aflitters-sim --steps 10 ro|
aflitters-sim --output DIR/r|DIR/rows.csv DIR/runs
aflitters-sim --output=DIR/row|DIR/rows.csv
aflitters-sim --save DIR/wo|DIR/world-2.json DIR/world.json
aflitters-sim --seed 1 --load DIR/world-|DIR/world-2.json
aflitters-sim --video DIR/c|DIR/clip.mp4
aflitters-sim --frames DIR/|DIR/runs
aflitters-sim --frames DIR/runs --colour f|food-pull
aflitters-sim --video-size |
ROWS

# An empty word offers every option of the help and nothing else.
all=$(complete_line "aflitters-sim ")
for option in --seed --steps --every --trace --output --help; do
  if ! grep -qx -- "$option" <<<"$all"; then
    echo "'aflitters-sim ': $option is missing from: $all" >&2
    failures=$((failures + 1))
  fi
done
if grep -qv -- '^--[a-z][a-z0-9-]*$' <<<"$all"; then
  echo "'aflitters-sim ': offers more than options: $all" >&2
  failures=$((failures + 1))
fi
exit $((failures > 0))
