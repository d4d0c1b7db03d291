# Bash completion for separer-plans, reunir-plans and lot-plans. A name argument
# completes to the generic names at hand, NAME for each NAME.pic (NAME.r for
# reunir-plans and lot-plans -r), and to the directories, offered with their '/' to be
# followed into; the dimensions get nothing. Installed under the first command's name,
# where bash-completion looks, each other name a link to it.
#
# The names are found by a glob and quoted here, not by compgen and readline: compgen
# splits names at line feeds, and bash inserts a '$' unquoted, to be expanded.

# _plans_lire_mot WORD: sets mot to WORD as the shell will read it, quotes and
# backslashes undone; guillemet to the quote it leaves open, if any; garde to the
# length of the start of mot that readline keeps in place, the offer replacing the
# rest: up to the quote left open, or else up to the last word-break character outside
# quotes (':' '=' '@'). Status 1 when WORD holds an expansion, unknown here.
_plans_lire_mot() {
  local brut=$1 c i ouverture=0
  mot="" guillemet="" garde=0
  for ((i = 0; i < ${#brut}; i++)); do
    c=${brut:i:1}
    if [[ $guillemet == "'" ]]; then
      if [[ $c == "'" ]]; then guillemet=""; else mot+=$c; fi
    elif [[ $c == [\$\`] ]]; then
      return 1
    elif [[ $c == \\ ]]; then
      ((i++))
      # Within double quotes, a backslash quotes only $ ` " and itself.
      [[ $guillemet == '"' && ${brut:i:1} != [\$\`\"\\] ]] && mot+=\\
      mot+=${brut:i:1}
    elif [[ $c == "$guillemet" ]]; then
      guillemet=""
    elif [[ -z $guillemet && $c == [\'\"] ]]; then
      guillemet=$c
      ouverture=${#mot}
    else
      mot+=$c
      [[ -z $guillemet && $COMP_WORDBREAKS == *"$c"* ]] && garde=${#mot}
    fi
  done
  [[ -n $guillemet ]] && garde=$ouverture
  return 0
}

# _plans_citer TEXT: sets REPLY to TEXT as it must be typed where the word stands:
# within the quote left open, or else each part between slashes in single quotes when
# it holds more than letters, digits and _.,+%@:=- (but for a leading ~USER, $tilde,
# which must stay bare to be expanded).
_plans_citer() {
  local texte=$1 partie
  case $guillemet in
    "'")
      REPLY=${texte//"'"/"'\''"} ;;
    '"')
      texte=${texte//\\/\\\\}
      texte=${texte//\"/\\\"}
      texte=${texte//\$/\\\$}
      texte=${texte//\`/\\\`}
      # A '!' cannot be quoted within double quotes: it goes in single quotes.
      REPLY=${texte//!/\"\'!\'\"} ;;
  esac
  if [[ -n $guillemet ]]; then
    # readline closes the quote unless the offer ends with that character: one that
    # does is left open there, so it is closed here.
    [[ $REPLY == *"$guillemet" ]] && REPLY+=$guillemet
    return
  fi
  REPLY=""
  while :; do
    partie=${texte%%/*}
    if [[ $partie == *[![:alnum:]_.,+%@:=-]* && ! ($REPLY == "" && $partie == "$tilde") ]]; then
      partie="'${partie//"'"/"'\''"}'"
    fi
    REPLY+=$partie
    [[ $texte == */* ]] || break
    REPLY+=/
    texte=${texte#*/}
  done
}

# _plans_noms SUFFIX: COMPREPLY offers what completes $cur: NAME for each file
# NAME.SUFFIX, and the directories, ending in '/'.
_plans_noms() {
  local suffixe=$1 mot guillemet garde REPLY
  _plans_lire_mot "$cur" || return 0
  local debut=${mot##*/}
  local dossier=${mot%"$debut"} tilde=""
  local chemin=$dossier
  # A leading ~ typed bare is the home directory; it stays as typed in the offers.
  if [[ $cur == \~* && -n $dossier ]]; then
    ((garde == 0)) && tilde=${dossier%%/*}
    __expand_tilde_by_ref chemin
  fi
  # readline's settings, as its own file name completion follows them.
  local reglages
  reglages=$(bind -v 2>/dev/null)
  local -a trouves
  mapfile -d '' trouves < <(
    shopt -s nullglob
    [[ $reglages == *"match-hidden-files off"* ]] || shopt -s dotglob
    [[ $reglages == *"completion-ignore-case on"* ]] && shopt -s nocaseglob
    set -- "$chemin$debut"*"$suffixe" "$chemin$debut"*/
    (($#)) && printf '%s\0' "$@"
  )
  local trouve nom
  COMPREPLY=()
  for trouve in "${trouves[@]}"; do
    nom=$dossier${trouve#"$chemin"}
    if [[ $nom != */ ]]; then
      # Neither a directory named NAME.pic, nor a bare .pic, nor another case.
      [[ -d $trouve || ${nom##*/} != ?*"$suffixe" ]] && continue
      nom=${nom%"$suffixe"}
    fi
    _plans_citer "${nom:garde}"
    COMPREPLY+=("$REPLY")
  done
  # A lone directory gets no space after it, to be followed into.
  ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == */ ]] && compopt -o nospace 2>/dev/null
  return 0
}

# separer-plans NAME DIM1 DIM2, reunir-plans NAME DIM1 DIM2.
_separer_plans() {
  # shellcheck disable=SC2034 # all set by _init_completion
  local cur prev words cword
  # Word-break characters kept in the word, so that names holding one complete whole.
  _init_completion -n =:@ || return
  ((cword == 1)) || return 0
  if [[ ${1##*/} == reunir-plans ]]; then
    _plans_noms .r
  else
    _plans_noms .pic
  fi
}

# lot-plans [-r] [-k | -n | -p] DIM1 DIM2 NAME..., lot-plans --help. Options as getopt
# reads them: first, grouped or not, up to the first operand or "--".
_lot_plans() {
  # shellcheck disable=SC2034 # all set by _init_completion
  local cur prev words cword
  _init_completion -n =:@ || return
  local i=1 inverse="" mode=""
  while ((i < cword)) && [[ ${words[i]} == -?* ]]; do
    [[ ${words[i]} == --help ]] && return 0
    if [[ ${words[i]} == -- ]]; then
      ((i++))
      break
    fi
    [[ ${words[i]} == -*r* ]] && inverse=1
    # -k, -n and -p exclude each other.
    [[ ${words[i]} == -*[knp]* ]] && mode=1
    ((i++))
  done
  if ((cword == i)) && [[ $cur == -* && ${words[i - 1]} != -- ]]; then
    local -a options=()
    ((i == 1)) && options+=(--help)
    [[ $inverse ]] || options+=(-r)
    [[ $mode ]] || options+=(-k -n -p)
    mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
  elif ((cword >= i + 2)); then
    if [[ $inverse ]]; then
      _plans_noms .r
    else
      _plans_noms .pic
    fi
  fi
  return 0
}

complete -F _separer_plans separer-plans reunir-plans
complete -F _lot_plans lot-plans
