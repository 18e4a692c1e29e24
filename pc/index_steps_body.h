// The step over an index's plainest groups, written once for any width of vector: each
// routine's file gives it the lanes of its instructions (16 bytes, 32 bytes) and compiles it
// for them. Internal to those files, so that each keeps its own copy of what it compiles.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::pc::index_steps {
namespace {  // each routine's file its own copy, compiled for its instructions

constexpr int kMostDigits = 5;  // 32767 has five

// The number of bits set, without the popcnt instruction (not among the x86-64 baseline's).
constexpr int CountBitsPlainly(std::uint64_t bits) {
  bits -= bits >> 1 & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + (bits >> 2 & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>(bits * 0x0101010101010101u >> 56);
}

// Bit i: whether the bits of `bits` at or below i are an odd number (the prefix parity),
// without a carry-less multiplication (not among the x86-64 baseline's instructions).
constexpr std::uint64_t OddAtOrBelowPlainly(std::uint64_t bits) {
  for (int shift = 1; shift < 64; shift *= 2) bits ^= bits << shift;
  return bits;
}

// A step's 64 bytes read in the vectors of `Vector`, which gives their few operations: Type,
// kBytes (16, 32), Load, Set1, Equal, Or, And, Add, Below (a signed byte below another) and
// Mask (a bit a byte: its top bit); and two of the processor's on 64 bits: OddAtOrBelow and
// CountBits, as below.
template <typename Vector>
class StepBytes {
 public:
  using Type = typename Vector::Type;

  // The bytes equal to a zero in the bits where a zero and `first`'s first digit agree: the
  // two, and where they differ in more than one bit a few bytes besides, whose numbers are
  // then read and found not `first`.
  explicit StepBytes(char first_lead)
      : lead_bits_(Vector::Set1(static_cast<char>(~(first_lead ^ '0')))),
        zero_lead_bits_(Vector::Set1(static_cast<char>('0' & ~(first_lead ^ '0')))) {}

  // The step's digits and the bytes that may lead `first`, a bit a byte; whether all of its
  // bytes are digits, blanks and line ends.
  bool Plainest(const char* step, std::uint64_t& digits, std::uint64_t& leads) const {
    Type plainest = Vector::Set1(-1);
    for (int part = 0; part < kParts; ++part) {
      const Type bytes = Vector::Load(step + Vector::kBytes * part);
      const Type digit = Digits(bytes);
      plainest = Vector::And(plainest, Vector::Or(digit, Vector::Or(Vector::Equal(bytes, ' '),
                                                                    Vector::Equal(bytes, '\n'))));
      digits |= Vector::Mask(digit) << (Vector::kBytes * part);
      leads |= Vector::Mask(Vector::Equal(Vector::And(bytes, lead_bits_), zero_lead_bits_))
               << (Vector::kBytes * part);
    }
    return Vector::Mask(plainest) == kAll;
  }

  // Whether the step's bytes are digits, blanks, tabs, line ends, returns and commas right
  // after a digit (`after_digit`).
  bool PlainOtherwise(const char* step, std::uint64_t after_digit) const {
    Type known_all = Vector::Set1(-1);
    std::uint64_t commas = 0;
    for (int part = 0; part < kParts; ++part) {
      const Type bytes = Vector::Load(step + Vector::kBytes * part);
      const Type is_comma = Vector::Equal(bytes, ',');
      // A tab or a return: the one with its 4 bit set is the other.
      const Type known =
          Vector::Or(Vector::Or(Vector::Or(Digits(bytes), is_comma),
                                Vector::Or(Vector::Equal(bytes, ' '), Vector::Equal(bytes, '\n'))),
                     Vector::Equal(Vector::Or(bytes, Vector::Set1(4)), '\r'));
      known_all = Vector::And(known_all, known);
      commas |= Vector::Mask(is_comma) << (Vector::kBytes * part);
    }
    return Vector::Mask(known_all) == kAll && (commas & ~after_digit) == 0;
  }

  static std::uint64_t OddAtOrBelow(std::uint64_t bits) { return Vector::OddAtOrBelow(bits); }
  static int CountBits(std::uint64_t bits) { return Vector::CountBits(bits); }

 private:
  static constexpr int kParts = 64 / Vector::kBytes;
  static constexpr std::uint64_t kAll = (std::uint64_t{1} << Vector::kBytes) - 1;

  // '0' to '9' moved to the lowest ten signed bytes.
  static Type Digits(Type bytes) {
    return Vector::Below(Vector::Add(bytes, Vector::Set1(128 - '0')), Vector::Set1(-128 + 10));
  }

  Type lead_bits_;
  Type zero_lead_bits_;
};

// Steps 64 bytes at a time, a bit a byte, reading them as `Lanes` (StepBytes) does.
//
// A step's numbers begin at its digits not right after a digit. Which of them begin groups
// (every fourth) is told by how many begin at or below each byte, modulo four, read off bit by
// bit: the count's lower bit is the parity of the starts at or below, its upper bit the parity
// of the starts at or below whose count is even. So a group's first number is found without a
// loop over the numbers, and only one whose first digit may make it `first` is read.
template <typename Lanes>
const char* StepOverWith(const char* group, const char* end, std::int32_t first, int& skipped) {
  constexpr std::ptrdiff_t kStep = 64;
  const char* reached = group;
  // The digits of the step before, and its digits right after a digit: none before `group`.
  std::uint64_t digits_before = 0;
  std::uint64_t pairs_before = 0;
  // How many numbers began in the steps before, modulo four: `group`'s own is the first.
  std::uint64_t begun_before = 0;
  // `group` itself begins the first step and is not stepped over.
  std::uint64_t not_group = ~std::uint64_t{1};
  // The first digit of `first` written out ('0' where it is not above 0: every number read).
  char first_lead = '0';
  if (first > 0) {
    std::int32_t lead = first;
    while (lead >= 10) lead /= 10;
    first_lead = static_cast<char>('0' + lead);
  }
  const Lanes lanes(first_lead);
  // Each step is looked at whole, and a number begun in it read on into the next: the window
  // holds a step more.
  for (const char* step = group; end - step >= 2 * kStep; step += kStep) {
    std::uint64_t digits = 0;
    std::uint64_t leads = 0;  // `first`'s first digit or a zero (which may lead any number)
    const bool plainest = lanes.Plainest(step, digits, leads);
    const std::uint64_t after_digit = digits << 1 | digits_before >> 63;
    if (!plainest && !lanes.PlainOtherwise(step, after_digit)) break;
    // Five digits in a row ending in this step: a number the machine reads itself. Runs of
    // two, then of four, then one more digit before.
    const std::uint64_t pairs = digits & after_digit;
    const std::uint64_t fours = pairs & (pairs << 2 | pairs_before >> 62);
    if ((fours & (digits << 4 | digits_before >> 60)) != 0) break;
    pairs_before = pairs;
    const std::uint64_t starts = digits & ~after_digit;
    const std::uint64_t odd = Lanes::OddAtOrBelow(starts);
    const std::uint64_t odd_pairs = Lanes::OddAtOrBelow(starts & ~odd);
    // A start begins a group where the numbers begun before it, these and the ones before the
    // step, are a multiple of four: where the count at or below it is 1 - begun_before.
    const std::uint64_t wanted = (1 - begun_before) & 3;
    const std::uint64_t groups =
        starts & ~(odd ^ (0 - (wanted & 1))) & ~(odd_pairs ^ (0 - (wanted >> 1))) & not_group;
    not_group = ~std::uint64_t{0};
    begun_before = (begun_before + (odd >> 63) + 2 * (odd_pairs >> 63)) & 3;
    for (std::uint64_t maybe = groups & leads; maybe != 0; maybe &= maybe - 1) {
      const int bit = __builtin_ctzll(maybe);
      const char* const begins = step + bit;
      // At most four digits, known to be in the window: read without a look at its end.
      std::int32_t value = *begins - '0';
      for (const char* digit = begins + 1;
           digit - begins < kMostDigits && static_cast<unsigned>(*digit - '0') <= 9; ++digit) {
        value = value * 10 + (*digit - '0');
      }
      if (value == first) {
        skipped += Lanes::CountBits(groups & ((std::uint64_t{2} << bit) - 1));
        return begins;
      }
    }
    if (groups != 0) {
      skipped += Lanes::CountBits(groups);
      reached = step + 63 - __builtin_clzll(groups);
    }
    digits_before = digits;
  }
  return reached;
}

}  // namespace
}  // namespace kv::pc::index_steps
