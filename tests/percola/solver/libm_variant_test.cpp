// glibc chooses its exp and log when the program starts, by the processor:
// a variant built with fused multiply-adds where the processor has FMA and
// AVX2, another without. The two differ in the last bit for a few arguments
// in ten thousand, so the heads of a run may differ between machines in
// their last bits. These pin two such arguments, so that each variant is
// recognised; the solver's tests run again with the variant without FMA
// (CMakeLists.txt), where the default run's golden file must still hold.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Known {
  uint64_t argument, withFma, withoutFma;
};
const Known kExp{0xc04d35d0e44ea108ull, 0x3aaa4d6caf574e37ull, 0x3aaa4d6caf574e38ull};
const Known kLog{0x3ffa6e6de30108d5ull, 0x3fe01013eab608b4ull, 0x3fe01013eab608b3ull};

// The variant glibc takes here: with FMA unless the processor lacks FMA or
// AVX2 or GLIBC_TUNABLES turns them off.
bool fmaVariantExpected() {
  const char* t = std::getenv("GLIBC_TUNABLES");
  if (t && (std::strstr(t, "-FMA") || std::strstr(t, "-AVX2"))) return false;
  __builtin_cpu_init();
  return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
}

uint64_t expBits(uint64_t x) {
  volatile double a = std::bit_cast<double>(x);  // called at run time, never folded
  return std::bit_cast<uint64_t>(std::exp(a));
}
uint64_t logBits(uint64_t x) {
  volatile double a = std::bit_cast<double>(x);
  return std::bit_cast<uint64_t>(std::log(a));
}

TEST(LibmVariant, KnownLastBitsOfExpAndLog) {
  const bool fma = fmaVariantExpected();
  SCOPED_TRACE(fma ? "the variant with FMA" : "the variant without FMA");
  EXPECT_EQ(expBits(kExp.argument), fma ? kExp.withFma : kExp.withoutFma);
  EXPECT_EQ(logBits(kLog.argument), fma ? kLog.withFma : kLog.withoutFma);
}

}  // namespace
