#!/usr/bin/env python3
"""scripts/install-deps against stand-ins for dpkg-query, apt-get and sudo: every apt-get run
waits a bounded time for the package lock, and the script says so."""
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "install-deps"


def stub(folder, name, body):
    path = folder / name
    path.write_text("#!/bin/sh\n" + body)
    path.chmod(0o755)


class InstallDeps(unittest.TestCase):
    def run_script(self, extra_env=None):
        with tempfile.TemporaryDirectory() as tmp:
            folder = pathlib.Path(tmp)
            calls = folder / "calls"
            # Every package is missing, so the script goes on to apt-get.
            stub(folder, "dpkg-query", "echo not-installed\n")
            stub(folder, "apt-get", 'printf "%s\\n" "$*" >> "' + str(calls) + '"\n')
            stub(folder, "sudo", 'exec "$@"\n')
            env = dict(os.environ, PATH=str(folder) + os.pathsep + os.environ["PATH"])
            env.pop("OXVEL_APT_LOCK_WAIT", None)
            env.update(extra_env or {})
            result = subprocess.run(["bash", str(SCRIPT)], env=env, capture_output=True, text=True,
                                    timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
            return result.stdout, calls.read_text().splitlines()

    def test_every_apt_run_waits_for_the_lock(self):
        out, calls = self.run_script()
        self.assertEqual(len(calls), 2, calls)
        self.assertTrue(calls[0].endswith("update -qq"), calls[0])
        self.assertIn(" install ", calls[1])
        for call in calls:
            wait = re.search(r"-o DPkg::Lock::Timeout=(\d+) ", call)
            self.assertIsNotNone(wait, call)
            self.assertGreater(int(wait.group(1)), 0)
        self.assertRegex(out, r"waiting up to \d+ s for it")

    def test_the_wait_is_a_setting(self):
        out, calls = self.run_script({"OXVEL_APT_LOCK_WAIT": "7"})
        for call in calls:
            self.assertIn("-o DPkg::Lock::Timeout=7 ", call)
        self.assertIn("waiting up to 7 s", out)


if __name__ == "__main__":
    sys.exit(unittest.main())
