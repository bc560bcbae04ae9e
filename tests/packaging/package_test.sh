#!/usr/bin/env bash
# Checks how the program is installed and packaged (docs/packaging.md).
#   package_test.sh STAGE BUILD_DIR SOURCE_DIR VERSION CMAKE CPACK
# Stages:
#   layout     `cmake --install --prefix TMP`: files, modes, desktop entry, polkit action,
#              the command line and its manual page
#   deb        `cpack -G DEB`: control fields, maintainer scripts, contents
#   dpkg       installs the package with dpkg into an overlay of this machine (root,
#              private mount namespace; the machine itself is not changed), self-update,
#              reinstall, upgrade, remove, purge
#   vendor-ca  a separate configure with RIDOR_VENDOR_CA_FILE / RIDOR_VENDOR_CA_SOURCE
# Exit 0 when every check passed, 1 when one failed, 77 when the stage cannot run here.
set -euo pipefail

stage=$1
build=$2
source=$3
version=$4
cmake=$5
cpack=$6

prefix=/opt/durorir/RidorirOzoraz
built_exe=$build/bin/ridorirozoraz
built_cli=$build/bin/ridorirozoraz-cli
icon_sizes=(16 22 24 32 48 64 128 256 512)

failures=0
ok() { echo "ok:   $*"; }
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: runs the command and records the outcome.
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}
die() {
  echo "FAIL: $*" >&2
  exit 1
}
skip() {
  echo "SKIP: $*"
  exit 77
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
  exit 0
}

mode_of() { stat -c %a "$1"; }
owner_of() { stat -c %U:%G "$1"; }
same_file() { cmp -s "$1" "$2"; }
regular_file() { [ -f "$1" ] && [ ! -L "$1" ]; }
lacks() { ! grep -q -- "$1" <<<"$2"; }
# desktop_value FILE KEY: the value of KEY in the [Desktop Entry] group.
desktop_value() { sed -n "s/^$2=//p" "$1" | head -n 1; }
policy_exec_path() {
  xmllint --nonet --xpath \
    'string(//action[@id="org.durorir.ridorirozoraz.run"]/annotate[@key="org.freedesktop.policykit.exec.path"])' "$1"
}

# The files below SHARE that both layouts carry, one relative path a line.
desktop_files() {
  local share=$1
  echo "$share/applications/ridorirozoraz.desktop"
  echo "$share/polkit-1/actions/org.durorir.ridorirozoraz.policy"
  for size in "${icon_sizes[@]}"; do
    echo "$share/icons/hicolor/${size}x${size}/apps/ridorirozoraz.png"
  done
  echo "$share/doc/ridorirozoraz/README"
  echo "$share/doc/ridorirozoraz/copyright"
  for license in "$source"/src/shell/texts/licenses/license_*.txt; do
    echo "$share/doc/ridorirozoraz/licenses/EULA.$(language_of "$license").txt"
  done
}
# The licence agreements are installed under language names.
language_of() {
  case $(basename "$1" .txt) in
    license_5) echo cs ;; license_7) echo de ;; license_9) echo en ;; license_10) echo es ;;
    license_12) echo fr ;; license_16) echo it ;; license_17) echo ja ;; license_18) echo ko ;;
    license_21) echo pl ;; license_25) echo ru ;; license_1028) echo zh_TW ;;
    license_1046) echo pt_BR ;; license_2052) echo zh_CN ;;
    *) echo "unknown-$(basename "$1")" ;;
  esac
}

# check_desktop_files ROOT SHARE EXECUTABLE: the desktop entry, polkit action,
# icons and documents below ROOT/SHARE, naming EXECUTABLE.
check_desktop_files() {
  local root=$1 share=$2 executable=$3
  local desktop=$root/$share/applications/ridorirozoraz.desktop
  local policy=$root/$share/polkit-1/actions/org.durorir.ridorirozoraz.policy
  local report
  if report=$(desktop-file-validate "$desktop" 2>&1) && lacks ': error:' "$report" && lacks ': warning:' "$report"; then
    ok "desktop-file-validate accepts the desktop entry${report:+ ($report)}"
  else
    fail "desktop-file-validate: $report"
  fi
  check "desktop entry Name" [ "$(desktop_value "$desktop" Name)" = "Durorir Update" ]
  check "desktop entry Exec names $executable" [ "$(desktop_value "$desktop" Exec)" = "$executable" ]
  check "desktop entry Icon" [ "$(desktop_value "$desktop" Icon)" = ridorirozoraz ]
  check "desktop entry Type and Terminal" \
    [ "$(desktop_value "$desktop" Type)/$(desktop_value "$desktop" Terminal)" = Application/false ]
  check "desktop entry Categories" \
    [ "$(desktop_value "$desktop" Categories)" = "System;Settings;HardwareSettings;" ]
  check "polkit action is well-formed XML" xmllint --nonet --noout "$policy"
  check "polkit action's exec.path names $executable" [ "$(policy_exec_path "$policy")" = "$executable" ]
  # Every start asks: a kept authorisation would let any process of the
  # session start the program as root unasked for minutes.
  local defaults='//action[@id="org.durorir.ridorirozoraz.run"]/defaults'
  check "polkit action asks for the administrator every time" [ "$(xmllint --nonet --xpath \
    "concat($defaults/allow_any, '/', $defaults/allow_inactive, '/', $defaults/allow_active)" "$policy")" \
    = auth_admin/auth_admin/auth_admin ]
  local wrong=""
  for size in "${icon_sizes[@]}"; do
    grep -q "PNG image data, $size x $size," <(file -b "$root/$share/icons/hicolor/${size}x${size}/apps/ridorirozoraz.png") ||
      wrong+=" ${size}x${size}"
  done
  check "icons at ${icon_sizes[*]} px are PNGs of their size${wrong:+ (wrong:$wrong)}" [ -z "$wrong" ]
  local doc=$root/$share/doc/ridorirozoraz
  check "copyright file in Debian's format" grep -qx \
    'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright"
  check "copyright file carries the English agreement" \
    grep -q "^ $(head -n 1 "$source/src/shell/texts/licenses/license_9.txt" | tr -d '\r')\$" "$doc/copyright"
  wrong=""
  local count=0
  for license in "$source"/src/shell/texts/licenses/license_*.txt; do
    count=$((count + 1))
    same_file "$license" "$doc/licenses/EULA.$(language_of "$license").txt" || wrong+=" $(basename "$license")"
  done
  check "the $count licence agreements are installed under language names${wrong:+ (wrong:$wrong)}" [ -z "$wrong" ]
}

# check_man_page PAGE: man renders PAGE (plain or gzip) without a warning,
# and it describes every option the built command line's --help names.
check_man_page() {
  local page=$1 report
  if report=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) && [ -z "$report" ]; then
    ok "man renders $(basename "$page") without a warning"
  else
    fail "man renders $(basename "$page") without a warning: $report"
  fi
  local source missing="" command option
  source=$(zcat -f "$page" | sed 's/\\-/-/g')
  for command in "" devices updates install self-update history; do
    for option in $("$built_cli" $command --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u); do
      grep -qF -- "$option" <<<"$source" || missing+=" $command$option"
    done
  done
  check "the manual page names every option of --help${missing:+ (missing:$missing)}" [ -z "$missing" ]
  missing=""
  for section in NAME SYNOPSIS COMMANDS OPTIONS 'EXIT STATUS' FILES EXAMPLES; do
    grep -qx ".SH \"\?$section\"\?" <<<"$source" || missing+=" $section"
  done
  check "the manual page has its sections${missing:+ (missing:$missing)}" [ -z "$missing" ]
}

if [ "$stage" = dpkg-in-namespace ]; then
  work=$7  # the dpkg stage's folder; that stage removes it once the mounts are gone
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/ridor-package.XXXXXX")
  # --one-file-system: never follow into anything mounted below the work folder.
  trap 'rm -rf --one-file-system "$work"' EXIT
fi

[ -x "$built_exe" ] || die "no built executable at $built_exe (build the ridorirozoraz target first)"
[ -x "$built_cli" ] || die "no built command line at $built_cli (build the ridorirozoraz-cli target first)"
for tool in desktop-file-validate xmllint file dpkg-deb man; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
done

# build_deb OUT_DIR [BUILD_TREE]: runs cpack and prints the package's path.
build_deb() {
  local out=$1 tree=${2:-$build}
  local log=$work/cpack.log
  if ! "$cpack" -G DEB --config "$tree/CPackConfig.cmake" -B "$out" >"$log" 2>&1; then
    cat "$log" >&2
    die "cpack -G DEB failed"
  fi
  local deb=$out/ridorirozoraz_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || die "cpack did not write $deb: $(ls "$out")"
  echo "$deb"
}

case $stage in
layout)
  root=$work/prefix
  if ! "$cmake" --install "$build" --prefix "$root" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    die "cmake --install failed"
  fi
  expected=$( (echo ridorirozoraz; echo ridorirozoraz-cli; echo share/man/man1/ridorirozoraz-cli.1
                desktop_files share) | sort)
  actual=$(cd "$root" && find . -type f -printf '%P\n' | sort)
  check "installed files are exactly the expected ones" \
    diff -u <(echo "$expected") <(echo "$actual")
  check "executable at PREFIX/ridorirozoraz, mode 755" [ "$(mode_of "$root/ridorirozoraz")" = 755 ]
  check "installed executable is the built one, byte for byte (signature intact)" \
    same_file "$built_exe" "$root/ridorirozoraz"
  check "every shared library the executable needs is found" \
    bash -c "ldd '$root/ridorirozoraz' >'$work/ldd' && ! grep -q 'not found' '$work/ldd'"
  check "command line at PREFIX/ridorirozoraz-cli, mode 755" [ "$(mode_of "$root/ridorirozoraz-cli")" = 755 ]
  check "installed command line is the built one, byte for byte" same_file "$built_cli" "$root/ridorirozoraz-cli"
  check "every shared library the command line needs is found" \
    bash -c "ldd '$root/ridorirozoraz-cli' >'$work/ldd-cli' && ! grep -q 'not found' '$work/ldd-cli'"
  # It runs on a machine without a display: no Qt Gui or Widgets, no X.
  check "the command line links no display library" \
    bash -c "! grep -Eq 'libQt6(Gui|Widgets)|libX11|libxcb|libwayland' '$work/ldd-cli'"
  check_man_page "$root/share/man/man1/ridorirozoraz-cli.1"
  check "every other file is mode 644" \
    [ -z "$(find "$root" -type f ! -path "$root/ridorirozoraz" ! -path "$root/ridorirozoraz-cli" ! -perm 644)" ]
  check "every folder is mode 755" [ -z "$(find "$root" -type d ! -perm 755)" ]
  check_desktop_files "$root" share "$root/ridorirozoraz"

  # The desktop entry could not name a program below this prefix unquoted.
  blank="$work/with blank"
  if "$cmake" --install "$build" --prefix "$blank" >"$work/blank.log" 2>&1; then
    fail "a prefix with a blank is refused"
  else
    check "a prefix with a blank is refused, with the reason" grep -q 'must be an absolute path' "$work/blank.log"
    check "nothing is installed below a refused prefix" [ ! -e "$blank" ]
  fi
  finish
  ;;

deb)
  deb=$(build_deb "$work/out")
  field() { dpkg-deb --field "$deb" "$1"; }
  check "Package: ridorirozoraz" [ "$(field Package)" = ridorirozoraz ]
  check "Version: $version" [ "$(field Version)" = "$version" ]
  check "Maintainer" [ "$(field Maintainer)" = "Durorir <support@durorir.example>" ]
  check "Section: utils" [ "$(field Section)" = utils ]
  check "Architecture: $(dpkg --print-architecture)" [ "$(field Architecture)" = "$(dpkg --print-architecture)" ]
  depends=$(field Depends)
  echo "      Depends: $depends"
  check "Depends on pkexec (or policykit-1 before Debian 12)" grep -q 'pkexec | policykit-1' <<<"$depends"
  missing=""
  for library in libc6 libqt6widgets6 libqt6core6 libcurl4 libssl3 libzip4 libcups2 libsnmp40 libjsoncpp25; do
    grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || missing+=" $library"
  done
  check "dpkg-shlibdeps filled in the libraries${missing:+ (missing:$missing)}" [ -z "$missing" ]

  control=$work/control
  dpkg-deb --control "$deb" "$control"
  for script in postinst prerm postrm; do
    check "maintainer script $script: mode 755, valid sh" \
      bash -c "[ \"\$(stat -c %a '$control/$script')\" = 755 ] && sh -n '$control/$script'"
  done
  check "postinst copies this version ($version)" grep -q "^version='$version'\$" "$control/postinst"
  check "md5sums lists the packaged executable" \
    grep -q " opt/durorir/RidorirOzoraz/lib/ridorirozoraz.packaged\$" "$control/md5sums"

  listing=$(dpkg-deb --contents "$deb")
  expected=$( (echo "${prefix#/}/lib/ridorirozoraz.packaged"; echo "${prefix#/}/ridorirozoraz-cli"
                echo usr/share/man/man1/ridorirozoraz-cli.1.gz; desktop_files usr/share) | sort)
  actual=$(awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' <<<"$listing" | sort)
  check "package files are exactly the expected ones" diff -u <(echo "$expected") <(echo "$actual")
  check "the self-update target ${prefix}/ridorirozoraz is not a package file" \
    lacks " ./${prefix#/}/ridorirozoraz\$" "$listing"
  check "every entry belongs to root/root" [ -z "$(awk '$2 != "root/root"' <<<"$listing")" ]
  check "packaged executable is mode 755" \
    grep -q "^-rwxr-xr-x .* \./${prefix#/}/lib/ridorirozoraz.packaged\$" <<<"$listing"
  check "packaged command line is mode 755" grep -q "^-rwxr-xr-x .* \./${prefix#/}/ridorirozoraz-cli\$" <<<"$listing"
  check "the manual page is mode 644" grep -q "^-rw-r--r-- .* \./usr/share/man/man1/ridorirozoraz-cli.1.gz\$" <<<"$listing"

  tree=$work/tree
  dpkg-deb --extract "$deb" "$tree"
  check "packaged executable is the built one, byte for byte (signature intact)" \
    same_file "$built_exe" "$tree$prefix/lib/ridorirozoraz.packaged"
  check "packaged command line is the built one, byte for byte" same_file "$built_cli" "$tree$prefix/ridorirozoraz-cli"
  check "the manual page is compressed as Debian wants it (gzip -9n: no name, no time)" \
    bash -c "file -b '$tree/usr/share/man/man1/ridorirozoraz-cli.1.gz' | grep -q '^gzip compressed data, max compression' &&
             ! file -b '$tree/usr/share/man/man1/ridorirozoraz-cli.1.gz' | grep -Eq 'was \"|last modified'"
  check_man_page "$tree/usr/share/man/man1/ridorirozoraz-cli.1.gz"
  check_desktop_files "$tree" usr/share "$prefix/ridorirozoraz"
  finish
  ;;

dpkg)
  [ "$(id -u)" = 0 ] || skip "installing a package needs root"
  command -v unshare >/dev/null || skip "unshare is missing"
  # The install happens in an overlay over / inside a private mount namespace;
  # its upper layer lives on a tmpfs, so nothing reaches this machine's disk.
  probe=$work/probe
  mkdir -p "$probe"
  if ! unshare -m --propagation private sh -c "
      mount -t tmpfs tmpfs '$probe' && mkdir '$probe/u' '$probe/w' '$probe/r' &&
      mount -t overlay overlay -o lowerdir=/,upperdir='$probe/u',workdir='$probe/w' '$probe/r'" \
      >"$work/probe.log" 2>&1; then
    skip "no private overlay of / here: $(cat "$work/probe.log")"
  fi
  host_had_package=$(dpkg-query -W -f '${db:Status-Status}' ridorirozoraz 2>/dev/null || true)
  host_had_folder=$([ -e "$prefix" ] && echo yes || echo no)
  deb=$(build_deb "$work/out")
  # Same package, newer version: stands for a package upgrade.
  unpacked=$work/unpacked
  dpkg-deb --raw-extract "$deb" "$unpacked"
  newer=$version.1
  sed -i "s/^Version: .*/Version: $newer/" "$unpacked/DEBIAN/control"
  sed -i "s/^version='.*'\$/version='$newer'/" "$unpacked/DEBIAN/postinst"
  dpkg-deb --root-owner-group --build "$unpacked" "$work/out/upgrade.deb" >/dev/null

  set +e
  unshare -m --propagation private bash "$0" dpkg-in-namespace "$build" "$source" "$version" "$cmake" "$cpack" \
    "$work" "$deb" "$work/out/upgrade.deb" "$newer"
  result=$?
  set -e
  [ "$result" = 0 ] || fail "the install checks in the overlay failed (see above)"

  check "this machine's package database is unchanged" \
    [ "$(dpkg-query -W -f '${db:Status-Status}' ridorirozoraz 2>/dev/null || true)" = "$host_had_package" ]
  check "this machine's $prefix is unchanged" \
    [ "$([ -e "$prefix" ] && echo yes || echo no)" = "$host_had_folder" ]
  finish
  ;;

dpkg-in-namespace)
  # Runs in the private mount namespace made by the dpkg stage.
  outer=$work
  deb=$8
  upgrade_deb=$9
  newer=${10}
  layer=$outer/layer
  mkdir -p "$layer"
  # shellcheck source=../support/overlay_root.sh
  source "$source/tests/support/overlay_root.sh"
  overlay_root "$layer"
  root=$layer/root
  cp "$deb" "$root/tmp/ridorirozoraz.deb"
  cp "$upgrade_deb" "$root/tmp/ridorirozoraz-upgrade.deb"
  in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C "$@"; }
  # dpkg_quiet DESCRIPTION ARGS...: runs dpkg in the overlay; it must succeed
  # without a warning. The one warning allowed is about /opt itself: the
  # package lists it as a parent folder, no package owns it, and on purge dpkg
  # says that it leaves it when other software lives there.
  dpkg_quiet() {
    local what=$1
    shift
    local output
    if output=$(in_root dpkg "$@" 2>&1) &&
       ! grep -i 'warning' <<<"$output" | grep -vq "directory '/opt' not empty so not removed"; then
      ok "$what"
    else
      echo "$output" >&2
      if grep -q 'dependency problems' <<<"$output"; then
        fail "$what: missing dependencies: $(grep -o 'depends on [^;]*' <<<"$output" | sort -u | tr '\n' ' ')"
      else
        fail "$what"
      fi
      return 1
    fi
  }
  target=$root$prefix/ridorirozoraz
  packaged=$root$prefix/lib/ridorirozoraz.packaged
  stamp=$root$prefix/lib/installed-version

  dpkg_quiet "dpkg -i installs the package" -i /tmp/ridorirozoraz.deb || finish
  check "postinst put the program at $prefix/ridorirozoraz" regular_file "$target"
  check "the program is mode 755, root:root" [ "$(mode_of "$target") $(owner_of "$target")" = "755 root:root" ]
  check "the program equals the packaged build" same_file "$packaged" "$target"
  check "the version stamp names $version" [ "$(cat "$stamp")" = "$version" ]
  check "dpkg does not own the program" bash -c "! chroot '$root' dpkg -S '$prefix/ridorirozoraz' >/dev/null 2>&1"
  check "dpkg owns the packaged build" \
    grep -q '^ridorirozoraz: ' <(in_root dpkg -S "$prefix/lib/ridorirozoraz.packaged")
  check "dpkg owns the command line beside the program" \
    grep -q '^ridorirozoraz: ' <(in_root dpkg -S "$prefix/ridorirozoraz-cli")
  check "the installed command line runs and tells its version" \
    grep -qF "$version" <(in_root "$prefix/ridorirozoraz-cli" --version 2>&1)
  check "man finds the command line's manual page" \
    [ "$(in_root man -w ridorirozoraz-cli 2>&1)" = /usr/share/man/man1/ridorirozoraz-cli.1.gz ]
  check "the desktop entry is where the desktop looks" [ -f "$root/usr/share/applications/ridorirozoraz.desktop" ]
  check "the polkit action is where polkit looks" \
    [ -f "$root/usr/share/polkit-1/actions/org.durorir.ridorirozoraz.policy" ]
  check "dpkg --verify reports nothing after the install" \
    [ -z "$(in_root dpkg --verify ridorirozoraz 2>&1)" ]

  # A self-update renames another build over the program, as the program does.
  printf 'self-updated build\n' >"$root$prefix/.RidorirOzoraz.new.test"
  chmod 755 "$root$prefix/.RidorirOzoraz.new.test"
  mv -f "$root$prefix/.RidorirOzoraz.new.test" "$target"
  cp "$target" "$outer/self-updated"
  verify=$(in_root dpkg --verify ridorirozoraz 2>&1 || echo "dpkg --verify failed")
  check "dpkg --verify reports nothing after a self-update${verify:+ (it said: $verify)}" [ -z "$verify" ]
  check "the packaged build is untouched by the self-update" same_file "$built_exe" "$packaged"

  dpkg_quiet "reinstalling the same version succeeds" -i /tmp/ridorirozoraz.deb || true
  check "a reinstall of the same version keeps the self-updated program" same_file "$outer/self-updated" "$target"

  rm -f "$target"
  if output=$(in_root dpkg-reconfigure ridorirozoraz 2>&1); then
    ok "dpkg-reconfigure runs"
  else
    fail "dpkg-reconfigure runs: $output"
  fi
  check "dpkg-reconfigure puts a missing program back" same_file "$packaged" "$target"

  cp "$outer/self-updated" "$target"
  dpkg_quiet "upgrading to $newer succeeds" -i /tmp/ridorirozoraz-upgrade.deb || true
  check "an upgrade replaces a self-updated program with the packaged build" same_file "$packaged" "$target"
  check "the version stamp names $newer" [ "$(cat "$stamp")" = "$newer" ]
  check "dpkg --verify reports nothing after the upgrade" [ -z "$(in_root dpkg --verify ridorirozoraz 2>&1)" ]

  # A leftover of an interrupted self-update and a diagnostic log.
  : >"$root$prefix/.RidorirOzoraz.new.AbC123"
  mkdir -p "$root/var/log/RidorirOzoraz"
  echo entry >"$root/var/log/RidorirOzoraz/RidorirOzoraz.log"
  dpkg_quiet "dpkg -r removes the package without a warning" -r ridorirozoraz || true
  check "dpkg -r removes $prefix with the program in it" [ ! -e "$root$prefix" ]
  if [ ! -e "$(dirname "$prefix")" ]; then
    check "dpkg -r removes $(dirname "$prefix") too" [ ! -e "$root$(dirname "$prefix")" ]
  fi
  check "dpkg -r removes the desktop entry" [ ! -e "$root/usr/share/applications/ridorirozoraz.desktop" ]
  check "dpkg -r removes the manual page" [ ! -e "$root/usr/share/man/man1/ridorirozoraz-cli.1.gz" ]
  check "dpkg -r keeps the diagnostic log" [ -f "$root/var/log/RidorirOzoraz/RidorirOzoraz.log" ]
  dpkg_quiet "dpkg --purge succeeds" --purge ridorirozoraz || true
  check "dpkg --purge removes the diagnostic log" [ ! -e "$root/var/log/RidorirOzoraz" ]
  check "the package is gone from the overlay's database" \
    [ "$(in_root dpkg-query -W -f '${db:Status-Status}' ridorirozoraz 2>/dev/null || echo not-installed)" = not-installed ]
  finish
  ;;

vendor-ca)
  # The CA file named by the build setting is installed from the vendor's source.
  ca=$work/vendor-root.pem
  printf -- '-----BEGIN CERTIFICATE-----\nstand-in\n-----END CERTIFICATE-----\n' >"$ca"
  configure() {
    "$cmake" -S "$source" -B "$1" -G Ninja -DRIDOR_BUILD_TESTS=OFF "${@:2}" >"$1.log" 2>&1
  }
  if configure "$work/good" -DRIDOR_VENDOR_CA_FILE=$prefix/share/vendor-ca.pem -DRIDOR_VENDOR_CA_SOURCE="$ca"; then
    ok "configure with the vendor CA below $prefix"
    # That tree is only configured: the executables of the tested build stand
    # in for its own (the common component carries the command line).
    mkdir -p "$work/good/bin"
    cp "$built_exe" "$built_cli" "$work/good/bin/"
    "$cmake" --install "$work/good" --component ridor_common --prefix "$work/installed" >/dev/null
    check "the CA is installed as PREFIX/share/vendor-ca.pem, mode 644" \
      [ "$(mode_of "$work/installed/share/vendor-ca.pem")" = 644 ]
    check "the installed CA is the vendor's file" same_file "$ca" "$work/installed/share/vendor-ca.pem"
    check "the program trusts the installed path" \
      grep -q "VendorCaFile = \"$prefix/share/vendor-ca.pem\"" "$work/good/generated/shell/BuildSettings.h"
    # The package of that tree carries the CA too.
    deb=$(build_deb "$work/good-out" "$work/good")
    check "the package carries the CA at $prefix/share/vendor-ca.pem, mode 644" \
      grep -q "^-rw-r--r-- root/root .* \./${prefix#/}/share/vendor-ca.pem\$" <(dpkg-deb --contents "$deb")
  else
    cat "$work/good.log" >&2
    fail "configure with the vendor CA below $prefix"
  fi
  refused() {
    local what=$1 dir=$2
    shift 2
    if configure "$dir" "$@"; then
      fail "$what is refused"
    elif grep -q "RIDOR_VENDOR_CA_SOURCE is installed as" "$dir.log"; then
      ok "$what is refused"
    else
      cat "$dir.log" >&2
      fail "$what is refused with the reason"
    fi
  }
  refused "a CA source installed outside $prefix" "$work/outside" \
    -DRIDOR_VENDOR_CA_FILE=/etc/vendor-ca.pem -DRIDOR_VENDOR_CA_SOURCE="$ca"
  refused "a CA path that climbs out of $prefix" "$work/climbs" \
    -DRIDOR_VENDOR_CA_FILE=$prefix/../vendor-ca.pem -DRIDOR_VENDOR_CA_SOURCE="$ca"
  refused "a CA source without RIDOR_VENDOR_CA_FILE" "$work/unnamed" -DRIDOR_VENDOR_CA_SOURCE="$ca"
  if configure "$work/onprogram" -DRIDOR_VENDOR_CA_FILE=$prefix/ridorirozoraz -DRIDOR_VENDOR_CA_SOURCE="$ca"; then
    fail "a CA installed over the program's own path is refused"
  else
    check "a CA installed over the program's own path is refused" \
      grep -q "RIDOR_VENDOR_CA_FILE cannot be" "$work/onprogram.log"
  fi
  finish
  ;;

*)
  die "unknown stage $stage"
  ;;
esac
