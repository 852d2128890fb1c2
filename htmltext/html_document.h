// CHtmlDocument: our own document tree of a mail's HTML, built with gumbo
// (an HTML5 parser that reads markup as a browser would), and the rendered
// text of its body (what a browser's innerText gives: line breaks for
// blocks and table rows, white space collapsed; table cells run on like
// inline text, as the system's own HTML engine gave them).
//
// Mail HTML is hostile input. Before gumbo sees it the markup's nesting is
// capped (kMaxHtmlNesting), and gumbo runs on a tracked allocator with a
// memory and CPU budget: a document that would exhaust either is abandoned
// (IsComplete() false, GetFailure() says why) and the caller falls back to
// a plain scan of the markup. The tree itself is built and destroyed
// without recursion, so no document depth can overflow the stack.
//
// The text path (GetBodyTextUtf8) first reads the text with a scanner of
// our own (htmltext/html_text_scanner.h), no tree at all; rows of a long
// table that it cannot follow go to the engine alone, each such run
// proving from its tree that it began and ended where the whole document
// would have stood. Where the scanner gives up otherwise, the engine's
// memory is kept small on a large mail: start tags whose attributes
// nothing reads go to it bare, and a newsletter's long table is read in
// runs of rows, one run's tree alive at a time, each run proving itself
// the same way (else the document is read whole).
//
// A document is built and read by one thread; different documents may be
// built on different threads at once (gumbo keeps no global state).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/types.h"

// Deepest element nesting handed to the HTML engine; start tags that would
// open deeper elements are left out of the markup (their text stays).
constexpr int kMaxHtmlNesting = 256;
// A page built for display (Parse) reads the nesting as a browser does at
// table cells, and past kMaxHtmlNesting leaves out only the containers
// that carry no meaning: links and table structure go on for this many
// further levels before they, too, are left out.
constexpr int kMaxHtmlKeptNesting = 128;
// Deepest element of a page's tree (below the document node); elements
// the engine still built deeper are unwrapped, their content kept in
// their place. Below the view's own limit, so it shows the tree as built.
constexpr int kMaxHtmlTreeDepth = 500;
// Formatting elements (b, font, a, ...) left open at one time; browsers
// re-open every one of them after each block that closes them, so a few
// hundred open ones make a small document explode into millions of nodes.
constexpr int kMaxOpenFormattingElements = 16;
// The engine's memory: a fixed allowance plus a multiple of the input.
constexpr size_t kHtmlParseBaseBytes = 32u << 20;
constexpr size_t kHtmlParseBytesPerInputByte = 48;
// CPU time one parse may use.
constexpr unsigned kHtmlParseCpuBudgetMs = 10000;

struct CHtmlNode {
  enum class Kind { Document, Element, Text, Comment };

  CHtmlNode() = default;
  CHtmlNode(const CHtmlNode&) = delete;
  CHtmlNode& operator=(const CHtmlNode&) = delete;
  // Frees the subtree without recursion.
  ~CHtmlNode();

  // The value of an attribute (name in lower case), or nullptr.
  const std::wstring* GetAttribute(std::string_view name) const;
  bool IsElement(std::string_view name) const { return kind == Kind::Element && tag == name; }

  Kind kind = Kind::Element;
  std::string tag;  // element name in lower case (also for unknown elements)
  bool foreign = false;  // an svg or MathML element, not an HTML one
  std::vector<std::pair<std::string, std::wstring>> attributes;
  std::wstring text;  // Text and Comment nodes (UTF-16 units in wchar_t)
  CHtmlNode* parent = nullptr;
  std::vector<std::unique_ptr<CHtmlNode>> children;
};

class CHtmlDocument {
 public:
  CHtmlDocument() = default;
  CHtmlDocument(const CHtmlDocument&) = delete;
  CHtmlDocument& operator=(const CHtmlDocument&) = delete;

  // Parses a whole document (UTF-16 units in wchar_t). Returns IsComplete().
  // memoryBudget 0 takes the allowance the constants above give.
  bool Parse(std::wstring_view html, size_t memoryBudget = 0);
  bool ParseUtf8(std::string_view html, size_t memoryBudget = 0);

  bool IsComplete() const { return m_bComplete; }
  // Why the last parse was abandoned ("" when it was not).
  const std::string& GetFailure() const { return m_strFailure; }
  // How many start tags the nesting caps left out.
  int GetDroppedTags() const { return m_nDroppedTags; }
  // Whether the last Parse built the tree in quirks mode (no DOCTYPE, or
  // one that asks for it), where a table does not close an open p.
  bool IsQuirks() const { return m_bQuirks; }

  // The root (kind Document), nullptr before a complete parse.
  const CHtmlNode* GetRoot() const { return m_pRoot.get(); }
  // The same tree for callers that rewrite it (the safe display marks and
  // rewrites elements before it serialises the page).
  CHtmlNode* GetRoot() { return m_pRoot.get(); }
  // The body element, nullptr when there is none.
  const CHtmlNode* GetBody() const;
  CHtmlNode* GetBody() { return const_cast<CHtmlNode*>(std::as_const(*this).GetBody()); }

  // The rendered text of an element, as a browser's innerText: LF line
  // ends, blank lines between paragraphs, one line per table row.
  static std::wstring GetInnerText(const CHtmlNode& element);

  // ParseUtf8, then GetInnerText of GetBody() into text, read straight
  // from the engine's tree: no tree of ours is built (GetRoot() stays
  // null), so a large mail costs the engine's memory only. *pHasBody is
  // false when the document has no body (text then empty). Returns
  // IsComplete().
  bool GetBodyTextUtf8(std::string_view html, std::wstring& text, bool* pHasBody, size_t memoryBudget = 0);
  // The same with the text in the records' stored form (each UTF-16 unit
  // as its own UTF-8 sequence): no wide text of the whole is made.
  bool GetBodyTextUtf8(std::string_view html, std::string& storedText, bool* pHasBody, size_t memoryBudget = 0);
  // The same with the nesting caps written over the markup itself instead
  // of into a copy (a large mail is held once): html may be left capped
  // when the scanner read it, and is as it came whenever false is
  // returned.
  bool GetBodyTextInPlace(std::string& html, std::string& storedText, bool* pHasBody, size_t memoryBudget = 0);
  // Whether GetBodyTextUtf8 hands the engine the start tags whose
  // attributes nothing reads without them (on by default; the text is the
  // same either way, which the tests hold it to).
  void SetBareTags(bool bare) { m_bBareTags = bare; }
  // Markup longer than twice this many bytes that opens with a table may
  // be read by GetBodyTextUtf8 in runs of table rows of about this size,
  // each run with the document's head and table start tag before it, so
  // that only one run's tree is alive at a time. Each run proves from its
  // own tree that the engine stood where the whole document would have had
  // it; where one cannot, the document is read whole. 0 reads every
  // document whole.
  void SetPieceBytes(size_t bytes) { m_nPieceBytes = bytes; }
  // How many runs the last GetBodyTextUtf8 read (0: the document whole).
  size_t GetRuns() const { return m_nRuns; }
  // Whether GetBodyTextUtf8 first tries the text scanner
  // (htmltext/html_text_scanner.h), which reads the text without a tree
  // and hands the engine only what it cannot follow (on by default; the
  // text is the same either way, which the tests hold it to).
  void SetTextScanner(bool scanner) { m_bTextScanner = scanner; }
  // How the last GetBodyTextUtf8 read the text: by the scanner alone, by
  // the scanner with some rows read by the engine (GetEngineRows() of
  // them), or by the engine.
  enum class TextPath { Engine, Scanner, ScannerAndEngine };
  TextPath GetTextPath() const { return m_textPath; }
  size_t GetEngineRows() const { return m_nEngineRows; }

  // The nesting caps applied to markup (exposed for tests). Returns the
  // markup without the left-out start tags; *pDropped receives their count.
  static std::string CapNesting(std::string_view html, int* pDropped);
  // The same with the caps of a page built for display (Parse).
  static std::string CapNestingForPage(std::string_view html, int* pDropped);

 private:
  // Caps the nesting, runs the engine and hands its document node (a
  // GumboNode) to use before the engine's memory is released. Sets the
  // completion, failure and dropped-tag fields.
  // What the nesting scan learnt of the markup it wrote, for the reading
  // in runs: the first table's start tag and the row start tags after it
  // read in step with the tokenizer, with no form open.
  struct CapNotes {
    size_t saved = 0;  // attribute bytes the bare tags left out
    // Characters outside tags: about the text's length (in place, where
    // they are not counted, the bytes outside tags).
    size_t textChars = 0;
    size_t tableStart = std::string::npos;
    size_t tableEnd = 0;
    std::vector<size_t> rowStarts;
    bool markerElements = false;  // object, applet or marquee
    // A formatting element marked hidden: one left in the engine's list
    // and opened again after a table would hide text, so the runs could
    // not stand for the whole.
    bool hiddenFormatting = false;
  };
  static std::string CapNestingOf(std::string_view html, int* pDropped, bool bareTags, CapNotes* notes,
                                  bool lazyCopy = false, bool pageCaps = false);
  // The tags the caps left out, their bytes one after another, and for
  // each its offset in the capped markup and its length (markup under
  // 4 GiB: a large mail leaves out tens of thousands). In place, the bytes
  // go first into the room the markup's own buffer has after its end
  // (which the removals before the caps leave, its pages already taken),
  // and the rest, once one does not fit, into a string of their own.
  struct LeftOut {
    std::string* room = nullptr;  // the markup's string, its bytes from roomFrom on
    size_t roomFrom = 0;
    std::string bytes;
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    bool empty() const { return spans.empty(); }
    void clear() {
      room = nullptr;
      roomFrom = 0;
      bytes.clear();
      spans.clear();
    }
    void Append(std::string_view tag);
    // The bytes in the room (those of the first tags).
    std::string_view InRoom() const { return room ? std::string_view(*room).substr(roomFrom) : std::string_view(); }
  };
  // The full-tag caps written over the markup itself (no second copy);
  // its notes hold no table or row starts. Returns the capped markup's
  // length: html keeps its size, and what stands after that length is no
  // markup (the left-out tags may be kept after its old end).
  static size_t CapNestingInPlace(std::string& html, int* pDropped, CapNotes* notes, LeftOut* leftOut);
  // The markup as it was before the caps.
  static std::string RestoreLeftOut(std::string_view capped, const LeftOut& leftOut);
  static std::string CapNestingCore(std::string_view html, char* inPlace, int* pDropped, bool bareTags,
                                    CapNotes* notes, bool lazyCopy, LeftOut* leftOut, size_t* pWritten,
                                    bool pageCaps = false);
  // Empties text and the fields of the last reading, before a new one.
  void StartBodyText(std::string& text);
  // The text when the scanner cannot read the document: the engine's,
  // read in runs of rows where that holds, else whole.
  bool GetBodyTextByEngine(std::string_view html, std::string& text, bool* pHasBody, size_t memoryBudget);
  // Runs the engine on markup already capped and hands its document node
  // to use; sets the completion and failure fields.
  bool RunEngine(std::string_view capped, size_t budget, const std::function<void(const void*)>& use);
  bool RunEngineOn(std::string_view html, size_t memoryBudget, bool bareTags, bool pageCaps,
                   const std::function<void(const void*)>& use);
  // The body text read in runs of rows; false when a run cannot prove
  // itself (text is then to be read whole).
  bool GetBodyTextInPieces(std::string_view capped, const CapNotes& notes, size_t budget, std::string& text);
  // The body text by the scanner, the rows it cannot follow read by the
  // engine between clean cuts; false when that does not work out (text is
  // then to be read by the engine).
  bool GetBodyTextByScanner(std::string_view capped, const CapNotes& notes, size_t budget, std::string& text);

  std::unique_ptr<CHtmlNode> m_pRoot;
  bool m_bComplete = false;
  std::string m_strFailure;
  int m_nDroppedTags = 0;
  bool m_bQuirks = false;
  bool m_bBareTags = true;
  size_t m_nPieceBytes = 1u << 18;
  size_t m_nRuns = 0;
  bool m_bTextScanner = true;
  TextPath m_textPath = TextPath::Engine;
  size_t m_nEngineRows = 0;
};

// Text of markup without its tags, for documents the engine gave up on:
// tags dropped (block tags and <br> become line breaks), raw-text blocks
// (script, style) dropped, the common character references decoded.
std::wstring StripHtmlMarkup(std::wstring_view html);
