"""The ten help screens of the designer's help file VISTEL2.MEN."""

from screenlib import DOUBLE, Screen

# Colours of the designer's screens: black background throughout.
FRAME = 0x03     # cyan frames
TITLE = 0x0E     # yellow titles
HEAD = 0x0B      # light cyan section headings
TEXT = 0x07      # light grey text
KEY = 0x0F       # bright white key names
DIM = 0x08       # dark grey rules
ITEM = 0x06      # record menu items (the menu returns items to this)
FIELD = 0x0E     # parameter page fields: yellow
PROMPT = 0x78


def _keys(scr):
    scr.keys = {FIELD: "_", FRAME: "f", TITLE: "T", HEAD: "H", TEXT: ".", KEY: "K", DIM: "d",
                ITEM: "m"}


def _framed(title=None, right=None):
    s = Screen(TEXT)
    _keys(s)
    s.box(1, 1, 25, 80, DOUBLE, FRAME)
    if title:
        s.put(2, 3, title, TITLE)
    if right:
        s.put(2, 79 - len(right), right, TEXT)
    return s


def _line(s, row, text, col=3):
    """A line of help text: words between < > and the leading key column are
    shown in the key colour."""
    s.put(row, col, text.replace("<", "").replace(">", ""), TEXT)
    c = col
    bright = False
    for ch in text:
        if ch == "<":
            bright = True
            continue
        if ch == ">":
            bright = False
            continue
        if bright:
            s.attr(row, c, 1, KEY)
        c += 1


def emphasize(s, top, bottom, col, width, words):
    """Shows every occurrence of the given key names in the key colour."""
    for r in range(top, bottom + 1):
        line = s.text_at(r, col, width)
        for word in words:
            i = line.find(word)
            while i >= 0:
                s.attr(r, col + i, len(word), KEY)
                i = line.find(word, i + 1)


# ----------------------------------------------------------- 1 start screen
def start_screen():
    s = Screen(TEXT)
    _keys(s)
    s.box(1, 1, 25, 80, DOUBLE, FRAME)
    s.center(3, "V I S T E L   2", TITLE)
    s.center(4, "DISEÑADOR DE PANTALLAS EN MODO TEXTO", KEY)
    s.rule(6, 1, 80, "╟╢", "─", FRAME)
    lines = [
        "Pinta pantallas de 80 x 25 caracteres, celda por celda, con su carácter",
        "y su atributo de color, y las guarda como registros de un archivo de",
        "pantallas (.MEN). Cada registro lleva además las entradas de menú o los",
        "campos de captura de su pantalla: renglón, columna, longitud y código.",
        "Copia pantallas de un archivo a otro y genera programas fuente FORTRAN",
        "o Pascal que presentan la pantalla.",
    ]
    for i, t in enumerate(lines):
        s.put(8 + i, 5, t)
    s.rule(15, 1, 80, "╟╢", "─", FRAME)
    _line(s, 17, "Escriba el nombre del archivo de pantallas (hasta 17 caracteres) y", 5)
    _line(s, 18, "oprima <Enter>. Si el archivo no existe se le pregunta si desea", 5)
    _line(s, 19, "generarlo: <S> lo crea vacío, <N> pide otro nombre y <T> termina.", 5)
    _line(s, 20, "Un archivo existente se abre y aparece el menú de registros.", 5)
    s.rule(22, 1, 80, "╟╢", "─", FRAME)
    # The name is typed at row 23, column 38; row 24 from column 5 holds the
    # program's messages.
    label = "NOMBRE DEL ARCHIVO:"
    s.put(23, 37 - len(label) - 1, label, TITLE)
    return s


# ------------------------------------------------------------ 2 record menu
MENU_ROWS = (9, 11, 13, 15, 18)
MENU_COL = 22
MENU_WIDTHS = (40, 21, 20, 30, 17)
MENU_TEXTS = (
    "1. Agrega un registro al final",
    "2. Edita un registro",
    "3. Borra un registro",
    "4. Inserta un registro antes",
    "5. Termina",
)


def record_menu():
    s = Screen(TEXT)
    _keys(s)
    s.box(1, 1, 5, 80, DOUBLE, FRAME)
    s.center(2, "V I S T E L   2", TITLE)
    s.center(3, "MENU DE REGISTROS", KEY)
    s.center(4, "Elija lo que desea hacer con los registros del archivo", TEXT)
    s.box(7, 17, 20, 66, DOUBLE, FRAME)
    for row, width, text in zip(MENU_ROWS, MENU_WIDTHS, MENU_TEXTS):
        assert len(text) <= width, text
        s.put(row, MENU_COL, text, ITEM)
        s.attr(row, MENU_COL, width, ITEM)
    s.rule(16, 17, 66, "╟╢", "─", FRAME)
    # Row 21 from column 22 is the record-number question.
    _line(s, 23, "Oprima el número de la opción, o mueva la barra con <↑> <↓> y oprima <Enter>.", 2)
    _line(s, 24, "Para editar, borrar o insertar se pide el número del registro; <Enter> solo", 2)
    _line(s, 25, "cancela la pregunta. Un registro insertado queda antes del que indique.", 2)
    s.trailer(5, 1, 5, 112, [(k + 1, 49 + k, MENU_ROWS[k], MENU_COL, MENU_WIDTHS[k])
                              for k in range(5)])
    return s


# ------------------------------------------------------ 3-6 character table
def _char_page(p):
    first = 64 * p
    s = _framed("TABLA DE CARACTERES ASCII",
                f"Página {p + 1} de 4: códigos {first} a {first + 63}")
    seps = (21, 41, 61)
    top = "╠" + "═" * 78 + "╣"
    s.put(3, 1, top, FRAME)
    s.put(5, 1, "╟" + "─" * 78 + "╢", FRAME)
    s.put(22, 1, top, FRAME)
    for c in seps:
        s.put(3, c, "╤", FRAME)
        s.put(5, c, "┼", FRAME)
        s.put(22, c, "╧", FRAME)
        for r in (4,) + tuple(range(6, 22)):
            s.put(r, c, "│", FRAME)
    starts = (1, 21, 41, 61)
    for col, c0 in enumerate(starts):
        s.put(4, c0 + 2, "Dec  Hex  Car", HEAD)
        for i in range(16):
            code = first + 16 * col + i
            row = 6 + i
            s.put(row, c0 + 2, f"{code:3d}", TEXT)
            s.put(row, c0 + 7, f"{code:02X}h", FRAME)
            s.code(row, c0 + 13, code, KEY)
            note = {0: "nulo", 32: "esp.", 255: "esp."}.get(code)
            if note:
                s.put(row, c0 + 15, note, DIM)
    _line(s, 23, "<Ctrl-E> escribe un carácter por su código; <Ctrl-D> da el código del cursor.", 3)
    keys = []
    if p < 3:
        keys.append("<PgDn> página siguiente")
    if p > 0:
        keys.append("<PgUp> página anterior")
    keys.append("<Esc> regresa al editor")
    text = "    ".join(keys)
    _line(s, 24, text, 1 + (80 - len(text.replace("<", "").replace(">", ""))) // 2)
    return s


# -------------------------------------------------------- 7 attribute table
COLOUR_ABBR = ("Neg", "Azu", "Ver", "Cia", "Roj", "Mag", "Caf", "Gri",
               "GrO", "AzC", "VeC", "CiC", "RoC", "MaC", "Ama", "Bla")
BACK_NAMES = ("Negro", "Azul", "Verde", "Cian", "Rojo", "Magenta", "Café", "Gris")


def attribute_table():
    s = _framed("TABLA DE ATRIBUTOS", "atributo = letra + 16 x fondo (+ 128 parpadeo)")
    s.put(3, 1, "╟" + "─" * 78 + "╢", FRAME)
    s.put(4, 3, "Letra", HEAD)
    s.put(5, 3, "Fondo", HEAD)
    for f in range(16):
        c = 15 + 4 * f
        s.put(4, c, f"{f:4d}", TEXT)
        s.put(5, c + 1, COLOUR_ABBR[f], TEXT)
    for b in range(16):
        row = 6 + b
        s.put(row, 3, f"{16 * b:3d} {BACK_NAMES[b % 8]}", TEXT)
        if b >= 8:
            s.put(row, 14, "*", TITLE)
        for f in range(16):
            a = 16 * b + f
            s.put(row, 15 + 4 * f, f"{a:4d}", a)
    s.put(22, 1, "╟" + "─" * 78 + "╢", FRAME)
    _line(s, 23, "* De 128 en adelante el carácter parpadea.  En la diagonal letra y fondo", 3)
    _line(s, 24, "son del mismo color.", 3)
    _line(s, 24, "<Esc> regresa al editor", 56)
    return s


# ----------------------------------------------------------- 8-9 editor help
def _help_column(s, col, width, items, row=4):
    """items: (heading,) or (key, text) pairs; the text starts 11 cells in."""
    for it in items:
        if len(it) == 1:
            if it[0]:
                s.put(row, col, it[0], HEAD)
        else:
            key, text = it
            if 10 + len(text) > width:
                raise ValueError(f"{len(text)} > {width - 10}: {text}")
            s.put(row, col, key, KEY)
            s.put(row, col + 10, text, TEXT)
        row += 1
    return row


def editor_help_1():
    s = _framed("AYUDA DEL EDITOR DE PANTALLAS", "Página 1 de 2")
    s.put(3, 1, "╠" + "═" * 38 + "╤" + "═" * 39 + "╣", FRAME)
    for r in range(4, 23):
        s.put(r, 40, "│", FRAME)
    s.put(23, 1, "╟" + "─" * 38 + "┴" + "─" * 39 + "╢", FRAME)
    _help_column(s, 3, 37, [
        ("MOVIMIENTO DEL CURSOR",),
        ("← → ↑ ↓", "una celda (dan la vuelta)"),
        ("Home End", "columna 1 / columna 80"),
        ("Ctrl-Home", "renglón 1, columna 1"),
        ("Ctrl-End", "último renglón, columna 80"),
        ("Ctrl-R", "al renglón que indique"),
        ("Ctrl-C", "a la columna que indique"),
        ("",),
        ("ESCRITURA",),
        ("teclas", "escriben en el cursor"),
        ("", "(también Tab y Esc)"),
        ("Ins", "inserta / sobreescribe"),
        ("Del", "borra bajo el cursor"),
        ("Backspace", "borra a la izquierda"),
        ("Ctrl-E", "escribe por código (0-255)"),
        ("Ctrl-D", "da el código del cursor"),
        ("Ctrl-Y", "borra el renglón"),
        ("Ctrl-N", "inserta renglón en blanco"),
        ("Ctrl-O C", "centra el renglón"),
    ])
    _help_column(s, 42, 38, [
        ("ATRIBUTOS (COLOR)",),
        ("Ctrl-L", "elige el atributo (Enter"),
        ("", "solo: el de la celda)"),
        ("Ctrl-A", "modo atributo: Espacio pinta"),
        ("Ctrl-T", "modo texto"),
        ("Ctrl-Q A", "cambia un atributo por otro"),
        ("",),
        ("REGISTROS",),
        ("Enter", "guarda, pasa al siguiente"),
        ("PgUp PgDn", "registro anterior/siguiente"),
        ("Ctrl-W", "guarda y regresa al menú"),
        ("Ctrl-Q Q", "regresa al menú sin guardar"),
        ("",),
        ("AYUDAS",),
        ("F1", "esta ayuda"),
        ("F2 F3", "caracteres / atributos"),
        ("F4", "quita/pone renglones estado"),
        ("F5", "parámetros del registro"),
    ])
    emphasize(s, 4, 23, 42, 38, ("Enter", "Espacio", "Tab", "Esc"))
    _line(s, 24, "<PgDn> página siguiente", 3)
    _line(s, 24, "<Esc> regresa al editor", 56)
    return s


def editor_help_2():
    s = _framed("AYUDA DEL EDITOR DE PANTALLAS", "Página 2 de 2")
    s.put(3, 1, "╠" + "═" * 78 + "╣", FRAME)
    rows = [
        ("BLOQUES Y MARCOS",),
        ("Ctrl-K B", "principio del bloque (esquina superior izquierda) en el cursor"),
        ("Ctrl-K K", "fin del bloque (esquina inferior derecha) en el cursor"),
        ("Ctrl-K A", "pinta el bloque con el atributo actual"),
        ("Ctrl-K C", "llena el bloque con el carácter que oprima"),
        ("Ctrl-O 1", "marco doble alrededor del bloque; 2 marco sólido, 0 lo borra"),
        ("",),
        ("OTROS ARCHIVOS",),
        ("Ctrl-K R", "lee una pantalla de otro archivo (nombre y número de registro)"),
        ("Ctrl-K W", "escribe la pantalla en otro archivo (Agrega al final o Borra)"),
        ("Ctrl-K F", "genera un programa FORTRAN que presenta la pantalla"),
        ("Ctrl-K P", "genera un programa Pascal que presenta la pantalla"),
        ("",),
        ("PARAMETROS DEL REGISTRO (entradas de menú y campos de captura)",),
        ("F5", "página de parámetros: escriba el valor y oprima Enter;"),
        ("", "↑ ↓ ← → cambian de campo, Esc regresa al editor"),
        ("Ctrl-S n", "la entrada n (1 a 9, A a G = 10 a 16) toma renglón, columna"),
        ("", "y longitud del texto que empieza en el cursor"),
        ("", "", "Tras Ctrl-K, Ctrl-O, Ctrl-Q o Ctrl-S la segunda tecla puede ir en minúscula."),
    ]
    row = 4
    for it in rows:
        if len(it) == 1:
            s.put(row, 3, it[0], HEAD)
        elif len(it) == 3:
            s.put(row, 3, it[2], TEXT)
        else:
            key, text = it
            s.put(row, 3, key, KEY)
            s.put(row, 14, text, TEXT)
        row += 1
    emphasize(s, 4, row - 1, 3, 77, ("Ctrl-O 2", "Enter", "↑ ↓ ← →", "Esc", "^K", "^O", "^Q",
                                       "^S", "Ctrl-K", "Ctrl-O", "Ctrl-Q", "Ctrl-S"))
    s.put(23, 1, "╟" + "─" * 78 + "╢", FRAME)
    _line(s, 24, "<PgUp> página anterior", 3)
    _line(s, 24, "<Esc> regresa al editor", 56)
    return s


# ---------------------------------------------------------- 10 parameter page
PARAM_HEADER = ((4, 17, 2, "Entradas:"), (4, 37, 2, "Por renglón:"),
                (4, 55, 3, "Movimiento:"), (4, 74, 3, "Realce:"))
ENTRY_FIELDS = ((15, 4), (26, 2), (36, 2), (46, 2))   # Code, Row, Col, Length


def parameter_page():
    s = _framed("PARAMETROS DEL REGISTRO", "menús y campos de captura")
    s.put(3, 1, "╟" + "─" * 78 + "╢", FRAME)
    for row, col, width, label in PARAM_HEADER:
        s.put(row, col - 1 - len(label), label, HEAD)
        s.attr(row, col, width, FIELD)
    s.put(5, 1, "╠" + "═" * 48 + "╤" + "═" * 29 + "╣", FRAME)
    s.put(6, 3, "Ent. ^S", HEAD)
    s.put(6, 13, "Código", HEAD)
    s.put(6, 23, "Renglón", HEAD)
    s.put(6, 33, "Columna", HEAD)
    s.put(6, 42, "Longitud", HEAD)
    s.put(7, 1, "╟" + "─" * 48 + "┤", FRAME)
    for r in (6,) + tuple(range(8, 24)):
        s.put(r, 50, "│", FRAME)
    for k in range(1, 17):
        row = 7 + k
        s.put(row, 4, f"{k:2d}", TEXT)
        s.put(row, 9, "123456789ABCDEFG"[k - 1], FRAME)
        for col, width in ENTRY_FIELDS:
            s.attr(row, col, width, FIELD)
    notes = [
        "{Entradas}: entradas en uso,",
        "  de 0 a 16",
        "{Por renglón}: paso de ↑ ↓",
        "  en un menú de columnas",
        "{Movimiento}: las entradas",
        "  1 a n que recorren las",
        "  flechas y Enter",
        "{Realce}: atributo de la",
        "  entrada en curso",
        "{Código}: en un menú, la",
        "  tecla (049 = '1'); si es",
        "  negativo, tecla extendida",
        "  (-059 = F1); en una forma,",
        "  la clase del campo",
        "{Renglón} 1-25, {Columna} 1-80,",
        "{Longitud} 0-80",
    ]
    for i, n in enumerate(notes):
        row = 6 + i
        s.put(row, 52, n.replace("{", "").replace("}", ""), TEXT)
        c = 52
        bright = False
        for ch in n:
            if ch in "{}":
                bright = ch == "{"
                continue
            if bright:
                s.attr(row, c, 1, HEAD)
            c += 1
    s.put(24, 1, "╟" + "─" * 48 + "┴" + "─" * 29 + "╢", FRAME)
    # Row 25: the keys of the page, on the bottom border.
    text = " Escriba el valor y oprima <Enter>   <↑ ↓ ← →> cambian de campo   <Esc> regresa "
    plain = text.replace("<", "").replace(">", "")
    _line(s, 25, text, 1 + (80 - len(plain)) // 2)
    return s


NOTES = [
    "Start screen. The file name is typed at row 23, column 38 (attribute 7);\n"
    "row 24 from column 5 is left for the program's messages.",
    "Record menu. Items at rows 9, 11, 13, 15, 18 from column 22, widths 40, 21,\n"
    "20, 30, 17, in attribute 6; row 21 from column 22 is the record-number question.",
    "Character table, page 1 (F2; PgDn pages on).",
    "Character table, page 2.",
    "Character table, page 3.",
    "Character table, page 4.",
    "Attribute table (F3): every attribute written in itself.",
    "Editor help, page 1 (F1).",
    "Editor help, page 2.",
    "Parameter page (F5). The field cells are blank: the editor writes the\n"
    "trailer's texts there (rows 4 and 8-23).",
]


def screens():
    result = ([start_screen(), record_menu()] + [_char_page(p) for p in range(4)] +
              [attribute_table(), editor_help_1(), editor_help_2(), parameter_page()])
    for scr, note in zip(result, NOTES):
        scr.comment = note
    return result
