#include "pc/index_steps.h"

#include <array>

#if defined(__x86_64__) && defined(KV_AVX2_INDEX_STEPS) && __has_include(<sys/platform/x86.h>)
// The C library's header of what it found of the processor at its start is written for C: its
// _Bool is C++'s bool.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define KV_CPU_FEATURES_OF_THE_C_LIBRARY 1
#endif

#if defined(__SSE2__)
#include <emmintrin.h>

#include "pc/index_steps_body.h"
#endif

namespace kv::pc::index_steps {

#if defined(__x86_64__) && defined(KV_AVX2_INDEX_STEPS)
// In index_steps_avx2.cpp, compiled for AVX2 (and the carry-less multiplication and bit count
// every processor with AVX2 has): run only where the processor has all three.
const char* StepOverAvx2(const char* group, const char* end, std::int32_t first, int& skipped);
#endif

namespace {

#if defined(__SSE2__)
// SSE2's vectors of 16 bytes.
struct Sse2 {
  using Type = __m128i;
  static constexpr int kBytes = 16;
  static Type Load(const char* at) { return _mm_loadu_si128(reinterpret_cast<const Type*>(at)); }
  static Type Set1(char byte) { return _mm_set1_epi8(byte); }
  static Type Equal(Type bytes, Type other) { return _mm_cmpeq_epi8(bytes, other); }
  static Type Equal(Type bytes, char byte) { return Equal(bytes, Set1(byte)); }
  static Type Or(Type a, Type b) { return _mm_or_si128(a, b); }
  static Type And(Type a, Type b) { return _mm_and_si128(a, b); }
  static Type Add(Type a, Type b) { return _mm_add_epi8(a, b); }
  static Type Below(Type a, Type b) { return _mm_cmplt_epi8(a, b); }
  static std::uint64_t Mask(Type bytes) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(bytes)));
  }
  static std::uint64_t OddAtOrBelow(std::uint64_t bits) { return OddAtOrBelowPlainly(bits); }
  static int CountBits(std::uint64_t bits) { return CountBitsPlainly(bits); }
};

const char* StepOverSse2(const char* group, const char* end, std::int32_t first, int& skipped) {
  return StepOverWith<StepBytes<Sse2>>(group, end, first, skipped);
}
#else
const char* StepOverNone(const char* group, const char*, std::int32_t, int&) {
  return group;
}
#endif

#if defined(__SSE2__)
constexpr StepOver kBaseline = StepOverSse2;
#else
constexpr StepOver kBaseline = StepOverNone;
#endif

#if defined(__x86_64__) && defined(KV_AVX2_INDEX_STEPS)
// Asked of what the C library found of the processor at its start: GCC's own check would add
// its start of asking the processor again (cpuid, which a virtual machine's host must answer:
// 4 % of kvhelp's start measured so).
bool HasAvx2() {
#if defined(KV_CPU_FEATURES_OF_THE_C_LIBRARY)
  static const bool has =
      CPU_FEATURE_ACTIVE(AVX2) && CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(POPCNT);
#else
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("pclmul") &&
                          __builtin_cpu_supports("popcnt");
#endif
  return has;
}
#endif

}  // namespace

StepOver Widest() {
#if defined(__x86_64__) && defined(KV_AVX2_INDEX_STEPS)
  if (HasAvx2()) return StepOverAvx2;
#endif
  return kBaseline;
}

std::span<const StepOver> Runnable() {
#if defined(__x86_64__) && defined(KV_AVX2_INDEX_STEPS)
  static const std::array<StepOver, 2> all = {kBaseline, StepOverAvx2};
  return std::span<const StepOver>(all).first(HasAvx2() ? 2 : 1);
#else
  static const std::array<StepOver, 1> all = {kBaseline};
  return all;
#endif
}

}  // namespace kv::pc::index_steps
