#pragma once
// Secrets of the authorization server and the relay client: random bytes,
// tokens, the human-typable access code, SHA-256 digests, the PKCE S256
// challenge, constant-time comparison and the public-origin clean-up. No
// state; every call stands alone and is safe on any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvanel/data/records/folding.h"

namespace orvanel::remote {

// n bytes from the kernel's random source (getrandom, then /dev/urandom,
// then OpenSSL's generator). Never returns fewer than n bytes.
std::vector<std::uint8_t> random_bytes(std::size_t n);

// base64url without padding of n random bytes (16 → 22 chars, 32 → 43).
std::string random_token(std::size_t n);

// "ORVANEL-XXXX-XXXX-XXXX" over the alphabet without 0, 1, I and O.
std::string generate_access_code();

std::vector<std::uint8_t> sha256_bytes(std::string_view data);
// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view text);
// base64url (no padding) of SHA-256 of the verifier: 43 characters.
std::string pkce_s256_challenge(std::string_view verifier);

// True when both texts have the same length and every byte is equal; equal
// lengths are compared without an early exit.
bool constant_time_equal(std::string_view a, std::string_view b);

// Trims white space, drops trailing "/", then one trailing "/mcp" and the
// slashes before it.
std::string normalize_public_origin(std::string_view text);

// RFC 4648 encodings shared by the tokens, the relay messages and the
// WebSocket handshake.
std::string base64_encode(std::string_view bytes, bool url_alphabet, bool pad);
// Strict standard base64 with canonical padding and no white space;
// false on anything else.
bool base64_decode_strict(std::string_view text, std::string& out);

}  // namespace orvanel::remote
