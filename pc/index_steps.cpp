#include "pc/index_steps.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "pc/index_steps_body.h"
#endif

namespace kv::pc::index_steps {

#if defined(__x86_64__) && defined(KV_AVX2_INDEX_STEPS)
// In index_steps_avx2.cpp, compiled for AVX2: run only where the processor has it.
const char* StepOverAvx2(const char* group, const char* end, std::int32_t first, int& skipped);
#endif

namespace {

#if defined(__SSE2__)
// A step's 64 bytes as four vectors of 16.
class Sse2Lanes {
 public:
  explicit Sse2Lanes(char first_lead)
      // The bytes equal to a zero in the bits where a zero and `first`'s first digit agree:
      // the two, and where they differ in more than one bit a few bytes besides, whose numbers
      // are then read and found not `first`.
      : lead_bits_(_mm_set1_epi8(static_cast<char>(~(first_lead ^ '0')))),
        zero_lead_bits_(_mm_set1_epi8(static_cast<char>('0' & ~(first_lead ^ '0')))) {}

  bool Plainest(const char* step, std::uint64_t& digits, std::uint64_t& leads) const {
    __m128i plainest = _mm_set1_epi8(-1);
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = Load(step + 16 * part);
      const __m128i digit = Digits(bytes);
      plainest = _mm_and_si128(
          plainest, _mm_or_si128(digit, _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))));
      digits |= Mask(digit) << (16 * part);
      leads |= Mask(_mm_cmpeq_epi8(_mm_and_si128(bytes, lead_bits_), zero_lead_bits_))
               << (16 * part);
    }
    return _mm_movemask_epi8(plainest) == 0xFFFF;
  }

  bool PlainOtherwise(const char* step, std::uint64_t after_digit) const {
    __m128i known_all = _mm_set1_epi8(-1);
    std::uint64_t commas = 0;
    for (int part = 0; part < 4; ++part) {
      const __m128i bytes = Load(step + 16 * part);
      const __m128i is_comma = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(','));
      // A tab or a return: the one with its 4 bit set is the other.
      const __m128i known =
          _mm_or_si128(_mm_or_si128(_mm_or_si128(Digits(bytes), is_comma),
                                    _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                                 _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))),
                       _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(4)), _mm_set1_epi8('\r')));
      known_all = _mm_and_si128(known_all, known);
      commas |= Mask(is_comma) << (16 * part);
    }
    return _mm_movemask_epi8(known_all) == 0xFFFF && (commas & ~after_digit) == 0;
  }

 private:
  static __m128i Load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static std::uint64_t Mask(__m128i matches) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(matches)));
  }
  // '0' to '9' moved to the lowest ten signed bytes.
  static __m128i Digits(__m128i bytes) {
    return _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(128 - '0')), _mm_set1_epi8(-128 + 10));
  }

  __m128i lead_bits_;
  __m128i zero_lead_bits_;
};

const char* StepOverSse2(const char* group, const char* end, std::int32_t first, int& skipped) {
  return StepOverWith<Sse2Lanes>(group, end, first, skipped);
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
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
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
