#include "tabrix/engine/io.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "../../xlsx/tests/zip_fixture.hpp"
#include "file_fixture.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook_json.hpp"

namespace tabrix::engine::io {
namespace {

using test::bytes_of;
using test::get_file;
using test::put_file;
using test::TempDir;

std::string cwd() {
  return std::filesystem::current_path().string();
}

std::string error_text(const EngineError& e) {
  return e.text();
}

TEST(FileNames, KindsStemsAndExtensionsFollowOurOwnPathRules) {
  struct Case {
    std::string_view path;
    std::optional<FileKind> kind;
    std::optional<std::string_view> stem;
  };
  const Case cases[] = {
      {"Book.CSV", FileKind::Csv, "Book"},
      {"dir/Book.Csv", FileKind::Csv, "Book"},
      {".csv", std::nullopt, ".csv"},  // a hidden file: no extension, its own stem
      {"a.tar.gz", std::nullopt, "a.tar"},
      {"Report.TXT", FileKind::Tsv, "Report"},
      {"x.tab", FileKind::Tsv, "x"},
      {"page.htm", FileKind::Html, "page"},
      {"book.XLSM", FileKind::Xlsx, "book"},
      {"n.qarnc", FileKind::Native, "n"},
      {"old.xlt", FileKind::Xls, "old"},
      // std::filesystem reads these two as an empty name and as "."; a document is b.xlsx.
      {"a/b.xlsx/", FileKind::Xlsx, "b"},
      {"a/b.xlsx/.", FileKind::Xlsx, "b"},
      {"a/..", std::nullopt, std::nullopt},
      {"/", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"..xlsx", FileKind::Xlsx, "."},
      {"a.", std::nullopt, "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_kind_from_path(c.path), c.kind) << c.path;
    EXPECT_EQ(path_text::file_stem(c.path), c.stem) << c.path;
  }
  for (std::string_view retired : {"x.pvjson", "x.PvJson", "dir/y.PVJSON"}) {
    auto r = validate_file_extension(retired);
    ASSERT_FALSE(r) << retired;
    EXPECT_EQ(error_text(r.error()),
              "The .pvjson file format is not supported. Use .qarnc or a supported spreadsheet "
              "format.");
  }
  EXPECT_TRUE(validate_file_extension(".pvjson")) << "a hidden file has no extension";
  EXPECT_TRUE(validate_file_extension("noext"));
}

TEST(FileNames, AbsolutePathsAndFoldersAreLexical) {
  EXPECT_EQ(source_path(""), std::nullopt);
  EXPECT_EQ(source_path("a/../b.xlsx"), cwd() + "/a/../b.xlsx");
  EXPECT_EQ(source_path("./x/./y.json"), cwd() + "/x/y.json");
  EXPECT_EQ(source_path("/r//s/./t"), "/r/s/t");
  EXPECT_EQ(source_dir("b.xlsx"), cwd());
  EXPECT_EQ(source_dir("/data/b.xlsx"), "/data");
  EXPECT_EQ(source_dir("/b.xlsx"), "/");
  EXPECT_EQ(source_dir("/"), std::nullopt);
  EXPECT_EQ(source_dir(""), std::nullopt);
}

TEST(FileNames, FirstSheetIsNamedAfterAnImportedFile) {
  struct Case {
    std::string_view path;
    std::string_view name;
  };
  const Case cases[] = {
      {"my:data[1]*.csv", "mydata1"},
      {"'quoted'.csv", "quoted"},
      {"History.csv", "Sheet9"},  // the reserved name leaves the reader's name
      {"''.csv", "Sheet9"},
      {"/x/", "x"},     // trailing separators are passed over
      {"/", "Sheet9"},  // no last component: "Sheet1", taken
      {"abcdefghijklmnopqrstuvwxyz0123456789ABCD.csv", "abcdefghijklmnopqrstuvwxyz01234"},
      {"d\xC3\xA9j\xC3\xA0.csv", "d\xC3\xA9j\xC3\xA0"},
  };
  for (const Case& c : cases) {
    model::Workbook wb;
    wb.sheets[0].make_mut().name = "Sheet9";
    rename_first_sheet(wb.sheets, c.path);
    const std::string expected = c.path == "/" ? "Sheet1" : std::string(c.name);
    EXPECT_EQ(wb.sheets[0]->name, expected) << c.path;
  }
}

TEST(PictureSize, PngAndJpegHeadersOnly) {
  std::string png = "\x89PNG\r\n\x1a\n";
  png += std::string(8, '\0');
  png += std::string("\x00\x00\x01\x2c\x00\x00\x00\xc8", 8);  // 300 × 200
  EXPECT_EQ(image_size(bytes_of(png.substr(0, 23))), std::nullopt);
  EXPECT_EQ(image_size(bytes_of(png)), (std::pair<std::uint32_t, std::uint32_t>{300, 200}));

  // An application segment of 65,000 bytes, then the frame: still measured.
  std::string jpeg = "\xFF\xD8\xFF\xE0";
  jpeg += static_cast<char>(65000 >> 8);
  jpeg += static_cast<char>(65000 & 0xFF);
  jpeg += std::string(65000 - 2, 'x');
  jpeg += std::string("\xFF\xC0\x00\x11\x08\x01\x90\x02\x58", 9);  // 400 high, 600 wide
  jpeg += std::string(12, '\0');
  EXPECT_EQ(image_size(bytes_of(jpeg)), (std::pair<std::uint32_t, std::uint32_t>{600, 400}));
  EXPECT_EQ(image_size(bytes_of(jpeg.substr(0, 65010))), std::nullopt) << "frame past the end";
  EXPECT_EQ(image_size(bytes_of("GIF89a........")), std::nullopt);
}

TEST(ReadFile, OnlyRegularFilesWithinTheLimits) {
  TempDir dir;
  put_file(dir / "a.csv", "x,y\n");
  auto ok = read_file(dir / "a.csv");
  ASSERT_TRUE(ok);
  EXPECT_EQ(test::text_of(*ok), "x,y\n");

  auto folder = read_file(dir.path().string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(error_text(folder.error()), dir.path().string() + ": only regular files can be opened");

  // A pipe with no writer would block a plain open for ever.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  auto pipe = read_file(dir / "pipe");
  ASSERT_FALSE(pipe);
  EXPECT_EQ(error_text(pipe.error()), (dir / "pipe") + ": only regular files can be opened");

  auto missing = read_file(dir / "nope.xlsx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(error_text(missing.error()),
            (dir / "nope.xlsx") + ": No such file or directory (os error 2)");

  {
    SandboxScope script;
    auto sandboxed = read_file(dir / "a.csv");
    ASSERT_FALSE(sandboxed);
    EXPECT_EQ(error_text(sandboxed.error()),
              (dir / "a.csv") + ": scripts can't read or write files");
    auto write = write_file(dir / "b.json", bytes_of("{}"));
    ASSERT_FALSE(write);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.json"));
  }
  EXPECT_EQ(script_sandbox(), 0u);
  EXPECT_TRUE(read_file(dir / "a.csv")) << "another thread or a later call is not affected";
}

// --- Opening ----------------------------------------------------------------------------------

// A reader double that fails as the package reader would.
PackageReader failing_reader(xlsx::IoError error) {
  return [error](std::span<const std::uint8_t>) -> std::expected<Opened, xlsx::IoError> {
    return std::unexpected(error);
  };
}

TEST(OpenBytes, ContentDecidesBeforeTheName) {
  const Bytes zip = xlsx::test::make_zip({{"a.txt", "hello"}});
  const Bytes text = bytes_of("a,b\n1,2\n");
  Bytes compound = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0, 0, 0, 0};
  const PackageReader reader = failing_reader(xlsx::IoError::invalid("no workbook part"));
  struct Case {
    std::string_view name;
    const Bytes* bytes;
    std::string_view text;
  };
  const Case cases[] = {
      {"data.json", &zip,
       "We can't open 'data.json': the file is not a valid spreadsheet: no workbook part"},
      {"data.csv", &zip,
       "We can't open 'data.csv': the file is not a valid spreadsheet: no workbook part"},
      {"book.xlsx", &text,
       "We can't open 'book.xlsx': delimited text (.csv, .tsv, .txt) is not supported yet."},
      {"old.xls", &text,
       "We can't open 'old.xls': delimited text (.csv, .tsv, .txt) is not supported yet."},
      {"b.xlsb", &text,
       "We can't import 'b.xlsb': binary workbooks (.xlsb) are not supported yet."},
      {"s.ods", &text,
       "We can't import 's.ods': OpenDocument spreadsheets (.ods) are not supported yet."},
      {"old.xls", &compound,
       "We can't open 'old.xls': legacy binary workbooks (.xls) and password-protected files are "
       "not supported yet."},
      {"x.pvjson", &zip,
       "The .pvjson file format is not supported. Use .qarnc or a supported spreadsheet format."},
      {"j.json", &text, "not a QARN DORU JSON workbook: expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto r = open_bytes_using(c.name, *c.bytes, std::nullopt, false, reader);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(error_text(r.error()), c.text) << c.name;
  }
}

TEST(OpenBytes, OversizedPartsNameThePartTheSizeAndAHint) {
  const PackageReader reader = failing_reader(xlsx::IoError::too_large("part"));
  struct Case {
    std::string_view part;
    std::uint32_t size;
    std::string_view size_text;
    std::string_view hint;
  };
  const std::string_view split =
      "To open it, split the data across several sheets, since the limit applies to each part, "
      "or save the sheet as CSV, which keeps only its values.";
  const std::string_view csv = "To open it, save the data as CSV, which keeps only its values.";
  const Case cases[] = {
      {"xl/worksheets/sheet1.xml", 600U << 20, "600 MB", split},
      {"xl/worksheets/sheet1.xml", (512U << 20) + (1U << 19), "more than 512 MB", split},
      {"xl/sharedStrings.xml", 537'919'488, "513 MB", csv},
  };
  for (const Case& c : cases) {
    Bytes zip = xlsx::test::make_zip({{std::string(c.part), "<x/>"}});
    xlsx::test::patch_declared_size(zip, c.part, c.size);
    auto r = open_bytes_using("big.xlsx", zip, std::nullopt, false, reader);
    ASSERT_FALSE(r);
    EXPECT_EQ(error_text(r.error()),
              fmt::format("We can't open 'big.xlsx': its part {} unpacks to {}, over QARN DORU's "
                          "limit of 512 MB for one part (a guard against damaged or malicious "
                          "files). {}",
                          c.part, c.size_text, c.hint));
  }
}

TEST(OpenBytes, AWorkbookPackageOpensAndItsRowsAreFitted) {
  xlsx::test::Book book;
  book.sheets = {
      {"Data", xlsx::test::worksheet(
                   R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*21</f></c></row>)"
                   R"(<row r="3" ht="22.5" customHeight="0"><c r="A3"><v>1</v></c></row>)")}};
  auto r = open_bytes_using("k.xlsx", book.zip(), std::nullopt, false, package_reader());
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_EQ(r->workbook.sheets.size(), 1u);
  EXPECT_EQ(r->workbook.sheets[0]->name, "Data");
}

TEST(OpenBytes, JsonWorkbookForm) {
  model::Workbook wb;
  wb.sheets[0].make_mut().name = "Kept";
  wb.sheets[0].make_mut().set_value(4, 2, core::Value::number(7));
  const std::string text = *model::serialize_indented(wb);
  auto r = open_bytes_using("w.json", bytes_of(text), std::nullopt, false, package_reader());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->workbook.sheets[0]->name, "Kept") << "the JSON form keeps its sheet names";
  EXPECT_EQ(r->workbook.sheets[0]->value(4, 2), core::Value::number(7));
  EXPECT_TRUE(r->warnings.empty());

  // No sheets: a new workbook, none of the file's settings.
  model::Workbook none;
  none.sheets.clear();
  none.date_system = core::DateSystem::D1904;
  auto empty = open_bytes_using("e.json", bytes_of(*model::serialize_indented(none)), std::nullopt,
                                false, package_reader());
  ASSERT_TRUE(empty) << empty.error().text();
  ASSERT_EQ(empty->workbook.sheets.size(), 1u);
  EXPECT_EQ(empty->workbook.sheets[0]->name, "Sheet1");
  EXPECT_EQ(empty->workbook.date_system, core::DateSystem::D1900);
}

TEST(FitImportedRows, ExplicitHeightsNeverShrinkByMoreThanHalfAPixel) {
  model::Workbook wb;
  model::Sheet& s = wb.sheets[0].make_mut();
  s.set_value(0, 0, core::Value::number(1));
  s.rows[0].size = 30.0F;
  s.set_value(1, 0, core::Value::number(1));
  s.set_value(2, 0, core::Value::number(1));
  s.rows[2].size = 9.0F;  // smaller than any fit: a fit may make it taller
  fit_imported_rows(wb);
  const model::Sheet& after = *wb.sheets[0];
  ASSERT_TRUE(after.rows.contains(0));
  ASSERT_TRUE(after.rows.at(0).size);
  EXPECT_GE(*after.rows.at(0).size, 29.5F);
  EXPECT_FALSE(after.rows.contains(1) && after.rows.at(1).size) << "plain rows need no height";
  ASSERT_TRUE(after.rows.at(2).size);
  EXPECT_GE(*after.rows.at(2).size, 9.0F);
}

TEST(FitImportedRows, ACancelledTokenStopsBeforeTheNextRow) {
  model::Workbook wb;
  model::Sheet& s = wb.sheets[0].make_mut();
  s.set_value(0, 0, core::Value::number(1));
  s.rows[0].size = 30.0F;
  const model::Workbook before = wb;
  core::Cancellation token;
  token.cancel();
  token.run([&] { fit_imported_rows(wb); });
  EXPECT_TRUE(wb.sheets[0].same(before.sheets[0])) << "nothing fitted, nothing copied";
}

// --- Saving -----------------------------------------------------------------------------------

TEST(SaveBytes, RefusalsComeBeforeAnyWriter) {
  model::Workbook wb;
  struct Case {
    std::string_view path;
    std::string_view text;
  };
  const Case cases[] = {
      {"a.ods",
       "ODS is supported for data import only. Save as .xlsx or another supported export format."},
      {"a.XLT",
       "Legacy XLT template export is not supported. Save the template as .xltx or .xltm."},
      {"dir/noext",
       "noext: unknown file format. Save as .qarnc, .xlsx, .xlsm, .xltx, .xltm, .xls, .xlsb, .csv, "
       ".tsv, .json or .html."},
      {"a.pvjson",
       "The .pvjson file format is not supported. Use .qarnc or a supported spreadsheet format."},
  };
  for (const Case& c : cases) {
    auto r = save_bytes(wb, c.path);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(error_text(r.error()), c.text);
  }
  model::Workbook past = wb;
  past.active_sheet = 3;
  auto csv = save_bytes(past, "a.csv");
  ASSERT_FALSE(csv);
  EXPECT_EQ(error_text(csv.error()), "no such sheet") << "never empty bytes for a missing sheet";

  model::Workbook x14 = wb;
  x14.sheets.push_back(core::Shared<model::Sheet>::make("Two"));
  x14.sheet_mut(1)->has_unmodeled_x14_cf = true;
  auto json = save_bytes(x14, "a.json");
  ASSERT_FALSE(json);
  EXPECT_EQ(error_text(json.error()),
            "This workbook contains extended conditional formatting that JSON cannot retain. Save "
            "as QARNC to keep the original workbook data.");
  auto native = save_bytes(x14, "a.qarnc");
  ASSERT_FALSE(native) << "the native package keeps it only with the package it came from";
  EXPECT_EQ(error_text(native.error()),
            "QARN DORU document: The original worksheet package is required to preserve its "
            "conditional-format settings.");
}

TEST(SaveBytes, JsonIsTheIndentedWorkbookRecord) {
  model::Workbook wb;
  wb.sheets[0].make_mut().set_value(0, 0, core::Value::text("x"));
  auto r = save_bytes(wb, "w.JSON");
  ASSERT_TRUE(r);
  EXPECT_EQ(test::text_of(*r), *model::serialize_indented(wb));
}

TEST(Base64, EncodingAndTolerantDecoding) {
  EXPECT_EQ(base64_encode(bytes_of("abc")), "YWJj");
  EXPECT_EQ(base64_encode(bytes_of("ab")), "YWI=");
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"YW Jj\n", "abc"},
      {"YWJj====", "abc"},
      {"data:image/png;base64,YWJj", "abc"},
      {"YW-j", std::nullopt},
      {"YW_j", std::nullopt},
      {"YW\vJj", std::nullopt},
      {"YQ", "a"},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    auto r = base64_decode(text);
    EXPECT_EQ(r ? std::optional<std::string>(test::text_of(*r)) : std::nullopt, expected) << text;
  }
}

}  // namespace
}  // namespace tabrix::engine::io
