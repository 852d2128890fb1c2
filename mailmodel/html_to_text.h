// CHtmlToText: the text a reader sees in a mail's HTML, for the mail
// record's HTML text (which spam patterns match against). The raw lines of
// the HTML part are joined and decoded, what a reader does not see is
// removed (comments, images, style sheets and style, script, noscript and
// iframe blocks, invisible filler characters and references), the document
// is laid out on our own tree (mailmodel/html_document.h) and its body's
// rendered text is tidied (no CR, no runs of blank lines, no blanks before
// a line end).
//
// Every step is a linear scanner: no regular expression runs on the mail's
// markup, so a 200 KB comment or style block costs one pass. One object
// serves one conversion on one thread (its CMailDecoder state is the
// Base64 carry); the static steps may be called from any thread.
#pragma once

#include <string>
#include <vector>

#include "core/mail_decoder.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CHtmlToText : public CMailDecoder {
 public:
  CHtmlToText() = default;

  // The text of an HTML part from its raw lines (8-bit, without line ends,
  // as received). encoding is the part's transfer-encoding code, codePage
  // its charset's code page (0: guessed from the bytes); mainHtml is set
  // when the mail header itself declared text/html.
  CString GetInnerText(const std::vector<CStringA>& lines, UINT encoding, UINT codePage, BOOL mainHtml);
  CString GetInnerText(const CStringArrayA& lines, UINT encoding, UINT codePage, BOOL mainHtml);

  // The conversion proper on decoded markup (wide, or UTF-8).
  static CString ConvertHtmlToText(const CString& html, BOOL mainHtml);
  static CString ConvertHtmlToTextUtf8(std::string html, BOOL mainHtml);

  // The steps, for tests: the removals before layout (with the wrapping of
  // a bare fragment when mainHtml is set and the closing tag), and the
  // tidying of the laid-out text.
  static std::wstring PrepareMarkup(std::wstring html, BOOL mainHtml);
  static void PrepareMarkupUtf8(std::string& html, BOOL mainHtml);
  static std::wstring TidyText(std::wstring text);

 private:
  CString GetInnerText(const CStringA* const* lines, size_t count, UINT encoding, UINT codePage, BOOL mainHtml);
  // The decoded bytes of the lines, joined.
  std::string JoinLines(const CStringA* const* lines, size_t count, UINT encoding);
};
