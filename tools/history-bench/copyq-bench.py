#!/usr/bin/env python3
"""Measures CopyQ (a different clipboard manager, the yardstick of the whole-application
benchmarks) on the standard history as bench/app_start_bench.cpp measures Ostrel: a CopyQ
server in a private home holding the same clips (texts as text/plain, pictures as
image/png, newest first, room for all), timed from its start until `copyq size` answers
with every clip, with its files warm and evicted from the page cache; the resident memory
of the server and its helper processes once it answers and 3 s later, and their peaks;
and the CPU time of all of them over 60 s of idling with 10 and with 10,000 clips.

The probe is the one of bench/app_start_bench.cpp: `copyq size` 10 ms after the start,
then after each try a pause growing by half up to 50 ms, never pinned with the server:
OSTREL_BENCH_APP_CORES (a CPU list such as "0,1") pins the server and its helpers alone.
OSTREL_BENCH_PROBE=every-10ms probes as this script once did (every 10 ms after a try).

Run inside a test session (X display and session bus), as tools/history-bench/run does:
    copyq-bench.py HISTORY_DIR [REPETITIONS]
Prints one line per figure, medians over the repetitions.
"""
import json, os, shutil, statistics, subprocess, sys, tempfile, time

HISTORY = sys.argv[1]
REPS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
TICKS = os.sysconf("SC_CLK_TCK")


def environment(home):
    env = dict(os.environ)
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/config", XDG_DATA_HOME=home + "/data",
               XDG_CACHE_HOME=home + "/cache", XDG_RUNTIME_DIR=home + "/run",
               COPYQ_SETTINGS_PATH=home + "/config/copyq", QT_QPA_PLATFORM="xcb")
    for d in ("config/copyq", "data", "cache", "run"):
        os.makedirs(os.path.join(home, d), exist_ok=True)
    os.chmod(home + "/run", 0o700)
    return env


def client(env, *args, timeout=30):
    try:
        done = subprocess.run(["copyq", *args], env=env, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout.decode(errors="replace").strip() if done.returncode == 0 else None


def tree(pid):
    """The process and its descendants."""
    pids, queue = [], [pid]
    while queue:
        p = queue.pop()
        pids.append(p)
        try:
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/children") as f:
                    queue += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return pids


def status_kib(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except OSError:
        return 0.0


def app_cores():
    """The CPUs of OSTREL_BENCH_APP_CORES ("0,1", "0-3"), or None."""
    text = os.environ.get("OSTREL_BENCH_APP_CORES", "")
    cores = set()
    for part in filter(None, text.split(",")):
        first, _, last = part.partition("-")
        cores.update(range(int(first), int(last or first) + 1))
    return cores or None


LEGACY_PROBE = os.environ.get("OSTREL_BENCH_PROBE") == "every-10ms"


def probe_gaps():
    """Seconds to wait before each try of the probe (as app_start_bench.cpp's ProbeSchedule)."""
    gap = 0.010
    while True:
        yield gap
        if not LEGACY_PROBE:
            gap = min(gap * 1.5, 0.050)


def mib(pids, field):
    return sum(status_kib(p, field) for p in pids) / 1024


class Server:
    def __init__(self, env):
        self.env = env
        self.started = time.monotonic()
        # `copyq` without arguments runs the server in this process (its
        # clipboard helper is a child of it).
        cores = app_cores()
        pin = (lambda: os.sched_setaffinity(0, cores)) if cores else None
        self.process = subprocess.Popen(["copyq"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=pin)

    def wait_for(self, count, timeout=300):
        """Seconds from the start until `copyq size` answers `count`, or None."""
        gaps = probe_gaps()
        if not LEGACY_PROBE:
            time.sleep(next(gaps))
        while time.monotonic() - self.started < timeout:
            if client(self.env, "size") == str(count):
                return time.monotonic() - self.started
            if self.process.poll() is not None and client(self.env, "size") is None:
                return None
            time.sleep(next(gaps))
        return None

    def pids(self):
        return tree(self.process.pid)

    def stop(self):
        client(self.env, "exit")
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def prepare(home, count):
    env = environment(home)
    server = Server(env)
    if server.wait_for(0) is None and client(env, "size") is None:
        raise SystemExit("CopyQ server did not start")
    client(env, "config", "maxitems", str(max(count, 10000)))
    client(env, "config", "check_clipboard", "false")
    client(env, "config", "check_selection", "false")
    # One script reads the manifest and adds the newest `count` files in history
    # order (the newest ends on top); no escapes, which the command line would read.
    script = ["var root = " + json.dumps(HISTORY) + ";",
              "var m = new File(root + '/manifest.tsv'); m.openReadOnly(); var lines = str(m.readAll()).split(String.fromCharCode(10)); m.close();",
              "lines = lines.filter(function (l) { return l.length > 0; }).slice(-" + str(count) + ");",
              "for (var i = 0; i < lines.length; ++i) {",
              "  var parts = lines[i].split(String.fromCharCode(9));",
              "  var f = new File(root + '/' + parts[1]); f.openReadOnly(); var data = f.readAll(); f.close();",
              "  write(0, parts[0].indexOf('text') === 0 ? 'text/plain' : parts[0], data);",
              "}"]
    client(env, "eval", "\n".join(script), timeout=1800)
    answered = client(env, "size")
    server.stop()
    if answered != str(count):
        raise SystemExit(f"CopyQ holds {answered} clips, not {count}")
    return env


def evict(home):
    for root, _, files in os.walk(home):
        for name in files:
            try:
                fd = os.open(os.path.join(root, name), os.O_RDONLY)
            except OSError:
                continue
            os.fdatasync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
            os.close(fd)


def main():
    if shutil.which("copyq") is None:
        raise SystemExit("copyq is not installed (apt-get install copyq)")
    version = client(environment(tempfile.mkdtemp(prefix="copyq-version.")), "--version") or "?"
    print("CopyQ", version.splitlines()[0] if version else "?")
    homes = {}
    for count in (10, 10000):
        homes[count] = tempfile.mkdtemp(prefix="copyq-bench.")
        prepare(homes[count], count)
    try:
        for count, evicted in ((10, False), (10000, False), (10000, True)):
            times, cpu, answer, settled, peak = [], [], [], [], []
            for _ in range(REPS):
                if evicted:
                    evict(homes[count])
                env = environment(homes[count])
                server = Server(env)
                seconds = server.wait_for(count)
                if seconds is None:
                    raise SystemExit("CopyQ did not answer")
                times.append(seconds)
                pids = server.pids()
                cpu.append(sum(cpu_seconds(p) for p in pids))
                answer.append(mib(pids, "VmRSS"))
                time.sleep(3)
                pids = server.pids()
                settled.append(mib(pids, "VmRSS"))
                peak.append(mib(pids, "VmHWM"))
                server.stop()
            print(f"copyq start clips={count} evicted={int(evicted)}: {statistics.median(times) * 1000:.0f} ms, "
                  f"cpu_to_answer_s={statistics.median(cpu):.2f} "
                  f"rss_answer_MiB={statistics.median(answer):.1f} rss_settled_MiB={statistics.median(settled):.1f} "
                  f"rss_peak_MiB={statistics.median(peak):.1f}")
        for count in (10, 10000):
            env = environment(homes[count])
            server = Server(env)
            if server.wait_for(count) is None:
                raise SystemExit("CopyQ did not answer")
            time.sleep(5)
            pids = server.pids()
            before = sum(cpu_seconds(p) for p in pids)
            time.sleep(60)
            after = sum(cpu_seconds(p) for p in server.pids())
            server.stop()
            print(f"copyq idle clips={count}: idle_cpu_s={after - before:.3f}")
    finally:
        for home in homes.values():
            shutil.rmtree(home, ignore_errors=True)


main()
