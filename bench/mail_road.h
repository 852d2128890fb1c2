// What the mail-road benchmark and its peers share, so that both sides read
// the same inputs the same way: the mail files of a folder (every *.eml, in
// name order) or one file, read whole into memory before anything is timed,
// and the process's peak resident size.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// The mail files of the input in name order: a folder's *.eml, or the one
// file given.
inline std::vector<std::filesystem::path> MailFilePaths(const std::string& path) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  if (fs::is_directory(path)) {
    for (const auto& entry : fs::directory_iterator(path)) {
      if (entry.is_regular_file() && entry.path().extension() == ".eml") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
  } else if (fs::is_regular_file(path)) {
    files.emplace_back(path);
  }
  if (files.empty()) throw std::runtime_error("no mail in " + path);
  return files;
}

// The whole file, with room for `spare` more bytes, so that a caller can
// append without a second copy of a large mail in memory.
inline std::string ReadWholeFile(const std::filesystem::path& file, size_t spare = 0) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  const auto size = static_cast<size_t>(in.tellg());
  std::string bytes;
  bytes.reserve(size + spare);
  bytes.resize(size);
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) throw std::runtime_error("cannot read " + file.string());
  return bytes;
}

// A size field of /proc/self/status (VmRSS, VmHWM) in MB (10^6 bytes, as
// the sizes of the inputs are given); -1 when it is not there.
inline double StatusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) * 1024.0 / 1e6;
  }
  return -1;
}

// The resident size of the process now, in MB.
inline double ResidentMb() { return StatusMb("VmRSS"); }

// The peak resident size of the process so far, in MB. VmHWM starts anew
// at exec; the rusage figure does not, and would carry the peak of the
// process that started this one (a script holding the corpus, say).
inline double PeakRssMb() {
  if (const double peak = StatusMb("VmHWM"); peak >= 0) return peak;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
}
