// Passwords, tokens and one-time codes.
#include <gtest/gtest.h>

#include "team_server/secrets.h"
#include "team_server/totp.h"

namespace velora::team {
namespace {

// RFC 6238, appendix B: the SHA-1 rows, 8 digits, key "12345678901234567890".
TEST(Totp, MatchesTheRfcVectors) {
  const std::string key = "12345678901234567890";
  const struct {
    int64_t time;
    const char* code;
  } cases[] = {{59, "94287082"},         {1111111109, "07081804"}, {1111111111, "14050471"},
               {1234567890, "89005924"}, {2000000000, "69279037"}, {20000000000, "65353130"}};
  // The third argument sets the number of digits. The last row's time is past the 32-bit range, so
  // it exercises the int64_t time.
  for (const auto& c : cases) EXPECT_EQ(totp_at(key, c.time, 8), c.code) << c.time;
  // The six-digit codes the server takes are the last six digits of the same values.
  EXPECT_EQ(totp_at(key, 59), "287082");
}

// totp_match accepts the current 30-second step and one step either side. At now, that is steps
// 37037036 to 37037038, so codes made 60 seconds away are two steps off and refused.
TEST(Totp, AcceptsOneStepEitherSideAndNoMore) {
  const std::string key = "12345678901234567890";
  const int64_t now = 1111111111;  // step 37037037
  const struct {
    int64_t code_time;
    bool matches;
  } cases[] = {
      {now, true}, {now - 30, true}, {now + 30, true}, {now - 60, false}, {now + 60, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(totp_match(key, totp_at(key, c.code_time), now).has_value(), c.matches)
        << c.code_time - now;
  }
  // A match yields the matched step number, not just true: a code from 30 seconds earlier gives
  // now / 30 - 1 = 37037036.
  EXPECT_EQ(totp_match(key, totp_at(key, now - 30), now), now / 30 - 1);
  // Inputs of five or seven digits never match; only six-digit codes are taken.
  EXPECT_FALSE(totp_match(key, "12345", now));
  EXPECT_FALSE(totp_match(key, "1234567", now));
}

// Encoding writes upper-case letters. Decoding ignores case and spaces, and any character outside
// the alphabet, such as '1', makes it return no value.
TEST(Totp, Base32RoundTripsAndRefusesOtherLetters) {
  EXPECT_EQ(base32_encode("12345678901234567890"), "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
  EXPECT_EQ(base32_decode("gezd gnbv gy3t qojq gezd gnbv gy3t qojq"), "12345678901234567890");
  EXPECT_FALSE(base32_decode("GEZ1"));
  // A random 20-byte key must come back byte for byte after encoding and decoding.
  const std::string raw = random_raw(20);
  EXPECT_EQ(base32_decode(base32_encode(raw)), raw);
}

// The space in the account becomes %20 while '@' stays as is. The issuer appears both as the label
// prefix and as a query field, and the algorithm, digits and period are fixed.
TEST(Totp, OtpauthAddressNamesIssuerAndAccount) {
  EXPECT_EQ(otpauth_uri("Velora", "ann smith@x.test", "ABC"),
            "otpauth://totp/Velora:ann%20smith@x.test?secret=ABC&issuer=Velora&algorithm=SHA1&"
            "digits=6&period=30");
}

TEST(Passwords, HashVerifiesOnlyItsOwnPassword) {
  // A low cost keeps the test fast; the three cost numbers are written, in order, after "scrypt$"
  // in the stored text.
  const ScryptCost cheap{1u << 10, 8, 1};
  const std::string stored = hash_password("correct horse battery", cheap);
  EXPECT_TRUE(stored.starts_with("scrypt$1024$8$1$"));
  // The stored text must not contain the password itself.
  EXPECT_EQ(stored.find("correct"), std::string::npos);
  EXPECT_TRUE(verify_password("correct horse battery", stored));
  EXPECT_FALSE(verify_password("correct horse batterz", stored));
  // The same password hashes differently each time (salted).
  EXPECT_NE(hash_password("correct horse battery", cheap), stored);
}

// verify_password answers false, without throwing, for text that has missing fields, names another
// scheme, has an oversized first cost, or has a salt that is not valid encoding.
TEST(Passwords, MalformedStoredTextNeverMatches) {
  for (const char* bad : {"", "scrypt", "scrypt$1024$8$1$AAAA", "bcrypt$1$2$3$AAAA$BBBB",
                          "scrypt$3000000$8$1$AAAA$BBBB", "scrypt$1024$8$1$!!$BBBB"}) {
    EXPECT_FALSE(verify_password("anything at all", bad)) << bad;
  }
}

// A token is 43 characters with no '+', '/' or '=', so it needs no escaping in a URL query.
TEST(Tokens, AreLongRandomAndStoredAsDigests) {
  const std::string a = random_token();
  EXPECT_EQ(a.size(), 43u);
  EXPECT_EQ(a.find_first_of("+/="), std::string::npos);
  EXPECT_NE(random_token(), a);
  // digest gives 64 lower-case hex characters, the length the session table is checked for in the
  // sign-in tests.
  EXPECT_EQ(digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string code = random_digits(6);
  EXPECT_EQ(code.size(), 6u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
}

// A recovery code is two five-character groups around '-'. Normalising an upper-cased copy, with a
// leading space and a space in place of the dash, must give the same result as normalising the
// original.
TEST(Tokens, RecoveryCodesReadTheSameHoweverTyped) {
  const std::string code = random_recovery_code();
  ASSERT_EQ(code.size(), 11u);
  EXPECT_EQ(code[5], '-');
  std::string upper = code;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(normalise_recovery_code(" " + upper.substr(0, 5) + " " + upper.substr(6)),
            normalise_recovery_code(code));
}

}  // namespace
}  // namespace velora::team
