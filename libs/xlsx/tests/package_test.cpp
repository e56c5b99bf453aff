#include "tabrix/xlsx/package.hpp"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tabrix/core/task.hpp"
#include "zip_fixture.hpp"

namespace tabrix::xlsx {
namespace {

using test::make_zip;
using test::patch_declared_size;

std::string text_of(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

TEST(PackageNames, NormalizeSplitResolve) {
  EXPECT_EQ(package::normalize("\\/XL\\Workbook.XML"), "xl/workbook.xml");
  EXPECT_EQ(package::normalize("xl/./A%20b#C"), "xl/./a%20b#c");
  const auto d = package::split_dir("/xl/worksheets/sheet1.xml");
  EXPECT_EQ(d.dir, "xl/worksheets");
  EXPECT_EQ(d.file, "sheet1.xml");
  EXPECT_EQ(package::split_dir("a.xml").dir, "");
  struct Case {
    std::string_view folder, target, out;
  } cases[] = {
      {"xl", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/worksheets", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
      {"xl", "/xl/styles.xml", "xl/styles.xml"},
      {"", "xl/workbook.xml", "xl/workbook.xml"},
      {"xl", "sheet1.xml#A1", "xl/sheet1.xml"},
      {"xl/worksheets", "#A1", "xl/worksheets"},
      {"xl", "../../../a.xml", "a.xml"},
      {"xl", "a\\.\\b.xml", "xl/a/b.xml"},
  };
  for (const Case& c : cases) EXPECT_EQ(package::resolve(c.folder, c.target), c.out) << c.target;
}

TEST(PackageOpen, IndexIsCaseInsensitiveAndFirstWins) {
  const Bytes zip = make_zip(
      {{"xl/workbook.xml", "first"}, {"XL/Workbook.xml", "second"}, {"xl/styles.xml", "s"}});
  auto p = Package::open(zip);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->has("/xl\\styles.xml"));
  EXPECT_FALSE(p->has("xl/none.xml"));
  for (std::string_view name : {"xl/workbook.xml", "XL/WORKBOOK.XML"}) {
    auto r = p->read_limited(name, 1 << 20);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(text_of(**r), "first");
  }
  auto absent = p->read_limited("nothing", 10);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

TEST(PackageOpen, EntryLimitAndDamage) {
  const Bytes zip = make_zip({{"a", "1"}, {"b", "2"}, {"c", "3"}});
  PackageLimits lim;
  lim.entries = 3;
  EXPECT_TRUE(Package::open(zip, lim));
  lim.entries = 2;
  auto p = Package::open(zip, lim);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), IoError::too_large("3 zip entries"));
  EXPECT_EQ(p.error().display(), "the file is too large: 3 zip entries");
  const std::string junk = "not a zip";
  auto bad =
      Package::open(std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, IoError::Kind::Zip);
}

TEST(PackageRead, DeclaredSizeIsCheckedBeforeExpanding) {
  const Bytes zip = make_zip({{"big", std::string(1000, 'x')}});
  auto p = Package::open(zip);
  ASSERT_TRUE(p);
  auto r = p->read_limited("big", 999);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), IoError::too_large("big expands to 1000 bytes"));
  EXPECT_EQ(p->used(), 0u);
}

TEST(PackageRead, LyingSizeIsStoppedAtTheLimitAndSpendsTheBudget) {
  Bytes zip = make_zip({{"liar", std::string(5000, 'x')}, {"small", "abc"}, {"empty", ""}});
  test::patch_declared_size(zip, "liar", 10);
  auto p = Package::open(zip);
  ASSERT_TRUE(p);
  auto r = p->read_limited("liar", 100);
  ASSERT_FALSE(r);
  // Either the limit or the container's own consistency check stops it; both spend the
  // budget, so nothing more is expanded from this package.
  EXPECT_TRUE(r.error() == IoError::too_large("liar expands to more than 100 bytes") ||
              r.error().kind == IoError::Kind::Zip)
      << r.error().display();
  EXPECT_EQ(p->used(), p->limits().budget);
  auto next = p->read_limited("small", 100);
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error(), IoError::too_large("package expands to more than 1 GB"));
  auto empty = p->read_limited("empty", 100);
  ASSERT_TRUE(empty && *empty);
  EXPECT_TRUE((*empty)->empty());
}

TEST(PackageRead, BudgetIsChargedInReadOrder) {
  const Bytes zip = make_zip({{"a", std::string(512, 'a')},
                              {"b", std::string(512, 'b')},
                              {"c", std::string(1, 'c')},
                              {"e", ""}});
  PackageLimits lim;
  lim.part = 512;
  lim.budget = 1024;
  auto p = Package::open(zip, lim);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->read_limited("a", 1 << 30));  // a caller limit above the part limit is lowered
  EXPECT_TRUE(p->read_limited("b", 512));
  auto c = p->read_limited("c", 512);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), IoError::too_large("package expands to more than 1 GB"));
  EXPECT_TRUE(p->read_limited("e", 512));
}

TEST(PackageRead, CancellationEndsEveryRead) {
  const Bytes zip = make_zip({{"x.xml", "<a/>"}});
  auto p = Package::open(zip);
  ASSERT_TRUE(p);
  core::Cancellation token;
  token.cancel();
  token.run([&] {
    auto r = p->read_limited("x.xml", 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), IoError::zip("x.xml: Operation cancelled"));
  });
  auto q = Package::open(zip);
  token.run([&] {
    auto r = q->stream_xml("x.xml", {}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), IoError::zip("Operation cancelled"));
  });
}

TEST(PackageRead, XmlErrorsNameThePart) {
  const Bytes zip = make_zip({{"x.xml", "<a>\xFF</a>"}, {"cut.xml", "<a><b>"}});
  auto p = Package::open(zip);
  ASSERT_TRUE(p);
  auto r = p->read_xml("x.xml");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, IoError::Kind::Xml);
  EXPECT_TRUE(r.error().detail.starts_with("x.xml: cannot decode input using UTF-8"))
      << r.error().detail;
  auto s = p->stream_xml("X.XML", {}, {});
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().detail.starts_with("X.XML: ")) << s.error().detail;
  EXPECT_TRUE(p->read_xml("cut.xml"));
  EXPECT_EQ(p->cut_parts(), (std::vector<std::string>{"cut.xml"}));
}

TEST(PackageRead, StreamedReadAcrossManyBlocks) {
  std::string doc = "<sheetData>";
  for (int i = 0; i < 20'000; ++i)
    doc += "<row r=\"" + std::to_string(i + 1) + "\"><c t=\"s\"><v>" + std::to_string(i) +
           "</v></c></row>";
  doc += "</sheetData>";
  const Bytes zip = make_zip({{"s.xml", doc}});
  auto p = Package::open(zip);
  ASSERT_TRUE(p);
  const std::string_view names[] = {"row"};
  int n = 0;
  auto r = p->stream_xml("s.xml", names, [&](xml::El&& row) -> Result<void> {
    ++n;
    EXPECT_EQ(row.attr_u32("r"), static_cast<std::uint32_t>(n));
    EXPECT_EQ(row.children.at(0).children.at(0).text, std::to_string(n - 1));
    return {};
  });
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(n, 20'000);
  EXPECT_EQ(p->used(), doc.size());
  // A streamed read past the remaining budget is refused before reading.
  PackageLimits lim;
  lim.budget = doc.size() - 1;
  auto q = Package::open(zip, lim);
  auto over = q->stream_xml("s.xml", names, [](xml::El&&) -> Result<void> { return {}; });
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), IoError::too_large("s.xml exceeds the remaining package size limit"));
}

// A part large enough to be inflated on the helper thread: 20,000 rows, about 900 KB.
std::string many_rows() {
  std::string doc = "<sheetData>";
  for (int i = 0; i < 20'000; ++i)
    doc += "<row r=\"" + std::to_string(i + 1) + "\"><c><v>" + std::to_string(i) + "</v></c></row>";
  return doc + "</sheetData>";
}

TEST(PackageRead, InflatingAheadReadsWhatOneThreadReads) {
  const std::string doc = many_rows();
  const Bytes zip = make_zip({{"s.xml", doc}});
  const std::string_view names[] = {"row"};
  std::vector<std::string> seen[2];
  std::uint64_t used[2] = {0, 0};
  for (int ahead = 0; ahead < 2; ++ahead) {
    auto p = Package::open(zip);
    ASSERT_TRUE(p);
    p->set_inflate_ahead(ahead == 1);
    auto r = p->stream_xml("s.xml", names, [&](xml::El&& row) -> Result<void> {
      seen[ahead].push_back(row.children.at(0).children.at(0).text);
      return {};
    });
    ASSERT_TRUE(r && *r);
    used[ahead] = p->used();
  }
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[1].size(), 20'000u);
  EXPECT_EQ(used[0], doc.size());
  EXPECT_EQ(used[1], doc.size());
}

// The helper stops where the reading thread would: at a lying size's limit, at the
// caller's cancellation, and when the callback gives up; only what was parsed is charged.
TEST(PackageRead, InflatingAheadKeepsLimitsAndCancellation) {
  const std::string doc = many_rows();
  Bytes zip = make_zip({{"s.xml", doc}});
  const std::string_view names[] = {"row"};
  const auto none = [](xml::El&&) -> Result<void> { return {}; };
  {
    Bytes lying = zip;
    patch_declared_size(lying, "s.xml", 300'000);
    PackageLimits lim;
    lim.part = 400'000;
    auto p = Package::open(lying, lim);
    ASSERT_TRUE(p);
    auto r = p->stream_xml("s.xml", names, none);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), IoError::too_large("s.xml exceeds the package size limit"));
    EXPECT_EQ(p->used(), 400'001u);
  }
  {
    auto p = Package::open(zip);
    core::Cancellation token;
    int rows = 0;
    auto r = token.run([&] {
      return p->stream_xml("s.xml", names, [&](xml::El&&) -> Result<void> {
        if (++rows == 100) token.cancel();
        return {};
      });
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), IoError::zip("Operation cancelled"));
    EXPECT_LT(rows, 20'000);
  }
  {
    auto p = Package::open(zip);
    auto r = p->stream_xml(
        "s.xml", names, [](xml::El&&) -> Result<void> { return fail(IoError::invalid("stop")); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), IoError::invalid("stop"));
    // One block was parsed; the ring inflated ahead of it is not charged.
    EXPECT_EQ(p->used(), xml::kReadBlock);
  }
}

TEST(PackageRels, ResolvedSkippedAndExternal) {
  const Bytes zip = make_zip({
      {"xl/drawings/_rels/drawing1.xml.rels",
       R"(<Relationships xmlns="x"><Relationship Id="r1" Type="http://a/b/image" Target="../media/image1.png"/>)"
       R"(<Relationship Id="r2" Type="image" Target="/xl/media/image1.png"/>)"
       R"(<Relationship Id="r3" Type="x/hyperlink" Target="http://e.com/a" TargetMode="EXTERNAL"/>)"
       R"(<Relationship Type="x/none" Target="a"/><Relationship Id="r5" Type="x/t"/>)"
       R"(<Relationship Id="r6" Target="b.xml"/></Relationships>)"},
      {"_rels/.rels",
       R"(<Relationships><Relationship Id="rId1" Type="a/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
      {"xl/_rels/workbook.xml.rels", "<broken"},
  });
  auto p = Package::open(zip);
  ASSERT_TRUE(p);
  auto rels = p->rels("xl/drawings/drawing1.xml");
  ASSERT_TRUE(rels);
  ASSERT_EQ(rels->size(), 4u);
  EXPECT_EQ((*rels)[0], (Rel{"r1", "image", "xl/media/image1.png", false}));
  EXPECT_EQ((*rels)[1].target, "xl/media/image1.png");
  EXPECT_EQ((*rels)[2], (Rel{"r3", "hyperlink", "http://e.com/a", true}));
  EXPECT_EQ((*rels)[3], (Rel{"r6", "", "xl/drawings/b.xml", false}));
  auto root = p->rels("");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->at(0).target, "xl/workbook.xml");
  auto broken = p->rels("/xl/workbook.xml");
  ASSERT_TRUE(broken);
  EXPECT_TRUE(broken->empty());
}

TEST(PackageOversized, NamesTheFirstOversizedEntry) {
  Bytes zip = make_zip({{"a", "1"}, {"b", "2"}, {"c", "3"}});
  test::patch_declared_size(zip, "c", 513u << 20);
  const auto o = package::oversized_part(zip);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->name, "c");
  EXPECT_EQ(o->size, 513u << 20);
  const Bytes junk = {1, 2, 3};
  EXPECT_FALSE(package::oversized_part(junk));
}

TEST(ZipOutTest, SameEntriesGiveSameBytes) {
  const test::Entries entries = {{"[Content_Types].xml", "<Types/>"},
                                 {"xl/workbook.xml", std::string(10000, 'w')}};
  EXPECT_EQ(make_zip(entries), make_zip(entries));
  const Bytes zip = make_zip(entries);
  auto p = Package::open(zip);
  ASSERT_TRUE(p);
  auto r = p->read_limited("xl/workbook.xml", 1 << 20);
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->size(), 10000u);
}

}  // namespace
}  // namespace tabrix::xlsx
