# shellcheck shell=bash
# Sourced by the completion tests: sets principal to bash-completion's main script, or
# ends the test with status 77 (skipped) when bash-completion is not installed.
principal=""
for chemin in "$(timeout 10 pkg-config --variable=datadir bash-completion 2>/dev/null)/bash-completion/bash_completion" \
              /usr/share/bash-completion/bash_completion /usr/local/share/bash-completion/bash_completion; do
  [[ -f $chemin ]] && { principal=$chemin; break; }
done
if [[ -z $principal ]]; then
  echo "SKIP: bash-completion is not installed (Debian: apt-get install bash-completion)"
  exit 77
fi
