// The step over an index's plainest groups in AVX2's vectors of 32 bytes; this file alone is
// compiled for AVX2, and its routine is run only where the processor has it.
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
};

}  // namespace

const char* StepOverAvx2(const char* group, const char* end, std::int32_t first, int& skipped) {
  return StepOverWith<StepBytes<Avx2>>(group, end, first, skipped);
}

}  // namespace kv::pc::index_steps
