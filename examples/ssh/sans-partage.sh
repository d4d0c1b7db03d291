: > lot-plans-ssh.err
for _ in 1 2 3; do
  hotes=$(vivants host1 host2)
  [ -n "$hotes" ] || break
  find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 |
    lot-plans -p -a - 640 480 |
    LOT_HOTES=$hotes parallel -0 -N 30 -j "$(echo "$hotes" | tr , '\n' | awk -F/ '{ j += $1 } END { print j }')" \
      --halt soon,fail=1 $([ -t 2 ] && echo --bar) bash envoi.sh {%} {} >> lot-plans-ssh.err && break
done
find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 | lot-plans -a - 640 480
