// Screen transfer (^K R, ^K W): a record read from or written to another
// screen file, and the dialogue steps of rows 23 and 24 with their messages,
// which source generation shares.
#pragma once

#include <cstdint>
#include <string>

#include "designer/editor/editor.h"
#include "designer/session/session.h"

namespace vistel2::editor {

// Texts of the dialogues on row 23 (31 cells each unless noted).
inline constexpr const char* kAskFileName = "INDIQUE EL NOMBRE DEL ARCHIVO: ";
inline constexpr const char* kAskRecordNo = "INDIQUE EL NUMERO DE REGISTRO: ";
inline constexpr const char* kMsgActive = "EL ARCH ESTA ACTIVO OPRIMA<ESC>";
inline constexpr const char* kMsgOverwrite = "DESEA DESTRUIR EL ARCH. (Si/No)";
inline constexpr const char* kMsgMissing = "EL ARCH. NO EXISTE OPRIMA <ESC>";
inline constexpr const char* kMsgIncompatible = "ARCH. INCOMPATIBLE OPRIMA <ESC>";
inline constexpr const char* kMsgExists = "EL ARCH. EXISTE (Agrega/Borra) ";
// A file that cannot be created or opened, read, or written.
inline constexpr const char* kMsgCantOpen = "NO SE PUEDE ABRIR  OPRIMA <ESC>";
inline constexpr const char* kMsgCantCreate = "NO SE PUEDE CREAR  OPRIMA <ESC>";
inline constexpr const char* kMsgCantRead = "ERROR AL LEER      OPRIMA <ESC>";
inline constexpr const char* kMsgCantWrite = "ERROR AL ESCRIBIR  OPRIMA <ESC>";
// A name holding a control code, which no file name may hold.
inline constexpr const char* kMsgBadName = "NOMBRE NO VALIDO   OPRIMA <ESC>";

// Steps shared by the dialogues of the file commands (rows 23 and 24).
// The letter of the command after the ^K indicator, row 24 column 3.
void showCommandLetter(session::DesignerState& st, int16_t letter);
// Row 23 as a bar, the name question, the answer read at column 32. Returns
// the name without its trailing blanks; empty for a blank answer.
std::string askFileName(session::DesignerState& st);
// A 31-cell text at row 23 from col; the cells at the 0-based positions
// hot1 and hot2 (if >= 0) in attribute 0x7E, the rest 0x78.
void showText(session::DesignerState& st, int16_t col, const char* text, int hot1 = -1,
              int hot2 = -1);
// The name question until the answer is blank (false) or a name the file
// system can hold; host is that name in the file system's spelling (UTF-8).
bool askHostName(session::DesignerState& st, std::string& host);
// True when something that is not an ordinary file (a folder, a device, a
// pipe) is found under host: the file commands never write to such a thing.
bool isNonRegularEntry(const std::string& host);
// A message at row 23, column 41, then one key.
void showMessageAndWait(session::DesignerState& st, const char* text);
// End of a command: row 23 from WorkRecord, the prefix indicator removed.
void finishCommand(session::DesignerState& st, EditorState& ed);

// ^K R and ^K W, run from the key loop and back.
void readScreenFromFile(session::DesignerState& st, EditorState& ed);
void writeScreenToFile(session::DesignerState& st, EditorState& ed);

}  // namespace vistel2::editor
