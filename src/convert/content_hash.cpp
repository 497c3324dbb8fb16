/*
 * Feeds the file to OpenSSL's digest in pieces of 64 KiB, so a large model never has to fit in
 * memory, and returns 64 lower-case hex digits.
 */
#include "convert/content_hash.h"

#include <openssl/evp.h>

#include <fstream>
#include <memory>

namespace qv {

Result<std::string> file_sha256(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"read " + file.string() + ": cannot be opened"};
  const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return Error{"hash: no SHA-256"};
  std::string buffer(1 << 16, '\0');
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and ends the loop, yet its bytes still count. An empty
    // file feeds nothing and gets the hash of no bytes.
    if (in.gcount() > 0) EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) return Error{"read " + file.string() + ": read error"};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xAF becomes "af".
    hex.push_back(HEX[digest[i] >> 4]);
    hex.push_back(HEX[digest[i] & 15]);
  }
  return hex;
}

}  // namespace qv
