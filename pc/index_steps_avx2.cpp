// The step over an index's plainest groups in AVX2's vectors of 32 bytes; this file alone is
// compiled for AVX2, and its routine is run only where the processor has it.
#include <immintrin.h>

#include <cstdint>

#include "pc/index_steps_body.h"

namespace kv::pc::index_steps {

const char* StepOverAvx2(const char* group, const char* end, std::int32_t first, int& skipped);

namespace {

// A step's 64 bytes as two vectors of 32.
class Avx2Lanes {
 public:
  explicit Avx2Lanes(char first_lead)
      // As for 16 bytes: a zero, `first`'s first digit, and the few bytes that share their
      // common bits.
      : lead_bits_(_mm256_set1_epi8(static_cast<char>(~(first_lead ^ '0')))),
        zero_lead_bits_(_mm256_set1_epi8(static_cast<char>('0' & ~(first_lead ^ '0')))) {}

  bool Plainest(const char* step, std::uint64_t& digits, std::uint64_t& leads) const {
    __m256i plainest = _mm256_set1_epi8(-1);
    for (int part = 0; part < 2; ++part) {
      const __m256i bytes = Load(step + 32 * part);
      const __m256i digit = Digits(bytes);
      plainest = _mm256_and_si256(
          plainest, _mm256_or_si256(
                        digit, _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' ')),
                                               _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')))));
      digits |= Mask(digit) << (32 * part);
      leads |= Mask(_mm256_cmpeq_epi8(_mm256_and_si256(bytes, lead_bits_), zero_lead_bits_))
               << (32 * part);
    }
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(plainest)) == 0xFFFFFFFFu;
  }

  bool PlainOtherwise(const char* step, std::uint64_t after_digit) const {
    __m256i known_all = _mm256_set1_epi8(-1);
    std::uint64_t commas = 0;
    for (int part = 0; part < 2; ++part) {
      const __m256i bytes = Load(step + 32 * part);
      const __m256i is_comma = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(','));
      // A tab or a return: the one with its 4 bit set is the other.
      const __m256i known = _mm256_or_si256(
          _mm256_or_si256(_mm256_or_si256(Digits(bytes), is_comma),
                          _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' ')),
                                          _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')))),
          _mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(4)), _mm256_set1_epi8('\r')));
      known_all = _mm256_and_si256(known_all, known);
      commas |= Mask(is_comma) << (32 * part);
    }
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(known_all)) == 0xFFFFFFFFu &&
           (commas & ~after_digit) == 0;
  }

 private:
  static __m256i Load(const char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  static std::uint64_t Mask(__m256i matches) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(matches)));
  }
  // '0' to '9' moved to the lowest ten signed bytes.
  static __m256i Digits(__m256i bytes) {
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(-128 + 10),
                             _mm256_add_epi8(bytes, _mm256_set1_epi8(128 - '0')));
  }

  __m256i lead_bits_;
  __m256i zero_lead_bits_;
};

}  // namespace

const char* StepOverAvx2(const char* group, const char* end, std::int32_t first, int& skipped) {
  return StepOverWith<Avx2Lanes>(group, end, first, skipped);
}

}  // namespace kv::pc::index_steps
