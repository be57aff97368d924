// SHA-256 against the published test vectors and against OpenSSL.
#include "support/sha256.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::sha256 {
namespace {

// Gives the reference digest from OpenSSL's one-shot SHA256, passed through the same to_hex as the
// code under test, so a mismatch can only come from the digest itself and not from the hex
// formatting.
std::string openssl_hex(const std::string& bytes) {
  unsigned char out[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  return to_hex(out, sizeof out);
}

// The cases run from empty input, where only padding is hashed, to a million bytes, which spans
// many 64-byte blocks.
TEST(Sha256Test, PublishedVectors) {
  struct Case {
    std::string input;
    std::string hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Only the first 60 bytes of the input go into a failure message, so the million-byte case
  // cannot flood the output.
  for (const Case& c : cases) EXPECT_EQ(to_hex(digest(c.input)), c.hex) << c.input.substr(0, 60);
}

TEST(Sha256Test, UpperCaseHex) {
  // Passing true selects upper case; the digest is the same as the lower-case "abc" vector above.
  EXPECT_EQ(to_hex(digest("abc"), true), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

// Every length around the padding boundaries, fed whole and in uneven pieces, agrees with OpenSSL.
TEST(Sha256Test, AgreesWithOpenSslOnRandomInputInAnyPieces) {
  // A fixed seed gives the same random bytes on every run, so a failure can be reproduced.
  std::mt19937 generator(20240105);
  std::uniform_int_distribution<int> byte(0, 255);
  // Lengths 0 to 1000 reach every remainder modulo 64 many times, including 55 and 56, where the
  // padding byte and 8-byte length just fit or spill into an extra block.
  for (size_t length = 0; length <= 1000; ++length) {
    std::string input(length, '\0');
    for (char& c : input) c = static_cast<char>(byte(generator));
    const std::string expected = openssl_hex(input);
    ASSERT_EQ(to_hex(digest(input)), expected) << "length " << length;

    Context context = start();
    size_t offset = 0;
    // Piece sizes stay between 1 and 97 and keep changing. For length 100 the pieces are 34, 6 and
    // 19, then 58 clipped to the remaining 41.
    size_t piece = 1 + length % 67;
    while (offset < length) {
      const size_t take = std::min(piece, length - offset);
      update(context, std::string_view(input).substr(offset, take));
      offset += take;
      piece = piece * 3 % 97 + 1;
    }
    // Hashing in pieces through start, update and finish must give the same result as the one-shot
    // digest.
    ASSERT_EQ(to_hex(finish(context)), expected) << "pieces, length " << length;
  }
}

// Hashing many texts together gives each text its own digest, whatever the mix of lengths and however many texts
// are left over for the last group.
TEST(Sha256Test, DigestEachMatchesOneByOne) {
  std::mt19937 generator(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  // The sets hold 0, 1, 2, 5, 5 and 11 texts, with lengths placed around the padding boundaries at
  // 55/56, 63/64 and 119/120.
  const std::vector<std::vector<size_t>> length_sets = {
      {},
      {0},
      {55, 56},
      {3, 64, 119, 120, 0},
      {40, 41, 42, 43, 44},
      {700, 1, 55, 56, 63, 64, 65, 130, 2, 54, 300},
  };
  for (const std::vector<size_t>& lengths : length_sets) {
    std::vector<std::string> texts;
    for (size_t length : lengths) {
      std::string text(length, '\0');
      for (char& c : text) c = static_cast<char>(byte(generator));
      texts.push_back(std::move(text));
    }
    const std::vector<std::string_view> views(texts.begin(), texts.end());
    // The output vector is sized to the views before the call, and digest_each fills it in place.
    std::vector<Digest> digests(texts.size());
    digest_each(views, digests);
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(to_hex(digests[i]), openssl_hex(texts[i])) << "text " << i << " of " << texts.size();
    }
  }
}

}  // namespace
}  // namespace quorvel::sha256
