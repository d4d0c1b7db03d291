# Bash completion for separer-plans and reunir-plans. The first argument completes to
# the generic names at hand, NAME for each NAME.pic (separer-plans) or each NAME.r
# (reunir-plans), with directories offered to be followed into; the dimensions get
# nothing. Installed once under each command's name, where bash-completion looks.

_separer_plans() {
  local cur prev words cword
  # ':' kept in the word, so that names holding one complete whole.
  _init_completion -n : || return
  ((cword == 1)) || return 0

  local suffixe=.pic
  [[ ${1##*/} == reunir-plans ]] && suffixe=.r
  # Directories and files ending in the suffix (in either case: filtered below),
  # quoting and tilde handled as for any file name.
  _filedir "${suffixe#.}"
  local -a noms=()
  local candidat
  local chemin
  for candidat in "${COMPREPLY[@]}"; do
    # A leading ~ is offered as typed, but must be expanded to test the path.
    chemin=$candidat
    __expand_tilde_by_ref chemin
    if [[ -d $chemin ]]; then
      noms+=("$candidat")
    elif [[ $candidat == ?*"$suffixe" ]]; then
      noms+=("${candidat%"$suffixe"}")
    fi
  done
  COMPREPLY=("${noms[@]}")
  __ltrim_colon_completions "$cur"
}
complete -F _separer_plans separer-plans reunir-plans
