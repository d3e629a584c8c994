"""The five records of percola's screen file PERCOLA.MEN."""

from screenlib import DOUBLE, SINGLE, Screen

# Colours: everything on a blue background, as the program's own texts
# (26 light green, 31 bright white, 30 yellow, all on blue).
FRAME = 0x1B     # light cyan frames
TEXT = 0x17      # light grey text
HEAD = 0x1E      # yellow headings
KEY = 0x1F       # bright white key names
UNIT = 0x13      # cyan units and symbols
TITLE = 0x1A     # the program's title colour
FIELD = 0x70     # input fields: black on light grey
ITEM = 0x1F      # menu items
HIGHLIGHT = 0x4F  # current field or menu item: bright white on red

TITLE_TEXT = "Programa para el cálculo de infiltración por la ecuación de Richards"


def _keys(s):
    s.keys = {FRAME: "f", TEXT: ".", HEAD: "H", KEY: "K", UNIT: "u", TITLE: "T",
              FIELD: "_", ITEM: "i"}


def _page():
    s = Screen(TEXT)
    _keys(s)
    s.box(1, 1, 25, 80, DOUBLE, FRAME)
    s.rule(3, 1, 80, "╟╢", "─", FRAME)
    return s


def _line(s, row, text, col):
    """Help text; words between < > are key names (bright white)."""
    plain = text.replace("<", "").replace(">", "")
    s.put(row, col, plain, TEXT)
    c = col
    bright = False
    for ch in text:
        if ch in "<>":
            bright = ch == "<"
            continue
        if bright:
            s.attr(row, c, 1, KEY)
        c += 1
    return plain


def _mark(s, row, word, attr):
    """Paints the first occurrence of word on the row."""
    i = s.text_at(row, 1, 80).index(word)
    s.attr(row, 1 + i, len(word), attr)


def _heading(s, row, text):
    """A section rule with its name: ╟── NAME ───╢."""
    s.rule(row, 1, 80, "╟╢", "─", FRAME)
    s.put(row, 4, " " + text + " ", HEAD)


# ------------------------------------------------------------ 1 help page 1
def help_page_1():
    s = _page()
    s.put(2, 6, TITLE_TEXT, TITLE)
    for i, t in enumerate([
        "Simula una prueba de infiltración: un pozo excavado desde la superficie se",
        "mantiene con agua a profundidad constante y el agua penetra en el suelo. El",
        "programa resuelve la ecuación de Richards por diferencias finitas explícitas",
        "en media sección vertical (malla de 41 x 101 nodos) y da, paso a paso, las",
        "cargas de presión del suelo y el volumen de agua infiltrado.",
    ]):
        s.put(4 + i, 4, t)
    _heading(s, 9, "DATOS")
    left = [("Θi", "humedad inicial", "m3/m3"),
            ("Θs", "humedad de saturación", "m3/m3"),
            ("Θr", "humedad residual", "m3/m3"),
            ("Ks", "conductividad saturada", "m/s"),
            ("hg", "carga de escala (negativa)", "m"),
            ("n", "exponente de la curva", "adim."),
            ("dx", "separación horizontal", "m")]
    right = [("dz", "separación vertical", "m"),
             ("P1", "peso bajo el pozo", "0 a 1"),
             ("P2", "peso bajo el fondo, lado", "0 a 1"),
             ("P3", "peso al lado del agua", "0 a 1"),
             ("P4", "peso al lado de lo seco", "0 a 1"),
             ("h", "tirante de agua en el pozo", "cm")]
    for col, items in ((4, left), (43, right)):
        for i, (sym, what, unit) in enumerate(items):
            row = 10 + i
            s.put(row, col, sym, UNIT)
            end = col + 35                      # last cell of the unit
            dots = end - len(unit) - (col + 4 + len(what)) - 1
            assert dots >= 1, what
            s.put(row, col + 4, what + " " + "." * (dots - 1) + " ", TEXT)
            s.put(row, end - len(unit) + 1, unit, UNIT)
    s.put(17, 4, "Segunda forma, para cada uno de 4 periodos: diferencial de tiempo DT (s)")
    s.put(18, 4, "y duración (min).  Θ: humedad en volumen; P1-P4: peso del flujo vertical.")
    for r, word in ((17, "DT"), (17, "(s)"), (18, "(min)"), (18, "Θ"), (18, "P1-P4")):
        _mark(s, r, word, UNIT)
    _heading(s, 19, "TECLAS")
    _line(s, 20, "En las formas  <↑> <↓> <Enter> cambian de dato   <Ins> inserta o sobreescribe", 4)
    _line(s, 21, "               <←> <→> <Ctrl-Home> <Ctrl-End> mueven el cursor en el dato", 4)
    _line(s, 22, "               <Del> <Backspace> borran un carácter, <Ctrl-Y> hasta el final", 4)
    _line(s, 23, "               <F1> ayuda   <F3> continúa   <Esc> cancela y termina", 4)
    _line(s, 24, "En la ayuda    <PgDn> página siguiente   <PgUp> anterior   <Esc> regresa", 4)
    return s


# ------------------------------------------- 2 notice frame and help page 2
def help_page_2():
    s = _page()
    # Row 2 from column 6 is the program's title, row 12 its messages.
    s.put(4, 4, "SEGUNDA FORMA: PERIODOS DE TIEMPO", HEAD)
    s.put(5, 4, "Para cada uno de los cuatro periodos se indica el diferencial de tiempo")
    s.put(6, 4, "DT (s) y la duración (min); el periodo tiene duración x 60 / DT pasos.")
    s.put(8, 4, "RESULTADOS", HEAD)
    s.put(9, 4, "En cada paso se escribe su número y el volumen de agua infiltrado; las")
    s.put(10, 4, "cargas de presión salen al principio y al final de cada periodo.")
    s.rule(11, 1, 80, "╟╢", "─", FRAME)
    s.rule(13, 1, 80, "╟╢", "─", FRAME)
    s.attr(12, 52, 1, KEY)      # the answer of the print question
    s.put(14, 4, "IMPRESION", HEAD)
    _line(s, 15, "Después de los datos se pregunta si desea impresión: <S> o <N> y <Enter>.", 4)
    _line(s, 16, "Con <S> se elige dónde salen las tablas de cargas de presión: <1> en la", 4)
    _line(s, 17, "pantalla, <2> en la impresora LPT1, que recibe también cada paso de tiempo", 4)
    s.put(18, 4, "y el volumen infiltrado (en letra condensada).")
    s.put(20, 4, "ERROR DE DATOS", HEAD)
    s.put(21, 4, "Si los datos llevan a una potencia sin valor real aparece el aviso")
    _line(s, 22, "«Tenga cuidado, ya que existe error de datos»; oprima <Enter> para seguir.", 4)
    s.put(23, 4, "Revise entonces los contenidos de humedad, la carga hg y el exponente n.")
    return s


# ------------------------------------------------------------ 3 first form
FORM1 = [  # label, unit, field kind, length
    ("Contenido de humedad inicial, Θi", "m3/m3", 28, 11),
    ("Contenido de humedad de saturación, Θs", "m3/m3", 28, 11),
    ("Contenido de humedad residual, Θr", "m3/m3", 28, 11),
    ("Conductividad hidráulica saturada, Ks", "m/s", 28, 11),
    ("Carga de escala de la retención, hg", "m (negativa)", 30, 11),
    ("Exponente de la curva de retención, n", "adim.", 28, 11),
    ("Separación horizontal de los nodos, dx", "m", 28, 11),
    ("Separación vertical de los nodos, dz", "m", 28, 11),
    ("P1  bajo el fondo del pozo", "0 a 1", 28, 11),
    ("P2  bajo el fondo, al lado del pozo", "0 a 1", 28, 11),
    ("P3  al lado del agua del pozo", "0 a 1", 28, 11),
    ("P4  al lado de la parte seca del pozo", "0 a 1", 28, 11),
    ("Tirante de agua en el pozo, h", "cm", 16, 3),
]
FORM1_ROWS = (6, 7, 8, 9, 10, 11, 13, 14, 16, 17, 18, 19, 21)
FIELD_COL = 50


def _form_bottom(s, hint):
    plain = hint.replace("<", "").replace(">", "")
    _line(s, 22, hint, 1 + (80 - len(plain)) // 2)
    s.rule(23, 1, 80, "╟╢", "─", FRAME)
    # Row 24: "F3 Para continuar" at column 8 and "ESC Para cancelar" at
    # column 57 are the program's; F1 goes between them.
    _line(s, 24, "<F1> Ayuda", 36)


def first_form():
    s = _page()
    _heading(s, 5, "SUELO")
    _heading(s, 12, "MALLA DE DIFERENCIAS FINITAS")
    _heading(s, 15, "PESOS DEL FLUJO VERTICAL POR ZONA")
    _heading(s, 20, "POZO")
    entries = []
    for k, ((label, unit, kind, length), row) in enumerate(zip(FORM1, FORM1_ROWS), start=1):
        s.put(row, 4, label + " ", TEXT)
        dots_from = 4 + len(label) + 1
        s.put(row, dots_from, "." * (FIELD_COL - 1 - dots_from), TEXT)
        s.attr(row, FIELD_COL, length, FIELD)
        s.put(row, FIELD_COL + 13, unit, UNIT)
        entries.append((k, kind, row, FIELD_COL, length))
    _form_bottom(s, "<↑> <↓> <Enter> cambian de dato   <Ins> inserta   <Del> <Backspace> borran")
    s.trailer(13, 1, 13, HIGHLIGHT, entries)
    return s


# ---------------------------------------------------- 4 print-option menu
MENU_ITEMS = ("1  En la pantalla", "2  En la impresora (LPT1)")


def print_menu():
    s = _page()
    # Row 6 from column 15: the program's question.
    s.box(8, 20, 12, 61, SINGLE, FRAME)
    entries = []
    for k, text in enumerate(MENU_ITEMS, start=1):
        row = 8 + 2 * k - 1
        s.put(row, 25, " " + text, ITEM)
        s.attr(row, 25, 32, ITEM)
        entries.append((k, 48 + k, row, 25, 32))
    s.put(14, 4, "Se escribe la tabla de cargas de presión de los 41 x 101 nodos al", TEXT)
    s.put(15, 4, "principio y al final de cada periodo:", TEXT)
    _line(s, 17, "<1>  en la pantalla, entre los pasos de tiempo;", 6)
    _line(s, 18, "<2>  en la impresora, en letra condensada, con cada paso de tiempo y el", 6)
    s.put(19, 11, "volumen infiltrado.", TEXT)
    s.rule(21, 1, 80, "╟╢", "─", FRAME)
    hint = "Oprima <1> o <2>, o mueva la barra con <↑> <↓> y oprima <Enter>"
    plain = hint.replace("<", "").replace(">", "")
    _line(s, 23, hint, 1 + (80 - len(plain)) // 2)
    s.trailer(2, 1, 2, HIGHLIGHT, entries)
    return s


# ----------------------------------------------------------- 5 second form
PERIOD_ROWS = (10, 12, 14, 16)
STEP_COL, MINUTES_COL, PERIOD_LEN = 30, 58, 5


def second_form():
    s = _page()
    # Row 4 from column 15: the program's request.
    s.rule(5, 1, 80, "╟╢", "─", FRAME)
    s.put(6, 8, "Periodo", HEAD)
    for col, head, unit in ((STEP_COL, "Diferencial de tiempo", "(segundos)"),
                            (MINUTES_COL, "Duración del periodo", "(minutos)")):
        mid = col + PERIOD_LEN // 2
        s.put(6, mid - len(head) // 2, head, HEAD)
        s.put(7, mid - len(unit) // 2, unit, UNIT)
    s.put(8, 6, "─" * 70, FRAME)
    entries = []
    for p, row in enumerate(PERIOD_ROWS, start=1):
        s.put(row, 11, str(p), KEY)
        s.attr(row, STEP_COL, PERIOD_LEN, FIELD)
        s.put(row, STEP_COL + PERIOD_LEN + 1, "s", UNIT)
        s.attr(row, MINUTES_COL, PERIOD_LEN, FIELD)
        s.put(row, MINUTES_COL + PERIOD_LEN + 1, "min", UNIT)
        entries.append((2 * p - 1, 19, row, STEP_COL, PERIOD_LEN))
        entries.append((2 * p, 19, row, MINUTES_COL, PERIOD_LEN))
    s.put(18, 6, "─" * 70, FRAME)
    s.put(19, 6, "Cada periodo tiene duración x 60 / diferencial pasos de tiempo,", TEXT)
    s.put(20, 6, "redondeado al entero más próximo; los periodos siguen uno tras otro.", TEXT)
    _form_bottom(s, "<↑> <↓> <Enter> cambian de dato   <Ins> inserta   <Del> <Backspace> borran")
    s.trailer(8, 1, 8, HIGHLIGHT, entries)
    return s


NOTES = [
    "Help page 1 (F1 on either form): purpose, inputs and units, keys.",
    "Help page 2 and the frame of the print question and the data-error notice:\n"
    "the program writes its title at row 2 from column 6 and messages on row 12.",
    "First form (also help page 3): 13 fields. The program writes its title on\n"
    "row 2, its request at row 4 from column 24 and its keys on row 24.",
    "Print-option menu: 1 the screen, 2 the printer. The program writes its title\n"
    "on row 2 and its question at row 6 from column 15.",
    "Second form: the four periods, time step and duration. The program writes its\n"
    "title on row 2, its request at row 4 from column 15 and its keys on row 24.",
]


def screens():
    result = [help_page_1(), help_page_2(), first_form(), print_menu(), second_form()]
    for scr, note in zip(result, NOTES):
        scr.comment = note
    return result
