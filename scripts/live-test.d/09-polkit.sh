# shellcheck shell=bash
# Live check: polkit asks for the administrator's password in pia's session.
# shellcheck disable=SC2034,SC2154 # the run's state, set and read across the groups
# A script, since the service manager that runs the session's command would expand "$$" itself.
echo 'pkcheck --action-id org.tarnwick.lid.manage --process $$ >/tmp/pkcheck.out 2>&1
echo "status $?" >>/tmp/pkcheck.out' | inside sh -c 'cat >/tmp/pkcheck.sh'
log_in pia /bin/sh /tmp/pkcheck.sh
asked() { inside grep -q '^status' /tmp/pkcheck.out 2>/dev/null; }
wait_until 20 asked || true
pk=$(inside cat /tmp/pkcheck.out 2>/dev/null | tr '\n' ' ' || true)
grep -q 'status 2' <<<"$pk" && grep -qi 'requires authentication' <<<"$pk"
check $? "pkcheck org.tarnwick.lid.manage in pia's session: ${pk% }"
