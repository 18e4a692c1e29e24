// The step over an index's plainest groups in AVX2's vectors of 32 bytes, a step's prefix
// parities by carry-less multiplication and its bits counted by popcnt; this file alone is
// compiled for those instructions, and its routine is run only where the processor has them.
#include <immintrin.h>

#include <cstdint>

#include "pc/index_steps_body.h"

namespace kv::pc::index_steps {

const char* StepOverAvx2(const char* group, const char* end, std::int32_t first, int& skipped);

namespace {

// AVX2's vectors of 32 bytes.
struct Avx2 {
  using Type = __m256i;
  static constexpr int kBytes = 32;
  static Type Load(const char* at) { return _mm256_loadu_si256(reinterpret_cast<const Type*>(at)); }
  static Type Set1(char byte) { return _mm256_set1_epi8(byte); }
  static Type Equal(Type bytes, Type other) { return _mm256_cmpeq_epi8(bytes, other); }
  static Type Equal(Type bytes, char byte) { return Equal(bytes, Set1(byte)); }
  static Type Or(Type a, Type b) { return _mm256_or_si256(a, b); }
  static Type And(Type a, Type b) { return _mm256_and_si256(a, b); }
  static Type Add(Type a, Type b) { return _mm256_add_epi8(a, b); }
  static Type Below(Type a, Type b) { return _mm256_cmpgt_epi8(b, a); }
  static std::uint64_t Mask(Type bytes) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes)));
  }
  // The product of `bits` and all ones without carries: bit i the parity of bits 0 to i.
  static std::uint64_t OddAtOrBelow(std::uint64_t bits) {
    const __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)),
                                                 _mm_set1_epi8(-1), 0x00);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
  }
  static int CountBits(std::uint64_t bits) { return static_cast<int>(_mm_popcnt_u64(bits)); }
};

}  // namespace

const char* StepOverAvx2(const char* group, const char* end, std::int32_t first, int& skipped) {
  return StepOverWith<StepBytes<Avx2>>(group, end, first, skipped);
}

}  // namespace kv::pc::index_steps
