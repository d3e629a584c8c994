#!/usr/bin/env bash
# vistel2 under tmux, as a new user works with it: a new screen file, a record
# with text, a colour, a frame and a trailer (F5 and Ctrl-S), a second record
# saved with Ctrl-W, a copy to another screen file with ^K W, the end; then the
# glyphs and colours of the pane and the bytes of both files.
# Needs E2E_VISTEL2 and E2E_BUILD_DIR (for VISTEL2.MEN); CTest sets them.
set -euo pipefail

: "${E2E_VISTEL2:?E2E_VISTEL2 must name the vistel2 program}"
: "${E2E_BUILD_DIR:?E2E_BUILD_DIR must name the build folder}"
if [ ! -f "$E2E_BUILD_DIR/VISTEL2.MEN" ]; then echo "FAIL: the build has no VISTEL2.MEN (the screen_files target compiles it)"; exit 1; fi

. "$(dirname "$0")/tmux_common.sh" vistel2
show_pane() {
  echo "---- pane:"
  tm capture-pane -p -t v 2>/dev/null || true
  echo "----"
}
pane() { tm capture-pane -p -t v; }
has() { pane | grep -qF -- "$1"; }
gone() { ! has "$1"; }
row() { pane | sed -n "${1}p"; }
# row_is ROW COL TEXT: the pane shows TEXT at ROW from COL (counted in characters).
row_is() { local l; l=$(row "$1"); [ "${l:$(($2 - 1)):${#3}}" = "$3" ]; }
cursor_at() { [ "$(tm display -p -t v '#{cursor_y},#{cursor_x}')" = "$(($1 - 1)),$(($2 - 1))" ]; }
keys() { tm send-keys -t v "$@"; }
text() { tm send-keys -t v -l -- "$1"; }
# n bytes of a file from an offset, as decimal numbers separated by blanks.
bytes() { od -An -tu1 -v -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
expect_bytes() {
  local got
  got=$(bytes "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$1 at byte $2: got '$got', expected '$4'"
}
# ^R row, ^C column; waits for the status line to show them.
go() {
  keys C-r; wait_for "the row question" has "INDIQUE EL NUMERO DE RENGLON:"
  text "$1"; keys Enter
  keys C-c; wait_for "the column question" has "INDIQUE EL NUMERO DE COLUMNA:"
  text "$2"; keys Enter
  wait_for "row $1 column $2" has "$(printf 'Ren:%2d  Col:%2d' "$1" "$2")"
}

cat >"$WORK/tmux.conf" <<'EOF'
set -g remain-on-exit on
set -g default-terminal screen-256color
EOF

cp "$E2E_BUILD_DIR/VISTEL2.MEN" "$WORK/"
tm new-session -d -s v -x 80 -y 25 \
  "cd '$WORK' && '$E2E_VISTEL2'; echo \$? >'$WORK/status'; sleep 60"

wait_for "the file question" has "NOMBRE DEL ARCHIVO:"
wait_for "the cursor at the name" cursor_at 23 38
text "nueva.men"; keys Enter
wait_for "the new-file question" has "EL ARCHIVO NO EXISTE, DESEA GENERARLO (Si/No/Termina)"
keys S
wait_for "the record menu" has "MENU DE REGISTROS"
keys 1
wait_for "the editor" has "Archivo:nueva.men"
has "F1-Ayuda   F2-Tabla Ascii   F3-Atributos   F4-Quita/Pone Mensajes  F5-Parámetros" ||
  fail "the key help line"
wait_for "the cursor at (1, 1)" cursor_at 1 1

# Record 1: text, yellow on blue over "Hola", a double frame, a trailer.
text "Hola mundo"
wait_for "the typed text" row_is 1 1 "Hola mundo"
keys C-l; wait_for "the attribute question" has "INDIQE EL CODIGO DEL ATRIBUTO:"
text 30; keys Enter
keys Home C-a
wait_for "attribute mode" has "Atr.= 30"
keys Space Space Space Space C-t
wait_for "text mode" has "Texto"
go 3 10; keys C-k b
go 6 30; keys C-k k
wait_for "the block" has "( 3,10- 6,30)"
keys C-o 1
wait_for "the frame" row_is 3 10 "╔══"
row_is 6 30 "╝" || fail "the frame's bottom-right corner"
keys F5
wait_for "the parameter page" cursor_at 4 17
text 2; keys Enter Escape
wait_for "the record again" has "Reg: 1"
go 1 1; keys C-s 1
# The colours as the pane shows them: yellow on blue, then the default.
pane_e=$(tm capture-pane -p -e -t v | sed -n 1p)
case "$pane_e" in
  *$'\e[93m\e[44mHola'*|*$'\e[93;44mHola'*|*$'\e[44m\e[93mHola'*) ;;
  *) fail "Hola is not yellow on blue: $(printf %q "$pane_e")" ;;
esac
keys Enter
wait_for "record 2" has "Reg: 2"

# Record 2: copied to another file, then saved with Ctrl-W.
text "Dos"
keys C-k w; wait_for "the name question" has "INDIQUE EL NOMBRE DEL ARCHIVO:"
text "copia.men"; keys Enter
wait_for "back in the editor" gone "INDIQUE EL NOMBRE"
keys C-w
wait_for "the record menu" has "MENU DE REGISTROS"
keys 5
wait_for "the end" test -s "$WORK/status"
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status")"
wait_for "the closing line on the restored terminal" has "Stop - Program terminated."

f="$WORK/nueva.men"
[ "$(stat -c %s "$f")" = 8140 ] || fail "nueva.men holds $(stat -c %s "$f") bytes"
expect_bytes "$f" 0 10 "72 30 111 30 108 30 97 30 32 7"          # "Hola " and its colours
expect_bytes "$f" $(((3 - 1) * 160 + (10 - 1) * 2)) 1 201          # frame corners
expect_bytes "$f" $(((6 - 1) * 160 + (30 - 1) * 2)) 1 188
expect_bytes "$f" 4000 12 "2 1 7 112 49 1 1 10 50 0 0 0"           # two entries, 1 placed
expect_bytes "$f" $((4070 + 0)) 6 "68 30 111 30 115 30"            # record 2: "Dos", appended in 30
c="$WORK/copia.men"
[ "$(stat -c %s "$c")" = 4070 ] || fail "copia.men holds $(stat -c %s "$c") bytes"
cmp -s <(bytes "$c" 0 4070) <(bytes "$f" 4070 4070) || fail "copia.men is not record 2"
echo "PASS"
