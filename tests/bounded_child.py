"""Runs one call in a child process under a memory bound.

The child runs `setup` freely, then limits its address space to what it holds
plus `bound` bytes, forgets its peak so far, and runs `call`, which leaves
its outcome in `value`. The parent gets back the value or the exception, and
how far the peak resident size grew during the call.
"""
import json
import os
import signal
import subprocess
import sys

MiB = 1 << 20

CHILD = r"""
import json, resource, sys
import vorlia_scores_rs as vs

def status(field):
    for line in open("/proc/self/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1]) * 1024
    raise LookupError(field)

setup, call, bound, arguments = sys.argv[1], sys.argv[2], int(sys.argv[3]), json.loads(sys.argv[4])
names = {"vs": vs, **arguments}
exec(setup, names)
resource.setrlimit(resource.RLIMIT_AS, (status("VmSize") + bound, resource.RLIM_INFINITY))
try:
    # Forget the peak of the set-up, so that only the call counts.
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
except OSError:
    pass
before = status("VmRSS")
try:
    exec(call, names)
    outcome = {"value": names.get("value")}
except MemoryError:
    outcome = {"error": "MemoryError", "message": ""}
except BaseException as error:
    outcome = {"error": type(error).__name__, "message": str(error)}
# The peak resident size from the process's own count: a child's ru_maxrss
# also carries the size of the process it was started from.
outcome["growth"] = status("VmHWM") - before
print(json.dumps(outcome))
"""


def run_bounded(setup, call, bound, timeout=600, **arguments):
    """The outcome of `call` in a fresh child: {"value": ...} or {"error":
    type name, "message": text}, plus "growth" in bytes. Keyword arguments
    (JSON values) are names the set-up and the call can use."""
    done = subprocess.run([sys.executable, "-c", CHILD, setup, call, str(bound), json.dumps(arguments)],
                          capture_output=True, text=True, env=os.environ, timeout=timeout)
    ended = f"child ended by {signal.Signals(-done.returncode).name}" if done.returncode < 0 else ""
    assert done.returncode == 0, done.stderr or ended
    return json.loads(done.stdout)
