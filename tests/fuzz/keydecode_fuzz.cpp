// The key decoder: the keys are the same whether the characters arrive at
// once or one by one with no timeout in between; a key is never given for a
// character that has not arrived yet; a timeout settles everything pending,
// so what follows it decodes as if from the start.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keydecode.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using pc::Key;
using pc::term::NamedKeys;

// Sequences terminals' descriptions name beyond the shared CSI and SS3 ones,
// some of other forms (ESC Tab, ESC ESC [ A) and some that overlap them.
NamedKeys fixedNames() {
  NamedKeys k;
  k.entries = {{"\x1b\t", pc::key::ShiftTab},      {"\x1b[1~", pc::key::Home},
               {"\x1b[7^", pc::key::CtrlHome},     {"\x1b[8^", pc::key::CtrlEnd},
               {"\x1b\x1b[A", pc::extendedKey(pc::scan::AltUp)},
               {"\x1bz1", pc::key::F1},            {"\x1bz12", pc::key::F2},
               {"\x1bOM", pc::key::Enter},         {"\x1b[[A", pc::key::F1}};
  return k;
}

// Code points a byte of 0x80 or more stands for: Latin-1 letters and signs,
// box drawing, and some with no code page 437 letter.
char32_t codePoint(uint8_t b) {
  if (b < 0x80) return b;
  if (b < 0xE0) return b;  // Latin-1
  if (b < 0xF0) return static_cast<char32_t>(0x2500 + (b - 0xE0) * 5);
  const char32_t others[] = {0x263A, 0x2302, 0x0192, 0x03B1, 0x20AC, 0x4E00, 0x1F600, 0xFFFD,
                             0x2591, 0x2592, 0x2593, 0x221E, 0x00A0, 0x0100, 0x10FFFF, 0xD7FF};
  return others[b - 0xF0];
}

bool isPrefix(const std::vector<Key>& a, const std::vector<Key>& b) {
  return a.size() <= b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

// Input: a byte of options (which named sequences; where the stream is cut),
// a byte for the cut, named sequences of the input's own when asked for
// (a length, then its bytes after ESC), then the characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 512) return 0;  // long inputs only repeat short ones
  static const NamedKeys fixed = fixedNames();
  const uint8_t options = data[0], cutByte = data[1];
  data += 2;
  size -= 2;
  NamedKeys own;
  const NamedKeys* named = nullptr;
  if (options & 1) named = &fixed;
  if (options & 2) {  // up to three sequences of the input's own, after the fixed ones
    own = fixed;
    for (int i = 0; i < 3 && size > 0; ++i) {
      const size_t n = 1 + data[0] % 4;
      if (size < 1 + n) break;
      own.entries.emplace_back("\x1b" + std::string(reinterpret_cast<const char*>(data + 1), n),
                               pc::extendedKey(static_cast<uint8_t>(data[1] % 200)));
      data += 1 + n;
      size -= 1 + n;
    }
    named = &own;
  }
  std::u32string in;
  for (size_t k = 0; k < size; ++k) in.push_back(codePoint(data[k]));

  const std::vector<Key> atOnce = pc::term::decodeAll(in, named, 0);

  // One by one, gaps below the wait (from 0 to 299 ms, as the input gives).
  {
    pc::term::Decoder d;
    d.named = named;
    std::vector<Key> out;
    int64_t t = 0;
    for (size_t k = 0; k < in.size(); ++k) {
      const size_t before = out.size();
      pc::term::feed(d, in[k], t, out);
      FUZZ_CHECK(out.size() >= before, "keys were taken back");
      const int w = pc::term::waitMs(d, t);
      FUZZ_CHECK(d.pending.empty() ? w == -1 : (w > 0 && w <= pc::term::kSequenceWaitMs),
                 "wait of %d ms with %zu characters pending", w, d.pending.size());
      t += (data[k] * 7 + static_cast<int>(k)) % pc::term::kSequenceWaitMs;
    }
    pc::term::expire(d, d.lastMs + pc::term::kSequenceWaitMs, out);
    FUZZ_CHECK(d.pending.empty(), "%zu characters still pending after the wait ran out", d.pending.size());
    FUZZ_CHECK(out == atOnce, "keys differ: %zu one by one, %zu at once", out.size(), atOnce.size());
  }

  // Cut after `cut` characters: the keys given so far are those of the
  // prefix alone once its wait runs out, or the beginning of them; a timeout
  // at the cut (the shortest there is) gives the keys of the prefix, then
  // those of the rest on its own.
  const size_t cut = in.empty() ? 0 : cutByte % (in.size() + 1);
  const std::u32string prefix = in.substr(0, cut), rest = in.substr(cut);
  const std::vector<Key> ofPrefix = pc::term::decodeAll(prefix, named, 0);
  std::vector<Key> ofRest = pc::term::decodeAll(rest, named, 0);
  {
    pc::term::Decoder d;
    d.named = named;
    std::vector<Key> out;
    for (char32_t c : prefix) pc::term::feed(d, c, 0, out);
    FUZZ_CHECK(isPrefix(out, ofPrefix), "%zu keys before the cut at %zu, which its own %zu do not begin with",
               out.size(), cut, ofPrefix.size());
    FUZZ_CHECK(isPrefix(out, atOnce), "a key before the cut at %zu depends on what follows it", cut);
    FUZZ_CHECK(!d.pending.empty() || out == ofPrefix, "nothing pending at the cut, yet keys held back");
    const int w = pc::term::waitMs(d, 0);
    int64_t t = w < 0 ? pc::term::kSequenceWaitMs : w;
    std::vector<Key> whole = out;
    if (w >= 0) pc::term::expire(d, t, whole);
    FUZZ_CHECK(d.pending.empty(), "the timeout left %zu characters pending", d.pending.size());
    FUZZ_CHECK(whole == ofPrefix, "the timeout at the cut gave %zu keys, the prefix alone %zu", whole.size(),
               ofPrefix.size());
    for (char32_t c : rest) pc::term::feed(d, c, t, whole);
    pc::term::expire(d, t + pc::term::kSequenceWaitMs, whole);
    std::vector<Key> want = ofPrefix;
    want.insert(want.end(), ofRest.begin(), ofRest.end());
    FUZZ_CHECK(whole == want, "after a timeout at %zu: %zu keys, %zu expected", cut, whole.size(), want.size());
  }
  return 0;
}
