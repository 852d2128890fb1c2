// Speed of the full MIME parser in mails per second and MB/s: over the
// regression corpus (tests/fixtures/mime/received), over a generated set
// of 10,000 mails of the usual kinds, fed whole and in TCP-sized pieces;
// and the memory a 10 MB attachment takes while it is parsed, which the
// decode buffer's work size bounds (reported as counters: the peak
// resident size during the parse, the buffer's size and where its data
// went). BM_ParseMailFiles parses the .eml files of the folder (or the
// one file) that QUILLON_MAIL_PATH names, each read in 64 KiB pieces and
// fed as it is read, as the access thread feeds a reply as it arrives:
// the corpus of ../shared/tools/gen_corpus.py, or one large mail; run it
// alone under /usr/bin/time -v for the process's peak.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "htmltext/html_to_text.h"
#include "platform/text_scan.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_parser.h"
#include "mailmodel/multi_part_info.h"
#include "access/mail_security.h"

namespace {

// Base64 in the 76-column lines a mail carries, CR LF after each full line.
std::string Base64MailLines(const std::string& data) {
  const CStringA flat = CMailSecurity::EncodeBase64(data);
  std::string out;
  for (int at = 0; at < flat.GetLength(); at += 76) {
    if (at > 0) out += "\r\n";
    out.append(flat.GetString() + at, std::min(76, flat.GetLength() - at));
  }
  return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitByteLines(text)) lines.emplace_back(line);
  return lines;
}

// A reply as the access thread hands it over: lines, stuffed dots, ".".
struct Reply {
  std::vector<CStringA> lines;
  std::string bytes;
};

Reply MakeReply(const std::string& mail) {
  Reply reply;
  for (std::string& line : SplitLines(mail)) {
    if (!line.empty() && line[0] == '.') line.insert(0, 1, '.');
    reply.bytes += line + "\r\n";
    reply.lines.emplace_back(line);
  }
  reply.lines.emplace_back(".");
  reply.bytes += ".\r\n";
  return reply;
}

void ParseLines(const Reply& reply) {
  CMailInfo mail;
  CStringListA list;
  for (const CStringA& line : reply.lines) list.AddTail(line);
  CMailParser parser(&mail, nullptr);
  parser.ParseMail(list);
  benchmark::DoNotOptimize(mail.m_strBodyLines.GetSize());
}

std::vector<Reply> LoadCorpus() {
  const auto dir = std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "fixtures" / "mime" / "received";
  std::vector<Reply> replies;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".eml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    replies.push_back(MakeReply(text.str()));
  }
  return replies;
}

std::string RandomBytes(std::mt19937& rng, size_t n) {
  std::string data(n, '\0');
  for (char& c : data) c = static_cast<char>(rng() & 0xFF);
  return data;
}

// The usual kinds: Japanese plain text, alternative, HTML with a cid image,
// a mail with a small attachment; headers of every field the parser reads.
std::vector<Reply> GenerateMails(size_t count) {
  std::mt19937 rng(11);
  std::vector<Reply> replies;
  replies.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    std::string mail =
        "Received: from mx" + std::to_string(i % 17) + ".example.net (mx.example.net [198.51.100." +
        std::to_string(i % 250) + "])\r\n\tby in.example.jp; Tue, 2 Jan 2024 09:00:05 +0900\r\n" +
        "Date: Tue, 2 Jan 2024 09:00:00 +0900\r\nFrom: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <s" + std::to_string(i) +
        "@example.net>\r\nTo: you@example.jp\r\nSubject: =?UTF-8?B?5pel5pys6Kqe44Gu5Lu25ZCN?= " + std::to_string(i) +
        "\r\nMessage-ID: <" + std::to_string(i) + "@example.net>\r\nMIME-Version: 1.0\r\n";
    std::string body;
    for (int k = 0; k < 20 + static_cast<int>(rng() % 40); ++k) body += "This is line " + std::to_string(k) + " of the text, with some words.\r\n";
    switch (i % 4) {
      case 0:
        mail += "Content-Type: text/plain; charset=us-ascii\r\n\r\n" + body;
        break;
      case 1:
        mail += "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n--a\r\nContent-Type: text/plain\r\n\r\n" + body +
                "--a\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                "<html><body><table><tr><td>a</td><td>b</td></tr></table>\r\n<p>" +
                body + "</p></body></html>\r\n--a--\r\n";
        break;
      case 2:
        mail += "Content-Type: multipart/related; boundary=\"r\"\r\n\r\n--r\r\nContent-Type: text/html\r\n\r\n<p>" + body +
                "<img src=\"cid:i\"></p>\r\n--r\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-ID: <i>\r\n\r\n" +
                Base64MailLines(RandomBytes(rng, 600)) + "\r\n--r--\r\n";
        break;
      default:
        mail += "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\nContent-Type: text/plain\r\n\r\n" + body +
                "--m\r\nContent-Type: application/pdf; name=\"r.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment; filename=\"r.pdf\"\r\n\r\n" +
                Base64MailLines(RandomBytes(rng, 4000)) + "\r\n--m--\r\n";
        break;
    }
    replies.push_back(MakeReply(mail));
  }
  return replies;
}

void ParseSet(benchmark::State& state, const std::vector<Reply>& replies) {
  size_t bytes = 0;
  for (const Reply& reply : replies) bytes += reply.bytes.size();
  for (auto _ : state) {
    for (const Reply& reply : replies) ParseLines(reply);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * replies.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["mails/s"] =
      benchmark::Counter(static_cast<double>(replies.size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ParseCorpus(benchmark::State& state) {
  static const std::vector<Reply> corpus = LoadCorpus();
  ParseSet(state, corpus);
}
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

void BM_ParseGenerated10000(benchmark::State& state) {
  static const std::vector<Reply> mails = GenerateMails(10000);
  ParseSet(state, mails);
}
BENCHMARK(BM_ParseGenerated10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same set fed in segments of a TCP packet's size.
void BM_FeedGenerated10000InSegments(benchmark::State& state) {
  static const std::vector<Reply> mails = GenerateMails(10000);
  size_t bytes = 0;
  for (const Reply& reply : mails) bytes += reply.bytes.size();
  for (auto _ : state) {
    for (const Reply& reply : mails) {
      CMailInfo mail;
      CMailParser parser(&mail, nullptr);
      const std::string_view all(reply.bytes);
      for (size_t pos = 0; pos < all.size(); pos += 1448) parser.Feed(all.substr(pos, 1448));
      parser.Finish();
      benchmark::DoNotOptimize(mail.m_strBodyLines.GetSize());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * mails.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FeedGenerated10000InSegments)->Unit(benchmark::kMillisecond)->Iterations(3);

std::vector<std::filesystem::path> MailPaths() {
  std::vector<std::filesystem::path> paths;
  const char* where = std::getenv("QUILLON_MAIL_PATH");
  if (!where || !*where) return paths;
  const std::filesystem::path root(where);
  std::error_code ec;
  if (std::filesystem::is_directory(root, ec)) {
    for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
      if (entry.path().extension() == ".eml") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
  } else if (std::filesystem::is_regular_file(root, ec)) {
    paths.push_back(root);
  }
  return paths;
}

void BM_ParseMailFiles(benchmark::State& state) {
  static const std::vector<std::filesystem::path> paths = MailPaths();
  if (paths.empty()) {
    state.SkipWithError("QUILLON_MAIL_PATH names no .eml file or folder");
    return;
  }
  size_t bytes = 0;
  std::vector<char> piece(64 * 1024);
  for (auto _ : state) {
    bytes = 0;
    for (const auto& path : paths) {
      std::ifstream in(path, std::ios::binary);
      CMailInfo mail;
      // The size the server's listing gave, as the access thread has it.
      std::error_code ec;
      mail.m_nSize = static_cast<DWORD>(std::filesystem::file_size(path, ec));
      CMailParser parser(&mail, nullptr);
      while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (got == 0) break;
        bytes += got;
        parser.Feed(std::string_view(piece.data(), got));
      }
      parser.Finish();
      benchmark::DoNotOptimize(mail.m_strBodyLines.GetSize());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * paths.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["mails/s"] =
      benchmark::Counter(static_cast<double>(paths.size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ParseMailFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

long ReadStatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::char_traits<char>::length(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
  }
  return -1;
}

// Resets the peak resident size (VmHWM) so that it measures what follows.
void ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// The 10 MB attachment with the decode buffer's work size given in MB
// (the default 50, and a size smaller than the attachment, where the data
// goes to the mapped temporary file instead).
void BM_ParseTenMegabyteAttachment(benchmark::State& state) {
  std::mt19937 rng(5);
  static const Reply reply = MakeReply(
      "From: big@example.net\r\nSubject: big\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nattached\r\n--b\r\nContent-Type: application/zip; name=\"big.zip\"\r\n"
      "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"big.zip\"\r\n\r\n" +
      Base64MailLines(RandomBytes(rng, 10u << 20)) + "\r\n--b--\r\n");
  long peakKb = 0;
  long baseKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CStringListA list;
    for (const CStringA& line : reply.lines) list.AddTail(line);
    // Freed memory that the allocator keeps would hide new growth.
    malloc_trim(0);
    baseKb = ReadStatusKb("VmRSS:");
    ResetPeakRss();
    state.ResumeTiming();
    CMailInfo mail;
    CMailParser parser(&mail, nullptr);
    parser.SetDecodeWorkSize(static_cast<DWORD>(state.range(0)) << 20);
    parser.ParseMail(list);
    benchmark::DoNotOptimize(mail.m_strBodyLines.GetSize());
    peakKb = std::max(peakKb, ReadStatusKb("VmHWM:") - baseKb);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.bytes.size()));
  state.counters["decode_work_MB"] = static_cast<double>(state.range(0));
  state.counters["peak_rss_growth_MB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["reply_MB"] = static_cast<double>(reply.bytes.size()) / (1 << 20);
}
BENCHMARK(BM_ParseTenMegabyteAttachment)->Arg(50)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_HtmlToTextLargeCommentAndStyle(benchmark::State& state) {
  std::string html = "<html><head><style>";
  while (html.size() < 200 * 1024) html += "p.c { color: #123456; }\n";
  html += "</style></head><body><!--";
  while (html.size() < 400 * 1024) html += "a comment nobody reads\n";
  html += "--><p>Visible text.</p></body></html>";
  const CString wide(html.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(CHtmlToText::ConvertHtmlToText(wide, TRUE).GetLength());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_HtmlToTextLargeCommentAndStyle)->Unit(benchmark::kMillisecond);

}  // namespace
