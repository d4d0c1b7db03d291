#!/bin/bash
# envoi.sh SLOT NAME...: the images to the host of job slot SLOT (LOT_HOTES: N/HOST,...,
# the hosts taking the slots in turn), in one tar stream; there, each converted into its
# depot (lot-plans -k); back in the same session, the results and report of each
# complete one, into the depot made here and under those names only. The status is the
# session's.
exec 2>&1
IFS=, read -ra hotes <<< "$LOT_HOTES"
tour=()
for ((r = 0; r < $1; r++)); do
  for h in "${hotes[@]}"; do ((${h%%/*} > r)) && tour+=("${h#*/}"); done
done
hote=${tour[$1 - 1]}
shift
membres=()
for nom in "$@"; do
  membres+=("$nom.lot/${nom##*/}".{r,v,b} "$nom.lot/rapport.complet")
done
distant='d=$(mktemp -d) && cd "$d" || exit 2
tar -x && find . -type f -name "*.pic" -print0 | lot-plans -j 1 -k -a - 640 480 >&2
s=$?
{ find . -path "*.lot/*" -type f ! -name lot-plans.verrou ! -name rapport ! -name rapport.complet -print0
  find . -path "*.lot/rapport.complet" -type f -print0; } | tar -c --null -T - || s=2
cd / && rm -rf "$d"
[ "$s" -le 1 ]'
printf '%s.pic\0' "$@" | tar -c --null -T - |
  eval "$PARALLEL_SSH"' "$hote" "$distant"' |
  tar -x --no-same-owner --no-same-permissions -f - -- "${membres[@]}" 2>&1 |
  grep -v -e ': Not found in archive$' -e '^tar: Exiting with failure status'
s=${PIPESTATUS[2]}
find "${@/%/.lot}" -type f -links +1 -delete
exit "$s"
