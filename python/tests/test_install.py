"""The install target puts the module and the shared core under a prefix, where Python finds
them without the build tree."""

import os
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ.get("ORBELIX_BUILD_DIR", "")
CMAKE = os.environ.get("ORBELIX_CMAKE", "cmake")
MODULE_DIR = os.environ.get("ORBELIX_PYTHON_INSTALL_DIR", "")

CHECK = """
import orbelix
print(orbelix.__file__)
print(orbelix.Project.new().datasets[0].run().input_impedance[0])
with open("/proc/self/maps") as maps:
    print(sorted({line.split()[-1] for line in maps if "liborbelix" in line}))
"""


@unittest.skipUnless(BUILD and MODULE_DIR, "run by CTest, which names the build tree")
class Install(unittest.TestCase):
    def test_installed_module_runs_from_the_prefix(self):
        with tempfile.TemporaryDirectory(prefix="orbelix-install-") as prefix:
            subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix], check=True,
                           capture_output=True, timeout=300)
            site = os.path.join(prefix, MODULE_DIR)
            env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
            env["PYTHONPATH"] = site
            out = subprocess.run([sys.executable, "-c", CHECK], env=env, cwd=prefix, check=True,
                                 capture_output=True, text=True, timeout=300).stdout.splitlines()
            self.assertTrue(out[0].startswith(site + os.sep), out[0])
            # The same code as the build tree's module, so the same figure to the last bit.
            here = subprocess.run([sys.executable, "-c", CHECK], check=True, capture_output=True,
                                  text=True, timeout=300).stdout.splitlines()
            self.assertEqual(complex(out[1]), complex(here[1]))
            # The shared core came from the prefix, not from the build tree.
            libraries = eval(out[2])
            self.assertEqual(len(libraries), 1, libraries)
            self.assertTrue(libraries[0].startswith(os.path.join(prefix, "lib") + os.sep), libraries)


if __name__ == "__main__":
    unittest.main()
