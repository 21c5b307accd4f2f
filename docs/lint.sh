#!/bin/sh
# Checks the manual pages of a directory (default: this one) and fails on the
# first kind of slip in any of them:
# - a warning of groff, with every warning on (-ww) and the tables through tbl;
# - a .TH line that does not name the page (NAME 1) or whose date, source and
#   manual differ from those of the other pages;
# - an italic word glued to a following word in an alternating-font macro
#   (.IB directory FILES.BBS renders as "directoryFILES.BBS").
#
#   sh docs/lint.sh [directory]
set -u
dir=${1:-$(dirname "$0")}
status=0
header=
for page in "$dir"/*.1; do
  warnings=$(groff -t -ww -z -Tutf8 -man "$page" 2>&1) || warnings="groff failed: $warnings"
  if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    status=1
  fi

  name=$(basename "$page" .1 | tr '[:lower:]' '[:upper:]')
  th=$(grep -m1 '^\.TH ' "$page")
  rest=${th#".TH $name 1 "}
  if [ "$rest" = "$th" ]; then
    echo "$page: the header does not begin with .TH $name 1: $th"
    status=1
  fi
  [ -n "$header" ] || header=$rest
  if [ "$rest" != "$header" ]; then
    echo "$page: header $rest differs from the other pages' $header"
    status=1
  fi

  awk -v page="$page" '
    # The arguments of a macro line, with double quotes grouping blanks.
    function split_args(line, args,    n, i, c, word, quoted) {
      n = 0; word = ""; quoted = 0
      for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        if (c == "\"") { quoted = !quoted; continue }
        if (c == " " && !quoted) {
          if (word != "") args[++n] = word
          word = ""
          continue
        }
        word = word c
      }
      if (word != "") args[++n] = word
      return n
    }
    /^\.(IB|BI|IR|RI) / {
      n = split_args(substr($0, 5), args)
      first_italic = substr($1, 2, 1) == "I"
      for (i = 1; i < n; i++) {
        italic = (i % 2 == 1) == first_italic
        word = args[i]
        gsub(/\\(\(..|\[[^]]*\]|f.|.)/, "", word)  # escapes such as \e are no letters
        if (italic && word ~ /[A-Za-z]$/ && args[i + 1] ~ /^[A-Za-z]/) {
          printf "%s:%d: \"%s\" is glued to \"%s\": %s\n", page, NR, args[i], args[i + 1], $0
          bad = 1
        }
      }
    }
    END { exit bad }
  ' "$page" || status=1
done
exit $status
