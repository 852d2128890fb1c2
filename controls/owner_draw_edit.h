// The rules of the owner-drawn text control (owner_draw_edit_window.h):
// its mark table and the marks it finds in a text, the web addresses it
// shows as links and where they end, and how a double click snaps to a
// whole mark. Positions are character indexes into the whole text (one
// wchar_t, one code point), full-width ints: nothing here is cut to 16
// bits. Stateless apart from the table; GUI thread (the window's).
#pragma once

#include <string_view>
#include <vector>

#include "platform/cstring.h"

// One row of a mark table: a mark starts wherever the text begins with
// text; its length is text's own (kMarkOwnLength), a fixed count of
// characters (> 0), or runs up to and including the next "}"
// (kMarkToBrace). A table given as an array ends with a null text.
struct CMarkRow {
  const wchar_t* text;
  int length;
};
constexpr int kMarkOwnLength = 0;
constexpr int kMarkToBrace = -1;
// More rows than this are not taken.
constexpr int kMaxMarkRows = 30;

// The table of the spam-pattern editors: the wildcards, the escapes of the
// pattern syntax and the escapes that stand for invisible characters (21
// rows and the null end). A brace escape ("\u{E0041}") is one mark: its row
// comes before the four-digit one.
extern const CMarkRow kSpamPatternMarks[];

// A range of characters, [start, end); -1, -1 when there is none.
struct CTextRange {
  int start = -1;
  int end = -1;
  bool IsEmpty() const { return start < 0 || end <= start; }
  bool Contains(int pos) const { return pos >= start && pos < end; }
  bool operator==(const CTextRange&) const = default;
};

// The colours the window draws with (0xRRGGBB).
constexpr unsigned kMarkColour = 0xFF4600;       // RGB(255, 70, 0)
constexpr unsigned kLinkColour = 0x1E64FF;       // RGB(30, 100, 255)
constexpr unsigned kGlyphColour = 0xBFBFBF;      // tab and line-end glyphs

class COwnerDrawMarks {
 public:
  // length: kMarkOwnLength, n > 0 or kMarkToBrace; false (nothing added)
  // when the table is full or text is empty.
  bool AddMark(const CString& text, int length);
  // Every row up to the null text.
  void AddMarkTable(const CMarkRow* rows);
  void Clear() { m_rows.clear(); }
  int GetCount() const { return static_cast<int>(m_rows.size()); }

  // The length of the mark that starts at pos, 0 when none. The first row
  // whose text is there decides. A mark never runs past the end of the
  // text nor over a line break: a short escape at a line's end is only
  // what the line holds of it.
  int GetMarkLength(std::wstring_view text, int pos) const;

  // The marks from `from` (where scanning starts: a line's start, so that
  // a mark is read as the drawing reads it) to `to` (-1: the end), in
  // order; the characters a mark covers are not examined again.
  std::vector<CTextRange> FindMarks(std::wstring_view text, int from = 0, int to = -1) const;

  // A double click at click selected the word [wordStart, wordEnd); the
  // selection it becomes. The first mark that the word selection touches
  // decides (marks read from scanFrom, the start of the line before the
  // click's): a click on the mark selects exactly the mark; a click after
  // it, from the mark's end to the word's; a click before it, from the
  // word's start up to the mark. Without a mark the word stays.
  CTextRange SnapSelection(std::wstring_view text, int scanFrom, int click, int wordStart, int wordEnd) const;

 private:
  struct Row {
    CString text;
    int length;
  };
  std::vector<Row> m_rows;
};

// Links: http and https addresses (four letters and then "://" or "s://").
// The link that holds the character at pos, or an empty range: its start
// is found backwards from pos; it ends at the first character that ends an
// address or, after an opening quote, at the same quote or a blank; a
// final "." is not part of it.
CTextRange FindLinkAt(std::wstring_view text, int pos);
// Where the link that starts at start ends (exclusive), start when there is
// no link there.
int FindLinkEnd(std::wstring_view text, int start);
// Every link of the text, in order.
std::vector<CTextRange> FindLinks(std::wstring_view text);
