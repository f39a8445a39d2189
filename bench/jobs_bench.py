#!/usr/bin/env python3
"""Whole runs with several njob values: time, peak memory of the process tree,
and a byte comparison of every output file with the first run's.

Generates a simulator preset once into the folder, then runs the release
binary on its control file with each njob value in turn (the `njob`
statement is appended to a copy of run.ctr). The time of the chromosome
steps runs from the job line ("Imputing...") to the last progress line on
the screen; the CPU time (user and system) is that of the program and its
jobs, which it waits for. While a run goes on, its
process tree (the program and its chromosome jobs) is sampled every 20 ms:
the peak of the summed proportional set size (PSS, shared pages split
between the processes that share them) and of the summed resident set size
(RSS, shared pages counted once per process) are reported, and the peak RSS
of the main process and of the largest job (with njob 1 the chromosome steps
run in the main process, so there is no job). Sampling can
miss a peak shorter than 20 ms; it is a measurement, not a test.

Output files compared: genotypes_imp.txt, snp_info.txt, the four statistics
files and org_vs_imp.txt (when present).

Usage (from the source folder, after `make release`):
    python3 bench/jobs_bench.py [--preset large] [--seed 1] [--njob 1 4 8]
        [--extra "turnoff_pop;"] [--sim-options "--chromosomes 1"]
        [--folder build/bench_jobs] [--binary build/release/tolvane]

The data set is made once per preset, seed and simulator options in the
folder, and used again by later calls with the same ones.
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import threading
import time

OUTPUTS = ["genotypes_imp.txt", "snp_info.txt", "stat_anim.txt", "stat_anim_imp.txt",
           "stat_snp.txt", "stat_snp_imp.txt", "org_vs_imp.txt"]


def children_of():
    """Map pid -> list of child pids, from /proc."""
    kids = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                text = f.read()
        except OSError:
            continue
        ppid = int(text[text.rfind(")") + 2:].split()[1])
        kids.setdefault(ppid, []).append(int(name))
    return kids


def tree_memory(root):
    """Summed PSS and RSS in kB of root and its descendants, with the RSS of
    root alone and the largest RSS among its descendants (the jobs)."""
    kids = children_of()
    todo, pss, rss, main, job = [root], 0, 0, 0, 0
    while todo:
        pid = todo.pop()
        todo.extend(kids.get(pid, []))
        own = 0
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        own = int(line.split()[1])
        except OSError:
            pass
        rss += own
        if pid == root:
            main = own
        else:
            job = max(job, own)
    return pss, rss, main, job


def run(binary, data, njob, extra):
    ctr = os.path.join(data, f"njob{njob}.ctr")
    with open(os.path.join(data, "run.ctr")) as f:
        text = f.read()
    out = f"out_njob{njob}"
    # Each statement may stand once: the simulator's output_folder gives way.
    lines = [ln for ln in text.splitlines() if not ln.strip().startswith("output_folder")]
    with open(ctr, "w") as f:
        f.write("\n".join(lines) + f"\n{extra}\nnjob = {njob};\noutput_folder = \"{out}\";\n")
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    proc = subprocess.Popen([os.path.abspath(binary), os.path.basename(ctr), "-o"], cwd=data,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # Screen lines stamped as they arrive: the chromosome phase runs from the
    # job line to the last progress line (every job flushes its line).
    stamps = {}

    def read_screen():
        for raw in proc.stdout:
            line = raw.decode(errors="replace")
            now = time.monotonic() - start
            if line.startswith("Imputing"):
                stamps["jobs_from"] = now
            elif " done." in line:
                stamps["jobs_to"] = now

    reader = threading.Thread(target=read_screen)
    reader.start()
    peaks = [0, 0, 0, 0]
    while proc.poll() is None:
        peaks = [max(p, m) for p, m in zip(peaks, tree_memory(proc.pid))]
        time.sleep(0.02)
    took = time.monotonic() - start
    reader.join()
    # The program waits for its jobs, so its CPU time holds theirs.
    now = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (now.ru_utime + now.ru_stime) - (used.ru_utime + used.ru_stime)
    if proc.returncode != 0:
        sys.exit(f"njob {njob}: exit status {proc.returncode}\n{proc.stderr.read().decode()}")
    chr_phase = stamps.get("jobs_to", 0.0) - stamps.get("jobs_from", 0.0)
    return os.path.join(data, out), took, chr_phase, cpu, peaks


def mb(kib):
    """KiB as decimal megabytes, the unit of the tables."""
    return f"{kib * 1024 / 1e6:.0f} MB"


def same_files(a, b):
    diff = []
    for name in OUTPUTS:
        pa, pb = os.path.join(a, name), os.path.join(b, name)
        if os.path.exists(pa) != os.path.exists(pb):
            diff.append(name)
        elif os.path.exists(pa):
            with open(pa, "rb") as fa, open(pb, "rb") as fb:
                if fa.read() != fb.read():
                    diff.append(name)
    return diff


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--preset", default="large")
    ap.add_argument("--seed", default="1")
    ap.add_argument("--njob", type=int, nargs="+", default=[1, 4, 8])
    ap.add_argument("--extra", default="", help="statements added to run.ctr")
    ap.add_argument("--sim-options", default="", help="more options of the simulator")
    ap.add_argument("--folder", default="build/bench_jobs")
    ap.add_argument("--binary", default="build/release/tolvane")
    ap.add_argument("--sim", default="build/release/tolvane_sim")
    args = ap.parse_args()

    options = args.sim_options.split()
    tag = "".join(c for c in args.sim_options if c.isalnum())
    data = os.path.join(args.folder, f"{args.preset}_seed{args.seed}{'_' + tag if tag else ''}")
    if not os.path.exists(os.path.join(data, "run.ctr")):
        subprocess.run([args.sim, "--preset", args.preset, "--seed", args.seed] + options +
                       ["--out", data], check=True, stdout=subprocess.DEVNULL)
    print(f"preset {args.preset}, seed {args.seed}, simulator options: "
          f"{args.sim_options or '(none)'}, extra statements: {args.extra or '(none)'}")
    print(f"load average at the start: {os.getloadavg()[0]:.1f} ({os.cpu_count()} cores)")
    print("| njob | whole run | chromosome steps | CPU time of the tree | peak PSS of the tree "
          "| peak RSS summed | main process | largest job | files equal to first run |")
    print("|---|---|---|---|---|---|---|---|---|")
    first = None
    for njob in args.njob:
        out, took, chr_phase, cpu, (pss, rss, main, job) = run(args.binary, data, njob,
                                                              args.extra)
        if first is None:
            first, verdict = out, "(reference)"
        else:
            diff = same_files(first, out)
            verdict = "yes" if not diff else "NO: " + ", ".join(diff)
        print(f"| {njob} | {took:.1f} s | {chr_phase:.1f} s | {cpu:.1f} s | {mb(pss)} | {mb(rss)} "
              f"| {mb(main)} | {mb(job) if job else 'none'} | {verdict} |", flush=True)
    for njob in args.njob:
        shutil.rmtree(os.path.join(data, f"out_njob{njob}"), ignore_errors=True)


if __name__ == "__main__":
    main()
