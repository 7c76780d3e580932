"""Resonance of the default dipole: the frequency at which its input reactance is zero, found
from a frequency sweep over a coarse grid and then by the secant method between the two
neighbouring points where the reactance changes sign (each step a sweep of one frequency).
With matplotlib installed, the input impedance and the VSWR over the grid are plotted into a
PNG file.

    PYTHONPATH=build/python python3 python/examples/resonance.py [PLOT.png]
"""

import sys

import orbelix


def impedance_at(dataset, frequency_mhz):
    """Input impedance [ohm] of the dataset's first generator at the frequency."""
    return complex(dataset.sweep(frequencies=[frequency_mhz]).input_impedance[0, 0])


def resonance(dataset, low_mhz, high_mhz, points=17):
    grid = dataset.sweep(low_mhz, high_mhz, points)  # SweepResults: one entry per frequency
    f, x = grid.frequency_mhz, grid.input_impedance[:, 0].imag
    changes = [k for k in range(len(f) - 1) if (x[k] < 0) != (x[k + 1] < 0)]
    if not changes:
        raise SystemExit("no resonance between %g and %g MHz" % (low_mhz, high_mhz))
    k = changes[0]
    f0, x0, f1, x1 = f[k], x[k], f[k + 1], x[k + 1]
    for _ in range(50):
        fn = f1 - x1 * (f1 - f0) / (x1 - x0)
        xn = impedance_at(dataset, fn).imag
        if abs(xn) < 1e-6 or fn == f1:
            break
        f0, x0, f1, x1 = f1, x1, fn, xn
    return fn, impedance_at(dataset, fn), grid


def main():
    dipole = orbelix.Project.new().datasets[0]
    # Only the impedance is needed: a coarse 3D pattern grid keeps each point short.
    dipole.options = dipole.options.replace(pattern_3d_step=45, pattern_2d_step=45)
    f, z, grid = resonance(dipole, 250.0, 330.0)
    print("resonance at %.4f MHz: Z = %.3f %+.3e j ohm" % (f, z.real, z.imag))
    try:
        import matplotlib
    except ImportError:
        print("matplotlib is not installed: no plot")
        return
    matplotlib.use("Agg")  # draws into a file; no display needed
    import matplotlib.pyplot as plt

    path = sys.argv[1] if len(sys.argv) > 1 else "resonance.png"
    fig, (ax, vswr) = plt.subplots(2, 1, sharex=True)
    ax.plot(grid.frequency_mhz, grid.input_impedance[:, 0].real, label="R [ohm]")
    ax.plot(grid.frequency_mhz, grid.input_impedance[:, 0].imag, label="X [ohm]")
    ax.axvline(f, color="grey", linestyle=":")
    ax.legend()
    vswr.plot(grid.frequency_mhz, grid.vswr[:, 0], label="VSWR (%g ohm)" % grid.reference_impedance)
    vswr.set_xlabel("frequency [MHz]")
    vswr.legend()
    fig.savefig(path)
    print("plot written to", path)


if __name__ == "__main__":
    main()
