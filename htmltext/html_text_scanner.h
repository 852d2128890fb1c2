// CHtmlTextScanner: the rendered text of a mail's HTML body in one pass
// over the markup, without a document tree. It tokenizes as a browser does
// (tags with their attribute quoting, comments, doctypes, raw-text and
// RCDATA elements, plaintext, character references with the full named
// table) and keeps a light model of the open elements: enough to know,
// for every piece of text, whether it is hidden, preformatted, and which
// block edges stand around it, exactly as the text read from the engine's
// tree (htmltext/html_document.h) has them.
//
// Tree building has corners where text or elements are moved or
// re-parented (text foster-parented out of a table, formatting elements
// the adoption steps reorder, foreign content, templates, framesets,
// select boxes...). The model does not follow them: it stops at the first
// token that could lead there (Failed()), and the caller reads that part
// with the engine. Inside a long table the model also notes the row start
// tags where it stood in the table's body with nothing else open (clean
// cuts), so that a caller can hand the engine only the rows around a
// failure and go on with the scanner after them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_scan.h"

// The rendered text built piece by piece in document order: text runs
// (collapsed unless preformatted), literal breaks and block edges. The
// text is held in the records' stored form (platform/stored_units.h: each
// UTF-16 unit as its own UTF-8 sequence), a quarter of its wide size.
struct CHtmlRenderedText {
  void Text(std::wstring_view text, bool preformatted);
  // The same for text already in the stored form.
  void StoredText(std::string_view text, bool preformatted);
  // Text made only of collapsible spaces, not preformatted: at most one
  // blank, written before what comes next on the line (what Text makes of
  // such text, without the walk).
  void Space() {
    if (!atLineStart) pendingSpace = true;
  }
  // A line break that is part of the text (<br>).
  void Literal(wchar_t c);
  // A block edge: at least count line breaks between what stands on
  // either side, none at the start or the end of the text.
  void Break(int count);
  void Flush();

  std::string out;
  int pendingBreaks = 0;
  bool pendingSpace = false;
  bool atLineStart = true;
  bool started = false;

 private:
  // Text and StoredText: the runs between collapsible spaces, each handed
  // to append in its own form.
  template <typename Char, typename Append>
  void Runs(std::basic_string_view<Char> text, bool preformatted, Append append);
};

// The renderer's view of element names, shared with the tree path.
bool IsHtmlBlockElement(std::string_view name);
bool IsHtmlNotRenderedElement(std::string_view name);
bool IsHtmlPreformattedElement(std::string_view name);

// Stored-form text (as CHtmlRenderedText holds it) and wide text, unit for
// unit.
void AppendStoredUnits(std::string& out, std::wstring_view text);
std::wstring WideOfStoredUnits(std::string_view stored);

// The bytes that end a tag's name (white space, '/', '>'), for the walks
// that find a name's end and lower its bytes at once.
inline constexpr std::array<bool, 256> kEndsTagName = [] {
  std::array<bool, 256> ends{};
  for (const unsigned char c : {' ', '\t', '\n', '\r', '\f', '/', '>'}) ends[c] = true;
  return ends;
}();

// The end of a start tag whose name ends at pos: the offset after its '>'
// (or the end of the input), by the tokenizer's attribute states (quoted
// values passed over whole). *pTerminated tells a tag closed by its '>'
// from one cut off by the end of the input; *pHidden whether an attribute
// is named "hidden" (any case).
// Most tags end where their name does (every end tag, and start tags
// without attributes): those are told here, without the call.
size_t ScanHtmlTagEndOfAttributes(std::string_view html, size_t pos, bool& selfClosing, bool* pTerminated,
                                  bool* pHidden);
inline size_t ScanHtmlTagEnd(std::string_view html, size_t pos, bool& selfClosing, bool* pTerminated = nullptr,
                             bool* pHidden = nullptr) {
  if (pos < html.size() && html[pos] == '>') {
    selfClosing = false;
    if (pTerminated) *pTerminated = true;
    if (pHidden) *pHidden = false;
    return pos + 1;
  }
  return ScanHtmlTagEndOfAttributes(html, pos, selfClosing, pTerminated, pHidden);
}

// Decodes the character reference at html[pos] == '&' in text: appends
// what it stands for (UTF-16 units) to out and returns the bytes it took,
// or 0 when the '&' is a plain character. *pUnsure is set for numbers
// whose value the engine's own arithmetic could wrap.
size_t DecodeHtmlCharacterReference(std::string_view html, size_t pos, std::wstring& out, bool* pUnsure);

class CHtmlTextScanner {
 public:
  enum class Result { Done, Failed };

  explicit CHtmlTextScanner(std::string_view markup);

  // Reads the markup from the current position to its end into text.
  Result Run(CHtmlRenderedText& text);

  // After a failure: the offset of the token the model could not follow.
  size_t FailedAt() const { return m_failAt; }
  // The last clean cut before the failure (npos: none since the start or
  // the last resume): a row start tag in the body of a table that is a
  // child of body, with nothing else open and no formatting pending.
  size_t LastCleanCut() const { return m_lastCut; }
  // The first table made directly in body: its start tag's span.
  size_t FirstTableStart() const { return m_tableStart; }
  size_t FirstTableEnd() const { return m_tableEnd; }
  // Goes on at offset at, as at a clean cut (the caller has proved that
  // the engine stood there so). formUnknown: what the engine read before
  // may have left a form pointer behind, so form tags are refused from
  // here on.
  void ResumeAtCleanCut(size_t at, bool formUnknown);
  // Takes text back to where it stood at the last clean cut (the scanner
  // has rendered past it before it failed).
  void RewindToCleanCut(CHtmlRenderedText& text) const;

 private:
  enum class Mode : uint8_t { Initial, BeforeHead, InHead, AfterHead, InBody, InTable, InTableBody, InRow, InCell, AfterBody };
  enum class Quirks : uint8_t { No, Yes, Unknown };
  struct Open {
    uint8_t tag;
    bool hidden;
    bool muted;  // not rendered itself (not-rendered element or hidden)
    uint32_t id;
  };
  struct Formatting {
    uint8_t tag;  // 0: a marker
    uint32_t id;
  };

  bool Fail(size_t at);
  void Chars(std::string_view bytes);
  bool RenderPlainText(std::string_view bytes);
  void EmitWide();
  // Decodes the character reference at pos into m_wide (what
  // DecodeHtmlCharacterReference does).
  size_t Reference(std::string_view html, size_t pos, bool* pUnsure);
  // The text gathered in m_wide, by the insertion mode. Most text is
  // rendered where it stands and nothing is gathered: told here, without
  // the call.
  bool CharsInMode(size_t at) { return m_wide.empty() || GatheredCharsInMode(at); }
  bool GatheredCharsInMode(size_t at);
  bool StartTag(uint8_t tag, bool hidden, size_t at, size_t end);
  bool EndTag(uint8_t tag, size_t at);
  bool StartInBody(uint8_t tag, bool hidden, size_t at, size_t end);
  bool EndInBody(uint8_t tag, size_t at, bool fostering);
  bool AnyOtherEnd(uint8_t tag, size_t at, bool fostering);
  bool StartInTable(uint8_t tag, bool hidden, size_t at, size_t end);
  bool EndInTable(uint8_t tag, size_t at);
  bool RawText(uint8_t tag, bool hidden, size_t end);
  bool ForeignBlock(std::string_view name, bool selfClosing, bool hidden, size_t at, size_t end);
  bool ReadRawText(uint8_t tag, bool rcdata);

  void Push(uint8_t tag, bool hidden);
  void Pop();
  void PopKeepingText();
  // Nearly always nothing waits (text is mostly rendered where it
  // stands): told here, without the call.
  void FlushPending() {
    if (!m_pending.empty()) FlushPendingText();
  }
  void FlushPendingText();
  void PushVoid(uint8_t tag, bool hidden);
  bool InScope(uint8_t tag, int kind) const;
  bool HasInStack(uint32_t id) const;
  void GenerateImpliedEndTags(uint8_t except);
  void PopUntil(uint8_t tag);
  void CloseCell();
  void CloseP();
  // Nearly always nothing is to be opened again (no formatting element
  // listed since the last marker, a cell's): told here, without the call.
  bool Reconstruct() { return m_formatting.empty() || m_formatting.back().tag == 0 || ReconstructFormatting(); }
  bool ReconstructFormatting();
  void ClearToMarker();
  void ResetMode();
  bool Adoption(uint8_t tag, size_t at);
  // A few tag numbers (each below 128), for the walks that stop at any
  // of them: one bit test a step.
  struct TagSet {
    constexpr TagSet(std::initializer_list<uint8_t> tags) {
      for (const uint8_t tag : tags) bits[tag >> 6] |= uint64_t{1} << (tag & 63);
    }
    constexpr bool Has(uint8_t tag) const { return ((bits[tag >> 6] >> (tag & 63)) & 1) != 0; }
    uint64_t bits[2] = {};
  };
  void ClearBackTo(TagSet tags);
  bool EnsureBody();

  std::string_view m_html;
  bool m_hasNul = false;
  bool m_formUnknown = false;
  size_t m_pos = 0;
  CHtmlRenderedText* m_text = nullptr;
  // Both in the stored form (UTF-16 units each as its own UTF-8 sequence).
  std::string m_wide;     // text of the current run of characters
  std::string m_pending;  // text taken in, waiting for the engine's insertion point
  std::wstring m_reference;  // a character reference's units
  struct TextState {
    size_t size = 0;
    int pendingBreaks = 0;
    bool pendingSpace = false;
    bool atLineStart = true;
    bool started = false;
  } m_cutText;
  Mode m_mode = Mode::Initial;
  Quirks m_quirks = Quirks::Yes;
  std::vector<Open> m_stack;
  std::vector<Formatting> m_formatting;
  uint32_t m_nextId = 1;
  uint32_t m_form = 0;  // the form element pointer (0: none)
  int m_muted = 0;
  int m_pre = 0;
  bool m_ignoreLf = false;
  bool m_failed = false;
  size_t m_failAt = 0;
  size_t m_lastCut = std::string::npos;
  size_t m_tableStart = std::string::npos;
  size_t m_tableEnd = 0;
};
