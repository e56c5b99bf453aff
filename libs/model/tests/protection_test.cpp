#include "tabrix/model/protection.hpp"

// The generator failure test swaps OpenSSL's generator through its method table, which
// OpenSSL 3 still honours but marks as deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/model/base64.hpp"
#include "tabrix/model/record_read.hpp"

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace tabrix::model {
namespace {

using core::DigestKind;
using password::verify;

// The salt of the reference values below: the bytes 0 to 15.
Bytes test_salt() {
  Bytes salt(16);
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i);
  return salt;
}

PasswordHash iterated_hash(std::string algorithm, std::string hash, std::string salt,
                           std::uint32_t spin_count) {
  return PasswordHash{
      PasswordHash::Iterated{std::move(algorithm), std::move(hash), std::move(salt), spin_count}};
}

// A stored hash of `password` made with `kind` over the test salt, its name spelled as given.
PasswordHash stored_hash(std::string algorithm, DigestKind kind, std::string_view password,
                         std::uint32_t spin_count) {
  auto digest = password::iterated(kind, password, test_salt(), spin_count);
  EXPECT_TRUE(digest);
  return iterated_hash(std::move(algorithm), b64::encode(*digest), b64::encode(test_salt()),
                       spin_count);
}

std::string error_of(const std::expected<bool, std::string>& r) {
  return r ? std::string() : r.error();
}

// --- The iterated digest ----------------------------------------------------------------------

// Reference values computed independently: H = D(salt ‖ UTF-16LE password), then H = D(H ‖
// i as u32 little-endian) for each round.
TEST(ProtectionIterated, MatchesReferenceDigests) {
  const struct {
    DigestKind kind;
    std::string_view password;
    std::uint32_t spin_count;
    std::string_view base64;
  } cases[] = {
      // No rounds: the first digest, here of the salt alone.
      {DigestKind::Sha512, "", 0,
       "2qKVvu1OLulMJAFbVq9ia08h759E8rPUD8QckJAKa/G0hnxDxXzaVNG2/Uhps/I87V4Lo8BdCxaA307H0HYkAw=="},
      {DigestKind::Sha512, "Secret1", 3,
       "1kxHAScH8oK4jIk9PTyTIVzFsQKaxZhQ9WwN6e5tXErSUt/QG70oaEnb0YChmCk3ViDjlf0LcoR+Lk9943sGGw=="},
      {DigestKind::Sha384, "p\xC3\xA4ssw\xC3\xB6rd", 2,
       "H4YVqzdlZDj16jpPNdXgzV3AcKsYvZsRcTTs6ThodGRJmIaurGE+XZKbskBID74B"},
      // A character beyond the BMP enters as its surrogate pair, four bytes.
      {DigestKind::Sha256,
       "a\xF0\x9F\x98\x80"
       "b",
       1, "462Awr/hCX5IUqIaBOrhDXrM5f53O5ccCLYOOWlb9IQ="},
      {DigestKind::Sha512, "password", 100000,
       "x01qKaF9y9cQwPxHrE46zKhOLAHXLgmWjpZRPwqjkl6tpT1Lq9JXlHzPvHxsy/q0gWkWsUumW+mgF2sVqd4VXQ=="},
  };
  for (const auto& c : cases) {
    auto digest = password::iterated(c.kind, c.password, test_salt(), c.spin_count);
    ASSERT_TRUE(digest) << digest.error();
    EXPECT_EQ(digest->size(), core::digest_size(c.kind));
    EXPECT_EQ(b64::encode(*digest), c.base64) << c.password;
  }
}

// --- New hashes -----------------------------------------------------------------------------

TEST(ProtectionNewHash, Sha512WithGivenSaltVerifiesOnlyTheSamePassword) {
  auto made = password::new_sha512("password", test_salt());
  ASSERT_TRUE(made) << made.error();
  const auto& it = std::get<PasswordHash::Iterated>(made->kind);
  EXPECT_EQ(it.algorithm, "SHA-512");
  EXPECT_EQ(
      it.hash,
      "x01qKaF9y9cQwPxHrE46zKhOLAHXLgmWjpZRPwqjkl6tpT1Lq9JXlHzPvHxsy/q0gWkWsUumW+mgF2sVqd4VXQ==");
  EXPECT_EQ(it.salt, "AAECAwQFBgcICQoLDA0ODw==");
  EXPECT_EQ(it.spin_count, 100000u);

  EXPECT_EQ(verify(*made, "password"), true);
  for (std::string_view other : {"Password", "PASSWORD", "password ", "passwor", ""})
    EXPECT_EQ(verify(*made, other), false) << other;
}

TEST(ProtectionNewHash, SaltOfAnyLengthIsStoredAsGiven) {
  const Bytes salt = {0xFF, 0x00, 0x7E};
  // The record's own names for making and checking a hash.
  auto made = password::PasswordHash::new_sha512("x", salt);
  ASSERT_TRUE(made);
  EXPECT_EQ(std::get<PasswordHash::Iterated>(made->kind).salt, "/wB+");
  EXPECT_EQ(made->verify("x"), true);
  EXPECT_EQ(made->verify("X"), false);
}

TEST(ProtectionNewHash, FreshSaltEachTime) {
  auto a = password::hash_new_password("same password");
  auto b = password::hash_new_password("same password");
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();
  const auto& ia = std::get<PasswordHash::Iterated>(a->kind);
  const auto& ib = std::get<PasswordHash::Iterated>(b->kind);
  EXPECT_EQ(b64::decode(ia.salt)->size(), 16u);
  EXPECT_EQ(ia.salt.size(), 24u);
  EXPECT_EQ(ia.hash.size(), 88u);
  EXPECT_NE(ia.salt, ib.salt);
  EXPECT_NE(ia.hash, ib.hash);
  EXPECT_EQ(verify(*a, "same password"), true);
  EXPECT_EQ(verify(*b, "same password"), true);
}

int g_generator_calls = 0;
int failing_bytes(unsigned char*, int) {
  ++g_generator_calls;
  return 0;
}
int failing_status() {
  return 0;
}

// Without the secure generator no hash is made: no predictable salt stands in.
TEST(ProtectionNewHash, GeneratorFailureMakesNoHash) {
  RAND_METHOD failing{};
  failing.bytes = failing_bytes;
  failing.status = failing_status;
  ASSERT_EQ(RAND_set_rand_method(&failing), 1);
  auto made = password::hash_new_password("secret");
  auto salt = password::new_salt();
  RAND_set_rand_method(RAND_OpenSSL());
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "the secure random source failed");
  ASSERT_FALSE(salt);
  EXPECT_EQ(g_generator_calls, 2);
  EXPECT_TRUE(password::hash_new_password("secret"));
}

// The record and its stored form carry nothing of the plain password.
TEST(ProtectionNewHash, RecordHoldsNoPlainPassword) {
  const std::string secret = "correct horse battery staple";
  auto made = password::hash_new_password(secret);
  ASSERT_TRUE(made);
  const std::string json = core::to_json_text(*made, core::JsonStyle::Pretty);
  EXPECT_EQ(json.find(secret), std::string::npos);
  EXPECT_EQ(json.find("horse"), std::string::npos);
}

#if defined(__SANITIZE_ADDRESS__)
// Every heap block freed while `g_watching` is set is searched for the password, as UTF-8
// and as UTF-16LE: a copy left in freed memory is found there.
std::atomic<bool> g_watching{false};
std::atomic<int> g_leaks{0};
std::string g_utf8;
std::string g_utf16;

bool holds(const unsigned char* p, std::size_t n, const std::string& needle) {
  return std::search(p, p + n, needle.begin(), needle.end(), [](unsigned char a, char b) {
           return a == static_cast<unsigned char>(b);
         }) != p + n;
}

void on_malloc(const volatile void*, std::size_t) {}
void on_free(const volatile void* ptr) {
  if (!g_watching.load(std::memory_order_relaxed) || ptr == nullptr) return;
  const auto* p = const_cast<const unsigned char*>(static_cast<const volatile unsigned char*>(ptr));
  const std::size_t n = __sanitizer_get_allocated_size(ptr);
  if (holds(p, n, g_utf8) || holds(p, n, g_utf16)) g_leaks.fetch_add(1);
}
#endif

TEST(ProtectionNewHash, PasswordCopiesAreWipedBeforeRelease) {
#if defined(__SANITIZE_ADDRESS__)
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
  ASSERT_TRUE(installed);
  // Long enough that no copy fits inside a string object; one character needs two units.
  const std::string secret = "Unguessable \xE2\x82\xAC passphrase, spoken nowhere";
  g_utf8 = secret;
  g_utf16.clear();
  for (unsigned char c : std::string("Unguessable ")) {
    g_utf16.push_back(static_cast<char>(c));
    g_utf16.push_back('\0');
  }
  g_watching = true;
  auto made = password::hash_new_password(secret);
  ASSERT_TRUE(made);
  auto ok = verify(*made, secret);
  auto legacy = verify(PasswordHash{PasswordHash::Legacy{1}}, secret);
  auto sha256 = verify(stored_hash("SHA-256", DigestKind::Sha256, "other", 1), secret);
  g_watching = false;
  EXPECT_EQ(ok, true);
  EXPECT_TRUE(legacy);
  EXPECT_EQ(sha256, false);
  EXPECT_EQ(g_leaks.load(), 0);
#else
  GTEST_SKIP() << "needs the address sanitizer's free hook";
#endif
}

// --- Verification -----------------------------------------------------------------------------

TEST(ProtectionVerify, AlgorithmNamesFoldCaseAndUnderscore) {
  const struct {
    std::string_view name;
    DigestKind kind;
  } accepted[] = {{"SHA-512", DigestKind::Sha512}, {"sha-512", DigestKind::Sha512},
                  {"Sha_512", DigestKind::Sha512}, {"SHA-384", DigestKind::Sha384},
                  {"sha_384", DigestKind::Sha384}, {"sHa-256", DigestKind::Sha256}};
  for (const auto& c : accepted) {
    const PasswordHash h = stored_hash(std::string(c.name), c.kind, "pw", 5);
    EXPECT_EQ(verify(h, "pw"), true) << c.name;
    EXPECT_EQ(verify(h, "PW"), false) << c.name;
  }
  // A digest of another size under a supported name is a mismatch, not an error.
  EXPECT_EQ(verify(stored_hash("SHA-512", DigestKind::Sha256, "pw", 5), "pw"), false);

  for (std::string_view name : {"SHA512", " SHA-512", "SHA-512 ", "SHA-1", "MD5",
                                "SHA\xE2\x80\x91"
                                "512"}) {
    const PasswordHash h = stored_hash(std::string(name), DigestKind::Sha512, "pw", 5);
    EXPECT_EQ(error_of(verify(h, "pw")),
              "passwords hashed with " + std::string(name) + " aren't supported");
  }
}

TEST(ProtectionVerify, ChecksRunInTheirOrder) {
  const std::string good_hash = b64::encode(Bytes(64, 1));
  const std::string good_salt = b64::encode(test_salt());
  const struct {
    PasswordHash hash;
    std::string_view error;
  } cases[] = {
      {iterated_hash("", good_hash, good_salt, 1), password::kDamaged},
      // The empty name wins over an excessive count.
      {iterated_hash("", good_hash, good_salt, 20'000'000), password::kDamaged},
      {iterated_hash("SHA-512", "!!", "**", 10'000'001),
       "the password uses a spin count of 10000001, more than the 10000000 allowed"},
      {iterated_hash("SHA-512", good_hash, good_salt, 4'294'967'295u),
       "the password uses a spin count of 4294967295, more than the 10000000 allowed"},
      {iterated_hash("SHA-512", "ab*c", good_salt, 1), password::kDamaged},
      {iterated_hash("SHA-512", good_hash, "AAEC-w==", 1), password::kDamaged},
      {iterated_hash("SHA-512", good_hash, "AAEC_w==", 1), password::kDamaged},
      // Damaged base64 is found before the name is looked at.
      {iterated_hash("MD5", good_hash, "not base64!", 1), password::kDamaged},
      {iterated_hash("MD5", good_hash, good_salt, 1), "passwords hashed with MD5 aren't supported"},
  };
  for (const auto& c : cases) {
    const auto& it = std::get<PasswordHash::Iterated>(c.hash.kind);
    EXPECT_EQ(error_of(verify(c.hash, "pw")), c.error) << it.algorithm << " " << it.spin_count;
  }
}

TEST(ProtectionVerify, Base64WhiteSpaceAndPaddingAreIgnored) {
  PasswordHash h = stored_hash("SHA-512", DigestKind::Sha512, "pw", 2);
  auto& it = std::get<PasswordHash::Iterated>(h.kind);
  it.hash.insert(10, " \t\r\n");
  it.hash.insert(40, "==");
  it.salt = "AAEC AwQF\nBgcI\tCQoL==DA0ODw===";
  EXPECT_EQ(verify(h, "pw"), true);
}

TEST(ProtectionVerify, SpinCountAtTheCeilingIsComputed) {
  // Reference digest of "limit" with the test salt and ten million rounds.
  const PasswordHash h = iterated_hash(
      "SHA-512",
      "QGE0w6JeuH6WrSGIbuHqo/7zX9/c5gwMXwF1S8glbZBWWckcqtEDvNc33PUeRRsIocFdYybtJa/K6sNJFvfmWw==",
      b64::encode(test_salt()), password::kMaxSpinCount);
  EXPECT_EQ(verify(h, "limit"), true);
}

TEST(ProtectionVerify, LegacyHash) {
  const struct {
    std::string password;
    std::uint16_t hash;
  } cases[] = {
      {"", 0xCE4B},
      {"a", 0xCE88},
      {"abc", 0xCC1A},
      {"password", 0x83AF},
      // One character beyond the BMP: two code units, both in the sum and the count.
      {"\xF0\x9F\x98\x80", 0x8630},
      {"\xC3\x9Cn\xC3\xAF"
       "c\xC3\xB6"
       "d\xC3\xA9",
       0xBC44},
      // 80,000 code units: the count enters modulo 65,536.
      {[] {
         std::string s;
         for (int i = 0; i < 40000; ++i) s += "ab";
         return s;
       }(),
       65225},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(password::legacy_hash(c.password), c.hash) << c.password.size();
    EXPECT_EQ(verify(PasswordHash{PasswordHash::Legacy{c.hash}}, c.password), true);
    EXPECT_EQ(verify(PasswordHash{PasswordHash::Legacy{static_cast<std::uint16_t>(c.hash ^ 1)}},
                     c.password),
              false);
  }
  // The empty password is not special: it matches only 52811, never 0.
  EXPECT_EQ(verify(PasswordHash{PasswordHash::Legacy{0}}, ""), false);
  EXPECT_EQ(verify(PasswordHash{PasswordHash::Legacy{52811}}, ""), true);
}

// --- Stored form ------------------------------------------------------------------------------

TEST(ProtectionJson, KindsRoundTripAndAbsenceIsNull) {
  const PasswordHash hashes[] = {PasswordHash{PasswordHash::Legacy{52811}},
                                 iterated_hash("SHA-512", "aGFzaA==", "c2FsdA==", 100000)};
  EXPECT_EQ(core::to_json_text(hashes[0]), R"({"Legacy":52811})");
  EXPECT_EQ(core::to_json_text(hashes[1]),
            R"({"Iterated":{"algorithm":"SHA-512","hash":"aGFzaA==","salt":"c2FsdA==",)"
            R"("spin_count":100000}})");
  for (const auto& h : hashes) {
    EXPECT_EQ(record_from_text<PasswordHash>(core::to_json_text(h)), h);
    EXPECT_EQ(record_from_text<PasswordHash>(core::to_json_text(h, core::JsonStyle::Pretty)), h);
  }
  const std::optional<PasswordHash> none;
  EXPECT_EQ(core::to_json_text(none), "null");
  auto read = record_from_text<std::optional<PasswordHash>>("null");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, none);
}

TEST(ProtectionJson, ReaderFormsAndRefusals) {
  const auto expected = iterated_hash("SHA-512", "h", "s", 7);
  for (
      std::string_view text :
      {R"({"Iterated":["SHA-512","h","s",7]})",
       R"({ "Iterated" : {"spin_count":7,"salt":"s","extra":[1,{}],"hash":"h","algorithm":"SHA-512"} })"})
    EXPECT_EQ(record_from_text<PasswordHash>(text), expected) << text;

  const struct {
    std::string_view text;
    std::string_view error;  // a part of the message
  } refused[] = {
      {R"({"Iterated":["SHA-512","h","s"]})",
       "invalid length 3, expected struct variant PasswordHash::Iterated with 4 elements"},
      {R"({"Iterated":["SHA-512","h","s",7,8]})", ""},
      {R"({"Iterated":{"algorithm":"SHA-512","hash":"h","salt":"s"}})",
       "missing field `spin_count`"},
      {R"({"Iterated":{"algorithm":"a","algorithm":"a","hash":"h","salt":"s","spin_count":1}})",
       "duplicate field `algorithm`"},
      {R"({"Iterated":{"algorithm":"a","hash":"h","salt":"s","spin_count":-1}})", "u32"},
      {R"({"Iterated":{"algorithm":"a","hash":"h","salt":"s","spin_count":4294967296}})", "u32"},
      {R"({"Legacy":65536})", "u16"},
      {R"({"Legacy":-1})", "u16"},
      {R"("Legacy")", ""},
      {R"("Iterated")", ""},
      {R"({"legacy":1})", "unknown variant `legacy`"},
      {R"({"Legacy":1,"Iterated":{}})", ""},
  };
  for (const auto& c : refused) {
    auto r = record_from_text<PasswordHash>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.text << ": " << r.error();
  }
}

}  // namespace
}  // namespace tabrix::model
