"""Draws the records of PERCOLA.MEN as the program shows them: with its
title, prompts and key labels written over them, the defaults in the form
fields and the first field or menu item highlighted (needs the Python
imaging library).

    python3 preview.py PERCOLA.MEN OUTDIR
"""

import os
import sys

import render
from cp437 import code_of

TITLE = "Programa para el cálculo de infiltración por la ecuación de Richards"
FORM1 = ["0.1", "0.45", "0.05", "0.000002777", "-0.3237", "4.1738", "0.01", "0.01",
         "1.", "0.6", "0.3", "0.5", "25"]
FORM2 = ["60", "11", "115", "49", "120", "108", "135", "195"]


def main():
    data = open(sys.argv[1], "rb").read()
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)

    def record(n):
        return bytearray(data[(n - 1) * 4070:(n - 1) * 4070 + 4000]), data[(n - 1) * 4070 + 4000:n * 4070]

    def write(d, r, c, text, attr=None):
        for i, ch in enumerate(text):
            o = (r - 1) * 160 + (c - 1 + i) * 2
            d[o] = code_of(ch)
            if attr is not None:
                d[o + 1] = attr

    def fields(d, t, values):
        for k, v in enumerate(values, 1):
            write(d, t[4 * k + 1], t[4 * k + 2], v)

    def highlight(d, t):
        for i in range(t[7]):
            d[(t[5] - 1) * 160 + (t[6] - 1 + i) * 2 + 1] = t[3]

    shots = []
    d, t = record(2)
    write(d, 2, 6, TITLE, 26)
    write(d, 12, 26, "Desea impresión (Si/No) ?", 26)
    write(d, 12, 52, "S")
    shots.append(("question", d))
    d, t = record(2)
    write(d, 2, 6, TITLE, 26)
    write(d, 12, 20, "Tenga cuidado, ya que existe error de datos", 26)
    shots.append(("notice", d))
    for n, prompt, col, values in ((3, "Indique los siguientes datos:", 24, FORM1),
                                   (5, "Indique los datos para cada diferencial de tiempo", 15, FORM2)):
        d, t = record(n)
        write(d, 2, 6, TITLE, 26)
        write(d, 24, 8, "F3 Para continuar", 31)
        write(d, 24, 57, "ESC Para cancelar", 31)
        write(d, 4, col, prompt, 31)
        fields(d, t, values)
        highlight(d, t)
        shots.append((f"form{n}", d))
    d, t = record(4)
    write(d, 2, 6, TITLE, 26)
    write(d, 6, 15, "Elija una de las siguientes opciones de impresión", 30)
    highlight(d, t)
    shots.append(("menu4", d))
    for name, d in shots:
        render.render(d, os.path.join(out, f"percola_{name}.png"))


if __name__ == "__main__":
    main()
