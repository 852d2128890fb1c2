// The corpus of received mails (tests/fixtures/mime/received): each parsed
// record is compared with its saved structure dump (*.tree), and each mail
// fed in tiny pieces, as the access thread receives it, must give the same
// record as the whole reply. QUILLON_UPDATE_GOLDEN=1 rewrites the dumps
// (review the difference before keeping it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/mailmodel/mail_parser_test_util.h"
#include "tests/support/base64_lines.h"
#include "tests/support/recording_app_services.h"

namespace {

using parser_test::DumpTree;
using parser_test::Parse;
using parser_test::ParseStream;
using parser_test::ReadFile;
using parser_test::WriteFile;

const std::string kCorpus = std::string(QUILLON_FIXTURES) + "/mime/received/";

struct CorpusMail {
  std::string name;
  std::string text;
};

// A 10 MB attachment behind a short text part; the bytes are a fixed
// pseudo-random sequence so that the dump's hashes stay put.
std::string TenMegabyteAttachmentMail() {
  std::mt19937 rng(20240102);
  std::string data(10u << 20, '\0');
  for (char& c : data) c = static_cast<char>(rng() & 0xFF);
  const std::string encoded = Base64MailLines(data);
  return "From: big@example.net\r\nSubject: ten megabytes\r\n"
         "Content-Type: multipart/mixed; boundary=\"big\"\r\n\r\n"
         "--big\r\nContent-Type: text/plain\r\n\r\nThe attachment follows.\r\n"
         "--big\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"big.bin\"\r\n\r\n" +
         encoded + "\r\n--big--\r\n";
}

std::string LargeCommentAndStyleMail() {
  std::string style;
  while (style.size() < 200 * 1024) style += "p.c" + std::to_string(style.size()) + " { color: #123456; }\r\n";
  std::string comment;
  while (comment.size() < 200 * 1024) comment += "a comment line that nobody reads\r\n";
  return "From: html@example.net\r\nSubject: html only\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
         "<html><head><style>\r\n" +
         style + "</style></head><body>\r\n<!--\r\n" + comment + "-->\r\n<p>Visible text.</p>\r\n</body></html>\r\n";
}

std::vector<CorpusMail> LoadCorpus() {
  std::vector<CorpusMail> mails;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    if (entry.path().extension() != ".eml") continue;
    mails.push_back({entry.path().stem().string(), ReadFile(entry.path().string())});
  }
  std::sort(mails.begin(), mails.end(), [](const CorpusMail& a, const CorpusMail& b) { return a.name < b.name; });
  return mails;
}

bool UpdateGolden() {
  const char* update = std::getenv("QUILLON_UPDATE_GOLDEN");
  return update && *update == '1';
}

void CompareWithGolden(const std::string& name, const std::string& dump) {
  const std::string path = kCorpus + name + ".tree";
  if (UpdateGolden()) {
    WriteFile(path, dump);
    return;
  }
  EXPECT_EQ(dump, ReadFile(path)) << name;
}

TEST(MailParserCorpusTest, CorpusIsComplete) {
  // What the corpus must hold: each kind of mail the parser has to get
  // right, by the name of what it catches.
  const char* const kRequired[] = {
      "single-part-plain", "alternative-text-and-html", "mixed-alternative-inner-end-missing",
      "message-rfc822-inside", "qp-soft-break-at-end", "base64-sjis-label-really-utf8", "undeclared-iso2022jp",
      "rfc2231-folded-filename", "subject-three-charsets", "nul-byte-in-body", "eight-bit-header-text",
      "header-without-body"};
  const auto mails = LoadCorpus();
  for (const char* name : kRequired) {
    EXPECT_TRUE(std::any_of(mails.begin(), mails.end(), [&](const CorpusMail& m) { return m.name == name; }))
        << name;
  }
}

TEST(MailParserCorpusTest, RecordsMatchTheirStructureDumps) {
  RecordingAppServices app;
  for (const CorpusMail& mail : LoadCorpus()) CompareWithGolden(mail.name, DumpTree(*Parse(mail.text).mail));
}

TEST(MailParserCorpusTest, GeneratedLargeMailsMatchTheirStructureDumps) {
  RecordingAppServices app;
  CompareWithGolden("generated-html-only-large-comment-and-style", DumpTree(*Parse(LargeCommentAndStyleMail()).mail));
  CompareWithGolden("generated-ten-megabyte-attachment", DumpTree(*Parse(TenMegabyteAttachmentMail()).mail));
}

TEST(MailParserCorpusTest, TinyPiecesGiveTheWholeInputResult) {
  RecordingAppServices app;
  std::mt19937 rng(7);
  std::vector<size_t> random;
  for (int i = 0; i < 101; ++i) random.push_back(1 + rng() % 9);
  // Small pieces cut every line; the larger ones hold whole lines, the
  // last of which must outlive its piece.
  const std::vector<std::vector<size_t>> patterns = {{1}, {2, 3, 5, 7}, {13}, random, {61, 256, 4093}};
  for (const CorpusMail& mail : LoadCorpus()) {
    const std::string whole = DumpTree(*Parse(mail.text).mail);
    for (const auto& pieces : patterns) {
      EXPECT_EQ(DumpTree(*ParseStream(mail.text, pieces).mail), whole) << mail.name << " pieces " << pieces.size();
    }
  }
  const std::string html = LargeCommentAndStyleMail();
  EXPECT_EQ(DumpTree(*ParseStream(html, {3, 1, 4, 1, 5, 9, 2, 6}).mail), DumpTree(*Parse(html).mail));
}

TEST(MailParserCorpusTest, ASharedSourceGivesTheSameRecord) {
  RecordingAppServices app;
  // Whole lines a pass at a time as the access thread feeds them, lines cut
  // across pieces, and one piece; with the source moving as it grows, or
  // made room for up front.
  const std::vector<std::vector<size_t>> patterns = {{1 << 20}, {61, 256, 4093}, {1, 7}};
  for (const CorpusMail& mail : LoadCorpus()) {
    const std::string whole = DumpTree(*Parse(mail.text).mail);
    for (const auto& pieces : patterns) {
      for (const bool reserve : {false, true}) {
        EXPECT_EQ(DumpTree(*parser_test::ParseShared(mail.text, pieces, reserve).mail), whole)
            << mail.name << " pieces " << pieces[0] << (reserve ? " reserved" : "");
      }
    }
  }
  for (const std::string& large : {LargeCommentAndStyleMail(), TenMegabyteAttachmentMail()}) {
    EXPECT_EQ(DumpTree(*parser_test::ParseShared(large, {4096, 61}, false).mail), DumpTree(*Parse(large).mail));
  }
}

TEST(MailParserCorpusTest, TheRecordKeepsASourceOnlyWhereMostOfItStandsInTheLines) {
  RecordingAppServices app;
  const auto mails = LoadCorpus();
  const auto corpusMail = [&](const char* name) {
    const auto it = std::find_if(mails.begin(), mails.end(), [&](const CorpusMail& m) { return m.name == name; });
    return it == mails.end() ? std::string() : it->text;
  };
  struct Case {
    const char* name;
    std::string text;
    bool shared;  // the record keeps the source
  };
  // Large text and attachments as received stay in the source. A decoded
  // Base64 text part, or a small mail whose header is half of it, keeps
  // lines of its own (nothing else would hold the source's rest).
  const Case cases[] = {{"large HTML", LargeCommentAndStyleMail(), true},
                        {"10 MB attachment", TenMegabyteAttachmentMail(), true},
                        {"Base64 text", corpusMail("base64-sjis-label-really-utf8"), false},
                        {"small mail", corpusMail("alternative-text-and-html"), false}};
  for (const Case& c : cases) {
    ASSERT_FALSE(c.text.empty()) << c.name;
    const auto parsed = parser_test::ParseShared(c.text, {4096}, true);
    const CMailLines& body = parsed.mail->m_strBodyLines;
    ASSERT_EQ(body.GetSource() != nullptr, c.shared) << c.name;
    size_t inSource = 0;
    for (INT_PTR i = 0; i < body.GetSize(); ++i) inSource += body.IsSourceLine(i) ? body.GetUtf8(i).size() : 0;
    if (!c.shared) {
      EXPECT_EQ(inSource, 0u) << c.name;
      continue;
    }
    // The record holds the mail once: the source, and about nothing more
    // than the line table beside it.
    EXPECT_GT(inSource * 10, body.GetSource()->size() * 9) << c.name;
    EXPECT_LT(body.GetHeldBytes(), body.GetSource()->size() * 21 / 20 + body.GetSize() * 8 + 65536) << c.name;
  }
}

// The lines the parse on arrival took out of the body lines when it
// rewrote folded part-header fields (its "reducedBodyLine" reports).
int ReducedBodyLines(const std::string& log) {
  static const std::string kMark = "reducedBodyLine=";
  int total = 0;
  for (size_t pos = log.find(kMark); pos != std::string::npos; pos = log.find(kMark, pos + 1)) {
    total += std::atoi(log.c_str() + pos + kMark.size());
  }
  return total;
}

int RawLineChars(const CMailInfo& mail, const CMultiPartInfo& part) {
  int chars = 0;
  const int end = std::min<int>(part.m_nBodyLineIdx + part.m_nBodyLineCount, mail.m_strBodyLines.GetSize());
  for (int i = std::max(part.m_nBodyLineIdx, 0); i < end; ++i) {
    chars += mail.m_strBodyLines[i].GetLength();
  }
  return chars;
}

// A stored mail has only its lines: when it is shown again the easy parse
// rebuilds its parts from them, and must arrive at the records the full
// parse made when the mail arrived. Two counts differ by design and are
// checked by their own rule before the rest is compared whole:
// - the byte count of an attachment: on arrival its lines go to the decode
//   buffer and the count stays 0; the stored parse counts its raw lines;
// - the header-line count: on arrival it counts the lines as received, and
//   a folded field whose encoded name was rewritten is stored in fewer
//   lines, so the stored parse counts fewer by exactly the lines removed.
TEST(MailParserCorpusTest, EasyParseOfTheStoredLinesRebuildsTheSameParts) {
  RecordingAppServices app;
  for (const CorpusMail& mail : LoadCorpus()) {
    const size_t logStart = app.LogBytes(AppLog::System).size();
    auto parsed = Parse(mail.text);
    const int removedLines = ReducedBodyLines(app.LogBytes(AppLog::System).substr(logStart));
    CMailInfo& record = *parsed.mail;
    const std::string whole = DumpTree(record);
    std::vector<int> headers;
    std::vector<int> bytes;
    for (INT_PTR i = 0; i < record.m_MultiPartInfoArray.GetSize(); ++i) {
      headers.push_back(record.m_MultiPartInfoArray[i]->m_nHeaderLineCount);
      bytes.push_back(record.m_MultiPartInfoArray[i]->m_nBodyBytes);
    }
    record.m_MultiPartInfoArray.DeleteAll();
    record.m_MultiPartInfoArray.ParseMailInfoEasy();
    CMultiPartInfoArray& parts = record.m_MultiPartInfoArray;
    if (parts.GetSize() != static_cast<INT_PTR>(headers.size())) {
      EXPECT_EQ(DumpTree(record), whole) << mail.name;
      continue;
    }
    int fewerHeaderLines = 0;
    for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
      CMultiPartInfo& part = *parts[i];
      EXPECT_LE(part.m_nHeaderLineCount, headers[i]) << mail.name << " part " << i;
      fewerHeaderLines += headers[i] - part.m_nHeaderLineCount;
      part.m_nHeaderLineCount = headers[i];
      if (!part.IsRawKept() && !part.m_bText) {
        EXPECT_EQ(bytes[i], 0) << mail.name << " part " << i;
        EXPECT_EQ(part.m_nBodyBytes, RawLineChars(record, part)) << mail.name << " part " << i;
        part.m_nBodyBytes = bytes[i];
      }
    }
    EXPECT_EQ(fewerHeaderLines, removedLines) << mail.name;
    EXPECT_EQ(DumpTree(record), whole) << mail.name;
  }
}

}  // namespace
