#!/usr/bin/env bash
# Builds and runs tests/packaging/consumer, a project of someone else's, against the
# palette library taken one way:
#   find_package      the development component installed into a temporary
#                     prefix (exactly the intended files, still usable after
#                     the prefix is moved), with version requests that must
#                     pass and fail
#   add_subdirectory  the source tree added as a subdirectory
#   fetchcontent      the source tree through FetchContent's SOURCE_DIR
#   pkg-config        the installed prefix again, the consumer built with
#                     g++ main.cpp $(pkg-config --cflags --libs tintwell-palette)
#                     and nothing else
# and checks that the consumer's compile line got C++20 and none of our
# warning flags, and that its install holds its own program only. For win32
# (the MinGW cross build) the consumer runs under Wine, and exit code 77 means
# Wine is missing outside CI.
#   bash consumer_test.sh MODE CMAKE SOURCE_DIR BUILD_DIR VERSION LIBDIR INCLUDEDIR CONFIG PLATFORM [CONFIGURE_ARG...]
set -euo pipefail
mode=$1 cmake=$2 source=$3 build=$4 version=$5 libdir=$6 includedir=$7 config=$8 platform=$9
shift 9
configure_args=("$@" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
exe=palette_consumer
[ "$platform" != win32 ] || exe=palette_consumer.exe

work=$(mktemp -d "${TMPDIR:-/tmp}/tintwell-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=$work/log

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"
FAIL_CONTEXT=$mode FAIL_LOG=$log
run() { "$@" >"$log" 2>&1; }

# Configures the consumer in $1 with the arguments that follow.
configure() {
  local dir=$1
  shift
  run "$cmake" -S "$source/tests/packaging/consumer" -B "$dir" "${configure_args[@]}" -DTINTWELL_FROM="$mode" "$@"
}

# The names the installed library may define, read as the linker sees them:
# demangled, a template function's return type comes first ("unsigned char*
# std::to_address<unsigned char>(...)"), so no prefix of that text tells std's
# instances from anyone else's. Allowed are names in namespace tintwell, with
# their vtables, typeinfo, guard variables and local statics; the same of std
# and __gnu_cxx, whose templates (and placement new and delete) each user
# instantiates once more; and the compiler's unwinding references (DW.ref.*,
# .refptr.* on MinGW). A replaced global operator new is not allowed.
special='_Z(Z|T[VIS]|GVZ?|T[HW])?'
nested='N[rVK]*[RO]?'
allowed_symbol="^(${special}${nested}8tintwell|${special}(St|${nested}(St|S[absiod]|9__gnu_cxx))"
allowed_symbol+="|_Zn[wa][jmy]Pv\$|_Zd[la]PvS_\$|DW\\.ref\\.|\\.refptr\\.)"
# The pattern itself, on names it must take and names it must refuse.
for symbol in _ZN8tintwell15LoadPaletteFileEPKc _ZNK8tintwell13PaletteSource4sizeEv \
  _ZTVN8tintwell13PaletteSourceE _ZTSN8tintwell13PaletteSourceE _ZGVZN8tintwell4ListEvE5table \
  _ZSt9to_addressIKhEPT_S2_ _ZNSt10unique_ptrIhN8tintwell16FreeBytesDeleterIhEEED2Ev \
  _ZNKRSt8optionalIiE5valueEv _ZNKSt6vectorIiSaIiEE4sizeEv _ZN9__gnu_cxx11char_traitsIcE4copyEPcPKcm \
  _ZnwmPv _ZnayPv DW.ref.__gxx_personality_v0 .refptr._ZTVN10__cxxabiv117__class_type_infoE; do
  grep -qE "$allowed_symbol" <<<"$symbol" || fail "the symbol check refuses $symbol"
done
# ::helper(), ::to_address<unsigned char>(...), tintwellx::f(), other::f(),
# other's vtable, a global operator new and delete, a C function.
for symbol in _Z6helperv _Z10to_addressIhEPT_S1_ _ZN9tintwellx1fEv _ZN5other1fEv _ZTV5Other \
  _Znwm _ZdlPv palette_helper; do
  ! grep -qE "$allowed_symbol" <<<"$symbol" || fail "the symbol check takes $symbol"
done

# Checks the prefix the development component was installed into.
check_installed() {
  local prefix=$1 package=$1/$libdir/cmake/tintwell
  local targets_config
  targets_config=tintwellTargets-$(echo "${config:-noconfig}" | tr '[:upper:]' '[:lower:]').cmake
  local expected
  expected=$(printf '%s\n' \
    "$includedir/tintwell/palette.h" "$includedir/tintwell/palette_formats.h" "$includedir/tintwell/palette_readers.h" \
    "$libdir/libtintwell_palette.a" "$libdir/pkgconfig/tintwell-palette.pc" \
    "$libdir/cmake/tintwell/tintwellConfig.cmake" "$libdir/cmake/tintwell/tintwellConfigVersion.cmake" \
    "$libdir/cmake/tintwell/tintwellTargets.cmake" "$libdir/cmake/tintwell/$targets_config" | sort)
  local actual
  actual=$(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort)
  echo "$expected" >"$work/expected-files"
  echo "$actual" >"$work/installed-files"
  same_lines "the installed files" "$work/expected-files" "$work/installed-files"
  local header
  for header in palette.h palette_formats.h palette_readers.h; do
    cmp -s "$source/palette/include/tintwell/$header" "$prefix/$includedir/tintwell/$header" ||
      fail "the installed $header is not palette/include/tintwell/$header"
  done
  # Every name the library defines for others to link is its own, but for
  # what the standard library's headers define in every user (see
  # allowed_symbol) and the compiler's own unwinding references.
  local nm=${NM:-nm} cxxfilt=c++filt
  [ "$platform" != win32 ] || { nm=x86_64-w64-mingw32-nm cxxfilt=x86_64-w64-mingw32-c++filt; }
  local foreign
  foreign=$("$nm" --defined-only --extern-only "$prefix/$libdir/libtintwell_palette.a" 2>"$log" |
    awk 'NF >= 3 { print $3 }' | grep -vE "$allowed_symbol" || true)
  [ -z "$foreign" ] ||
    fail "the library defines names outside namespace tintwell: $(head -n 5 <<<"$foreign" | "$cxxfilt" | tr '\n' ';')"
  ! grep -l tintwell_warnings "$package"/*.cmake >"$log" || fail "the warnings target is in the package"
  ! grep -lF -e "$source" -e "$build" "$package"/*.cmake >"$log" ||
    fail "the package names the source or build tree"
}

# The command that compiles the consumer's main.cpp in build folder $1, with
# the include folders a MinGW build passes in a response file.
compile_line() {
  local rsp=$1/CMakeFiles/palette_consumer.dir/includes_CXX.rsp
  grep -E '"command": .*palette_consumer\.dir/main\.cpp' "$1/compile_commands.json" || return 1
  [ ! -f "$rsp" ] || cat "$rsp"
}

# Runs the built consumer $1 (under Wine for win32) on a folder of its own.
run_consumer() {
  mkdir "$work/out"
  local code=0
  if [ "$platform" = win32 ]; then
    run bash "$source/cmake/wine_run.sh" "$build/wine-tmp" "$1" "Z:$work/out" || code=$?
    [ "$code" -ne 77 ] || { cat "$log"; exit 77; }
  else
    run "$1" "$work/out" || code=$?
  fi
  [ "$code" -eq 0 ] || fail "the consumer exited $code"
}

# Checks the consumer's compile line and install, builds it and runs it.
check_consumer() {
  local dir=$1 line
  line=$(compile_line "$dir") || fail "no compile command for main.cpp"
  [[ $line =~ -std=(gnu|c)\+\+2[0a] ]] || fail "main.cpp is not compiled as C++20: $line"
  [[ ! $line =~ (^|[[:space:]])-W(error|conversion|sign-conversion|shadow)([[:space:]]|$) ]] ||
    fail "our warning flags reached the consumer: $line"
  run "$cmake" --build "$dir" -j4 || fail "the consumer does not build"
  run_consumer "$dir/$exe"
  run "$cmake" --install "$dir" --prefix "$work/consumer-prefix" || fail "the consumer does not install"
  local installed
  installed=$(cd "$work/consumer-prefix" && find . ! -type d | sed 's|^\./||')
  [ "$installed" = "bin/$exe" ] || fail "the consumer's install holds more: $installed"
}

case $mode in
  find_package)
    run "$cmake" --install "$build" --component tintwell_development --prefix "$work/staged" ||
      fail "cmake --install --component tintwell_development"
    # A package that works only where it was installed is no package.
    mv "$work/staged" "$work/prefix"
    check_installed "$work/prefix"
    IFS=. read -r major minor _ <<<"$version"
    find_args=(-DCMAKE_PREFIX_PATH="$work/prefix")
    # A cross build looks for packages in its sysroot and its staging prefix only.
    [ "$platform" != win32 ] || find_args+=(-DCMAKE_STAGING_PREFIX="$work/prefix")
    configure "$work/consumer" "${find_args[@]}" -DTINTWELL_VERSION="$major.$minor" ||
      fail "find_package(tintwell $major.$minor)"
    grep -qF "tintwell $version from $work/prefix/$libdir/cmake/tintwell" "$log" ||
      fail "found another tintwell than the installed one"
    check_consumer "$work/consumer"
    line=$(compile_line "$work/consumer")
    [[ $line == *"$work/prefix/$includedir"* && $line != *"$source/palette"* ]] ||
      fail "main.cpp is not compiled against the installed headers: $line"
    # Newer versions than the installed one never satisfy a request; before
    # 1.0 an older minor version does not either, as the minor may break callers.
    rejected=("$major.$((minor + 1))" "$((major + 1)).0")
    [ "$major" -ne 0 ] || [ "$minor" -eq 0 ] || rejected+=("$major.$((minor - 1))")
    for request in "${rejected[@]}"; do
      ! configure "$work/consumer-$request" "${find_args[@]}" -DTINTWELL_VERSION="$request" ||
        fail "find_package(tintwell $request) accepted version $version"
      grep -qF "compatible with requested version \"$request\"" "$log" && grep -qF "version: $version" "$log" ||
        fail "find_package(tintwell $request) failed, but not on the version"
    done
    ;;
  pkg-config)
    need_tools pkg-config
    run "$cmake" --install "$build" --component tintwell_development --prefix "$work/staged" ||
      fail "cmake --install --component tintwell_development"
    mv "$work/staged" "$work/prefix"
    check_installed "$work/prefix"
    export PKG_CONFIG_PATH="$work/prefix/$libdir/pkgconfig"
    [ "$(pkg-config --modversion tintwell-palette)" = "$version" ] || fail "pkg-config gives another version"
    cxx=(g++)
    # The cross compiler, and its C++ runtime in the exe, as Wine has none of its own.
    [ "$platform" != win32 ] || cxx=(x86_64-w64-mingw32-g++-posix -static)
    # shellcheck disable=SC2046 # the flags are words
    # A name of its own: Wine runs get a prefix named after the exe, and the
    # CMake-built consumer may run under Wine at the same time.
    pc_exe=pkg_config_consumer
    [ "$platform" != win32 ] || pc_exe=pkg_config_consumer.exe
    run "${cxx[@]}" "$source/tests/packaging/consumer/main.cpp" -o "$work/$pc_exe" $(pkg-config --cflags --libs tintwell-palette) ||
      fail "g++ main.cpp \$(pkg-config --cflags --libs tintwell-palette) does not build"
    run_consumer "$work/$pc_exe"
    ;;
  add_subdirectory | fetchcontent)
    # The library's own headers, which tintwell::palette must not put on a
    # consumer's include path; probe 1 is the public header, which it must.
    probes=(tintwell/palette.h)
    while IFS= read -r header; do [ -z "$header" ] || probes+=("$(basename "$header")"); done <<<"$(
      find "$source/palette" -name '*.h' ! -path "$source/palette/include/*" | sort)"
    [ ${#probes[@]} -gt 3 ] || fail "found only ${#probes[@]} of the library's headers to probe"
    configure "$work/consumer" -DTINTWELL_SOURCE="$source" \
      "-DTINTWELL_PROBE_HEADERS=$(IFS=';'; echo "${probes[*]}")" || fail "configuring with tintwell's source"
    check_consumer "$work/consumer"
    run "$cmake" --build "$work/consumer" --target probe_1 || fail "the public header cannot be included"
    for ((i = 2; i <= ${#probes[@]}; i++)); do
      header=${probes[i - 1]}
      ! run "$cmake" --build "$work/consumer" --target "probe_$i" ||
        fail "a consumer can include the library's own $header"
      grep -qF "$header" "$log" && grep -qiE 'no such file|not found' "$log" ||
        fail "probe_$i failed, but not for want of $header"
    done
    echo "$((${#probes[@]} - 1)) private headers out of a consumer's reach"
    ;;
  *) fail "unknown mode" ;;
esac
echo "$mode: ok"
