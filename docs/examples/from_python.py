# The README's worked example: one run, a small sweep, and the volume
# taken up against time for each of the sweep's conductivities.
#   ./run python docs/examples/from_python.py [FIGURE.png]
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt

import percola

figure = sys.argv[1] if len(sys.argv) > 1 else "volume-against-time.png"

# One run of a loam-like soil with a 20 cm pond in the pit.
case = percola.Case(condSat=5e-6, pondDepth=20)
result = percola.run(case)
print(result.volumes.tail(3))
print("final volume:", result.summary["finalVolume"], "m3")
print(result.fields["theta"].sizes)  # time, z, x: the states of fields.nc

# A small sweep: three conductivities, the volume at 30 and 60 minutes.
table = percola.sweep(case, vary={"condSat": [2e-6, 5e-6, 1e-5]}, times=[1800, 3600])
print(table[["condSat", "status", "volume_at_1800s", "volume_at_3600s"]])

# Volume against time, one curve per conductivity.
fig, ax = plt.subplots(figsize=(6, 4))
for k in table["condSat"]:
    v = percola.run(case.replace(condSat=k), fields=False).volumes
    ax.plot(v["elapsed_s"] / 60, v["volume_m3"] * 1000, label=f"condSat = {k:g} m/s")
ax.set_xlabel("elapsed time (min)")
ax.set_ylabel("volume taken up (L)")
ax.legend()
fig.tight_layout()
fig.savefig(figure, dpi=100)
print("figure:", figure)
