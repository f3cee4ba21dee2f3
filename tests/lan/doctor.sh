# shellcheck shell=bash
# Helpers of the network doctor's scenarios (source after lan.sh).

# doctor_run I OUTFILE [ARGS...]: kitewave-cli doctor --json on host I, its
# output in OUTFILE (stderr in OUTFILE.err); the run's wall time in ms in
# DOCTOR_MS and its exit status in DOCTOR_STATUS.
doctor_run() {
  local i=$1 out=$2 start end cli
  shift 2
  cli=$(lan_cli) || lan_abort "kitewave-cli not found (set KITEWAVE_BIN_DIR)"
  start=$EPOCHREALTIME
  lan_exec "$i" timeout 30 "$cli" doctor --json "$@" >"$out" 2>"$out.err"
  DOCTOR_STATUS=$?
  end=$EPOCHREALTIME
  DOCTOR_MS=$(lan_ms "$start" "$end")
}

# doctor_field OUTFILE CHECK KEY: one member of one check of the report.
doctor_field() {
  lan_event_field "$1" report "[c for c in e['checks'] if c['id'] == '$2'][0]['$3']"
}

# doctor_expect OUTFILE CHECK VERDICT [TEXT...]: the check has that verdict
# and its summary holds every TEXT.
doctor_expect() {
  local out=$1 id=$2 verdict=$3 summary got text ok=1
  shift 3
  got=$(doctor_field "$out" "$id" verdict)
  summary=$(doctor_field "$out" "$id" summary)
  [[ $got == "$verdict" ]] || ok=0
  for text in "$@"; do
    [[ $summary == *"$text"* ]] || ok=0
  done
  if ((ok)); then
    lan_check ok "$id: $verdict ($summary)"
  else
    lan_check FAIL "$id: $verdict with '$*' expected; got $got ($summary)"
  fi
}
