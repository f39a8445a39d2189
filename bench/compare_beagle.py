#!/usr/bin/env python3
"""Imputation accuracy and cost of tolvane beside Beagle 5.4 on one simulated data set.

Runs both programs on the same animals and SNPs with the same number of cores,
scores both with tolvane_score against the simulator's truth, and prints one
table per animal group, then writes r2 by minor-allele-frequency class as a
table and (with gnuplot) as a PNG.

Beagle is run the way livestock users run it: the high-density animals are
phased (and their missing calls filled) as one file, then each low-density
chip's animals are imputed with that phased panel as reference. Ungenotyped
animals cannot be imputed by Beagle; their row says so.

Needs: a release build (make release), the Debian packages beagle and time,
and gnuplot-nox for the plot. Standard library only.

    python3 bench/compare_beagle.py --preset small
    python3 bench/compare_beagle.py --preset medium --threads 8
"""

import argparse
import collections
import gzip
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RELEASE = os.path.join(ROOT, "build", "release")
GROUPS = [("hd", "high-density, every call"), ("ld", "low-density"),
          ("ungen", "not genotyped")]
MAF_CLASSES = [0.0, 0.01, 0.025, 0.05, 0.1, 0.2, 0.3, 0.4, 0.5]


def run_timed(cmd, cwd, log_path):
    """Runs cmd under GNU time; returns (wall seconds, peak resident MB)."""
    time_path = log_path + ".time"
    with open(log_path, "w") as log:
        rc = subprocess.call(["/usr/bin/time", "-f", "%e %M", "-o", time_path] + cmd,
                             cwd=cwd, stdout=log, stderr=subprocess.STDOUT)
    if rc != 0:
        sys.exit("compare_beagle: %s failed (exit %d), see %s" % (cmd[0], rc, log_path))
    with open(time_path) as f:
        wall, peak_kb = f.read().split()[-2:]
    return float(wall), int(peak_kb) / 1024.0


# ---------------------------------------------------------------- data set

class DataSet:
    """The simulator's map, pedigree, genotype files and sex chromosome."""

    def __init__(self, folder):
        self.folder = folder
        with open(os.path.join(folder, "snp_map.txt")) as f:
            head = f.readline().split()
            self.chip_ct = len(head) - 3
            self.snps = [line.split() for line in f if line.strip()]
        self.names = [s[0] for s in self.snps]
        # chip_order[c]: map indices of chip c's SNPs, in the chip's own order
        self.chip_order = {}
        for c in range(1, self.chip_ct + 1):
            placed = sorted((int(s[2 + c]), i) for i, s in enumerate(self.snps) if s[2 + c] != "0")
            self.chip_order[c] = [i for _, i in placed]
        self.hd_chip = max(self.chip_order, key=lambda c: len(self.chip_order[c]))
        self.sex = {}
        with open(os.path.join(folder, "pedigree.txt")) as f:
            f.readline()
            for line in f:
                parts = line.split()
                if parts:
                    self.sex[parts[0]] = parts[3]
        with open(os.path.join(folder, "run.ctr")) as f:
            m = re.search(r"/chrx\s*=\s*(\d+)", f.read())
        self.chrx = m.group(1) if m else None
        # genotypes[c]: list of (id, calls in map order, '5' where not on the chip)
        self.genotypes = {}
        for c in range(1, self.chip_ct + 1):
            path = os.path.join(folder, "genotypes_chip%d.txt" % c)
            if not os.path.exists(path):
                continue
            rows = []
            order = self.chip_order[c]
            with open(path) as f:
                f.readline()
                for line in f:
                    parts = line.split()
                    if not parts:
                        continue
                    calls = ["5"] * len(self.snps)
                    for i, code in zip(order, parts[2]):
                        calls[i] = code
                    rows.append((parts[0], "".join(calls)))
            self.genotypes[c] = rows


# ---------------------------------------------------------------- VCF in and out

DIPLOID = {"0": "0/0", "1": "0/1", "2": "1/1"}
HAPLOID = {"0": "0", "2": "1"}  # a male's sex-chromosome call; a heterozygote is missing


def write_vcf(data, rows, snp_indices, path):
    """Writes the animals' calls at the given map indices; missing as ./. (or . for males' X)."""
    contigs = []
    for i in snp_indices:
        if not contigs or contigs[-1] != data.snps[i][1]:
            contigs.append(data.snps[i][1])
    with open(path, "w") as f:
        f.write("##fileformat=VCFv4.2\n")
        f.write('##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n')
        for c in contigs:
            f.write("##contig=<ID=%s>\n" % c)
        f.write("#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\t")
        f.write("\t".join(r[0] for r in rows) + "\n")
        males = [data.sex.get(r[0]) == "M" for r in rows]
        for i in snp_indices:
            name, chrom, pos = data.snps[i][:3]
            on_x = chrom == data.chrx
            calls = []
            for (animal, codes), male in zip(rows, males):
                code = codes[i]
                if on_x and male:
                    calls.append(HAPLOID.get(code, "."))
                else:
                    calls.append(DIPLOID.get(code, "./."))
            f.write("%s\t%s\t%s\tA\tC\t.\tPASS\t.\tGT\t%s\n" % (chrom, pos, name, "\t".join(calls)))


def read_vcf_dosages(path, name_index, snp_ct):
    """Returns {id: list of codes per map index} from a (gzipped) VCF of GT calls."""
    dosage = {"0": "0", "1": "2", "0|0": "0", "0|1": "1", "1|0": "1", "1|1": "2",
              "0/0": "0", "0/1": "1", "1/0": "1", "1/1": "2"}
    out = {}
    with gzip.open(path, "rt") as f:
        ids = None
        for line in f:
            if line.startswith("##"):
                continue
            parts = line.rstrip("\n").split("\t")
            if line.startswith("#"):
                ids = parts[9:]
                for a in ids:
                    out[a] = ["5"] * snp_ct
                continue
            i = name_index[parts[2]]
            for a, field in zip(ids, parts[9:]):
                out[a][i] = dosage.get(field.split(":")[0], "5")
    return out


def write_scorer_input(data, chips_of, calls_of, folder):
    """genotypes_imp.txt and snp_info.txt in the layout tolvane_score reads."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "snp_info.txt"), "w") as f:
        f.write("SNPID Chr BPPos\n")
        for s in data.snps:
            f.write("%s %s %s\n" % tuple(s[:3]))
    with open(os.path.join(folder, "genotypes_imp.txt"), "w") as f:
        f.write("ID Chip Calls\n")
        for animal, codes in calls_of.items():
            f.write("%s %d %s\n" % (animal, chips_of[animal], "".join(codes)))


# ---------------------------------------------------------------- the two programs

def run_beagle(data, work, threads, ne):
    """Phases the HD animals, imputes each LD chip from them; returns (folder, wall, peak)."""
    tag = "beagle_default" if ne is None else "beagle_ne%d" % ne
    folder = os.path.join(work, tag)
    os.makedirs(folder, exist_ok=True)
    extra = ["nthreads=%d" % threads] + ([] if ne is None else ["ne=%d" % ne])
    all_snps = list(range(len(data.snps)))
    write_vcf(data, data.genotypes[data.hd_chip], all_snps, os.path.join(folder, "hd.vcf"))
    wall, peak = run_timed(["beagle", "gt=hd.vcf", "out=hd"] + extra, folder,
                           os.path.join(folder, "hd.log"))
    name_index = {n: i for i, n in enumerate(data.names)}
    calls = read_vcf_dosages(os.path.join(folder, "hd.vcf.gz"), name_index, len(data.snps))
    chips_of = {a: data.hd_chip for a in calls}
    for c, rows in sorted(data.genotypes.items()):
        if c == data.hd_chip or not rows:
            continue
        on_chip = sorted(data.chip_order[c])
        write_vcf(data, rows, on_chip, os.path.join(folder, "ld%d.vcf" % c))
        w, p = run_timed(["beagle", "gt=ld%d.vcf" % c, "ref=hd.vcf.gz", "out=ld%d" % c] + extra,
                         folder, os.path.join(folder, "ld%d.log" % c))
        wall, peak = wall + w, max(peak, p)
        got = read_vcf_dosages(os.path.join(folder, "ld%d.vcf.gz" % c), name_index,
                               len(data.snps))
        calls.update(got)
        chips_of.update({a: c for a in got})
    write_scorer_input(data, chips_of, calls, os.path.join(folder, "scored"))
    return tag, os.path.join(folder, "scored"), wall, peak


def run_tolvane(data, work, threads):
    """Runs the data set's own control file with njob = threads; returns (folder, wall, peak)."""
    with open(os.path.join(data.folder, "run.ctr")) as f:
        text = f.read()
    out_name = "compare_tolvane_output"
    text = re.sub(r"(?m)^\s*output_folder\s*=.*;\s*$", "", text)
    text = re.sub(r"(?m)^\s*njob\s*=.*;\s*$", "", text)
    text += 'output_folder = "%s";\nnjob = %d;\n' % (out_name, threads)
    ctr = os.path.join(data.folder, "compare.ctr")
    with open(ctr, "w") as f:
        f.write(text)
    wall, peak = run_timed([os.path.join(RELEASE, "tolvane"), "compare.ctr", "-o"], data.folder,
                           os.path.join(work, "tolvane.log"))
    return "tolvane", os.path.join(data.folder, out_name), wall, peak


def score(output_folder, data):
    """tolvane_score's key=value line as a dict."""
    text = subprocess.check_output([os.path.join(RELEASE, "tolvane_score"), output_folder,
                                    data.folder], text=True)
    last = text.strip().splitlines()[-1]
    return dict(kv.split("=", 1) for kv in last.split())


# ---------------------------------------------------------------- r2 by MAF class

TRUE_DOSAGE = str.maketrans("08342 9", "0011222")


def read_truth(data):
    """{id: true dosage string in map order}; only the animals asked for are kept."""
    truth = {}
    with open(os.path.join(data.folder, "truth_haplotypes.txt")) as f:
        f.readline()
        for line in f:
            parts = line.split()
            if parts:
                truth[parts[0]] = parts[1].translate(TRUE_DOSAGE)
    return truth


def ld_animals(data):
    return {a: c for c, rows in data.genotypes.items() if c != data.hd_chip for a, _ in rows}


def r2_by_maf(data, truth, maf, output_folder):
    """Mean r2 per MAF class over the LD animals' untyped SNPs (as the scorer scores them)."""
    ld = ld_animals(data)
    order = []
    with open(os.path.join(output_folder, "snp_info.txt")) as f:
        f.readline()
        name_index = {n: i for i, n in enumerate(data.names)}
        order = [name_index[line.split()[0]] for line in f if line.strip()]
    to_map = {}
    with open(os.path.join(output_folder, "genotypes_imp.txt")) as f:
        f.readline()
        for line in f:
            parts = line.split()
            if parts and parts[0] in ld:
                codes = ["x"] * len(data.snps)
                for i, code in zip(order, parts[-1]):
                    codes[i] = code if code in "01234" else "x"
                to_map[parts[0]] = codes
    imp_rows, true_rows = [], []
    for a, c in ld.items():
        codes = to_map.get(a, ["x"] * len(data.snps))
        for i in data.chip_order[c]:
            codes[i] = "-"  # typed on the animal's own chip: not scored
        imp_rows.append("".join(codes).replace("3", "1").replace("4", "1"))
        true_rows.append(truth[a])
    sums = collections.defaultdict(lambda: [0.0, 0])
    for i, (icol, tcol) in enumerate(zip(zip(*imp_rows), zip(*true_rows))):
        pairs = collections.Counter(zip(icol, tcol))
        n = sx = sy = sxx = syy = sxy = 0
        for (x, y), k in pairs.items():
            if x not in "012":
                continue
            x, y = int(x), int(y)
            n += k
            sx += k * x
            sy += k * y
            sxx += k * x * x
            syy += k * y * y
            sxy += k * x * y
        if n == 0:
            continue
        vy = syy - sy * sy / n
        if vy <= 1e-12:
            continue
        vx = sxx - sx * sx / n
        r2 = 0.0 if vx <= 1e-12 else (sxy - sx * sy / n) ** 2 / (vx * vy)
        cls = maf_class(maf[i])
        sums[cls][0] += r2
        sums[cls][1] += 1
    return {cls: (s / k, k) for cls, (s, k) in sums.items()}


def maf_class(m):
    for k in range(1, len(MAF_CLASSES)):
        if m <= MAF_CLASSES[k]:
            return k - 1
    return len(MAF_CLASSES) - 2


def minor_allele_frequencies(data, truth):
    n = len(data.snps)
    counts = [0] * n
    for dosage in truth.values():
        for i, d in enumerate(dosage):
            counts[i] += ord(d) - 48
    total = 2.0 * len(truth)
    return [min(c / total, 1.0 - c / total) for c in counts]


def plot(curves, path, title):
    """Writes the r2-by-MAF curves as a PNG with gnuplot (skipped when it is missing)."""
    if shutil.which("gnuplot") is None:
        print("gnuplot not found (Debian package gnuplot-nox): no plot written")
        return
    curves = [(label, by_class) for label, by_class in curves if by_class]
    if not curves:
        return
    data_path = path + ".dat"
    with open(data_path, "w") as f:
        for label, by_class in curves:
            f.write("# %s\n" % label)
            for cls in sorted(by_class):
                mid = (MAF_CLASSES[cls] + MAF_CLASSES[cls + 1]) / 2
                f.write("%g %g\n" % (mid, by_class[cls][0]))
            f.write("\n\n")
    plots = ", ".join("'%s' index %d with linespoints title '%s'" % (data_path, k, label)
                      for k, (label, _) in enumerate(curves))
    script = ("set terminal png size 800,560 noenhanced\nset output '%s'\nset title '%s'\n"
              "set xlabel 'minor allele frequency'\nset ylabel 'mean r2 (low-density animals)'\n"
              "set yrange [0:1]\nset key bottom right\nset grid\nplot %s\n"
              % (path, title, plots))
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    print("plot: %s" % path)


# ---------------------------------------------------------------- main

def fmt(scores, key):
    v = scores.get(key, "na")
    return v if v == "na" else "%.4f" % float(v)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--preset", default="small", help="simulator preset (small, medium, large)")
    ap.add_argument("--sim", help="use this tolvane_sim data set instead of making one")
    ap.add_argument("--threads", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--ne", type=int, default=200, help="ne of the second Beagle row")
    ap.add_argument("--work", help="work folder (default build/compare/<preset>)")
    args = ap.parse_args()

    for tool in ("tolvane", "tolvane_sim", "tolvane_score"):
        if not os.path.exists(os.path.join(RELEASE, tool)):
            sys.exit("compare_beagle: run 'make release' first")
    if shutil.which("beagle") is None:
        sys.exit("compare_beagle: beagle not found (Debian package beagle)")
    work = os.path.abspath(args.work or os.path.join(ROOT, "build", "compare", args.preset))
    os.makedirs(work, exist_ok=True)
    sim = os.path.abspath(args.sim) if args.sim else os.path.join(work, "data")
    if not args.sim:
        subprocess.check_call([os.path.join(RELEASE, "tolvane_sim"), "--preset", args.preset,
                               "--out", sim], stdout=subprocess.DEVNULL)
    data = DataSet(sim)

    runs = [run_tolvane(data, work, args.threads),
            run_beagle(data, work, args.threads, None),
            run_beagle(data, work, args.threads, args.ne)]

    print("\n| program | group | concordance | r2 | missing | wall time (s) | peak memory (MB) |")
    print("|---|---|---|---|---|---|---|")
    for tag, folder, wall, peak in runs:
        s = score(folder, data)
        for key, label in GROUPS:
            if key == "ungen" and tag.startswith("beagle"):
                print("| %s | %s | cannot impute | | | | |" % (tag, label))
                continue
            print("| %s | %s | %s | %s | %s | %.1f | %.0f |" % (
                tag, label, fmt(s, key + "_concordance"), fmt(s, key + "_r2"),
                fmt(s, key + "_missing"), wall, peak))

    truth = read_truth(data)
    maf = minor_allele_frequencies(data, truth)
    curves = [(tag, r2_by_maf(data, truth, maf, folder)) for tag, folder, _, _ in runs]
    print("\n| MAF class | SNPs | " + " | ".join(tag for tag, _ in curves) + " |")
    print("|---|---|" + "---|" * len(curves))
    for cls in range(len(MAF_CLASSES) - 1):
        row = [max(c.get(cls, (0, 0))[1] for _, c in curves)] + [
            ("%.3f" % c[cls][0]) if cls in c else "" for _, c in curves]
        print("| %g-%g | %s |" % (MAF_CLASSES[cls], MAF_CLASSES[cls + 1],
                                   " | ".join(str(x) for x in row)))
    plot(curves, os.path.join(work, "r2_by_maf.png"), "r2 by MAF, preset %s" % args.preset)


if __name__ == "__main__":
    main()
