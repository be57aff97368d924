// Base64: the published vectors, agreement with OpenSSL, and every non-canonical text refused.
#include "support/base64.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

namespace quorvel::base64 {
namespace {

// Builds the reference encoding with OpenSSL's EVP_EncodeBlock. The buffer holds four characters
// for each started group of three bytes, plus one for the NUL the call writes after them; for
// example, 4 bytes give 4*((4+2)/3)+1 = 9. The returned length does not count the NUL, so the
// resize drops it.
std::string openssl_encode(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

// Each pair is checked in both directions: encoding the bytes must give the text, and decoding the
// text must give back the same bytes. The last pair's text uses '+' and '/', the two
// non-alphanumeric characters of the alphabet.
TEST(Base64Test, PublishedVectorsBothWays) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFB\xFF\xBF", 3), "+/+/"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(encode(bytes), text);
    const Result<std::string> decoded = decode(text);
    ASSERT_TRUE(decoded.ok()) << text << ": " << decoded.error();
    EXPECT_EQ(*decoded, bytes) << text;
  }
}

// Lengths 0 through 300 cover every remainder modulo three, so every padding form is checked
// against OpenSSL. The fixed seed makes the random bytes the same on each run, and the ASSERTs
// stop at the first length that fails.
TEST(Base64Test, RoundTripsRandomBytesAndAgreesWithOpenSsl) {
  std::mt19937 generator(4648);
  std::uniform_int_distribution<int> byte(0, 255);
  for (size_t length = 0; length <= 300; ++length) {
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(byte(generator));
    const std::string text = encode(bytes);
    ASSERT_EQ(text, openssl_encode(bytes)) << "length " << length;
    const Result<std::string> decoded = decode(text);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    ASSERT_EQ(*decoded, bytes) << "length " << length;
  }
}

TEST(Base64Test, RefusesEveryTextThatIsNotCanonical) {
  // 57 bytes encode to exactly 76 characters, so the newline after them is at offset 76, where a
  // line-wrapping encoder would put it.
  const std::string wrapped = encode(std::string(57, 'x')) + "\n" + encode("tail");
  const std::pair<std::string, std::string> cases[] = {
      {wrapped, "invalid character '\\n' at offset 76"},
      {"Zm9v\n", "invalid character '\\n' at offset 4"},
      {"Zm9v\r\n", "invalid character '\\r' at offset 4"},
      {" Zm9v", "invalid character ' ' at offset 0"},
      {"Zm\t9v", "invalid character '\\t' at offset 2"},
      {"Zm9", "length 3 is not a multiple of four (missing '=' padding?)"},
      {"Zg", "length 2 is not a multiple of four (missing '=' padding?)"},
      {"Zg=", "length 3 is not a multiple of four (missing '=' padding?)"},
      {"QR==", "stray bits in the last character at offset 1"},
      {"Zm9=", "stray bits in the last character at offset 2"},
      {"Zm=v", "padding '=' before the end at offset 2"},
      {"Zg==Zm9v", "padding '=' before the end at offset 2"},
      {"Z===", "padding '=' before the end at offset 1"},
      {"====", "padding '=' before the end at offset 0"},
      {"-_-_", "invalid character '-' at offset 0"},
      {"ab_c", "invalid character '_' at offset 2"},
      {std::string("Zm\xC3\xA9", 4), "invalid character byte 0xC3 at offset 2"},
      {std::string("Zm\0v", 4), "invalid character byte 0x00 at offset 2"},
  };
  // Every case must be refused with exactly the listed message. The message names the offset of
  // the first offending character, and bytes outside ASCII are shown by their hex value instead of
  // quoted.
  for (const auto& [text, message] : cases) {
    const Result<std::string> decoded = decode(text);
    ASSERT_FALSE(decoded.ok()) << text;
    EXPECT_EQ(decoded.error(), message) << text;
  }
}

}  // namespace
}  // namespace quorvel::base64
