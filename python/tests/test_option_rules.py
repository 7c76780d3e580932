"""The module's options over the table that every client of the options' rulebook is tried
with (tests/data/option_rules.txt): a value is taken exactly when an option may be given it,
and a refusal is a ValueError naming the option. The ground presets are grounds the options
take as they are."""

import math
import os
import unittest

import orbelix

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data",
                     "option_rules.txt")
WHOLE = {"integration_steps", "pattern_3d_step", "pattern_2d_step"}
GROUND = {"ground_permittivity", "ground_conductivity"}


def cases():
    with open(TABLE, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            name, key, value, given, stored = (part.strip() for part in line.split("|"))
            yield name, key, value, given == "ok"


class OptionRules(unittest.TestCase):
    def test_options_take_what_an_option_may_be_given(self):
        table = list(cases())
        self.assertGreater(len(table), 40)
        for name, key, text, allowed in table:
            with self.subTest(name):
                value = int(text) if key in WHOLE else float(text)
                changes = {key: value}
                if key in GROUND:
                    changes["ground"] = "finite"
                before = orbelix.Options()
                if allowed:
                    after = before.replace(**changes)
                    self.assertEqual(getattr(after, key), value)
                    continue
                with self.assertRaises(ValueError) as caught:
                    before.replace(**changes)
                message = str(caught.exception)
                # A frequency or speed of light that leaves no wavelength is refused for that.
                self.assertTrue(message.startswith(key + " must") or "wavelength" in message,
                                message)

    def test_ground_presets_are_finite_grounds_the_options_take(self):
        presets = orbelix.ground_presets()
        self.assertEqual(list(presets), ["sea-water", "fresh-water", "very-good", "average",
                                         "poor", "very-poor", "city"])
        # The ARRL Antenna Book's table of common types of earth.
        self.assertEqual(presets["average"], {"ground": "finite", "ground_permittivity": 13.0,
                                              "ground_conductivity": 0.005})
        self.assertEqual(presets["sea-water"]["ground_conductivity"], 5.0)
        for name, fields in presets.items():
            with self.subTest(name):
                o = orbelix.Options().replace(**fields)
                self.assertEqual(o.ground, "finite")
                self.assertTrue(math.isfinite(o.ground_permittivity))
                self.assertIn("'%s'" % name, orbelix.ground_presets.__doc__)
        # A fresh dict each call: changing one leaves the module's table alone.
        presets["average"]["ground_permittivity"] = 99.0
        self.assertEqual(orbelix.ground_presets()["average"]["ground_permittivity"], 13.0)


if __name__ == "__main__":
    unittest.main()
