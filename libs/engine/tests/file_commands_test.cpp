// The file commands through the session's pipeline, with real files in a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "../../xlsx/tests/zip_fixture.hpp"
#include "file_fixture.hpp"
#include "tabrix/engine/io.hpp"
#include "tabrix/engine/io_prepared.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook_json.hpp"

namespace tabrix::engine {
namespace {

using test::Bytes;
using test::bytes_of;
using test::get_file;
using test::put_file;
using test::TempDir;

class FileCommands : public ::testing::Test {
 protected:
  Session s;
  TempDir dir;

  Json ok(std::string_view id, Json params) {
    auto r = s.execute_input(id, std::move(params));
    EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().text());
    return r ? *r : Json();
  }
  std::string fail(std::string_view id, Json params) {
    auto r = s.execute_input(id, std::move(params));
    EXPECT_FALSE(r) << id;
    return r ? std::string() : r.error().text();
  }
  DocState& doc() { return s.docs[s.active]; }
  void set(std::string_view cell, std::string_view input) {
    ok("cell.set", Json{{"cell", cell}, {"input", input}});
  }
};

TEST_F(FileCommands, NewAndSamples) {
  const Json r = ok("file.new", Json::object());
  EXPECT_EQ(r, (Json{{"index", 0}, {"title", "Book1"}}));
  EXPECT_EQ(fail("file.new", Json{{"sample", "zoo"}}),
            "invalid parameters for `file.new`: unknown sample `zoo`");
}

// The main road: an xlsx file opens into the session and its formulas are calculated.
TEST_F(FileCommands, AnXlsxFileOpensRecalculated) {
  xlsx::test::Book book;
  book.sheets = {
      {"Data", xlsx::test::worksheet(
                   R"(<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*21</f></c></row>)")}};
  const Bytes zip = book.zip();
  put_file(dir / "k.xlsx", std::string(zip.begin(), zip.end()));
  const Json r = ok("file.open", Json{{"path", dir / "k.xlsx"}});
  EXPECT_EQ(r["title"], "k.xlsx");
  EXPECT_EQ(r["sheets"], Json::array({"Data"}));
  EXPECT_EQ(doc().workbook->sheets[0]->value(0, 1), core::Value::number(42));
  EXPECT_FALSE(doc().is_dirty());
  EXPECT_EQ(doc().workbook->source_path, std::filesystem::path(dir / "k.xlsx"));
  EXPECT_EQ(doc().workbook->source_dir, dir.path());
}

TEST_F(FileCommands, NativeSaveAndOpenRoundTrip) {
  ok("file.new", Json::object());
  set("A1", "5");
  set("A2", "=A1*3");
  Json conv =
      Json::parse(R"({"draft":"d","entries":[{"role":"user","content":"hi","inserted":false}]})");
  ok("file.conversation", Json{{"conversation", conv}});
  const std::string path = dir / "n.qarnc";
  const Json saved = ok("file.saveAs", Json{{"path", path}});
  EXPECT_EQ(saved["path"], path);
  EXPECT_EQ(saved["encrypted"], false);
  EXPECT_FALSE(doc().is_dirty());
  EXPECT_EQ(doc().display_title(), "n.qarnc");
  EXPECT_EQ(doc().workbook->source_path, std::filesystem::path(path));

  // Opened again under another spelling: the same file, so the same document.
  const Json again = ok("file.open", Json{{"path", dir.path().string() + "/./n.qarnc"}});
  EXPECT_EQ(again, (Json{{"index", 0}, {"alreadyOpen", true}}));

  Session other;
  auto opened = other.execute_input("file.open", Json{{"path", path}});
  ASSERT_TRUE(opened) << opened.error().text();
  const DocState& d = other.docs[other.active];
  EXPECT_EQ(d.workbook->sheets[0]->value(1, 0), core::Value::number(15));
  EXPECT_EQ(d.conversation->draft, "d");
  EXPECT_FALSE(d.is_dirty()) << "the stored conversation is the saved one";
}

TEST_F(FileCommands, OpeningReplacesAnUntouchedBlankWorkbook) {
  ok("file.new", Json::object());
  const std::string text = *model::serialize_indented(model::Workbook());
  put_file(dir / "w.json", text);
  const Json r = ok("file.open", Json{{"path", dir / "w.json"}});
  EXPECT_EQ(r["index"], 0);
  EXPECT_EQ(s.docs.size(), 1u);
  ok("file.new", Json::object());
  set("A1", "1");
  ok("file.open", Json{{"name", "b.json"}, {"base64", io::base64_encode(bytes_of(text))}});
  EXPECT_EQ(s.docs.size(), 3u) << "a touched workbook stays";
  EXPECT_FALSE(doc().path) << "opened from Base64 without a path";
}

TEST_F(FileCommands, OpenWithoutASourceAsksForADialog) {
  EXPECT_EQ(ok("file.open", Json::object()), Json());
  ASSERT_EQ(s.ui_requests.size(), 1u);
  EXPECT_EQ(s.ui_requests[0].dialog, "open");
  EXPECT_EQ(fail("file.open", Json{{"base64", "!!"}}),
            "invalid parameters for `file.open`: invalid base64");
  EXPECT_EQ(fail("file.open", Json{{"path", dir / "none.json"}}),
            (dir / "none.json") + ": No such file or directory (os error 2)");
}

TEST_F(FileCommands, SaveRoutesByKindAndAdoptsOnlyWholeWorkbookFiles) {
  ok("file.new", Json::object());
  EXPECT_EQ(ok("file.save", Json::object()), Json()) << "no path: the Save As dialog";
  EXPECT_EQ(s.ui_requests.back().dialog, "saveAs");
  set("A1", "1");
  ok("file.save", Json{{"path", dir / "d.json"}});
  EXPECT_EQ(doc().path, std::filesystem::path(dir / "d.json"));
  EXPECT_FALSE(doc().is_dirty());
  set("A1", "2");
  // An export format leaves the document as it was, also when the writer refuses.
  EXPECT_EQ(fail("file.save", Json{{"path", dir / "d.csv"}}),
            "Saving as delimited text (.csv, .tsv) is not supported yet. Save as .qarnc or .json "
            "instead.");
  EXPECT_EQ(fail("file.save", Json{{"path", dir / "d.PDF"}}),
            "Exporting to PDF is not supported yet.");
  EXPECT_FALSE(std::filesystem::exists(dir / "d.csv")) << "no file for a refused save";
  EXPECT_EQ(doc().path, std::filesystem::path(dir / "d.json"));
  EXPECT_TRUE(doc().is_dirty());
  ok("file.save", Json::object());
  EXPECT_FALSE(doc().is_dirty());
  EXPECT_EQ(
      fail("file.saveAs", Json{{"path", dir / "d.ods"}}),
      "ODS is supported for data import only. Save as .xlsx or another supported export format.");
  EXPECT_EQ(ok("file.saveAs", Json::object()), Json()) << "Save As always asks";
}

// Save As .xlsm makes the package the document's file, and it opens back calculated.
TEST_F(FileCommands, XlsxSaveAsRoundTrips) {
  ok("file.new", Json::object());
  set("A1", "6");
  set("B1", "=A1*7");
  set("A2", "text");
  const std::string path = dir / "r.xlsm";
  const Json r = ok("file.saveAs", Json{{"path", path}});
  EXPECT_EQ(r["path"], path);
  EXPECT_EQ(r["warnings"], Json::array());
  EXPECT_EQ(doc().path, std::filesystem::path(path));
  EXPECT_FALSE(doc().is_dirty());
  EXPECT_EQ(doc().display_title(), "r.xlsm");

  Session other;
  auto opened = other.execute_input("file.open", Json{{"path", path}});
  ASSERT_TRUE(opened) << opened.error().text();
  const model::Sheet& sheet = *other.docs[other.active].workbook->sheets[0];
  EXPECT_EQ(sheet.value(0, 1), core::Value::number(42));
  EXPECT_EQ(sheet.value(1, 0), core::Value::text("text"));
  auto edited = other.execute_input("cell.set", Json{{"cell", "A1"}, {"input", "2"}});
  ASSERT_TRUE(edited);
  EXPECT_EQ(other.docs[other.active].workbook->sheets[0]->value(0, 1), core::Value::number(14))
      << "the formula came back as a formula";
}

TEST_F(FileCommands, PasswordsAreCheckedInUtf16Units) {
  ok("file.new", Json::object());
  const std::string bmp(255, 'a');
  std::string astral;
  for (int i = 0; i < 128; ++i) astral += "\xF0\x9F\x98\x80";  // 256 code units
  EXPECT_EQ(ok("file.encryption", Json{{"password", bmp}}),
            (Json{{"encrypted", true}, {"saveRequired", true}}));
  EXPECT_EQ(
      fail("file.encryption", Json{{"password", astral}}),
      "invalid parameters for `file.encryption`: use a password of 1 to 255 UTF-16 characters");
  EXPECT_EQ(fail("file.encryption", Json{{"password", 5}}),
            "invalid parameters for `file.encryption`: password must be a string");
  EXPECT_EQ(fail("file.encryption", Json{{"password", "x"}, {"confirmPassword", "y"}}),
            "invalid parameters for `file.encryption`: the passwords do not match");
  // A carried-over password blocks a plain export unless the save names the empty one.
  EXPECT_EQ(fail("file.save", Json{{"path", dir / "p.json"}}),
            "invalid parameters for `file.save`: password encryption requires .qarnc, .xlsx, "
            ".xlsm, .xltx or .xltm; use File > Export for a plain data copy");
  ok("file.save", Json{{"path", dir / "p.json"}, {"password", ""}});
  EXPECT_FALSE(doc().password) << "a whole-workbook save takes the save's password";
  EXPECT_FALSE(doc().is_dirty());
  ok("file.encryption", Json{{"password", "pw"}});
  EXPECT_TRUE(fail("file.save", Json{{"path", dir / "p.qarnc"}})
                  .starts_with("Saving with a password is not supported yet."));
  EXPECT_FALSE(std::filesystem::exists(dir / "p.qarnc"));
  EXPECT_EQ(ok("file.encryption", Json{{"remove", true}}),
            (Json{{"encrypted", false}, {"saveRequired", true}}));
  EXPECT_EQ(fail("file.saveBytes", Json{{"format", "json"}, {"password", "x"}}),
            "invalid parameters for `file.saveBytes`: password encryption requires .qarnc or an "
            "OOXML workbook format; remove encryption explicitly for a plain export");
}

TEST_F(FileCommands, SaveBytesEncodesWithoutTouchingTheDocument) {
  ok("file.new", Json::object());
  set("B2", "7");
  const Json r = ok("file.saveBytes", Json{{"format", "qarnc"}});
  EXPECT_EQ(r["name"], "Book1.qarnc");
  EXPECT_TRUE(doc().is_dirty());
  auto bytes = io::base64_decode(r["base64"].get<std::string>());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(r["bytes"], bytes->size());
  auto back = io::open_bytes_using("x.qarnc", *bytes, std::nullopt, false, io::package_reader());
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(back->workbook.sheets[0]->value(1, 1), core::Value::number(7));
}

TEST_F(FileCommands, RenameMovesTheFileAndKeepsACleanDocumentClean) {
  ok("file.new", Json::object());
  ok("file.save", Json{{"path", dir / "Budget.json"}});
  const Json r = ok("file.rename", Json{{"name", "  Q3 plan "}});
  EXPECT_EQ(r, (Json{{"name", "Q3 plan"},
                     {"title", "Q3 plan.json"},
                     {"oldPath", dir / "Budget.json"},
                     {"path", dir / "Q3 plan.json"}}));
  EXPECT_TRUE(std::filesystem::exists(dir / "Q3 plan.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Budget.json"));
  EXPECT_FALSE(doc().is_dirty());
  EXPECT_EQ(doc().workbook->source_path, std::filesystem::path(dir / "Q3 plan.json"));
  put_file(dir / "Taken.json", "{}");
  EXPECT_EQ(fail("file.rename", Json{{"name", "Taken"}}),
            "Could not rename document: File exists (os error 17)");
  EXPECT_EQ(doc().display_title(), "Q3 plan.json");
  for (const char* bad : {"end.", "a:b", "", "   "})
    EXPECT_EQ(fail("file.rename", Json{{"name", bad}}),
              "invalid parameters for `file.rename`: Enter a valid document name (up to 200 "
              "characters, without path separators).")
        << bad;
  EXPECT_EQ(fail("file.rename", Json::object()),
            "invalid parameters for `file.rename`: name is required");
}

TEST_F(FileCommands, TemplateChecksComeInOrder) {
  const std::string p = "invalid parameters for `file.newFromTemplate`: ";
  EXPECT_EQ(fail("file.newFromTemplate", Json{{"name", "   "}, {"base64", "x"}}),
            p + "template filename must have 1 to 300 characters and no path separators");
  EXPECT_EQ(fail("file.newFromTemplate", Json{{"name", "a/b.xlsx"}, {"base64", "x"}}),
            p + "template filename must have 1 to 300 characters and no path separators");
  EXPECT_EQ(fail("file.newFromTemplate", Json{{"name", "t.csv"}, {"base64", "x"}}),
            p + "choose an XLSX, XLSM, XLTX or XLTM template");
  EXPECT_EQ(fail("file.newFromTemplate",
                 Json{{"name", "t.xltx"}, {"base64", std::string(44'739'245, 'A')}}),
            p + "template exceeds 32 MiB or has no data");
  EXPECT_EQ(fail("file.newFromTemplate", Json{{"name", "t.xltx"}, {"base64", "YWJj"}}),
            p + "template must be an unencrypted OOXML workbook");
  const Bytes big(33'554'433, 'P');
  auto r = s.execute_file_bytes("file.newFromTemplate", Json{{"name", "t.xltx"}}, big);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), p + "invalid template data");

  xlsx::test::Book book;
  book.sheets = {{"S", xlsx::test::worksheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)")}};
  const Json made = ok("file.newFromTemplate",
                       Json{{"name", "book.xltx"}, {"base64", io::base64_encode(book.zip())}});
  EXPECT_EQ(made["title"], "book.xlsx");
  EXPECT_EQ(made["templateCopy"], true);
  EXPECT_FALSE(doc().path);
  EXPECT_FALSE(doc().workbook->source_path);
}

TEST_F(FileCommands, PreparedOpensAdmitWithTheirConversationAndNotice) {
  io::prepared::PreparedOpen prepared;
  model::Workbook wb;
  wb.sheets[0].make_mut().set_value(0, 0, core::Value::number(3));
  prepared.workbook = WorkbookRef::make(std::move(wb));
  for (int i = 1; i <= 6; ++i) prepared.warnings.push_back("w" + std::to_string(i));
  prepared.warnings.push_back(std::string(io::kPasswordNotice));
  Conversation c;
  c.draft = "kept";
  prepared.conversation = c;
  auto r = s.execute_prepared_open(Json{{"name", "p.qarnc"}}, std::move(prepared));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["warnings"].size(), 7u);
  ASSERT_EQ(s.ui_requests.size(), 1u);
  EXPECT_EQ(s.ui_requests[0].params["text"],
            "w1\n\nw2\n\nw3\n\nw4\n\nw5\n\n1 additional import warnings.");
  EXPECT_EQ(doc().conversation->draft, "kept");
  EXPECT_FALSE(doc().is_dirty());
  EXPECT_FALSE(s.prepared_open);
}

TEST_F(FileCommands, ConversationReadsAndReplaces) {
  ok("file.new", Json::object());
  EXPECT_EQ(ok("file.conversation", Json::object()),
            Json::parse(R"({"draft":"","entries":[],"template":false})"));
  EXPECT_EQ(fail("file.conversation", Json{{"conversation", nullptr}}),
            "invalid parameters for `file.conversation`: invalid type: null, expected struct "
            "Conversation");
  EXPECT_EQ(fail("file.conversation",
                 Json::parse(R"({"conversation":{"entries":[{"role":"user","content":"x"}]}})")),
            "invalid parameters for `file.conversation`: missing field `inserted`");
  EXPECT_EQ(
      fail(
          "file.conversation",
          Json::parse(
              R"({"conversation":{"entries":[{"role":"system","content":"x","inserted":false}]}})")),
      "QARN DORU document: Invalid conversation message");
  const Json replaced = ok("file.conversation", Json::parse(R"({"conversation":{"draft":"x"}})"));
  EXPECT_EQ(replaced["draft"], "x");
  EXPECT_FALSE(doc().is_dirty()) << "only native documents count their conversation";
  EXPECT_EQ(fail("file.legacySource", Json{{"format", "XLS"}}),
            "invalid parameters for `file.legacySource`: format must be xls");
  EXPECT_EQ(fail("file.legacySource", Json{{"include_data", "yes"}}),
            "invalid parameters for `file.legacySource`: include_data must be a boolean");
  EXPECT_EQ(ok("file.legacySource", Json::object()),
            (Json{{"available", false}, {"originalOnly", true}}));
}

}  // namespace
}  // namespace tabrix::engine
