// session_run as a process: one answer line per command, and a save killed at any moment
// leaves a file that opens with the old content or the new.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tabrix/engine/io.hpp"
#include "tabrix/model/sheet.hpp"

namespace {

using nlohmann::json;

// The tool on two pipes.
class Runner {
 public:
  Runner() {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(SESSION_RUN, SESSION_RUN, nullptr);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~Runner() {
    if (to_) std::fclose(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  void send(const json& request) {
    const std::string line = request.dump() + "\n";
    std::fwrite(line.data(), 1, line.size(), to_);
    std::fflush(to_);
  }
  json answer() {
    char* buf = nullptr;
    std::size_t cap = 0;
    const ssize_t n = ::getline(&buf, &cap, from_);
    std::string line = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    std::free(buf);
    return json::parse(line, nullptr, false);
  }
  json run(const std::string& cmd, json params = json::object()) {
    send(json{{"cmd", cmd}, {"params", std::move(params)}});
    return answer();
  }
  void kill_now() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* to_ = nullptr;
  std::FILE* from_ = nullptr;
};

std::string temp_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tabrix-run-XXXXXX").string();
  EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
  return pattern;
}

TEST(SessionRun, OneAnswerLinePerCommand) {
  Runner r;
  EXPECT_EQ(r.run("file.new"), (json{{"ok", {{"index", 0}, {"title", "Book1"}}}}));
  EXPECT_EQ(r.run("cell.set", {{"cell", "A1"}, {"input", "=6*7"}})["ok"].is_null(), false);
  EXPECT_EQ(r.run("nope.nope"), (json{{"error", "unknown command `nope.nope`"}}));
  r.send(json("not an object"));
  EXPECT_TRUE(r.answer().contains("error"));
  const std::string dir = temp_folder();
  const json saved = r.run("file.saveAs", {{"path", dir + "/a.qarnc"}});
  EXPECT_EQ(saved["ok"]["path"], dir + "/a.qarnc");
  Runner other;
  const json opened = other.run("file.open", {{"path", dir + "/a.qarnc"}});
  EXPECT_EQ(opened["ok"]["sheets"], json::array({"Sheet1"}));
  std::filesystem::remove_all(dir);
}

// The target must open with the old content or the new, whenever the writer dies.
TEST(SessionRun, AKilledSaveLeavesAFileThatOpens) {
  const std::string dir = temp_folder();
  const std::string path = dir + "/k.qarnc";
  for (int round = 0; round < 8; ++round) {
    Runner r;
    ASSERT_TRUE(r.run("file.new").contains("ok"));
    ASSERT_TRUE(r.run("range.fill", {{"range", "A1:J2000"}, {"input", std::to_string(round)}})
                    .contains("ok"));
    if (round == 0) {
      ASSERT_TRUE(r.run("file.saveAs", {{"path", path}}).contains("ok"));
    }
    for (int i = 0; i < 50; ++i) r.send(json{{"cmd", "file.saveAs"}, {"params", {{"path", path}}}});
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * round));
    r.kill_now();
    auto bytes = tabrix::engine::io::read_file(path);
    ASSERT_TRUE(bytes) << bytes.error().text();
    auto doc = tabrix::engine::io::open_bytes_using(path, *bytes, std::nullopt, false,
                                                    tabrix::engine::io::package_reader());
    ASSERT_TRUE(doc) << "round " << round << ": " << doc.error().text();
    const auto v = doc->workbook.sheets[0]->value(1999, 9);
    EXPECT_TRUE(v.is_number()) << "round " << round;
    std::filesystem::remove(path + ".pvtmp");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
