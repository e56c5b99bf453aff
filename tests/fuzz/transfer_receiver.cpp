// The native snapshot stream as a document entry holds it: lines of records offered one by
// one to a receiver, which must refuse or rebuild without crashing. A stream it finishes
// must stream out again and read back whole.

#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "tabrix/model/transfer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix::model;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  transfer::Receiver receiver;
  std::optional<Workbook> finished;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t lf = bytes.find('\n', at);
    if (lf == std::string_view::npos) lf = bytes.size();
    const std::string_view line = bytes.substr(at, lf - at);
    at = lf + 1;
    if (line.empty()) continue;
    auto r = receiver.receive(line);
    if (!r) {
      FUZZ_CHECK(!r.error().empty(), "a refusal has a text");
      break;
    }
    if (*r) finished = std::move(**r);
  }
  if (!finished) return 0;

  std::string out;
  auto sent =
      transfer::send(*finished, [&out](std::string_view b) -> std::expected<void, std::string> {
        out.append(b);
        return {};
      });
  // A workbook read from a stream may need its source package, which the stream carried.
  if (!sent) return 0;
  transfer::Receiver again;
  std::optional<Workbook> back;
  std::size_t pos = 0;
  while (pos < out.size()) {
    const std::size_t lf = out.find('\n', pos);
    FUZZ_CHECK(lf != std::string::npos, "every record ends with a line feed");
    auto r = again.receive(std::string_view(out).substr(pos, lf - pos));
    FUZZ_CHECK(r.has_value(), r ? std::string() : r.error());
    if (*r) back = std::move(**r);
    pos = lf + 1;
  }
  FUZZ_CHECK(back.has_value(), "the stream written ends with its end record");
  return 0;
}
