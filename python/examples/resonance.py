"""Resonance of the default dipole: the frequency at which its input reactance is zero, found
by repeated runs, first on a coarse grid of frequencies and then by the secant method between
the two neighbours where the reactance changes sign. With matplotlib installed, the input
impedance over the grid is plotted into a PNG file.

    PYTHONPATH=build/python python3 python/examples/resonance.py [PLOT.png]
"""

import sys

import numpy as np

import orbelix


def impedance_at(dataset, frequency_mhz):
    """Input impedance [ohm] of the dataset's first generator at the frequency."""
    dataset.frequency_mhz = frequency_mhz
    return complex(dataset.run().input_impedance[0])


def resonance(dataset, low_mhz, high_mhz, points=17):
    grid = np.linspace(low_mhz, high_mhz, points)
    z = np.array([impedance_at(dataset, f) for f in grid])
    sign_changes = np.nonzero(np.diff(np.sign(z.imag)))[0]
    if len(sign_changes) == 0:
        raise SystemExit("no resonance between %g and %g MHz" % (low_mhz, high_mhz))
    k = sign_changes[0]
    f0, x0, f1, x1 = grid[k], z[k].imag, grid[k + 1], z[k + 1].imag
    for _ in range(50):
        f = f1 - x1 * (f1 - f0) / (x1 - x0)
        x = impedance_at(dataset, f).imag
        if abs(x) < 1e-6 or f == f1:
            break
        f0, x0, f1, x1 = f1, x1, f, x
    return f, impedance_at(dataset, f), grid, z


def main():
    dipole = orbelix.Project.new().datasets[0]
    # Only the impedance is needed: coarse pattern grids keep each run short.
    dipole.options = dipole.options.replace(pattern_3d_step=45, pattern_2d_step=45)
    f, z, grid, sweep = resonance(dipole, 250.0, 330.0)
    print("resonance at %.4f MHz: Z = %.3f %+.3e j ohm" % (f, z.real, z.imag))
    try:
        import matplotlib
    except ImportError:
        print("matplotlib is not installed: no plot")
        return
    matplotlib.use("Agg")  # draws into a file; no display needed
    import matplotlib.pyplot as plt

    path = sys.argv[1] if len(sys.argv) > 1 else "resonance.png"
    fig, ax = plt.subplots()
    ax.plot(grid, sweep.real, label="R [ohm]")
    ax.plot(grid, sweep.imag, label="X [ohm]")
    ax.axvline(f, color="grey", linestyle=":")
    ax.set_xlabel("frequency [MHz]")
    ax.legend()
    fig.savefig(path)
    print("plot written to", path)


if __name__ == "__main__":
    main()
