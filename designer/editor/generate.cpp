// ^K F and ^K P: the screen being edited as a FORTRAN or Pascal program that
// paints it straight into colour text video memory and waits for a key.
#include <string>
#include <vector>

#include "designer/editor/editor.h"
#include "designer/editor/generate.h"
#include "designer/editor/transfer.h"
#include "designer/screen/screen.h"
#include "platform/result.h"
#include "platform/platform.h"

namespace vistel2::editor {

// Turns a screen record into program text: the record is read as 16-bit words, low byte first,
// each word becomes a hexadecimal constant, and the constants are wrapped into the data of a
// FORTRAN or Pascal program. GENSRC runs the dialogue, picks the language from the letter, and
// writes the lines built from WorkRecord. They show the screen as it stands in memory, saved or
// not.
uint16_t recordWord(const sf::ScreenRecord& r, int k) {
  const uint8_t* b = sf::bytes(r);
  return static_cast<uint16_t>(b[2 * (k - 1)] | (b[2 * (k - 1) + 1] << 8));
}

std::string fortranItem(uint16_t word) {
  int16_t v = static_cast<int16_t>(word);
  std::string s(1, screen::signChar(v));
  s += '#';
  s += screen::hexMagnitude(v);
  return s;
}

std::string pascalItem(uint16_t word) {
  int16_t v = static_cast<int16_t>(word);
  return "$" + screen::hexWord(v);
}

namespace {

// One DATA statement for the words first..first+count-1: 7 items on the
// first line, 9 on each continuation line, the last item closed by "/".
void dataStatement(std::vector<std::string>& out, const sf::ScreenRecord& r, char letter,
                   int first, int count) {
  // This prefix is 14 characters longer than a continuation's, which has its & in column 6 as
  // fixed-form FORTRAN requires. 160 words fill 7 + 17 * 9 places and 115 fill 7 + 12 * 9, so
  // neither size leaves a short last line.
  std::string line = std::string("      DATA L0") + letter + "/     ";
  int onLine = 0, perLine = 7;
  for (int i = 0; i < count; ++i) {
    line += fortranItem(recordWord(r, first + i));
    line += (i == count - 1) ? '/' : ',';
    if (++onLine == perLine || i == count - 1) {
      out.push_back(line);
      line = "     &";
      onLine = 0;
      perLine = 9;
    }
  }
}

}  // namespace

std::vector<std::string> fortranSource(const sf::ScreenRecord& r) {
  std::vector<std::string> out = {
      "      INTEGER*2 MON(2035),L0A(160),L0B(160),L0C(160),L0D(160),L0E(160),",
      "     &          L0F(160),L0G(160),L0H(160),L0I(160),L0J(160),L0K(160),",
      "     &          L0L(160),L0M(115)",
      "      EQUIVALENCE     (MON(   1),L0A),(MON( 161),L0B),",
      "     &(MON( 321),L0C),(MON( 481),L0D),(MON( 641),L0E),(MON( 801),L0F),",
      "     &(MON( 961),L0G),(MON(1121),L0H),(MON(1281),L0I),(MON(1441),L0J),",
      "     &(MON(1601),L0K),(MON(1761),L0L),(MON(1921),L0M)",
  };
  for (int j = 0; j < 12; ++j) dataStatement(out, r, static_cast<char>('A' + j), 160 * j + 1, 160);
  // Twelve blocks of 160 cover words 1 to 1920; the remaining 115 match the size of L0M.
  dataStatement(out, r, 'M', 1921, kWords - 1920);
  // 4000 bytes are the image alone; the trailer is in the data but is not painted.
  out.push_back("      CALL MOVEP(1,1,MON,4000,#B800)");
  out.push_back("      CALL LEE(N1,N2)");
  out.push_back("      END");
  return out;
}

std::vector<std::string> pascalSource(const sf::ScreenRecord& r) {
  std::vector<std::string> out = {
      "PROGRAM VisTel;",
      "   CONST",
      "      Scr01 : ARRAY[0..2034] OF WORD = (",
  };
  std::string line = "      ";
  for (int k = 1; k <= kWords; ++k) {
    line += pascalItem(recordWord(r, k));
    line += (k == kWords) ? ");" : ",";
    // 2035 words give 101 lines of 20 and a last one of 15.
    if (k % 20 == 0 || k == kWords) {
      out.push_back(line);
      line = "      ";
    }
  }
  out.push_back("BEGIN");
  out.push_back("   MOVE(Scr01, PTR($B800,0)^, 4070);");
  out.push_back("READLN");
  out.push_back("END.");
  return out;
}

// ------------------------------------------------------------- dialogue

void generateSource(session::DesignerState& st, EditorState& ed, int16_t letter) {
  showCommandLetter(st, letter);
  const bool fortran = (letter == 'F' || letter == 'f');
  for (;;) {
    std::string name;
    if (!askHostName(st, name)) break;
    if (sf::namesOpenFile(st.ScreenFile, name)) {
      screen::ringBell();
      showMessageAndWait(st, kMsgActive);
      continue;
    }
    if (pc::isRegularFile(name)) {
      screen::ringBell();
      showText(st, 41, kMsgOverwrite, 25, 28);
      int16_t ext = 0, ch = 0;
      for (;;) {
        screen::readKeyPairNoBreak(ext, ch);
        if (ch == 'S' || ch == 's' || ch == 'N' || ch == 'n') break;
        screen::ringBell();
      }
      if (ch == 'N' || ch == 'n') continue;
    }
    // The whole text goes to a temporary file renamed into place, so a file
    // that cannot be written is left as it was.
    std::vector<std::string> lines = fortran ? fortranSource(st.WorkRecord)
                                             : pascalSource(st.WorkRecord);
    // A file marked read only is not replaced, even when the folder would
    // let it be; a link's target is written and the link stays.
    using pc::ErrorKind;
    ErrorKind kind = isNonRegularEntry(name) ? ErrorKind::IsFolder : ErrorKind::None;
    if (kind == ErrorKind::None && pc::isRegularFile(name)) kind = pc::errorKind(pc::checkWritable(name));
    if (kind == ErrorKind::None) kind = pc::errorKind(pc::writeTextFile(name, lines));
    if (kind != ErrorKind::None) {
      screen::ringBell();
      const bool full = kind == ErrorKind::DiskFull || kind == ErrorKind::InputOutput;
      showMessageAndWait(st, full ? kMsgCantWrite : kMsgCantCreate);
    }
    break;
  }
  finishCommand(st, ed);
}

}  // namespace vistel2::editor
