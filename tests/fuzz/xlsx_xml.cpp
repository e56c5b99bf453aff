// The package XML parser. Whole-text and block-wise reading must agree: the same tree, or
// the same failure, whatever the block size the reader delivers (the reader form keeps a
// window of the input and must give the same answers at every block boundary).

#include <algorithm>
#include <cstring>

#include "fuzz_check.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace {

using namespace tabrix::xlsx;

class Trickle final : public xml::ByteReader {
 public:
  Trickle(std::string_view data, std::size_t step) : data_(data), step_(step) {}
  tabrix::core::ReadResult read(std::span<std::byte> buf) override {
    const std::size_t n = std::min({buf.size(), step_, data_.size() - at_});
    std::memcpy(buf.data(), data_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string_view data_;
  std::size_t step_;
  std::size_t at_ = 0;
};

std::size_t count(const xml::El& e) {
  std::size_t n = 1;
  for (const xml::El& c : e.children) n += count(c);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view names[] = {"row", "si"};
  std::size_t whole_streamed = 0;
  auto whole = xml::parse_streaming(text, names, [&](xml::El&& e) -> Result<void> {
    whole_streamed += count(e);
    return {};
  });
  for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    Trickle reader(text, step);
    std::size_t streamed = 0;
    auto again = xml::parse_reader(reader, names, [&](xml::El&& e) -> Result<void> {
      streamed += count(e);
      return {};
    });
    FUZZ_CHECK(whole.has_value() == again.has_value(),
               "block-wise reading disagrees on success: " + tabrix::fuzz::escaped(text));
    if (whole) {
      FUZZ_CHECK(*whole == *again,
                 "block-wise reading builds another tree: " + tabrix::fuzz::escaped(text));
      FUZZ_CHECK(streamed == whole_streamed, "block-wise reading streams other elements");
    } else {
      FUZZ_CHECK(whole.error().kind == again.error().kind, "block-wise reading fails differently");
    }
  }
  if (whole) {
    // Accessors never fail on what the parser built.
    (void)whole->attr_f64("v");
    (void)whole->attr_u32("r");
    (void)xml::decode_xstring(whole->text);
    (void)xml::rich_text(*whole);
  }
  return 0;
}
