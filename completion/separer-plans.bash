# Bash completion for separer-plans, reunir-plans and lot-plans. A name argument
# completes to the generic names at hand, NAME for each NAME.pic (NAME.r for
# reunir-plans and lot-plans -r), and to the directories, offered with their '/' to be
# followed into; the value of lot-plans -a to any file, or -; the dimensions and the
# other values get nothing. Installed under the first command's name, where
# bash-completion looks, each other name a link to it.
#
# The names are found by a glob and quoted here, not by compgen and readline: compgen
# splits names at line feeds, and bash inserts a '$' unquoted, to be expanded.

# _plans_lire_mot WORD: sets mot to WORD as the shell will read it, quotes and
# backslashes undone; guillemet to the quote it leaves open, if any; garde to the
# length of the start of mot that readline keeps in place, the offer replacing the
# rest: up to the quote left open, or else up to the last word-break character outside
# quotes (':' '=' '@'); origine to where that rest begins in WORD. Status 1 when WORD
# holds an expansion, unknown here.
_plans_lire_mot() {
  local brut=$1 c i ouverture=0 apres=0
  mot="" guillemet="" garde=0 origine=0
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
      ouverture=${#mot} apres=$((i + 1))
    else
      mot+=$c
      [[ -z $guillemet && $COMP_WORDBREAKS == *"$c"* ]] && garde=${#mot} origine=$((i + 1))
    fi
  done
  [[ -n $guillemet ]] && garde=$ouverture origine=$apres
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

# _plans_trouver SUFFIX: sets noms to what completes mot: NAME for each file
# NAME.SUFFIX (any file when SUFFIX is empty), and the directories, ending in '/'; each
# as the shell reads it. Reads mot and garde of _plans_noms, sets its tilde.
_plans_trouver() {
  local suffixe=$1
  local debut=${mot##*/}
  local dossier=${mot%"$debut"}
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
  for trouve in "${trouves[@]}"; do
    nom=$dossier${trouve#"$chemin"}
    if [[ $nom != */ ]]; then
      # Neither a directory named NAME.pic, nor a bare .pic, nor another case.
      [[ -d $trouve || ${nom##*/} != ?*"$suffixe" ]] && continue
      nom=${nom%"$suffixe"}
    fi
    noms+=("$nom")
  done
}

# _plans_debut_commun TEXT...: sets REPLY to the longest start the TEXTs share.
_plans_debut_commun() {
  REPLY=$1
  local texte
  for texte; do
    while [[ $texte != "$REPLY"* ]]; do REPLY=${REPLY%?}; done
  done
}

# _plans_avance START: status 0 when the offers' common START, put by readline in place
# of its text, carries the word further: START spells more than the text, and does not
# end within an escape. Reads mot, guillemet and garde of _plans_noms.
_plans_avance() {
  local barres=${1##*[!\\]} longueur=$((${#mot} - garde))
  local mot guillemet=$guillemet garde origine
  _plans_lire_mot "$guillemet$1" || return 1
  # An odd run of backslashes at the end, outside single quotes, cuts an escape.
  [[ $guillemet == "'" ]] || ((${#barres} % 2 == 0)) || return 1
  ((${#mot} > longueur))
}

# _plans_tabulation NAME...: NAME... are the names COMPREPLY offers. On Tab, readline
# puts the offers' common start in place of its text; quoted names may share no more
# than an opening quote, or less than was typed ('a b' and ab). Then the offer is their
# common start, typed in full, when it carries the word further and no quote is left
# open (readline would close it), or else nothing (the bell): the next Tab lists them
# all. Reads cur, and mot, guillemet, garde and origine of _plans_noms.
_plans_tabulation() {
  case ${COMP_TYPE-} in
    # Tab; Tab with show-all-if-ambiguous; with show-all-if-unmodified.
    9 | 33 | 64) ((${#COMPREPLY[@]} > 1)) || return 0 ;;
    *) return 0 ;;
  esac
  _plans_debut_commun "${COMPREPLY[@]}"
  [[ -z $REPLY || $REPLY == "${cur:origine}" ]] && return 0
  _plans_avance "$REPLY" && return 0
  _plans_debut_commun "$@"
  COMPREPLY=()
  [[ -z $guillemet ]] && ((${#REPLY} > ${#mot})) || return 0
  _plans_citer "${REPLY:garde}"
  COMPREPLY=("$REPLY")
  compopt -o nospace 2>/dev/null
}

# _plans_noms SUFFIX [NAME...]: COMPREPLY offers what completes $cur: NAME for each file
# NAME.SUFFIX (any file when SUFFIX is empty), the directories, ending in '/', and each
# NAME given that completes it.
_plans_noms() {
  local suffixe=$1 mot guillemet garde origine tilde="" REPLY nom
  shift
  _plans_lire_mot "$cur" || return 0
  local -a noms=()
  _plans_trouver "$suffixe"
  for nom; do
    [[ $nom == "$mot"* ]] && noms+=("$nom")
  done
  COMPREPLY=()
  for nom in "${noms[@]}"; do
    _plans_citer "${nom:garde}"
    COMPREPLY+=("$REPLY")
  done
  _plans_tabulation "${noms[@]}"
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

# lot-plans [-c] [-r] [-k | -n | -p] [-j N] [-a LIST] [-t K/N] DIM1 DIM2 [NAME...], and
# --help or --version among the options. Options as getopt_long reads them with '+':
# first, bundled or not, up to the first operand or "--"; the value of -j, -a or -t the
# rest of its word, or else the next word.
_lot_plans() {
  # shellcheck disable=SC2034 # all set by _init_completion
  local cur prev words cword
  _init_completion -n =:@ || return
  local i=1 lettres="" option k fin=""
  while ((i < cword)) && [[ ${words[i]} == -?* ]]; do
    option=${words[i]}
    ((i++))
    if [[ $option == -- ]]; then
      fin=1
      break
    fi
    # --help and --version, by any beginning, end the run; any other long option is
    # refused.
    [[ $option == --* ]] && return 0
    for ((k = 1; k < ${#option}; k++)); do
      lettres+=${option:k:1}
      [[ ${option:k:1} == [jat] ]] || continue
      if ((k + 1 == ${#option})); then
        if ((i == cword)); then
          # The value of -a: a file, or - for standard input; N and K/N get nothing.
          [[ ${option:k:1} != a ]] || _plans_noms "" -
          return 0
        fi
        ((i++))
      fi
      break
    done
  done
  if ((cword == i)) && [[ $cur == -* && ! $fin ]]; then
    _lot_plans_options
  elif ((cword >= i + 2)); then
    if [[ $lettres == *r* ]]; then
      _plans_noms .r
    else
      _plans_noms .pic
    fi
  fi
  return 0
}

# _lot_plans_options: COMPREPLY offers the options that complete $cur: --help,
# --version and -a, whose every list is read, wherever an option goes; the others
# once, as given again they change nothing (-j and -t must keep their value), -k, -n
# and -p excluding each other. Reads lettres of _lot_plans.
_lot_plans_options() {
  local -a options=(--help --version -a)
  local vues=$lettres lettre
  [[ $vues == *[knp]* ]] && vues+=knp
  for lettre in c r k n p j t; do
    [[ $vues == *$lettre* ]] || options+=("-$lettre")
  done
  mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
}

complete -F _separer_plans separer-plans reunir-plans
complete -F _lot_plans lot-plans
