"""Building and testing the mutants: one worker a copy of the tree."""
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CTEST_EXCLUDE = "wine|install_and_package|cmake_example|parallel_make"

# ---------------------------------------------------------------------------
# Building and testing, one worker a copy of the tree.


def run(cmd, cwd=None, timeout=None, env=None):
    """cmd's exit status and output; None as status when it timed out."""
    start = time.monotonic()
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         errors="replace", start_new_session=True, env=env)
    try:
        out, _ = p.communicate(timeout=timeout)
        return p.returncode, out, time.monotonic() - start
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        out, _ = p.communicate()
        return None, out, time.monotonic() - start


def tracked_files(root):
    out = subprocess.run(["git", "ls-files", "-co", "--exclude-standard", "-z"], cwd=root, check=True,
                         stdout=subprocess.PIPE).stdout.decode()
    return [f for f in out.split("\0") if f and not f.startswith("build/")]


def code_hash(path):
    """A hash of an object file without its debug information."""
    with tempfile.NamedTemporaryFile(suffix=".o") as t:
        r = subprocess.run(["objcopy", "--strip-debug", path, t.name], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        with open(t.name if r.returncode == 0 else path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()


def failed_tests(out):
    names = []
    section = out.split("The following tests FAILED:")
    if len(section) > 1:
        for line in section[1].splitlines():
            r = re.match(r"\s*\d+ - (.+?) \((.+)\)\s*$", line)
            if r:
                names.append(f"{r.group(1)} ({r.group(2)})")
    return names


class Worker:
    def __init__(self, number, args, files):
        self.number = number
        self.args = args
        self.tree = os.path.join(args.work_dir, f"worker{number}")
        self.build = os.path.join(self.tree, "build")
        self.files = files
        self.hashes = {}
        self.test_timeout = args.test_timeout
        self.suite_timeout = 600

    def log(self, text):
        print(f"[worker {self.number}] {text}", flush=True)

    def setup(self):
        root = self.args.source
        for f in self.files:
            dst = os.path.join(self.tree, f)
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            src = os.path.join(root, f)
            if os.path.islink(src) or os.path.isfile(src):
                shutil.copy2(src, dst, follow_symlinks=False)
        cmd = ["cmake", "-S", self.tree, "-B", self.build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
               "-DOVPACK_WERROR=OFF"]
        if shutil.which("ninja"):
            cmd += ["-G", "Ninja"]
        rc, out, _ = run(cmd)
        if rc != 0:
            sys.exit(f"configuring {self.tree} failed:\n{out}")
        rc, out, _ = run(["cmake", "--build", self.build, f"-j{self.args.build_jobs}"])
        if rc != 0:
            sys.exit(f"building {self.tree} failed:\n{out[-4000:]}")
        for dirpath, _, names in os.walk(self.build):
            for name in names:
                if name.endswith(".o"):
                    p = os.path.join(dirpath, name)
                    self.hashes[os.path.relpath(p, self.build)] = code_hash(p)
        # The unchanged suite has to pass, but for tests that pass when run
        # again alone; its slowest test sets the timeouts.
        rc, out, took = self.ctest(stop=False, timeout=1200)
        if rc != 0:
            failed = failed_tests(out)
            self.log(f"the unchanged suite failed: {failed}")
            if not failed or self.fail_again(failed):
                sys.exit("the test suite fails without any mutant; fix that first")
        slowest = max([float(t) for t in re.findall(r"Passed\s+([0-9.]+) sec", out)] or [1.0])
        if not self.test_timeout:
            self.test_timeout = max(30, int(10 * slowest))
        self.suite_timeout = max(180, int(10 * took))
        self.log(f"ready: suite {took:.1f} s, slowest test {slowest:.1f} s, test timeout {self.test_timeout} s")

    def ctest(self, stop, timeout, only=None):
        cmd = ["ctest", "--test-dir", self.build, "-E", CTEST_EXCLUDE, "--timeout", str(self.test_timeout or 120)]
        if only:
            cmd += ["-R", "^(" + "|".join(re.escape(t) for t in only) + ")$"]
        else:
            cmd.append(f"-j{self.args.ctest_jobs}")
        if stop:
            cmd.append("--stop-on-failure")
        # A test killed by its timeout leaves its temporary folder behind, and
        # a mutant may write gigabytes there: each run gets a fresh TMPDIR of
        # the worker's own, removed afterwards, so a long run cannot fill the disk.
        tmp = os.path.join(self.tree, "tmp")
        shutil.rmtree(tmp, ignore_errors=True)
        os.makedirs(tmp)
        try:
            return run(cmd, timeout=timeout, env=dict(os.environ, TMPDIR=tmp))
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    def fail_again(self, failed):
        """The tests of failed that fail again, run one at a time: some tests
        of timing fail now and then on a loaded machine."""
        names = [f.rsplit(" (", 1)[0] for f in failed]
        rc, out, _ = self.ctest(stop=False, timeout=self.suite_timeout, only=names)
        if rc is None:
            return failed
        again = failed_tests(out)
        if rc != 0 and not again:
            return failed
        if len(again) < len(failed):
            self.log(f"passed when run again: {sorted(set(failed) - set(again))}")
        return again

    def suite_outcome(self):
        # A kill counts when its tests fail again, run alone; when they all
        # pass, the suite runs once more to decide.
        flaky = []
        for attempt in (1, 2):
            rc, out, _ = self.ctest(stop=not self.args.all_tests, timeout=self.suite_timeout)
            if rc is None:
                return {"outcome": "timeout", "failed_tests": ["(the whole suite)"], "flaky_tests": flaky}
            if rc == 0:
                return {"outcome": "survived", "failed_tests": [], "flaky_tests": flaky}
            failed = failed_tests(out)
            again = self.fail_again(failed) if failed else ["(ctest failed)"]
            if again:
                timed_out = all(f.endswith("(Timeout)") for f in again)
                return {"outcome": "timeout" if timed_out else "killed", "failed_tests": again, "flaky_tests": flaky}
            flaky += failed
        return {"outcome": "survived", "failed_tests": [], "flaky_tests": flaky}

    def built_objects(self, out):
        return [o for o in re.findall(r"Building CXX object (\S+)", out)]

    def test(self, mutant):
        path = os.path.join(self.tree, mutant.file)
        with open(path, newline="") as f:
            original = f.read()
        lines = original.split("\n")
        assert lines[mutant.line] == mutant.original, f"{mutant.id}: the source changed"
        lines[mutant.line] = mutant.mutated
        with open(path, "w", newline="") as f:
            f.write("\n".join(lines))
        result = {"outcome": None, "failed_tests": [], "flaky_tests": []}
        start = time.monotonic()
        try:
            rc, out, _ = run(["cmake", "--build", self.build, f"-j{self.args.build_jobs}"], timeout=900)
            objects = self.built_objects(out)
            if rc != 0:
                if rc is None or not re.search(r"\berror\b", out):
                    result["outcome"] = "killed"
                    result["failed_tests"] = ["(the build's test discovery)"]
                else:
                    result["outcome"] = "compile_error"
            elif not any(code_hash(os.path.join(self.build, o)) != self.hashes.get(o) for o in objects):
                result["outcome"] = "unchanged"
            else:
                result.update(self.suite_outcome())
        finally:
            with open(path, "w", newline="") as f:
                f.write(original)
        result["seconds"] = round(time.monotonic() - start, 1)
        return result
