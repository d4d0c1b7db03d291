export PARALLEL_SSH='ssh -o ControlMaster=auto -o ControlPath=${HOME}/.ssh/lp-%C -o ControlPersist=60 -o BatchMode=yes -o ConnectTimeout=10 -o ServerAliveInterval=10'
vivants() {  # HOST...: those that answer, each with its job count: N/HOST,...
  for h in "$@"; do
    (n=$(eval "timeout 30 $PARALLEL_SSH" '"$h" nproc') && echo "$((n < 10 ? n : 10))/$h") &
  done | paste -sd, -
}
