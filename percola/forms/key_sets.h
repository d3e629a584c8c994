// Key sets of the forms: the end keys, the characters a field accepts and the
// cancel keys, as the editors are given them.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/keys.h"

namespace percola::forms {

// 256 members, member m at bit m mod 8 of byte m div 8. An ordinary key c is
// member c (tested only for c < 64 as an end key); an extended key with scan
// code s is member (s + 64) mod 256.
struct KeySet {
  uint8_t bits[32];
};
constexpr int kExtendedMemberOffset = 64;
// Cancel keys: the codes 0..31 only.
constexpr int kCancelCodes = 32;
struct CancelKeySet {
  uint8_t bits[kCancelCodes / 8];
};

constexpr uint8_t extMember(uint8_t scan) { return static_cast<uint8_t>(scan + kExtendedMemberOffset); }
// The member that stands for key: its character code, or its extended member.
constexpr uint8_t keyMember(pc::Key key) { return key.extended() ? extMember(key.scan) : key.ch; }
bool inSet(const KeySet& s, uint8_t member);
void include(KeySet& s, uint8_t member);
KeySet keySet(std::initializer_list<uint8_t> members);
// Every code from..to (inclusive).
KeySet keyRange(uint8_t from, uint8_t to);
bool inSet(const CancelKeySet& s, uint8_t code);
CancelKeySet cancelKeySet(std::initializer_list<uint8_t> codes);

}  // namespace percola::forms
