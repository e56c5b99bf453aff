#include "tabrix/model/base64.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>

using namespace tabrix::model;
using tabrix::core::JsonStyle;
using tabrix::core::JsonWriter;

namespace {

Bytes bytes_of(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

std::string text_of(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// A record holding the three field forms, as records of the model hold them.
struct Holder {
  Bytes data;
  SharedBytes package;
  SharedBytes macros;  // optional
};

JsonResult<void> json_read(JsonIn& in, Holder& h) {
  return read_record(in, "Holder", b64::field("data", h.data),
                     b64::shared::field("package", h.package), b64::opt::field("macros", h.macros));
}

std::string write_holder(const Holder& h) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("data");
  b64::serialize(w, h.data);
  w.key("package");
  b64::shared::serialize(w, h.package);
  w.key("macros");
  b64::opt::serialize(w, h.macros);
  w.end_object();
  EXPECT_TRUE(w.finish());
  return out;
}

}  // namespace

TEST(Base64, EncodesInGroupsOfThreeWithPadding) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"abcd", "YWJjZA=="},
      {"\xff\xfe\xfd", "//79"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& [raw, text] : cases) {
    EXPECT_EQ(b64::encode(bytes_of(raw)), text) << text;
    auto back = b64::decode(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(text_of(*back), raw) << text;
  }
}

TEST(Base64, DecodingSkipsWhiteSpaceAndPaddingAnywhereAndDropsLeftoverBits) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"QUJD", "ABC"},
      {"QQ==", "A"},
      {"QQ", "A"},
      {"Q", ""},
      {"QUJD\nREVG", "ABCDEF"},
      {"QU=JD", "ABC"},
      {" Q U\tJ\rD\f", "ABC"},
      {"QUJD====REVG", "ABCDEF"},
      {"====", ""},
      {"QR==", "A"},  // non-zero leftover bits are not checked
  };
  for (const auto& [text, raw] : cases) {
    auto got = b64::decode(text);
    ASSERT_TRUE(got) << text;
    EXPECT_EQ(text_of(*got), raw) << text;
  }
}

TEST(Base64, DecodingRefusesCharactersOutsideTheAlphabet) {
  using namespace std::string_view_literals;
  for (std::string_view text :
       {"QUJD!"sv, "QU-J"sv, "QU_J"sv, "QUJ\v"sv, "QUJ\xc3\xa9"sv, "QU\0J"sv})
    EXPECT_FALSE(b64::decode(text)) << text;
}

TEST(Base64, RoundTripsEveryLengthAndByteValue) {
  std::mt19937 rng(7);
  Bytes b;
  for (int n = 0; n < 300; ++n) {
    auto text = b64::encode(b);
    EXPECT_EQ(text.size(), (b.size() + 2) / 3 * 4);
    auto back = b64::decode(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, b);
    // Line breaks at any position (MIME writers break at 76) change nothing.
    std::string broken;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (i % (n % 7 + 1) == 0) broken += "\r\n";
      broken += text[i];
    }
    auto from_broken = b64::decode(broken);
    ASSERT_TRUE(from_broken);
    EXPECT_EQ(*from_broken, b);
    b.push_back(static_cast<std::uint8_t>(rng()));
  }
}

TEST(Base64, FieldFormsRoundTripThroughRecords) {
  Holder h;
  h.data = bytes_of("abc");
  h.package = SharedBytes::make(bytes_of("\x01\x02"));
  const std::string json = write_holder(h);
  EXPECT_EQ(json, R"({"data":"YWJj","package":"AQI=","macros":null})");

  auto back = record_from_text<Holder>(json);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(text_of(back->data), "abc");
  ASSERT_TRUE(back->package);
  EXPECT_EQ(*back->package, *h.package);
  EXPECT_FALSE(back->macros);

  h.macros = SharedBytes::make(bytes_of("m"));
  back = record_from_text<Holder>(write_holder(h));
  ASSERT_TRUE(back) << back.error();
  ASSERT_TRUE(back->macros);
  EXPECT_EQ(text_of(*back->macros), "m");
  EXPECT_EQ(back->macros.use_count(), 1u);

  // An absent optional field is none; the positional form needs its element.
  back = record_from_text<Holder>(R"({"data":"","package":""})");
  ASSERT_TRUE(back) << back.error();
  EXPECT_FALSE(back->macros);
  EXPECT_TRUE(back->data.empty());
}

TEST(Base64, FieldFailures) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"data":"YW-j","package":""})", "invalid base64 at line 1 column 14"},
      {R"({"data":"YWJj","package":"A_=="})", "invalid base64 at line 1 column 31"},
      {R"({"data":"","package":"","macros":"!"})", "invalid base64 at line 1 column 36"},
      {R"({"data":null,"package":""})",
       "invalid type: null, expected a string at line 1 column 12"},
      {R"({"data":[1],"package":""})",
       "invalid type: sequence, expected a string at line 1 column 8"},
      {R"({"data":"","package":null})",
       "invalid type: null, expected a string at line 1 column 25"},
      {R"({"data":"","package":"","macros":5})",
       "invalid type: integer `5`, expected a string at line 1 column 34"},
      {R"(["",""])", "invalid length 2, expected struct Holder with 3 elements at line 1 column 7"},
  };
  for (const auto& [json, error] : cases) {
    auto r = record_from_text<Holder>(json);
    ASSERT_FALSE(r) << json;
    EXPECT_EQ(r.error(), error) << json;
  }
}

TEST(Base64, ParsedValues) {
  auto ok = b64::deserialize(nlohmann::json("QUJD"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(text_of(*ok), "ABC");
  auto bad = b64::deserialize(nlohmann::json("QU*D"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid base64");
  auto number = b64::deserialize(nlohmann::json(12));
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error(), "invalid type: integer `12`, expected a string");
}
