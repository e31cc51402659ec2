#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <utility>

#include "dialogs/frmDownloadUpdate.h"
#include "dialogs/frmInstallUpdate.h"
#include "log/UpdateLog.h"
#include "support/ArchiveMaker.h"
#include "support/UpdaterFixture.h"

namespace qz::test {
namespace {

class UpdateLogTest : public UpdaterFixture {
 protected:
  UpdateLogTest() {
    InstallVersion("1.2");
    app.Write("Vq.exe", "old exe");
    ArchiveMaker(updater / "VQ.Zip").Add("Vq.exe", "exe 1.3").Close();
    Publish("1.3", updater.Read("VQ.Zip"), "data 1.3");
  }

  // The log's lines without their time and run tag, each checked for both.
  std::vector<std::string> Events(const std::string& file = "QzUFiles/Log/QzUpdate.log") {
    std::istringstream text(app.Read(file));
    std::vector<std::string> events;
    const std::regex framed(R"(day \d+ \d\d:\d\d:\d\d \[[0-9a-f]{4}\] (.*)\r)");
    for (std::string line; std::getline(text, line);) {
      std::smatch match;
      EXPECT_TRUE(std::regex_match(line, match, framed)) << line;
      events.push_back(match.size() > 1 ? match[1].str() : line);
    }
    return events;
  }

  // The index of the first event at or after `from` that contains `part`; fails when none.
  size_t Find(const std::vector<std::string>& events, const std::string& part, size_t from) {
    for (size_t i = from; i < events.size(); ++i) {
      if (events[i].find(part) != std::string::npos) return i;
    }
    ADD_FAILURE() << "no event with \"" << part << "\" after event " << from;
    return from;
  }
};

TEST_F(UpdateLogTest, EachStepIsWrittenAsItHappensAndTheLogNeverFailsARun) {
  // A run that downloads, installs and ends: every line is on disk when the program ends.
  EXPECT_FALSE(RunMain("/Verbose"));
  EXPECT_FALSE(Ends([&] { module->Forms.DownloadUpdate()->Click("cmdIRN"); }));
  EXPECT_TRUE(Ends([&] { module->Forms.InstallUpdate()->Click("cmdCancel"); }));
  std::vector<std::string> events = Events();
  size_t at = Find(events, "start: verbose mode, command line \"/Verbose\", updater 1.", 0);
  at = Find(events, "installed version 1.2 (102), reminded version 0", at);
  at = Find(events,
            "download " + server.Root() + ServerPath("Version.INF") + ": result 0, 24 bytes in ",
            at);
  at = Find(events, "online version 1.3 (103): newer", at);
  at = Find(events, "changed members only: fetched ", at);
  at = Find(events, "download " + server.Root() + ServerPath("VQ.Zip") + ": result 0, ", at);
  at = Find(events, "download " + server.Root() + ServerPath("Data.TXT") + ": result 0, 8 bytes",
            at);
  at = Find(events, "choice: install it right now", at);
  at = Find(events, "install: free space needed ", at);
  at = Find(events, "install: test pass: result 0", at);
  at = Find(events, "install: installing pass: result 0", at);
  at = Find(events, "install: Data.Mdb installed", at);
  at = Find(events, "installed successfully", at);
  EXPECT_EQ(events.back(), "end of run");
  EXPECT_EQ(app.FilesIn("QzUFiles"), "");

  // A quiet failure, which shows nothing, is in the log; a full log rolls over first.
  const std::string full(UpdateLog::kRollOverBytes, 'x');
  app.Write("QzUFiles/Log/QzUpdate.log", full);
  Publish("1.4", "zip", "data 1.4");
  server.Fail(ServerPath("VQ.Zip"), 404);
  EXPECT_TRUE(RunMain("/Silent"));
  EXPECT_TRUE(prompts.boxes.empty()) << Titles();
  EXPECT_EQ(app.Read("QzUFiles/Log/QzUpdate.1.log"), full);
  events = Events();
  at = Find(events, "start: silent mode", 0);
  at = Find(events, "download " + server.Root() + ServerPath("VQ.Zip") + ": result 404", at);
  at = Find(events, "download failed, staged files deleted: There has been an Error 404", at);
  EXPECT_EQ(events.back(), "end of run");

  // Without a place for the log the update goes on as ever.
  std::filesystem::remove_all(app / "QzUFiles/Log");
  app.Write("QzUFiles/Log", "a file where the folder would be");
  Publish("1.4", updater.Read("VQ.Zip"), "data 1.4");
  EXPECT_FALSE(RunMain("plain"));
  EXPECT_EQ(module->Forms.DownloadUpdate()->FindControl("lblMsg1")->CaptionText(),
            "The Online Update for Vq has been downloaded successfully!");
  EXPECT_EQ(app.Read("QzUFiles/Log"), "a file where the folder would be");
}

TEST_F(UpdateLogTest, LinesTellOnlyWhatHappenedAndKeepNoPassword) {
  // A first download drops no kept parts; a failure's empty line adds no empty part.
  Publish("1.3", "zip", "data 1.3");
  server.Fail(ServerPath("VQ.Zip"), 404);
  EXPECT_TRUE(RunMain("/Silent"));
  for (const std::string& event : Events()) {
    EXPECT_EQ(event.find("kept parts"), std::string::npos) << event;
    EXPECT_EQ(event.find(" /  / "), std::string::npos) << event;
  }
  Find(Events(), "There has been an Error 404 while downloading the executable file. / Check", 0);

  // An address with a user name and password (refused when the updater is configured)
  // never brings them into the log.
  UpdateLog log(files, clock);
  log.Open(app.Path());
  log.Download("https://user:secret@updates.example.com:8443/Vq/VQ.Zip", 0, 1, 1);
  log.Download("http://user@updates.example.com/a@b/VQ.Zip", 0, 1, 1);
  const std::vector<std::string> events = Events();
  EXPECT_EQ(events[events.size() - 2].rfind(
                "download https://updates.example.com:8443/Vq/VQ.Zip: result 0", 0),
            0u);
  EXPECT_EQ(events.back().rfind("download http://updates.example.com/a@b/VQ.Zip: result 0", 0), 0u);
}

// The file services of a second run, which finds the log full at the moment the first one
// rolls it over and starts the new log.
class RacingFileSystem : public RedirectedFileSystem {
 public:
  using RedirectedFileSystem::RedirectedFileSystem;
  void ReplaceFile(const std::string& from, const std::string& to) override {
    Race();
    RedirectedFileSystem::ReplaceFile(from, to);
  }
  bool RollOver(const std::string& path, const std::string& older, uint64_t limit) override {
    Race();
    return RedirectedFileSystem::RollOver(path, older, limit);
  }
  std::function<void()> other;

 private:
  void Race() {
    if (other) std::exchange(other, nullptr)();
  }
};

TEST_F(UpdateLogTest, TwoRunsRollingTheLogOverAtOnceLoseNoLine) {
  const std::string full(UpdateLog::kRollOverBytes, 'x');
  app.Write("QzUFiles/Log/QzUpdate.log", full);
  UpdateLog first(files, clock);
  first.Open(app.Path());
  RacingFileSystem racing(realFiles, updater.Path());
  UpdateLog second(racing, clock);
  second.Open(app.Path());
  racing.other = [&] { first.Event("first run's line"); };
  second.Event("second run's line");
  EXPECT_EQ(app.Read("QzUFiles/Log/QzUpdate.1.log"), full);
  const std::vector<std::string> events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "first run's line");
  EXPECT_EQ(events[1], "second run's line");
}

}  // namespace
}  // namespace qz::test
