"""The examples of the README and the user's guide run and give physically sound answers."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")


class Examples(unittest.TestCase):
    def test_readme_one_liner(self):
        # The README's one-liner, taken from the README itself, and the output it shows below.
        readme = os.path.join(EXAMPLES, "..", "..", "README.md")
        with open(readme, encoding="utf-8") as f:
            text = f.read()
        line = re.search(r'python3 -c "(import orbelix; print\(orbelix\.Project\.new\(\)[^"]*)"\n# (.*)\n',
                         text)
        self.assertIsNotNone(line, "the one-liner is not in the README")
        out = subprocess.run([sys.executable, "-c", line.group(1)],
                             capture_output=True, text=True, timeout=300, check=True).stdout
        # The default dipole's impedance, 84.0493 + j43.1723 ohm (the core tests' reference),
        # printed as NumPy prints a complex array, and as the README shows it (to its last digit).
        shown = re.fullmatch(r"\[([0-9.]+)\+([0-9.]+)j\]", line.group(2))
        self.assertIsNotNone(shown, line.group(2))
        match = re.fullmatch(r"\[([0-9.]+)\+([0-9.]+)j\]", out.strip())
        self.assertIsNotNone(match, out)
        self.assertAlmostEqual(float(match.group(1)), 84.0493, delta=5e-4)
        self.assertAlmostEqual(float(match.group(2)), 43.1723, delta=5e-4)
        self.assertAlmostEqual(float(match.group(1)), float(shown.group(1)), delta=1e-8)
        self.assertAlmostEqual(float(match.group(2)), float(shown.group(2)), delta=1e-8)

    def test_readme_script(self):
        # The README's five lines of Python, taken from the README, against the figures its
        # last comment shows.
        readme = os.path.join(EXAMPLES, "..", "..", "README.md")
        with open(readme, encoding="utf-8") as f:
            text = f.read()
        block = re.search(r"```python\n(import orbelix\n.*?)```", text, re.S)
        self.assertIsNotNone(block, "the Python lines are not in the README")
        shown = re.search(r"# \[([0-9.]+)([-+][0-9.]+)j\] \[([0-9.]+)\] ([0-9.]+)\.\.\.\n",
                          block.group(1))
        self.assertIsNotNone(shown, block.group(1))
        out = subprocess.run([sys.executable, "-c", block.group(1)],
                             capture_output=True, text=True, timeout=300, check=True).stdout
        match = re.fullmatch(r"\[([0-9.]+)([-+][0-9.]+)j\] \[([0-9.]+)\] ([0-9.]+)", out.strip())
        self.assertIsNotNone(match, out)
        r, x, vswr, gain = (float(g) for g in match.groups())
        self.assertAlmostEqual(r, float(shown.group(1)), delta=1e-8)
        self.assertAlmostEqual(x, float(shown.group(2)), delta=1e-8)
        self.assertAlmostEqual(vswr, float(shown.group(3)), delta=1e-8)
        self.assertAlmostEqual(gain, float(shown.group(4)), delta=1e-3)
        # 280 MHz lies below the dipole's resonance at 286.33 MHz (test_resonance_search), so its
        # reactance is capacitive; VSWR against 50 ohm from the impedance by its definition.
        self.assertLess(x, 0.0)
        gamma = abs(complex(r, x) - 50.0) / abs(complex(r, x) + 50.0)
        self.assertAlmostEqual(vswr, (1 + gamma) / (1 - gamma), delta=1e-7)

    def test_user_guide_sweep_resonance(self):
        # The user's guide's sweep example, taken from the guide itself.
        guide = os.path.join(EXAMPLES, "..", "..", "docs", "user-guide.md")
        with open(guide, encoding="utf-8") as f:
            text = f.read()
        block = re.search(r"```python\n(s = orbelix\.Dataset\.default_dipole\(\)\.sweep.*?)```",
                          text, re.S)
        self.assertIsNotNone(block, "the sweep example is not in docs/user-guide.md")
        out = subprocess.run([sys.executable, "-c", "import orbelix\n" + block.group(1)],
                             capture_output=True, text=True, timeout=300, check=True).stdout
        # Linear interpolation of the reactance over 1 MHz steps: the secant search of
        # resonance.py gives 286.3335 MHz, and the reactance is smooth enough over one step
        # for the interpolation to agree within 0.05 MHz.
        match = re.fullmatch(r"([0-9.]+) MHz", out.strip())
        self.assertIsNotNone(match, out)
        self.assertAlmostEqual(float(match.group(1)), 286.33, delta=0.05)

    def test_resonance_search(self):
        with tempfile.TemporaryDirectory() as folder:
            done = subprocess.run(
                [sys.executable, os.path.join(EXAMPLES, "resonance.py"), os.path.join(folder, "z.png")],
                capture_output=True, text=True, timeout=600, check=True)
            try:
                import matplotlib  # noqa: F401
                self.assertTrue(os.path.getsize(os.path.join(folder, "z.png")) > 0)
            except ImportError:
                self.assertIn("matplotlib is not installed: no plot", done.stdout)
        match = re.search(r"resonance at ([0-9.]+) MHz: Z = ([0-9.]+) ([-+][0-9.e+-]+) j ohm", done.stdout)
        self.assertIsNotNone(match, done.stdout)
        f, r, x = (float(g) for g in match.groups())
        # A half-wave dipole resonates a few per cent below the frequency at which it is half a
        # wavelength long (here 300 MHz for 0.5 m), near 0.48 wavelengths for this thickness,
        # with a radiation resistance near the thin dipole's 73 ohm (textbook values).
        self.assertGreater(f, 280.0)
        self.assertLess(f, 297.0)
        self.assertGreater(r, 65.0)
        self.assertLess(r, 76.0)
        self.assertLess(abs(x), 1e-3)


if __name__ == "__main__":
    unittest.main()
