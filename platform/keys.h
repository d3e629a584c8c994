// Keys as the PC's keyboard delivers them: an ordinary key is its character
// code (code page 437), an extended key is character 0 with the key's scan
// code. This is the one table of key codes; everything else names keys.
#pragma once

#include <cstdint>

namespace pc {

// Scan codes of the extended keys (the PC's own numbers).
namespace scan {
constexpr uint8_t CtrlAt = 3;  // Ctrl-@ (Ctrl-Space, Ctrl-2)
constexpr uint8_t ShiftTab = 15;
constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63;
constexpr uint8_t F6 = 64, F7 = 65, F8 = 66, F9 = 67, F10 = 68;
constexpr uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77;
constexpr uint8_t End = 79, Down = 80, PgDn = 81, Ins = 82, Del = 83;
constexpr uint8_t ShiftF1 = 84;   // Shift-F1..F10: 84..93
constexpr uint8_t CtrlF1 = 94;    // Ctrl-F1..F10: 94..103
constexpr uint8_t AltF1 = 104;    // Alt-F1..F10: 104..113
constexpr uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118, CtrlHome = 119;
constexpr uint8_t CtrlPgUp = 132;
constexpr uint8_t F11 = 133, F12 = 134, ShiftF11 = 135, ShiftF12 = 136;
constexpr uint8_t CtrlF11 = 137, CtrlF12 = 138, AltF11 = 139, AltF12 = 140;
constexpr uint8_t CtrlUp = 141, CtrlDown = 145, CtrlIns = 146, CtrlDel = 147, CtrlTab = 148;
constexpr uint8_t AltHome = 151, AltUp = 152, AltPgUp = 153, AltLeft = 155, AltRight = 157;
constexpr uint8_t AltEnd = 159, AltDown = 160, AltPgDn = 161, AltIns = 162, AltDel = 163;
constexpr uint8_t AltTab = 165;
}  // namespace scan

// Character codes of the ordinary keys that have no letter on them.
namespace chr {
constexpr uint8_t Backspace = 8, Tab = 9, Enter = 13, Esc = 27, Space = 32;
}  // namespace chr

// One key: a character, or an extended key (ch 0) with its scan code.
struct Key {
  uint8_t ch = 0;
  uint8_t scan = 0;
  constexpr bool extended() const { return ch == 0; }
  constexpr bool operator==(const Key&) const = default;
};

constexpr Key charKey(uint8_t c) { return Key{c, 0}; }
constexpr Key extendedKey(uint8_t scanCode) { return Key{0, scanCode}; }

namespace key {
constexpr Key F1 = extendedKey(scan::F1), F2 = extendedKey(scan::F2), F3 = extendedKey(scan::F3);
constexpr Key F4 = extendedKey(scan::F4), F5 = extendedKey(scan::F5), F6 = extendedKey(scan::F6);
constexpr Key F7 = extendedKey(scan::F7), F8 = extendedKey(scan::F8), F9 = extendedKey(scan::F9);
constexpr Key F10 = extendedKey(scan::F10);
constexpr Key Up = extendedKey(scan::Up), Down = extendedKey(scan::Down);
constexpr Key Left = extendedKey(scan::Left), Right = extendedKey(scan::Right);
constexpr Key Home = extendedKey(scan::Home), End = extendedKey(scan::End);
constexpr Key PgUp = extendedKey(scan::PgUp), PgDn = extendedKey(scan::PgDn);
constexpr Key CtrlHome = extendedKey(scan::CtrlHome), CtrlEnd = extendedKey(scan::CtrlEnd);
constexpr Key Ins = extendedKey(scan::Ins), Del = extendedKey(scan::Del);
constexpr Key ShiftTab = extendedKey(scan::ShiftTab);
constexpr Key Enter = charKey(chr::Enter), Esc = charKey(chr::Esc);
constexpr Key Backspace = charKey(chr::Backspace), Tab = charKey(chr::Tab);
constexpr Key Space = charKey(chr::Space);

// Ctrl and a letter ('A'..'Z' or 'a'..'z'): character codes 1..26.
constexpr uint8_t ctrlCode(char letter) { return static_cast<uint8_t>(letter & 0x1F); }
constexpr Key ctrl(char letter) { return charKey(ctrlCode(letter)); }
}  // namespace key

}  // namespace pc
