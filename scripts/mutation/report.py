"""The figures of a run: per file, per group, the survivors."""
import fnmatch
import json

# The groups the figures are summed in: name=glob.
DEFAULT_GROUPS = [
    "readers+kernels=src/image/*",
    "warnings=src/cli/diagnostics*",
    "output file=src/platform/output_file*",
]


# ---------------------------------------------------------------------------
# The figures.


def tally(records):
    t = {k: 0 for k in ("mutants", "compile_error", "unchanged", "compiled", "killed", "timeout", "survived",
                        "equivalent")}
    for r in records:
        t["mutants"] += 1
        o = r["outcome"]
        if o in ("compile_error", "unchanged"):
            t[o] += 1
            continue
        t["compiled"] += 1
        if o == "survived":
            t["equivalent" if r.get("equivalent") else "survived"] += 1
        elif o in ("killed", "timeout"):
            t["killed"] += 1
            if o == "timeout":
                t["timeout"] += 1
    scored = t["compiled"] - t["equivalent"]
    t["score"] = round(t["killed"] / scored, 4) if scored else None
    return t


def print_table(title, rows):
    print(f"\n{title}")
    print(f"  {'':44} {'mutants':>7} {'no-cc':>5} {'same':>5} {'compiled':>8} {'killed':>6} {'t/o':>4} "
          f"{'surv':>5} {'equiv':>5} {'score':>6}")
    for name, t in rows:
        score = f"{100 * t['score']:.1f}%" if t["score"] is not None else "-"
        print(f"  {name:44} {t['mutants']:7} {t['compile_error']:5} {t['unchanged']:5} {t['compiled']:8} "
              f"{t['killed']:6} {t['timeout']:4} {t['survived']:5} {t['equivalent']:5} {score:>6}")


def report(records, files, out, run_facts):
    per_file = [(f, tally([r for r in records if r["file"] == f])) for f in files]
    groups = []
    for spec in DEFAULT_GROUPS:
        name, globs = spec.split("=", 1)
        rs = [r for r in records if any(fnmatch.fnmatchcase(r["file"], g) for g in globs.split(","))]
        groups.append((name, tally(rs)))
    total = tally(records)
    print_table("Per file", per_file + [("total", total)])
    print_table("Per group", groups)
    survivors = [r for r in records if r["outcome"] == "survived" and not r["equivalent"]]
    print(f"\nSurvivors ({len(survivors)}):")
    for r in survivors:
        print(f"  {r['id']}\n      {r['original']}\n   -> {r['mutated']}")
    print()
    if out:
        with open(out, "w") as f:
            json.dump(dict(run_facts, per_file=dict(per_file), groups=dict(groups), total=total, mutants=records), f,
                      indent=1)


def rescore(path, equivalent, out):
    """The figures of an earlier run again, with another list of equivalent
    mutants."""
    with open(path) as f:
        result = json.load(f)
    records = result["mutants"]
    for r in records:
        r["equivalent"] = r["id"] in equivalent and r["outcome"] == "survived"
    facts = {k: v for k, v in result.items() if k not in ("per_file", "groups", "total", "mutants")}
    report(records, sorted(result["per_file"]), out, facts)


def read_ids(path):
    ids = []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                ids.append(line)
    return ids
