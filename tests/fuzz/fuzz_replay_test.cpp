// Every stored input of every fuzz target, run through the target's own
// entry function: the seed corpus (fuzz/corpus/<target>/, and for the
// older targets the fixtures they were seeded from) and the regression
// inputs of faults the fuzzers or damaged files found
// (tests/fixtures/fuzz/<target>/). A crash, a sanitizer report or a broken
// promise of the target fails the input's own test. A regression input
// listed in its folder's known-open.txt (one file name a line, '#'
// starts a comment) is a fault not mended yet: its test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  int (*entry)(const uint8_t*, size_t);
  std::vector<std::string> seedDirs;  // besides fuzz/corpus/<name>
};

const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      {"mail_decoder", FuzzMailDecoder, {QUILLON_FIXTURES "/codecs"}},
      {"mail_parser", FuzzMailParser, {QUILLON_FIXTURES "/mime/received"}},
      {"spam_list", FuzzSpamList, {QUILLON_FIXTURES "/spam"}},
      {"settings_file", FuzzSettingsFile, {QUILLON_FIXTURES "/settings"}},
      {"data_file_arrived", FuzzDataFileArrived, {}},
      {"data_file_deleted", FuzzDataFileDeleted, {}},
      {"data_file_add", FuzzDataFileAdd, {}},
      {"archive_listing", FuzzArchiveListing, {}},
      {"pop3_receive", FuzzPop3Receive, {}},
      {"html_to_text", FuzzHtmlToText, {}},
      {"html_treatment", FuzzHtmlTreatment, {QUILLON_FIXTURES "/html"}},
  };
  return targets;
}

struct StoredInput {
  const Target* target;
  fs::path file;
  bool knownOpen;
  std::string testName;
};

std::set<std::string> KnownOpen(const fs::path& folder) {
  std::set<std::string> names;
  std::ifstream in(folder / "known-open.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.erase(0, 1);
    if (!line.empty()) names.insert(line);
  }
  return names;
}

std::string TestName(const std::string& target, const std::string& kind, const fs::path& file) {
  std::string name = target + "_" + kind + "_";
  for (char c : file.filename().string()) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

void AddFolder(std::vector<StoredInput>& out, const Target& target, const fs::path& folder, const char* kind,
               const std::set<std::string>& knownOpen) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!entry.is_regular_file() || entry.path().filename() == "known-open.txt") continue;
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const bool open = knownOpen.count(file.filename().string()) > 0;
    out.push_back({&target, file, open, TestName(target.name, kind, file)});
  }
}

std::vector<StoredInput> StoredInputs() {
  std::vector<StoredInput> out;
  for (const Target& target : Targets()) {
    AddFolder(out, target, fs::path(QUILLON_FUZZ_CORPUS) / target.name, "corpus", {});
    for (const std::string& dir : target.seedDirs) AddFolder(out, target, dir, "fixture", {});
    const fs::path regressions = fs::path(QUILLON_FIXTURES) / "fuzz" / target.name;
    AddFolder(out, target, regressions, "regression", KnownOpen(regressions));
  }
  return out;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// gtest names the value in the test list: the target and the file.
void PrintTo(const StoredInput& input, std::ostream* os) {
  *os << input.target->name << ": " << input.file.filename().string();
}

class FuzzReplay : public ::testing::TestWithParam<StoredInput> {};

TEST_P(FuzzReplay, RunsClean) {
  const StoredInput& input = GetParam();
  if (input.knownOpen) GTEST_SKIP() << input.file.filename() << " is listed in known-open.txt: its fault is not mended yet";
  const std::string bytes = ReadAll(input.file);
  EXPECT_EQ(input.target->entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << input.file;
}

INSTANTIATE_TEST_SUITE_P(StoredInputs, FuzzReplay, ::testing::ValuesIn(StoredInputs()),
                         [](const ::testing::TestParamInfo<StoredInput>& info) { return info.param.testName; });

// Every target has something to replay, so that a moved folder is not a
// silent pass.
TEST(FuzzReplayInputs, EveryTargetHasStoredInputs) {
  std::set<std::string> seen;
  for (const StoredInput& input : StoredInputs()) seen.insert(input.target->name);
  for (const Target& target : Targets()) EXPECT_TRUE(seen.count(target.name)) << target.name;
}

}  // namespace
