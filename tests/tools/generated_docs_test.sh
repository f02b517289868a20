#!/usr/bin/env bash
# The generated manual pages read without warnings, and the generated bash completion
# completes what a user types, called as bash calls it.
# Usage: generated_docs_test.sh DOCS_FOLDER
set -u
docs=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for page in "$docs"/man/*.1; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
for name in lintrope lintrope-warp lintrope-morph lintrope-template lintrope-template-check \
            lintrope-template-faces; do
  [ -f "$docs/man/$name.1" ] || fail "no page $name.1"
done

[ -f /usr/share/bash-completion/bash_completion ] && source /usr/share/bash-completion/bash_completion
source "$docs/completions/bash/lintrope-template"

# complete WORDS...: the replies for the last word, one a line.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local fn
  fn=$(complete -p "$1" | sed 's/.*-F \([^ ]*\).*/\1/')
  "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}

got=$(complete_line lintrope-template check --mas)
[ "$got" = "--mask" ] || fail "check --mas gave '$got'"
got=$(complete_line lintrope-template check --ma | sort | tr '\n' ' ')
[ "$got" = "--mask --max-megapixels " ] || fail "check --ma gave '$got'"
got=$(complete_line lintrope-warp --lines "" | sort | tr '\n' ' ')
[ "$got" = "endpoints polar " ] || fail "--lines gave '$got'"
got=$(complete_line lintrope-template ch)
[ "$got" = "check" ] || fail "ch gave '$got'"
got=$(complete_line lintrope-warp -f "" | sort | tr '\n' ' ')
[ "$got" = "bmp jpg png tif webp " ] || fail "-f gave '$got'"
cd "$(mktemp -d)" && touch face.wtp face.png notes.txt
got=$(complete_line lintrope-warp -a 1 "" | tr '\n' ' ')
[ "$got" = "face.wtp " ] || fail "TEMPLATE gave '$got'"

if command -v zsh >/dev/null; then
  zsh -n "$docs/completions/zsh/_lintrope" || fail "zsh completion does not parse"
fi

if ((failed)); then echo "generated docs: failed"; exit 1; fi
echo "generated docs: all passed"
