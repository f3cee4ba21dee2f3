# Source files for the batch benchmarks (sourced by batch.sh and ui_transfer.sh).

# make_files DIR COUNT BYTES: COUNT files of BYTES random bytes in DIR, their
# names listed in DIR.list and their sha256 sums in DIR.sums.
make_files() {
  local dir=$1 count=$2 bytes=$3
  mkdir -p "$dir"
  if ((count == 1)); then
    head -c "$bytes" /dev/urandom >"$dir/f0.bin"
  else
    # One random stream cut into pieces: much faster than a head per file.
    head -c $((count * bytes)) /dev/urandom | split -a 5 -d -b "$bytes" - "$dir/f"
  fi
  find "$dir" -maxdepth 1 -type f -printf '%f\n' | sort >"$dir.list"
  (cd "$dir" && xargs -d '\n' sha256sum <"$dir.list") >"$dir.sums"
}

# same_files DIR RECEIVED: every file of DIR arrived byte-identical in
# RECEIVED, and nothing else is there.
same_files() {
  (cd "$2" && sha256sum --quiet -c "$1.sums") >/dev/null 2>&1 &&
    [[ $(find "$2" -type f | wc -l) -eq $(wc -l <"$1.list") ]]
}
