# The Debian mirror of the host's apt sources, for ./dev to provision its root from, so
# it works wherever the host's apt works. Sourced by ./dev and by its test.

# host_debian_mirror [SOURCE FILES...]: prints the first main-archive URI of the given apt
# source files (default: the host's), in one-line (.list) or deb822 (.sources) form, and
# fails when there is none. A main archive is an http(s) URI whose path ends in /debian
# (security, snapshots, other distributions and third-party archives are not), used for
# binary packages ("deb") of a suite that is not a -security one.
host_debian_mirror() {
  local files=("$@")
  if [ $# -eq 0 ]; then
    files=(/etc/apt/sources.list)
    local f
    for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] && files+=("$f")
    done
  fi
  local file uri
  for file in "${files[@]}"; do
    [ -r "$file" ] || continue
    case "$file" in
      *.sources) uri=$(awk -f - "$file" <<'AWK'
        function flush() {
          if (types ~ /(^| )deb( |$)/ && enabled !~ /^(no|false)$/ && suites !~ /^[^ ]*-security( [^ ]*-security)*$/)
            for (i = 1; i <= n; i++) if (main(u[i])) { print u[i]; found = 1; exit }
          types = suites = enabled = ""; n = 0
        }
        function main(uri) { return uri ~ /^https?:\/\/[^\/]+(\/[^ ]*)?\/debian\/?$/ }
        /^[ \t]*#/ { next }
        /^[ \t]*$/ { flush(); next }
        { key = tolower($1); sub(/:$/, "", key); $1 = "" ; sub(/^ +/, "") }
        key == "types" { types = $0 } key == "suites" { suites = $0 } key == "enabled" { enabled = tolower($0) }
        key == "uris" { n = split($0, u, " ") }
        END { if (!found) flush() }
AWK
      ) ;;
      *) uri=$(awk '$1 == "deb" {
            i = 2
            if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }  # [option=value ...]
            if ($(i + 1) !~ /-security$/ && $i ~ /^https?:\/\/[^\/]+(\/[^ ]*)?\/debian\/?$/) { print $i; exit }
          }' "$file") ;;
    esac
    if [ -n "$uri" ]; then
      printf '%s\n' "${uri%/}"
      return 0
    fi
  done
  return 1
}
