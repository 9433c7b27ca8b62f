#!/bin/sh
# Installs the program as a user or a packager would, and runs what was
# installed: cmake --install into a DESTDIR (the file list), the man page
# read by man and groff, the bash completion, and the .deb built by CPack,
# its dependencies from dpkg-shlibdeps, unpacked and run.
# usage: install_test.sh BUILD_DIR VERSION
set -u
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
(cd "$work/root" && find . -type f | sort) >"$work/files"
cat >"$work/expected" <<LIST
./usr/bin/rupotxt
./usr/share/bash-completion/completions/rupotxt
./usr/share/doc/rupotxt/NEWS.md
./usr/share/doc/rupotxt/README.md
./usr/share/doc/rupotxt/changelog.gz
./usr/share/doc/rupotxt/copyright
./usr/share/doc/rupotxt/examples/MOJITAB.FIL
./usr/share/lintian/overrides/rupotxt
./usr/share/man/man1/rupotxt.1.gz
LIST
cmp -s "$work/files" "$work/expected" || fail "installed files: $(diff "$work/expected" "$work/files")"
[ "$("$work/root/usr/bin/rupotxt" --version)" = "rupotxt $version" ] || fail "--version of the installed program"
# The compiler's version strings are not installed (lintian's binary-has-unneeded-section).
if command -v readelf >/dev/null 2>&1 && readelf -S "$work/root/usr/bin/rupotxt" | grep -q '\.comment'; then
  fail "the installed program keeps its .comment section"
fi

man_page="$work/rupotxt.1"
gzip -dc "$work/root/usr/share/man/man1/rupotxt.1.gz" >"$man_page" || fail "the man page is not gzip"
grep -q "rupotxt $version" "$man_page" || fail "the man page does not carry version $version"
warnings=$(groff -man -ww -z "$man_page" 2>&1)
[ -z "$warnings" ] || fail "groff: $warnings"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man: $warnings"
# Every option of --help is in the man page.
for option in $("$work/root/usr/bin/rupotxt" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  grep -q -- "$escaped" "$man_page" || fail "the man page lacks $option"
done

# The option, its value, its value after "=" (split off by bash, or whole), and --cat's document number.
completion=$(bash -c ". '$work/root/usr/share/bash-completion/completions/rupotxt'
  COMP_WORDS=(rupotxt --enc); COMP_CWORD=1; _rupotxt; echo \"\${COMPREPLY[*]}\"
  COMP_WORDS=(rupotxt --encoding u); COMP_CWORD=2; _rupotxt; echo \"\${COMPREPLY[*]}\"
  COMP_WORDS=(rupotxt --encoding = u); COMP_CWORD=3; _rupotxt; echo \"\${COMPREPLY[*]}\"
  COMP_WORDS=(rupotxt --newline=c); COMP_CWORD=1; _rupotxt; echo \"\${COMPREPLY[*]}\"
  COMP_WORDS=(rupotxt --cat disk.d88 2); COMP_CWORD=3; _rupotxt; echo \"\${COMPREPLY[*]}\"")
[ "$completion" = "--encoding
utf-8
utf-8
--newline=crlf
2 20 21" ] || fail "bash completion gave: $completion"

# The Debian package.
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work/package"/rupotxt_"$version"_*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
  fail "no .deb of version $version"
else
  depends=$(dpkg-deb -f "$deb" Depends)
  case $depends in *libdsk4*) ;; *) fail "Depends lacks libdsk4: $depends" ;; esac
  case $depends in *libstdc++6*) ;; *) fail "Depends lacks the C++ runtime: $depends" ;; esac
  dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x"
  [ "$("$work/unpacked/usr/bin/rupotxt" --version)" = "rupotxt $version" ] || fail "--version of the packaged program"
  case $depends in *libnettle*) ;; *) fail "Depends lacks nettle: $depends" ;; esac
  # Nothing that Debian's package checker finds, its pedantic tags too, where it is installed (the install step
  # installs it): an error, a warning or a pedantic note fails; what the package overrides it explains itself.
  if command -v lintian >/dev/null 2>&1; then
    found=$(lintian --pedantic --tag-display-limit 0 "$deb" 2>/dev/null | grep '^[EWP]:')
    [ -z "$found" ] || fail "lintian: $found"
  fi
fi

[ "$failures" = 0 ] && echo "installed and packaged: every file in place, the installed program runs"
exit "$failures"
