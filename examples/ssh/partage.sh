: > lot-plans-ssh.err
for _ in 1 2 3; do
  hotes=$(vivants host1 host2)
  find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 |
    lot-plans -n -a - 640 480 |
    parallel -0 -S ":,$hotes" -N 10 --workdir . --halt soon,fail=1 $([ -t 2 ] && echo --bar) \
      'lot-plans -j 1 640 480 {} 2>&1 || [ $? -eq 1 ]' >> lot-plans-ssh.err && break
done
find . -name '*.lot' -prune -o -type f -name '*.pic' -print0 | lot-plans -a - 640 480
