#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "dialogs/frmDownloadUpdate.h"
#include "pagedelta/PageIndex.h"
#include "releasetool/ReleaseCommands.h"
#include "settings/SettingsBlock.h"
#include "signing/SigningKeys.h"
#include "support/ScriptedRanges.h"
#include "support/UpdaterFixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qz::test {
namespace {

namespace fs = std::filesystem;

// Runs qzupdate-release's commands in a scratch folder, then installs with the updater.
class ReleaseToolTest : public UpdaterFixture {
 protected:
  int Run(std::vector<std::string> args) {
    out.str("");
    err.str("");
    for (std::string& arg : args) {
      if (arg.rfind("@", 0) == 0) arg = work / arg.substr(1);
    }
    return ReleaseCommands(realFiles, urls, out, err).Run(args);
  }

  // Makes a key pair in the scratch folder; returns the public key.
  std::string Keygen(const std::string& name) {
    EXPECT_EQ(Run({"keygen", "@" + name}), 0) << err.str();
    const std::string printed = out.str();
    const size_t at = printed.find("--public-key ");
    return printed.substr(at + 13, printed.find('\n', at) - at - 13);
  }

  int Pack(const std::string& build, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"pack",  "@" + build, "--name",    "Vq",    "--version",
                                     "1.3.0", "--jet",     "@Data.Mdb", "--out", "@releases"};
    args.insert(args.end(), more.begin(), more.end());
    return Run(args);
  }

  void Serve(const std::string& file) {
    server.Put(ServerPath(file), work.Read("releases/Vq/" + file));
  }

  TempDir work;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(ReleaseToolTest, APackedSignedReleaseInstallsAndPackingIsReproducible) {
  work.Write("build/Vq.exe", "exe 1.3");
  work.Write("build/bin/helper.dll", "helper 1.3");
  work.Write("build/Docs/ReadMe.txt", std::string(5000, 'r'));
  work.Write("Data.Mdb", "jet 1.3");
  const std::string vendor = Keygen("vendor.key");
  ASSERT_EQ(Pack("build", {"--key", "@vendor.key", "--days", "30"}), 0) << err.str();
  EXPECT_NE(out.str().find("Signed Vq 1.3.0 in "), std::string::npos) << out.str();
  EXPECT_EQ(out.str().find(".packing"), std::string::npos) << out.str();
  EXPECT_EQ(work.FilesIn("releases"), "");
  EXPECT_EQ(work.FilesIn("releases/Vq"), "Data.PGZ Data.TXT VQ.Zip Version.INF");
  EXPECT_EQ(work.Read("releases/Vq/Version.INF")
                .rfind("\"[Version Information]\"\r\n\"ApplicationName=Vq\"\r\n", 0),
            0u);

  // Other times, another order of creation: the same bytes.
  const std::string zip = work.Read("releases/Vq/VQ.Zip");
  fs::remove_all(work / "build");
  work.Write("build/Docs/ReadMe.txt", std::string(5000, 'r'));
  work.Write("build/bin/helper.dll", "helper 1.3");
  work.Write("build/Vq.exe", "exe 1.3");
  fs::last_write_time(work / "build/Vq.exe",
                      fs::file_time_type::clock::now() - std::chrono::hours(50));
  ASSERT_EQ(Pack("build", {"--key", "@vendor.key"}), 0) << err.str();
  EXPECT_EQ(work.Read("releases/Vq/VQ.Zip"), zip);

  EXPECT_NE(out.str().find("and each of VQ.Zip's 3 files"), std::string::npos) << out.str();

  env.signingKeys = {vendor};
  InstallVersion("1.2");
  app.Write("Vq.exe", "exe 1.2");
  app.Write("Data.Mdb", "jet 1.2");
  app.Write("ReadMe.txt", std::string(5000, 'r'));
  for (const char* file : {"Version.INF", "VQ.Zip", "Data.TXT"}) Serve(file);
  ASSERT_FALSE(RunMain("/Verbose")) << Titles();
  // Only what changed, each member checked against its signed item.
  EXPECT_EQ(module->Forms.DownloadUpdate()->DeltaNote().rfind("fetched ", 0), 0u)
      << module->Forms.DownloadUpdate()->DeltaNote();
  ASSERT_FALSE(Ends([&] { module->Forms.DownloadUpdate()->Click("cmdIRN"); })) << Titles();
  EXPECT_EQ(app.Read("Vq.exe"), "exe 1.3");
  EXPECT_EQ(app.Read("helper.dll"), "helper 1.3");
  EXPECT_EQ(app.Read("ReadMe.txt"), std::string(5000, 'r'));
  EXPECT_EQ(app.Read("Data.Mdb"), "jet 1.3");
  EXPECT_EQ(Titles(), "");
}

// The mode of each member (by its Unix attributes) in the packed archive.
std::map<std::string, uint32_t> Modes(const std::string& path) {
  std::map<std::string, uint32_t> modes;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
  for (zip_int64_t i = 0; archive != nullptr && i < zip_get_num_entries(archive, 0); ++i) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &system,
                                     &attributes);
    modes[zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)] = attributes >> 16;
  }
  if (archive != nullptr) zip_discard(archive);
  return modes;
}

// A checkout with or without executable bits (or one on Windows) packs the same bytes:
// programs and scripts by their first bytes are 0755, everything else 0644.
TEST_F(ReleaseToolTest, PackedModesFollowTheFilesContentNotTheirExecutableBits) {
  work.Write("build/vq",
             "\x7F"
             "ELF and the rest");
  work.Write("build/start.sh", "#!/bin/sh\nexec ./vq\n");
  work.Write("build/Vq.exe", "MZ and the rest");
  work.Write("build/notes.txt", "ELF, #! or MZ, but not at the start");
  work.Write("build/x", "#");
  work.Write("Data.Mdb", "jet 1.3");
  ASSERT_EQ(Pack("build"), 0) << err.str();
  const std::string zip = work.Read("releases/Vq/VQ.Zip");
  const std::map<std::string, uint32_t> expected = {{"Vq.exe", 0100755},
                                                    {"notes.txt", 0100644},
                                                    {"start.sh", 0100755},
                                                    {"vq", 0100755},
                                                    {"x", 0100644}};
  EXPECT_EQ(Modes(work / "releases/Vq/VQ.Zip"), expected);
#ifndef _WIN32
  for (const char* name : {"vq", "start.sh", "Vq.exe", "notes.txt", "x"}) {
    ASSERT_EQ(chmod((work / ("build/" + std::string(name))).c_str(),
                    std::string(name) == "vq" ? 0644 : 0755),
              0);
  }
  ASSERT_EQ(Pack("build"), 0) << err.str();
  EXPECT_EQ(work.Read("releases/Vq/VQ.Zip"), zip);
#endif
}

TEST_F(ReleaseToolTest, PackRefusesWhatTheInstallWouldRefuseNamingTheFileAndKeepsTheRelease) {
  work.Write("Data.Mdb", "jet");
  work.Write("good/Vq.exe", "exe");
  ASSERT_EQ(Pack("good"), 0) << err.str();
  const std::string published = work.Read("releases/Vq/VQ.Zip");
  struct Case {
    const char* file;
    const char* says;
  };
  std::vector<Case> cases = {
      {"x86/Helper.dll", "would be written as one file"},
      {".Vq.exe.a1b2.qztmp", "the updater's own temporary files"},
      {".qzunzip-12-3.tmp", "the updater's own temporary files"},
      {"QzUFiles", "staging folder"},
  };
#ifndef _WIN32
  cases.push_back({"con.txt", "the install would write it as _con.txt"});
  cases.push_back({"what?.txt", "the install would write it as what_.txt"});
  cases.push_back({"link.dll", "is a link"});
  cases.push_back({"pipe", "is a device, socket or pipe"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(work / "bad");
    work.Write("bad/x64/helper.dll", "helper");
#ifndef _WIN32
    if (std::string(c.file) == "link.dll") {
      ASSERT_EQ(symlink("x64/helper.dll", (work / "bad/link.dll").c_str()), 0);
    } else if (std::string(c.file) == "pipe") {
      ASSERT_EQ(mkfifo((work / "bad/pipe").c_str(), 0600), 0);
    } else
#endif
    {
      work.Write(std::string("bad/") + c.file, "x");
    }
    EXPECT_EQ(Pack("bad"), 1);
    EXPECT_NE(err.str().find(std::string(c.file) + " "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
    EXPECT_EQ(work.Read("releases/Vq/VQ.Zip"), published);
  }
  work.Write("releases/Vq/notes.txt", "the vendor's own");
  EXPECT_EQ(Pack("good"), 1);
  EXPECT_NE(err.str().find("holds notes.txt"), std::string::npos) << err.str();
  EXPECT_EQ(Pack("good", {"--days", "3"}), 1);
  EXPECT_NE(err.str().find("--days and --expires need --key"), std::string::npos);
  EXPECT_EQ(Run({"pack", "@good", "--name", "Vq", "--version", "beta", "--jet", "@Data.Mdb",
                 "--out", "@releases"}),
            1);
  EXPECT_NE(err.str().find("\"beta\" is not a version"), std::string::npos);
  EXPECT_EQ(work.FilesIn("releases/Vq"), "Data.PGZ Data.TXT VQ.Zip Version.INF notes.txt");
  EXPECT_EQ(work.FilesIn("releases"), "");
}

// The verdict line of `check` that starts with `what`, without its end of line.
std::string LineOf(const std::string& printed, const std::string& what) {
  for (const char* verdict : {"OK    ", "WARN  ", "FAIL  "}) {
    const size_t at = printed.find(verdict + what);
    if (at != std::string::npos) return printed.substr(at, printed.find('\n', at) - at);
  }
  return "<no line for " + what + ">";
}

TEST_F(ReleaseToolTest, CheckReportsEachFaultOfAPublishedRelease) {
  work.Write("build/Vq.exe", "exe 1.3");
  work.Write("Data.Mdb", "jet 1.3");
  const std::string vendor = Keygen("vendor.key");
  ASSERT_EQ(Pack("build", {"--key", "@vendor.key", "--days", "30"}), 0) << err.str();
  for (const char* file : {"Version.INF", "VQ.Zip", "Data.TXT", "Data.PGZ"}) Serve(file);
  const std::string address = server.BaseUrl() + "Vq";
  ASSERT_EQ(Run({"check", address, "--public-key", vendor, "--name", "Vq"}), 0) << out.str();
  EXPECT_EQ(out.str().find("WARN"), std::string::npos) << out.str();
  EXPECT_EQ(LineOf(out.str(), "member items:"),
            "OK    member items: valid; updaters fetch only the changed files of VQ.Zip.");
  EXPECT_EQ(LineOf(out.str(), "VQ.Zip: passes"),
            "OK    VQ.Zip: passes the extraction library's test.");
  EXPECT_EQ(LineOf(out.str(), "Data.TXT: status"), "OK    Data.TXT: status 200, 7 bytes.");
  EXPECT_EQ(LineOf(out.str(), "VQ.Zip: several"),
            "OK    VQ.Zip: several ranges in one request answered in one multipart reply.");
  EXPECT_NE(LineOf(out.str(), "Data.TXT: validator").find(" the same on a second request"),
            std::string::npos)
      << out.str();

  // A server that answers fewer ranges than the updater asks for (10 of 32).
  {
    TestServer limited;
    for (const char* file : {"Version.INF", "Data.TXT", "Data.PGZ"}) {
      limited.Put("/Vq/" + std::string(file), work.Read(std::string("releases/Vq/") + file));
    }
    ScriptedRanges::Script tenParts;
    tenParts.maxParts = 10;
    ScriptedRanges scripted(work.Read("releases/Vq/VQ.Zip"), "\"v1\"", tenParts);
    limited.Route("/Vq/VQ.Zip", scripted.Handler());
    EXPECT_EQ(Run({"check", limited.Root() + "/Vq"}), 0) << out.str();
    EXPECT_EQ(LineOf(out.str(), "VQ.Zip: several"),
              "WARN  VQ.Zip: several ranges in one request: the server answers at most 10 of 32; "
              "the updater asks for the rest in batches of 10.");
  }

  // Several ranges at once are optional; one range, and a stable validator, are not.
  server.RefuseMultipleRanges(true);
  EXPECT_EQ(Run({"check", address}), 0) << out.str();
  EXPECT_EQ(LineOf(out.str(), "VQ.Zip: several"),
            "WARN  VQ.Zip: several ranges in one request answered with the whole file (200); "
            "the updater then asks for one range at a time.");
  server.IgnoreRanges(true);
  EXPECT_EQ(Run({"check", address}), 1);
  for (const char* file : {"VQ.Zip", "Data.TXT"}) {
    EXPECT_NE(LineOf(out.str(), std::string(file) + ": range request")
                  .find("FAIL  " + std::string(file) +
                        ": range request answered with the whole file (200)"),
              std::string::npos)
        << out.str();
  }
  server.IgnoreRanges(false);
  server.RefuseMultipleRanges(false);
  const std::string zip = work.Read("releases/Vq/VQ.Zip");
  auto served = std::make_shared<int>(0);
  server.Route(ServerPath("VQ.Zip"),
               [zip, served](const httplib::Request&, httplib::Response& response) {
                 response.set_header("ETag", "\"v" + std::to_string(++*served) + "\"");
                 response.set_content(zip, "application/zip");
               });
  EXPECT_EQ(Run({"check", address}), 1);
  EXPECT_EQ(LineOf(out.str(), "VQ.Zip: range request"),
            "OK    VQ.Zip: range request answered with 206 and the file's length.");
  EXPECT_NE(LineOf(out.str(), "VQ.Zip: validator").find("FAIL  VQ.Zip: validator \"v2\" not the"),
            std::string::npos)
      << out.str();

  // Every fault at once: a file missing, one changed, one sent without a length.
  server.Fail(ServerPath("Data.TXT"), 404);
  server.Route(ServerPath("VQ.Zip"), [zip](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("application/zip",
                                          [zip](size_t offset, httplib::DataSink& sink) {
                                            if (offset >= zip.size()) {
                                              sink.done();
                                            } else {
                                              sink.write(zip.data(), zip.size());
                                            }
                                            return true;
                                          });
  });
  EXPECT_EQ(Run({"check", address, "--public-key", vendor}), 1);
  EXPECT_NE(LineOf(out.str(), "Data.TXT:").find("FAIL  Data.TXT: the server answered 404"),
            std::string::npos)
      << out.str();
  EXPECT_NE(LineOf(out.str(), "VQ.Zip: status")
                .find("WARN  VQ.Zip: status 200, " + std::to_string(zip.size()) +
                      " bytes, but without a declared length"),
            std::string::npos)
      << out.str();
  work.Write("releases/Vq/VQ.Zip", zip + "x");
  work.Write("releases/Vq/Data.TXT", "jet 1.3");
  EXPECT_EQ(Run({"check", "@releases/Vq", "--public-key", vendor}), 1);
  EXPECT_NE(LineOf(out.str(), "VQ.Zip: It ").find("FAIL"), std::string::npos) << out.str();

  // A signature by another key, and an expired one.
  const std::string stranger = Keygen("stranger.key");
  work.Write("releases/Vq/VQ.Zip", zip);
  EXPECT_EQ(Run({"check", "@releases/Vq", "--public-key", stranger}), 1);
  EXPECT_NE(LineOf(out.str(), "signature:").find("FAIL  signature: Its signature was not made"),
            std::string::npos)
      << out.str();
  EXPECT_EQ(LineOf(out.str(), "VQ.Zip: size"), "OK    VQ.Zip: size and SHA-256 as signed.");
  std::string info = work.Read("releases/Vq/Version.INF");
  const size_t expires = info.find("SignatureExpires=") + 17;
  info.replace(expires, 4, "2020");
  work.Write("releases/Vq/Version.INF", info);
  EXPECT_EQ(Run({"check", "@releases/Vq", "--public-key", vendor}), 1);
  EXPECT_NE(LineOf(out.str(), "signature:").find("FAIL"), std::string::npos) << out.str();
}

// `pages` pages of 4 KiB, each rows of text from its own seed.
std::string PagesOfRows(uint32_t pages, uint32_t seed) {
  std::string rows;
  for (uint32_t page = 0; page < pages; ++page) {
    std::string text;
    for (uint32_t row = 0; text.size() < 4096; ++row) {
      text += "row " + std::to_string(seed + page) + "/" + std::to_string(row * 7919 % 1000) + ";";
    }
    rows += text.substr(0, 4096);
  }
  return rows;
}

TEST_F(ReleaseToolTest, APackedDatabaseArrivesByItsChangedPagesSignedAndChecked) {
  const std::string jet = PagesOfRows(64, 0);
  std::string old = jet;
  old.replace(5 * 4096, 4096, PagesOfRows(1, 1000));
  work.Write("build/Vq.exe", "exe 1.3");
  work.Write("Data.Mdb", jet);
  const std::string vendor = Keygen("vendor.key");
  ASSERT_EQ(Pack("build", {"--key", "@vendor.key"}), 0) << err.str();
  EXPECT_EQ(work.FilesIn("releases/Vq"), "Data.PGZ Data.TXT VQ.Zip Version.INF");
  EXPECT_NE(work.Read("releases/Vq/Version.INF").find("\"UpdateFile=Data.PGZ "), std::string::npos);
  for (const char* file : {"Version.INF", "VQ.Zip", "Data.TXT", "Data.PGZ"}) Serve(file);
  const std::string address = server.BaseUrl() + "Vq";
  ASSERT_EQ(Run({"check", address, "--public-key", vendor, "--name", "Vq"}), 0) << out.str();
  EXPECT_NE(out.str().find("OK    Data.PGZ: 64 chunks of 4096 bytes match the database file"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("OK    Data.PGZ: size and SHA-256 as signed."), std::string::npos);

  // The signed index, without a look at Data.TXT: one changed page comes.
  env.signingKeys = {vendor};
  InstallVersion("1.2");
  app.Write("Vq.exe", "exe 1.2");
  app.Write("Data.Mdb", old);
  auto wholeDownloads = [&] {
    const std::vector<std::string> paths = server.Requests();
    return std::count(paths.begin(), paths.end(), ServerPath("Data.TXT"));
  };
  const auto checked = wholeDownloads();
  ASSERT_FALSE(RunMain("plain")) << Titles();
  EXPECT_EQ(wholeDownloads(), checked);
  ASSERT_FALSE(Ends([&] { module->Forms.DownloadUpdate()->Click("cmdIRN"); })) << Titles();
  EXPECT_EQ(app.Read("Data.Mdb"), jet);

  // A companion whose pages are not the signed file's: Data.TXT comes whole.
  std::string companion = work.Read("releases/Vq/Data.PGZ");
  const PageIndex index =
      PageIndex::Parse(std::string_view(companion).substr(0, PageIndex::HeaderLength(companion)));
  companion[index.chunks[5].offset + 20] ^= 0x55;
  server.Put(ServerPath("Data.PGZ"), companion);
  InstallVersion("1.2");
  app.Write("Data.Mdb", old);
  ASSERT_FALSE(RunMain("plain")) << Titles();
  EXPECT_EQ(wholeDownloads(), checked + 1);
  ASSERT_FALSE(Ends([&] { module->Forms.DownloadUpdate()->Click("cmdIRN"); })) << Titles();
  EXPECT_EQ(app.Read("Data.Mdb"), jet);
  work.Write("releases/Vq/Data.PGZ", companion);
  EXPECT_EQ(Run({"check", "@releases/Vq", "--public-key", vendor}), 1);
  EXPECT_NE(out.str().find("FAIL  Data.PGZ: chunk "), std::string::npos) << out.str();
}

std::string Binary(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(ReleaseToolTest, ConfigureWritesTheSettingsBlockAndShowReadsItBack) {
  ASSERT_EQ(Run({"configure", QZ_UPDATER_BINARY, "--show"}), 0) << err.str();
  std::string built = std::string(QZ_BUILT_KEYS) + " ";
  std::string expected = "  base address: " QZ_BUILT_BASE_URL "\n";
  for (size_t at; (at = built.find(' ')) != std::string::npos; built.erase(0, at + 1)) {
    if (at > 0) expected += "  public key:   " + built.substr(0, at) + "\n";
  }
  EXPECT_NE(out.str().find(expected), std::string::npos) << out.str();

  const std::string key = SigningKeys::ToBase64(SigningKeys::PublicOf(SigningKeys::Generate()));
  const std::string original = Binary(QZ_UPDATER_BINARY);
  ASSERT_EQ(Run({"configure", QZ_UPDATER_BINARY, "--base-url", "https://updates.example.com/Vq/",
                 "--public-key", key, "--out", "@qzupdate"}),
            0)
      << err.str();
  ASSERT_EQ(Run({"configure", "@qzupdate", "--show"}), 0) << err.str();
  EXPECT_NE(out.str().find(
                "  base address: https://updates.example.com/Vq/\n  public key:   " + key + "\n"),
            std::string::npos)
      << out.str();
  const std::string configured = work.Read("qzupdate");
  ASSERT_EQ(configured.size(), original.size());
  size_t differing = 0;
  for (size_t i = 0; i < original.size(); ++i) differing += original[i] != configured[i];
  EXPECT_LE(differing, SettingsBlock::kSize);
  EXPECT_EQ(Binary(QZ_UPDATER_BINARY), original);

  const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
      {{"--base-url", "ftp://updates.example.com/"}, "must start with http:// or https://"},
      {{"--base-url", "https://updates.example.com/Vq"}, "must end in /"},
      {{"--base-url", "https:///Vq/"}, "names no server"},
      {{"--base-url", "https://user:secret@updates.example.com/Vq/"}, "user name or password"},
      {{"--base-url", "http://user@x/"}, "user name or password"},
      {{"--base-url", "https://x/", "--public-key", key.substr(1) + "A"}, "is not a public key"},
      {{"--base-url", "https://x/", "--public-key", key, "--public-key", key, "--public-key", key},
       "at most two keys"},
  };
  for (const auto& [options, says] : refusals) {
    SCOPED_TRACE(says);
    std::vector<std::string> args = {"configure", "@qzupdate"};
    args.insert(args.end(), options.begin(), options.end());
    EXPECT_EQ(Run(args), 1);
    EXPECT_NE(err.str().find(says), std::string::npos) << err.str();
  }
  EXPECT_EQ(work.Read("qzupdate"), configured);

  // A PE file whose certificate table is filled: signed by its vendor, so left alone.
  std::string signedExe(4096, '\0');
  signedExe.replace(0, 2, "MZ");
  signedExe[0x3C] = 0x40;
  signedExe.replace(0x40, 4, std::string("PE\0\0", 4));
  signedExe[0x40 + 24] = 0x0B;
  signedExe[0x40 + 25] = 0x02;
  signedExe[0x40 + 24 + 108] = 16;
  signedExe[0x40 + 24 + 112 + 4 * 8 + 4] = 0x10;
  signedExe.replace(
      1024, SettingsBlock::kSize,
      configured.substr(configured.find("QZUPDATE_SETTINGS_BLOCK_1"), SettingsBlock::kSize));
  work.Write("signed.exe", signedExe);
  EXPECT_EQ(Run({"configure", "@signed.exe", "--base-url", "https://x/"}), 1);
  EXPECT_NE(err.str().find("Authenticode signature"), std::string::npos) << err.str();
  EXPECT_EQ(work.Read("signed.exe"), signedExe);
  // The marker as text of some other program, followed by its other texts.
  const std::string other = "QZUPDATE_SETTINGS_BLOCK_1\n" + std::string(3000, 'x');
  work.Write("other.exe", other);
  EXPECT_EQ(Run({"configure", "@other.exe", "--base-url", "https://x/"}), 1);
  EXPECT_NE(err.str().find("not a QzUpdate updater"), std::string::npos) << err.str();
  EXPECT_EQ(work.Read("other.exe"), other);
}

// The host's own files must not travel in VQ.Zip; an updater may, unless installing it would
// cut every customer off from later updates.
TEST_F(ReleaseToolTest, PackRefusesTheHostsFilesAndAnUpdaterThatWouldCutCustomersOff) {
  work.Write("Data.Mdb", "jet");
  for (const char* file : {"Version.INF", "x/DATA.MDB", "vqdata.mdf"}) {
    SCOPED_TRACE(file);
    fs::remove_all(work / "bad");
    work.Write("bad/Vq.exe", "exe");
    work.Write(std::string("bad/") + file, "x");
    EXPECT_EQ(Pack("bad"), 1);
    EXPECT_NE(err.str().find(std::string(file) + " must not travel in VQ.Zip"), std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("with --jet"), std::string::npos);
    EXPECT_NE(err.str().find("with --sse"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(work / "releases/Vq"));

  const std::string vendorKey = Keygen("vendor.key");
  const std::string otherKey = Keygen("other.key");
  work.Write("build/Vq.exe", "exe");
  // As the package ships it: a settings block without an address yet.
  const std::string unconfigured = "program\nQZUPDATE_SETTINGS_BLOCK_1\nBaseUrl=\n";
  work.Write("build/qzupdate.exe",
             unconfigured + std::string(SettingsBlock::kSize + 8 - unconfigured.size(), '\0'));
  auto configure = [&](const std::string& key) {
    ASSERT_EQ(Run({"configure", "@build/qzupdate.exe", "--base-url", "https://updates.example.com/",
                   "--public-key", key}),
              0)
        << err.str();
  };
  EXPECT_EQ(Pack("build", {"--key", "@vendor.key"}), 1);
  EXPECT_NE(err.str().find("qzupdate.exe carries no server address"), std::string::npos)
      << err.str();
  configure(otherKey);
  EXPECT_EQ(Pack("build", {"--key", "@vendor.key"}), 1);
  EXPECT_NE(err.str().find("qzupdate.exe trusts no key that signs this release"), std::string::npos)
      << err.str();
  EXPECT_FALSE(fs::exists(work / "releases/Vq"));
  configure(vendorKey);
  EXPECT_EQ(Pack("build", {"--key", "@vendor.key"}), 0) << err.str();
  EXPECT_NE(out.str().find("qzupdate.exe carries the base address https://updates.example.com/, "
                           "trusts " +
                           vendorKey + ".\n"),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace qz::test
