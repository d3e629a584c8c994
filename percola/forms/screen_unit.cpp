// Access to the descriptor of the screen on display.
#include "percola/forms/screen_unit.h"

namespace percola::forms {

ScreenDescriptor& descriptor(const ScreenUnit& u) {
  return *reinterpret_cast<ScreenDescriptor*>(u.screenPage + kDescriptorOffset);
}

FieldEntry* entryAt(const ScreenUnit& u, int k) {
  if (k < 1 || k > kEntries) return nullptr;
  return &descriptor(u).Entry[k - 1];
}

bool negativeCode(const ScreenDescriptor& d, int k) {
  if (k < 1 || k > kEntries) return false;
  unsigned w = d.NegativeCodes[0] | (d.NegativeCodes[1] << 8);
  return (w >> (k - 1)) & 1;
}

}  // namespace percola::forms
