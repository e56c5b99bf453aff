// The native package: what the writer puts in, and everything the reader refuses.
#include <gtest/gtest.h>
#include <zip.h>

#include <nlohmann/json.hpp>

#include "file_fixture.hpp"
#include "tabrix/engine/io.hpp"
#include "tabrix/engine/io_qarnc.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::engine::io::qarnc {
namespace {

using test::bytes_of;
using test::RawEntry;
using Json = nlohmann::json;

std::string png(std::uint32_t w, std::uint32_t h, char fill = 'p') {
  std::string s = "\x89PNG\r\n\x1a\n";
  s += std::string(8, '\0');
  for (std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  s += std::string(40, fill);
  return s;
}

model::Image picture(std::uint32_t id, std::string mime, const std::string& bytes) {
  model::Image img;
  img.id = id;
  img.mime = std::move(mime);
  img.data = model::SharedBytes::make(bytes_of(bytes));
  return img;
}

model::Workbook sample_book() {
  model::Workbook wb;
  model::Sheet& s = wb.sheets[0].make_mut();
  s.set_value(0, 0, core::Value::number(4));
  s.set_value(1, 0, core::Value::text("hello"));
  s.images.push_back(picture(1, "image/png", png(2, 2)));
  wb.sheets.push_back(core::Shared<model::Sheet>::make("Two"));
  model::Sheet& t = wb.sheet_mut(1)[0];
  t.images.push_back(picture(2, "image/png", png(2, 2)));     // same bytes, same extension
  t.images.push_back(picture(3, "image/x-icon", png(2, 2)));  // same bytes, other extension
  wb.source_path = "/somewhere/book.qarnc";
  wb.source_dir = "/somewhere";
  return wb;
}

Conversation sample_conversation() {
  Conversation c;
  c.draft = "next question";
  Message user;
  user.role = "user";
  user.content = "sum it";
  Message answer;
  answer.role = "assistant";
  answer.content = "done";
  ai::Plan plan;
  plan.version = 1;
  plan.intent = ai::Intent::Edit;
  plan.operations.push_back(ai::Operation{"op1", "", "", "cell.set", R"({"cell":"B1"})", {}});
  answer.plan = plan;
  answer.inserted = true;
  answer.applied_operations = {"op1"};
  c.entries = {user, answer};
  return c;
}

// The entries of a package, in archive order.
std::vector<RawEntry> unpack(const Bytes& bytes) {
  std::vector<RawEntry> out;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  EXPECT_NE(z, nullptr);
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string data(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    if (st.size) zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    out.push_back({st.name, data, std::nullopt});
  }
  zip_discard(z);
  return out;
}

RawEntry* find(std::vector<RawEntry>& entries, std::string_view name) {
  for (RawEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

// The manifest's records of the stream and the conversation brought in line with the
// entries, so a test can change the content behind a digest that still matches.
void reseal(std::vector<RawEntry>& entries) {
  Json m = Json::parse(find(entries, "manifest.json")->data);
  for (const char* key : {"document", "conversations"}) {
    const std::string& data = find(entries, m[key]["path"].get<std::string>())->data;
    m[key]["size"] = data.size();
    m[key]["sha256"] = hash(bytes_of(data));
  }
  find(entries, "manifest.json")->data = m.dump();
}

std::string refusal(const Bytes& bytes) {
  auto r = read_inner(bytes);
  return r ? std::string("read") : r.error().text();
}

TEST(NativePackage, RoundTripKeepsPicturesConversationAndTheDocument) {
  const model::Workbook wb = sample_book();
  const Conversation conv = sample_conversation();
  auto bytes = write(wb, conv);
  ASSERT_TRUE(bytes) << bytes.error().text();

  const auto entries = unpack(*bytes);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  const std::string digest = hash(bytes_of(png(2, 2)));
  EXPECT_EQ(names,
            (std::vector<std::string>{"manifest.json", "document.ndjson", "conversations.json",
                                      "assets/" + digest + ".bin", "assets/" + digest + ".png"}));
  const Json manifest = Json::parse(entries[0].data);
  ASSERT_EQ(manifest["images"].size(), 3u);
  EXPECT_EQ(manifest["images"][0]["part"], manifest["images"][1]["part"]);
  EXPECT_EQ(manifest["images"][0]["pixel_size"], Json::parse("[2,2]"));
  EXPECT_EQ(entries[1].data.find("somewhere"), std::string::npos) << "no source path or folder";

  // The document handed in is as it was.
  EXPECT_EQ(wb.sheets[0]->images[0].data->size(), png(2, 2).size());
  EXPECT_EQ(wb.source_path, std::filesystem::path("/somewhere/book.qarnc"));

  auto back = read_inner(*bytes);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->conversation, conv);
  EXPECT_EQ(back->workbook.sheets[0]->value(0, 0), core::Value::number(4));
  EXPECT_EQ(back->workbook.sheets[0]->value(1, 0), core::Value::text("hello"));
  ASSERT_EQ(back->workbook.sheets[1]->images.size(), 2u);
  EXPECT_EQ(*back->workbook.sheets[1]->images[1].data, bytes_of(png(2, 2)));
  EXPECT_EQ(back->workbook.sheets[1]->images[1].mime, "image/x-icon");
  EXPECT_TRUE(
      back->workbook.sheets[0]->images[0].data.same(back->workbook.sheets[1]->images[0].data))
      << "one asset, one buffer";
}

TEST(NativePackage, APlainWorkbookHasExactlyThreeEntries) {
  auto bytes = write(model::Workbook(), Conversation{});
  ASSERT_TRUE(bytes);
  const auto entries = unpack(*bytes);
  ASSERT_EQ(entries.size(), 3u);
  const Json m = Json::parse(entries[0].data);
  EXPECT_EQ(m["images"], Json::array());
  EXPECT_EQ(entries[0].data.substr(0, 50), R"({"format":"QARN_DORU","version":1,"mode":"normal",)");
  EXPECT_EQ(entries[2].data, R"({"draft":"","entries":[],"template":false})");
}

TEST(NativePackage, AssetNamesAndSavedAtTexts) {
  const std::string hex(64, 'A');
  EXPECT_TRUE(is_asset_name("assets/" + hex + ".png"));
  EXPECT_FALSE(is_asset_name("assets/" + hex.substr(1) + ".png"));
  EXPECT_FALSE(is_asset_name("assets/" + hex + ".jpeg"));
  EXPECT_FALSE(is_asset_name("assets/sub/" + hex + ".png"));
  EXPECT_FALSE(is_asset_name("assets/" + hex + ".png.png"));
  EXPECT_EQ(asset_extension("image/jpg"), "bin");
  EXPECT_EQ(asset_extension("image/jpeg"), "jpg");
  EXPECT_EQ(rfc3339_utc(0, 0), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(rfc3339_utc(86399, 500'000'000), "1970-01-01T23:59:59.500+00:00");
  EXPECT_EQ(rfc3339_utc(1, 1000), "1970-01-01T00:00:01.000001+00:00");
  EXPECT_EQ(rfc3339_utc(1, 7), "1970-01-01T00:00:01.000000007+00:00");
}

// Every way a package is refused, each made from a good one by one change.
TEST(NativePackage, TheReaderRefusesEachBrokenRule) {
  auto good = write(sample_book(), sample_conversation());
  ASSERT_TRUE(good);
  const std::vector<RawEntry> base = unpack(*good);
  const std::string digest = hash(bytes_of(png(2, 2)));
  using Edit = std::function<void(std::vector<RawEntry>&)>;
  auto manifest_edit = [](std::function<void(Json&)> f) -> Edit {
    return [f](std::vector<RawEntry>& e) {
      Json m = Json::parse(find(e, "manifest.json")->data);
      f(m);
      find(e, "manifest.json")->data = m.dump();
    };
  };
  auto stream_edit = [](std::function<void(std::string&)> f) -> Edit {
    return [f](std::vector<RawEntry>& e) {
      f(find(e, "document.ndjson")->data);
      reseal(e);
    };
  };
  struct Case {
    const char* what;
    Edit edit;
    std::string text;
  };
  const std::string p = "QARN DORU document: ";
  const Case cases[] = {
      {"unchanged", [](auto&) {}, "read"},
      {"two entries", [](auto& e) { e.resize(2); }, p + "Invalid package entry count"},
      {"manifest twice", [](auto& e) { e.push_back(e[0]); },
       p + "Duplicate or oversized package entry"},
      {"a folder entry",
       [](auto& e) {
         e.push_back({"assets/", "", std::nullopt});
       },
       p + "Duplicate or oversized package entry"},
      {"mimetype",
       [](auto& e) {
         e.push_back({"mimetype", "x", std::nullopt});
       },
       p + "Unexpected package path"},
      {"manifest over its cap",
       [](auto& e) {
         e[0].data.append(4'194'305 - e[0].data.size(), ' ');
         e[0].declared = 10;
       },
       p + "Package part is too large"},
      {"declared sizes over 64 MiB", [](auto& e) { e[1].declared = 67'108'864; },
       p + "Duplicate or oversized package entry"},
      {"no manifest", [](auto& e) { e[0].name = "assets/" + std::string(64, '0') + ".bin"; },
       p + "Missing manifest"},
      {"an unknown manifest key", manifest_edit([](Json& m) { m["extra"] = 1; }),
       p + "unknown field `extra`, expected one of `format`, `version`, `mode`, `saved_at`, "
           "`document`, `conversations`, `images` at line 1 column "},
      {"no mode", manifest_edit([](Json& m) { m.erase("mode"); }),
       p + "missing field `mode` at line 1 column "},
      {"version 2", manifest_edit([](Json& m) { m["version"] = 2; }),
       p + "Unsupported document format or version"},
      {"format in lower case", manifest_edit([](Json& m) { m["format"] = "qarn_doru"; }),
       p + "Unsupported document format or version"},
      {"another saved_at", manifest_edit([](Json& m) { m["saved_at"] = "whenever"; }), "read"},
      {"upper-case digest", manifest_edit([](Json& m) {
         std::string d = m["document"]["sha256"];
         for (char& c : d) c = static_cast<char>(std::toupper(c));
         m["document"]["sha256"] = d;
       }),
       p + "Part size or digest mismatch"},
      {"a changed stream", [](auto& e) { find(e, "document.ndjson")->data[5] ^= 1; },
       p + "Part size or digest mismatch"},
      {"a changed picture", [&](auto& e) { find(e, "assets/" + digest + ".png")->data[30] ^= 1; },
       p + "Part size or digest mismatch"},
      {"a cut stream",
       stream_edit([](std::string& s) { s.resize(s.rfind('\n', s.size() - 2) + 1); }),
       p + "Incomplete workbook"},
      {"an empty line", stream_edit([](std::string& s) { s.insert(s.find('\n') + 1, "\n"); }),
       "read"},
      {"a repeated picture", manifest_edit([](Json& m) {
         m["images"][1]["sheet"] = 0;
         m["images"][1]["index"] = 0;
       }),
       p + "Invalid image reference"},
      {"a wrong pixel size",
       manifest_edit([](Json& m) { m["images"][0]["pixel_size"] = Json::parse("[1,1]"); }),
       p + "Image dimensions mismatch"},
      {"a missing picture", manifest_edit([](Json& m) { m["images"][2]["index"] = 9; }),
       p + "Missing image object"},
      {"a picture of another id", manifest_edit([](Json& m) { m["images"][0]["id"] = 77; }),
       p + "Image object mismatch"},
      {"an unreferenced asset",
       [](auto& e) {
         e.push_back({"assets/" + std::string(64, 'c') + ".gif", "GIF", std::nullopt});
       },
       p + "Unreferenced or missing image"},
      {"a picture without a record", manifest_edit([](Json& m) { m["images"].erase(2); }),
       p + "Unreferenced or missing image"},
  };
  for (const Case& c : cases) {
    std::vector<RawEntry> entries = base;
    c.edit(entries);
    const std::string got = refusal(test::raw_zip(entries));
    if (c.text.ends_with("column "))
      EXPECT_TRUE(got.starts_with(c.text)) << c.what << ": " << got;
    else
      EXPECT_EQ(got, c.text) << c.what;
  }
  Bytes big(67'108'865, 0);
  EXPECT_EQ(refusal(big), p + "File exceeds 64 MiB");
}

TEST(NativePackage, WriterLimits) {
  model::Workbook wb;
  model::Sheet& s = wb.sheets[0].make_mut();
  const auto shared = model::SharedBytes::make(bytes_of("x"));
  for (std::uint32_t i = 0; i < 10'001; ++i) {
    model::Image img;
    img.id = i + 1;
    img.mime = "image/png";
    img.data = shared;
    s.images.push_back(img);
  }
  auto many = write(wb, Conversation{});
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().text(), "QARN DORU document: Too many images");
  s.images.resize(10'000);
  EXPECT_TRUE(write(wb, Conversation{})) << "10,000 pass";

  model::Workbook heavy;
  heavy.sheets[0].make_mut().images.push_back(
      picture(1, "image/png", std::string(67'108'864, 'z')));
  auto full = write(heavy, Conversation{});
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().text(), "QARN DORU document: Document exceeds its size limit")
      << "the pictures leave the stream no room";
}

TEST(NativePackage, PasswordsAndCompoundFilesSayWhatIsMissing) {
  Bytes compound = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0};
  const std::string unsupported =
      "'b.qarnc' uses password encryption, which QARN DORU can't open yet. Remove the password "
      "in Excel and try again.";
  for (const std::optional<std::string>& password :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("pw")}) {
    auto r = read_password_input("b.qarnc", compound, password);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), unsupported);
  }
}

// The header's style and pivot keys decide whether a document predates the minor font.
TEST(NativePackage, PresencePassOverTheHeader) {
  auto header = [](std::string styles, std::string sheets, std::string dxfs = "") {
    return R"({"Header":{"other":[1,{"x":2}],"workbook":{"styles":{"styles":[)" + styles +
           R"(]},"sheets":[)" + sheets + "]}" + dxfs + "}}\n{\"Done\":null}\n";
  };
  const std::string pivot = R"({"pivots":[{"id":7,"formats":[{"format":{"style":{"font":{}}}}]}]})";
  struct Case {
    std::string stream;
    bool legacy;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> pivots;
  };
  const Case cases[] = {
      {header(R"({"font":{}},{"font":{"minor":null}})", pivot), true, {{0, 7}}},
      {header(R"({"font":{}},{"font":{"minor":false}})", pivot), false, {}},
      {header(R"({"font":{}})", R"({"pivots":[{"id":7,"enable_show_details":true}]})"), true, {}},
      {header(R"({"font":{}})", pivot,
              R"(,"pivot_dxfs":[[0,0,1,{"style":{"font":{"minor":true}}}]])"),
       true,
       {}},
      {header(R"({"font":{}})", "{},{}" + std::string(",") + pivot), true, {{2, 7}}},
      {header("", pivot), false, {}},
  };
  for (const Case& c : cases) {
    auto r = native_field_presence(c.stream);
    ASSERT_TRUE(r) << c.stream << ": " << r.error().text();
    EXPECT_EQ(r->legacy_fonts, c.legacy) << c.stream;
    EXPECT_EQ(r->pivots, c.pivots) << c.stream;
  }
  EXPECT_EQ(native_field_presence("\n\n").error().text(),
            "QARN DORU document: Missing native header");
  EXPECT_FALSE(native_field_presence(R"({"Header":{"workbook":{"styles":{"styles":[]}}}})"))
      << "sheets are required";
}

}  // namespace
}  // namespace tabrix::engine::io::qarnc
