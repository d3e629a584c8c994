// The key decoder: the keys are the same whether the input arrives at once or
// item by item with no timeout in between, and a key is never given for input
// that has not arrived yet.
#include <curses.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keydecode.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Curses key codes a byte of 0xE0 or more stands for.
const int kCodes[] = {KEY_UP,    KEY_DOWN,  KEY_LEFT,  KEY_RIGHT, KEY_HOME,  KEY_END,
                      KEY_PPAGE, KEY_NPAGE, KEY_IC,    KEY_DC,    KEY_F(1),  KEY_F(2),
                      KEY_F(3),  KEY_F(4),  KEY_F(5),  KEY_F(6),  KEY_F(10), KEY_F(12),
                      KEY_ENTER, KEY_BACKSPACE, KEY_BTAB, KEY_A1, KEY_A3,   KEY_B2,
                      KEY_C1,    KEY_C3,    KEY_SUSPEND, 0x220,   0x221,    KEY_RESIZE,
                      KEY_MOUSE, 0x7fff};

std::vector<pc::term::TermInput> itemsOf(const uint8_t* data, size_t size) {
  std::vector<pc::term::TermInput> in;
  for (size_t k = 0; k < size; ++k) {
    const uint8_t b = data[k];
    if (b >= 0xE0)
      in.push_back({true, static_cast<uint32_t>(kCodes[(b - 0xE0) % (sizeof kCodes / sizeof kCodes[0])])});
    else
      in.push_back({false, b});
  }
  return in;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 512) return 0;  // long inputs only repeat short ones
  pc::term::TermKeyCodes codes;
  if (data[0] & 1) {  // a terminal whose description names Ctrl-Home and Ctrl-End
    codes.ctrlHome = 0x220;
    codes.ctrlEnd = 0x221;
  }
  const std::vector<pc::term::TermInput> in = itemsOf(data + 1, size - 1);
  const std::string atOnce = pc::term::decodeAll(in, codes);

  // Item by item: after each arrival, every key that is complete is taken.
  std::vector<pc::term::TermInput> pending;
  std::string byItem, one;
  for (const pc::term::TermInput& item : in) {
    pending.push_back(item);
    for (;;) {
      if (pending.empty()) break;
      const size_t used = pc::term::decodeKey(pending.data(), pending.size(), codes, one);
      FUZZ_CHECK(used <= pending.size(), "decoder took %zu of %zu items", used, pending.size());
      if (used == 0) break;  // waits for more
      byItem += one;
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    }
  }
  byItem += pc::term::decodeAll(pending, codes);  // the timeout ends what is left
  FUZZ_CHECK(byItem == atOnce, "keys differ: %zu bytes item by item, %zu at once", byItem.size(), atOnce.size());
  return 0;
}
