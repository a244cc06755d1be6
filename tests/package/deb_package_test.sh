#!/usr/bin/env bash
# Builds the Debian package from an already built tree and looks into it: the control data,
# the file list, and whether the programs run from the unpacked files.
# Usage: deb_package_test.sh BUILD_DIR WITH_GUI(ON|OFF)
# Exit status 77 (ctest: skipped) when cpack or dpkg-deb are missing.
set -euo pipefail

build=$1
with_gui=$2

for tool in cpack dpkg-deb dpkg; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (scripts/deps installs it)"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- Build it (cpack installs from the build tree into its own staging folder) ---
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
shopt -s nullglob
debs=("$scratch"/out/*.deb)
if [ ${#debs[@]} -ne 1 ]; then
  cat "$scratch/cpack.log"
  echo "FAIL: expected one .deb, found ${#debs[@]}"
  exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

# --- Control data ---
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zarvel ] || fail "Package is '$(field Package)'"
[[ "$(field Version)" =~ ^[0-9]+\.[0-9]+(\.[0-9]+)*-1$ ]] || fail "Version is '$(field Version)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
[ "$(field Section)" = web ] || fail "Section is '$(field Section)'"

depends=$(field Depends)
echo "Depends: $depends"
expected_depends=(libc6 libcurl4 libc-ares2 zlib1g libsqlite3-0 libpcre2-8-0 ca-certificates)
if [ "$with_gui" = ON ]; then
  expected_depends+=(libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins)
fi
for package in "${expected_depends[@]}"; do
  # A whole name in the list, with or without a version.
  grep -Eq "(^|, )$package( \(|,|$)" <<<"$depends" || fail "Depends lacks $package"
done
if [ "$with_gui" = ON ]; then
  grep -q 'qt6-translations-l10n' <<<"$(field Recommends)" || fail "Recommends lacks qt6-translations-l10n"
fi

# --- File list ---
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' >"$scratch/files"
expected_files=(
  /usr/bin/zarvel-check
  /usr/share/man/man1/zarvel-check.1.gz
  /usr/share/bash-completion/completions/zarvel-check
  /usr/share/zsh/vendor-completions/_zarvel-check
)
if [ "$with_gui" = ON ]; then
  expected_files+=(
    /usr/bin/zarvel
    /usr/share/applications/zarvel.desktop
    /usr/share/man/man1/zarvel.1.gz
    /usr/share/bash-completion/completions/zarvel
    /usr/share/zsh/vendor-completions/_zarvel
  )
  for size in 16 24 32 48 64 128 256; do
    expected_files+=("/usr/share/icons/hicolor/${size}x${size}/apps/zarvel.png")
  done
fi
for file in "${expected_files[@]}"; do
  grep -qxF "$file" "$scratch/files" || fail "the package lacks $file"
done
# Everything lives under /usr; nothing from the build (tests, benchmarks) comes along.
if grep -v -e '^/$' -e '^/usr/' "$scratch/files"; then
  fail "files outside /usr"
fi
if grep -E '_test$|_bench$|/draw_icon$|/screenshot$' "$scratch/files"; then
  fail "test or benchmark programs in the package"
fi

# --- The unpacked files ---
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
version_line=$("$root/usr/bin/zarvel-check" --version) || fail "zarvel-check --version failed"
[[ "$version_line" =~ ^zarvel-check\ [0-9]+\.[0-9]+ ]] || fail "zarvel-check --version printed '$version_line'"
echo "$version_line"
file "$root/usr/bin/zarvel-check" | grep -q 'not stripped' && fail "zarvel-check is not stripped"

for page in "$root"/usr/share/man/man1/*.1.gz; do
  gzip -t "$page" || fail "$(basename "$page") is not a gzip file"
  zcat "$page" | head -n 1 | grep -q '^\.TH ' || fail "$(basename "$page") is not a man page"
done
for completion in "$root"/usr/share/bash-completion/completions/*; do
  bash -n "$completion" || fail "$(basename "$completion"): bash syntax"
done
if command -v zsh >/dev/null; then
  for completion in "$root"/usr/share/zsh/vendor-completions/*; do
    zsh -n "$completion" || fail "$(basename "$completion"): zsh syntax"
  done
fi

if [ "$with_gui" = ON ]; then
  gui_version=$("$root/usr/bin/zarvel" --version) || fail "zarvel --version failed"
  [[ "$gui_version" =~ ^zarvel\ [0-9]+\.[0-9]+ ]] || fail "zarvel --version printed '$gui_version'"
  entry="$root/usr/share/applications/zarvel.desktop"
  grep -qx 'Exec=zarvel %f' "$entry" || fail "the desktop entry does not hand a file to zarvel"
  mime=$(sed -n 's/^MimeType=//p' "$entry")
  for type in text/plain text/html; do
    grep -q "\(^\|;\)$type;" <<<"$mime" || fail "the desktop entry does not declare $type"
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the package is sound"
