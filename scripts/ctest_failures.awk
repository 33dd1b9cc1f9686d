# Reads ctest's output (run with --output-on-failure) and prints what the first failed tests
# printed: each one's result line, then the first and last lines of its output (`edge` of each,
# 15 unless given with -v edge=N), for at most `most` tests (3 unless given). A long run's
# failures scroll far above its end, where a CI log is cut; this repeats them there. A
# sanitizer's report starts with what it found, a failed expectation ends with it: both ends are
# kept.
function flush(  i) {
  if (name == "") return
  if (++shown <= most) {
    print "---- " name
    for (i = 1; i <= n; i++) {
      if (i == edge + 1 && n > 2 * edge) {
        print "  (" (n - 2 * edge) " lines left out)"
        i = n - edge
        continue
      }
      print substr(lines[i], 1, 300)
    }
  }
  name = ""
}
BEGIN {
  if (edge == "") edge = 15
  if (most == "") most = 3
}
/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / || /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ {
  flush()
  if ($0 ~ /Test +#[0-9]+: /) {
    result = $0
    sub(/^.* \.+ */, "", result)
    if (result !~ /^Passed/ && result !~ /^\*\*\*Skipped/ && result !~ /\(Disabled\)/) {
      name = $0
      sub(/^ *[0-9]+\/[0-9]+ +/, "", name)
      n = 0
    }
  }
  next
}
name != "" { lines[++n] = $0 }
END {
  flush()
  if (shown > most) print "---- and " (shown - most) " more failed tests, above"
}
