/*
 * Builds short tags by hashing a fresh GUID together with the current time's day-count text
 * through OpenSSL's MD5, keeping the digest's first four bytes as hexadecimal.
 */
#include "pdf/base/unique_tag.h"

#include <openssl/evp.h>

#include <charconv>
#include <stdexcept>

#include "platform/random.h"

namespace pdf {

std::string DayCountText(const platform::LocalTime& time) {
  // to_chars ignores the C locale, which a window toolkit may have switched
  // to one with a decimal comma.
  char text[64];
  // General format with precision 15 picks fixed or exponent notation by magnitude and drops
  // trailing zeros.
  const auto result =
      std::to_chars(text, text + sizeof text, platform::SerialDateTime(time), std::chars_format::general, 15);
  return std::string(text, result.ptr);
}

std::string Md5Digest(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw std::runtime_error("MD5 digest failed in the crypto library");
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string MakeUniqueTag() {
  const platform::Guid guid = platform::NewGuid();
  std::string input(reinterpret_cast<const char*>(guid.data()), guid.size());
  input += DayCountText(platform::NowLocal());
  const std::string digest = Md5Digest(input);
  static const char kHex[] = "0123456789abcdef";
  std::string tag;
  // Each byte gives two digits, high nibble first, so the tag is always eight characters.
  for (std::size_t i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(digest[i]);
    tag.push_back(kHex[byte >> 4]);
    tag.push_back(kHex[byte & 0xF]);
  }
  return tag;
}

}  // namespace pdf
