# shellcheck shell=bash
# Live check: the daemon's capabilities and seccomp mode, and no call refused under strace.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
pid=$(daemon_pid)
[ -n "$pid" ] || pid=0
# shellcheck disable=SC2016
status_of() { inside awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status"; }
cap_eff=$(status_of CapEff)
seccomp=$(status_of Seccomp)
# CAP_SYS_BOOT (22), nothing else.
[ "$cap_eff" = 0000000000400000 ] && [ "$seccomp" = 2 ]
check $? "daemon's capabilities: effective $cap_eff, seccomp mode $seccomp"

# A lease taken and dropped under strace: no system call refused by the filter or for a right.
[ "$pid" -gt 1 ] && inside strace -f -q -p "$pid" -o /tmp/daemon.strace &
strace_pid=$!
sleep 1
fixed_lease 3600
wait_until 10 has_lock "$lid_lock" "$pid" || true
fixed_lease
wait_until 10 no_lock "$lid_lock" || true
sleep 1
inside pkill -INT -x strace || true
wait "$strace_pid" 2>/dev/null || true
calls=$(inside sh -c 'wc -l </tmp/daemon.strace 2>/dev/null || echo 0')
# Expected refusals, each with a fallback: sd-bus asks for larger socket buffers with SO_RCVBUFFORCE
# and SO_SNDBUFFORCE, which take CAP_NET_ADMIN, and takes the ordinary ones when refused; a filter
# that answers clone3 or openat2 with ENOSYS gets clone and the step-by-step open instead.
refusals() { inside grep -E "= -1 (EPERM|EACCES|ENOSYS)" /tmp/daemon.strace 2>/dev/null; }
readonly expected='SO_(RCV|SND)BUFFORCE|(clone3|openat2)\b.*ENOSYS'
forced=$(refusals | grep -cE "$expected")
refused=$(refusals | grep -cvE "$expected")
[ "$calls" -gt 0 ] && [ "$refused" -eq 0 ]
check $? "daemon under strace: $calls calls traced, $refused refused (and $forced with a fallback)"
[ "$refused" -eq 0 ] || refusals | grep -vE "$expected" | head -n 5
