// Small operations on our document tree (htmltext/html_document.h) that
// the treatment needs where a browser's document object model would
// answer: attributes, an element's inline style, and the page written
// back as HTML for display.
//
// The inline style is read from the element's "style" attribute, which is
// what the treatment reads "as the browser reports it". One normalisation
// holds: declarations are split at ";" outside quotes and parentheses,
// property names are lower-cased, values trimmed; the style's CSS text is
// written as "name: value;" joined by blanks, as browsers report it, and a
// property set to "" is removed.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "htmltext/html_document.h"

void SetAttribute(CHtmlNode& element, std::string_view name, std::wstring_view value);
// True when the attribute was there.
bool RemoveAttribute(CHtmlNode& element, std::string_view name);

class CInlineStyle {
 public:
  CInlineStyle() = default;
  explicit CInlineStyle(const CHtmlNode& element);
  // Whether the element has a style attribute at all.
  bool IsPresent() const { return m_bPresent; }
  // The value of a property (lower-case name), "" when unset.
  std::wstring Get(std::string_view name) const;
  bool Has(std::string_view name) const { return !Get(name).empty(); }
  void Set(std::string_view name, std::wstring_view value);
  std::wstring GetCssText() const;
  void SetCssText(std::wstring_view text);
  // Writes the style back into the element's attribute.
  void Store(CHtmlNode& element) const;

 private:
  std::vector<std::pair<std::string, std::wstring>> m_decls;
  bool m_bPresent = false;
};

// The characters that steer how text is read (soft hyphen, zero-width and
// direction marks, variation selectors, the byte-order mark), which the
// treatment deletes from every tag of a mail before it reads one.
bool IsTagFormatChar(wchar_t c);

// The page as HTML: elements with their attributes (values quoted, "&"
// and '"' escaped), text escaped ("&", "<", ">", U+00A0 as "&nbsp;"),
// raw text of script and style as it stands, comments kept. Iterative, so
// any depth is safe. docType is written first when not empty. A character
// of IsTagFormatChar is written as its character reference in a value and
// as U+FFFD in a name: the next treatment, which deletes them from tags,
// finds none, and neither a value nor a name reads differently for that.
// reserveHint: the expected length (the text the tree was built from).
std::wstring SerializeHtml(const CHtmlNode& root, std::wstring_view docType, size_t reserveHint = 0);

// Whether SerializeHtml writes this text node as it stands (the raw text
// of a script, style or other raw-text element outside svg and math),
// "<" included; every other text is escaped.
bool IsWrittenVerbatim(const CHtmlNode& text);

// The first element with this tag below node (depth-first), or nullptr.
CHtmlNode* FindFirstElement(CHtmlNode& node, std::string_view tag);
// Every element with this tag below node, in document order.
void CollectElements(CHtmlNode& node, std::string_view tag, std::vector<CHtmlNode*>& out);
