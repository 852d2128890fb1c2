// CHtmlToText: the text a reader sees in a mail's HTML, for the mail
// record's HTML text (which spam patterns match against). The raw lines of
// the HTML part are joined and decoded, what a reader does not see is
// removed (comments, images, style sheets and style, script, noscript and
// iframe blocks, invisible filler characters and references), the document
// is laid out on our own tree (htmltext/html_document.h) and its body's
// rendered text is tidied (no CR, no runs of blank lines, no blanks before
// a line end).
//
// Every step is a linear scanner: no regular expression runs on the mail's
// markup, so a 200 KB comment or style block costs one pass. One object
// serves one conversion on one thread (its CMailDecoder state is the
// Base64 carry); the static steps may be called from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/mail_decoder.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CCompactText;

// The source of an HTML part as its lines arrive: one block of bytes, each
// line decoded by the part's transfer encoding as it comes (a hard line
// end kept as '\n', since it is white space in HTML and keeps the words
// and attributes on either side of it apart). A mail's HTML is held once,
// not as a string per line.
class CHtmlSource {
 public:
  // encoding is the part's transfer-encoding code; the first line of a
  // source fixes it.
  void AddLine(std::string_view line, UINT encoding);
  // Room for about that many bytes (a hint, bounded: the source grows
  // past it).
  void Reserve(size_t bytes);
  void Clear();
  bool IsEmpty() const { return !m_bStarted; }
  UINT GetEncoding() const { return m_uEncoding; }
  // The decoded bytes; the source is empty afterwards.
  std::string TakeBytes();

 private:
  CMailDecoder m_decoder;  // the Base64 carry from line to line
  std::string m_bytes;
  UINT m_uEncoding = 0;
  bool m_bStarted = false;
};

class CHtmlToText : public CMailDecoder {
 public:
  CHtmlToText() = default;

  // The text of an HTML part from its raw lines (8-bit, without line ends,
  // as received). encoding is the part's transfer-encoding code, codePage
  // its charset's code page (0: guessed from the bytes); mainHtml is set
  // when the mail header itself declared text/html.
  CString GetInnerText(const std::vector<CStringA>& lines, UINT encoding, UINT codePage, BOOL mainHtml);
  CString GetInnerText(const CStringArrayA& lines, UINT encoding, UINT codePage, BOOL mainHtml);
  // The same from a source that collected the lines, into the record's
  // text (the source is emptied).
  static void GetInnerText(CHtmlSource& source, UINT codePage, BOOL mainHtml, CCompactText& text);

  // The conversion proper on decoded markup (wide, or UTF-8).
  static CString ConvertHtmlToText(const CString& html, BOOL mainHtml);
  static CString ConvertHtmlToTextUtf8(std::string html, BOOL mainHtml);
  // The same into the record's text, with no wide text of the whole made.
  static void ConvertHtmlToTextInto(std::string html, BOOL mainHtml, CCompactText& text);

  // The steps, for tests: the removals before layout (with the wrapping of
  // a bare fragment when mainHtml is set and the closing tag), and the
  // tidying of the laid-out text.
  static std::wstring PrepareMarkup(std::wstring html, BOOL mainHtml);
  static void PrepareMarkupUtf8(std::string& html, BOOL mainHtml);
  static std::wstring TidyText(std::wstring text);
  // The same on text in the records' stored form (each UTF-16 unit as its
  // own UTF-8 sequence), in place.
  static void TidyStoredText(std::string& text);

 private:
  CString GetInnerText(const CStringA* const* lines, size_t count, UINT encoding, UINT codePage, BOOL mainHtml);
};
