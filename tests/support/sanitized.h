// Whether the tests (and so the programs they run, built alike) are built with AddressSanitizer,
// whose shadow memory and quarantine make a memory limit or a memory measure meaningless.
#pragma once

namespace kv::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

}  // namespace kv::testing
