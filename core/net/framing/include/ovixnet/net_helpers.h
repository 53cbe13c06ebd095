#pragma once
// Small free helpers: byte-order swaps, the host count of a subnet mask, a framing's cipher
// pair made from key material, and an e-mail address check. Any thread; no state.

#include <cstdint>

#include "ovixnet/address.h"
#include "ovixnet/device.h"

namespace ovix::net {

// Swaps the two bytes (network to host as well).
uint16_t HostToNet16(uint16_t v);
// Reverses the four bytes (host to network as well).
uint32_t NetToHost32(uint32_t v);

// The sum, over the mask's non-zero 32-bit words, of the word's complement in network
// order: 255.255.255.0 gives 255, a full mask 0.
uint64_t SubnetHostCount(const uint8_t mask[16]);

// Make two ciphers ("ARC4" for variant 0, "OFB:TwoFish" otherwise), key them through the
// protocol's option 1 (header) or 2 (body), and answer whether everything was accepted.
bool SetupHeaderCiphers(IProtocol* protocol, int32_t variant, const void* out_key,
                        uint32_t out_key_length, const void* out_vector, uint32_t out_vector_length,
                        const void* in_key, uint32_t in_key_length, const void* in_vector,
                        uint32_t in_vector_length);
bool SetupBodyCiphers(IProtocol* protocol, int32_t variant, const void* out_key,
                      uint32_t out_key_length, const void* out_vector, uint32_t out_vector_length,
                      const void* in_key, uint32_t in_key_length, const void* in_vector,
                      uint32_t in_vector_length);

// Whether the whole text is a plausible e-mail address; false for null.
bool IsValidEmail(const char* text);

}  // namespace ovix::net
