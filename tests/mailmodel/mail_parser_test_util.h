// Helpers of the mail parser tests: mails written as text become reply
// lines, a parse fills a fresh record, and a record is dumped in the
// structure form the golden files under tests/fixtures/mime hold.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mailmodel/mail_info.h"
#include "mailmodel/mail_parser.h"
#include "platform/cstring.h"

namespace parser_test {

// The lines of a mail written with "\n" or "\r\n" line ends; with dot, the
// reply's final "." line is added (lines beginning with "." are stuffed as
// a server sends them).
CStringListA LinesOf(std::string_view text, bool dot = true);
// The reply bytes a server sends for the mail: CR LF line ends, stuffed
// dots, the final ".".
std::string ReplyOf(std::string_view text);

struct Parsed {
  std::unique_ptr<CMailInfo> mail;
  std::vector<CStringA> exRecords;
};

// ParseMail over the lines of text on a fresh record.
Parsed Parse(std::string_view text, bool checkMessageId = false, bool dot = true);
// The same reply fed in pieces of the given sizes (cycled), then Finish.
Parsed ParseStream(std::string_view text, const std::vector<size_t>& pieceSizes, bool checkMessageId = false);
// The reply as the access thread hands it on: each piece appended to a
// source shared with the parser (SetSource), then fed from there. Without
// reserve the source moves as it grows. The record may keep the source;
// the caller's reference to it is dropped before this returns.
Parsed ParseShared(std::string_view text, const std::vector<size_t>& pieceSizes, bool reserve);

// The structure dump of a parsed record (UTF-8 text): header summary,
// parts, attachments, HTML lines and texts, body lines.
std::string DumpTree(const CMailInfo& mail);

// The body lines of a record as UTF-8, one per element.
std::vector<std::string> BodyLines(const CMailInfo& mail);
std::string Utf8(const CString& text);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace parser_test
