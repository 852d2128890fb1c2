// Finding, splitting, comparing and filtering web addresses in mail text.
// Everything here is a hand-written scanner that runs in time linear in its
// input (no regular expression, no backtracking), so an address or a line of
// any length costs no more than reading it. Stateless; safe on any thread.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/collections.h"
#include "platform/cstring.h"

// Kind of a parsed text: a web address (or no address of any kind), or a
// mail address / telephone number.
constexpr int kUrlKindWeb = 0;
constexpr int kUrlKindMailOrTel = 1;

struct CUrlPart {
  int kind = kUrlKindWeb;
  // Web address: scheme, user information and host, with the host's "/".
  // Other text of kind 0: the whole text. Kind 1: empty.
  CString site;
  // Web address: everything after the site. Kind 1: the mail address
  // (without "mailto:") or the "tel:" text. Otherwise empty.
  CString path;
};

struct CUrlHostPath {
  int kind = kUrlKindWeb;
  CString site;
  CString path;      // without the query
  CString fileName;  // the last segment of the path
  CString query;     // from the first "?" on, "?" included
};

// "http(s)://[user[:password]@]host[/][path]", where the path may not begin
// with a second "/" and holds no line break after its first character;
// else "[mailto:]local@domain" with exactly one "@"; else "tel:" with
// digits and dashes; else the whole text as a site of kind 0.
CUrlPart ParseUrl(const CString& text);
CUrlHostPath SplitUrlHostPath(const CString& text);

// Compares the parts after "://" when both texts have one, else the whole
// texts; case-sensitive; negative, 0 or positive.
int CompareUrlsIgnoringScheme(const CString& a, const CString& b);

// True when an item matches the URL: it occurs in the host or at the start
// of the path (not in the query) and is bounded on both sides by the URL's
// punctuation, the item's own punctuation or the URL's ends. Empty items
// match nothing.
bool IsUrlExcluded(const CString& url, const CStringArray& items);

// Results of FindUrlStart besides a position.
constexpr int kUrlStartNone = -1;      // a delimiter came first
constexpr int kUrlStartNotFound = -2;  // the start of the text came first
// Where the "http" of the URL that reaches pos begins, walking backwards
// from pos (which is examined first): an "http://" or "https://" at the
// start of the text or after ":", a delimiter or the "=" of src= / href=.
int FindUrlStart(std::wstring_view text, size_t pos);
// Index of the first "http" when "://" or "s://" follows it, else npos.
size_t FindHttpUrlU32(std::u32string_view text);

// The character itself when it ends a URL in running text, 0 otherwise.
wchar_t IsUrlDelimiterChar(wchar_t c);
// The same for a code point: mathematical and enclosed alphanumerics
// (U+1D400-U+1D7FF, U+1F100-U+1F1FF) never end a URL; other supplementary
// code points end one only when they are ideographs (U+20000-U+3FFFF).
char32_t IsUrlDelimiterCodePoint(char32_t codePoint);
char32_t IsUrlDelimiterCodePointW(char32_t codePoint);

// True when text[pos] is "=" right after "src" or "href" (exact case).
bool IsAfterSrcOrHref(std::wstring_view text, size_t pos);
bool IsAfterSrcOrHrefU32(std::u32string_view text, size_t index);

// Removes empty items; with sort, orders the rest by
// CompareUrlsIgnoringScheme keeping equal items in their order; then
// removes exact duplicates, keeping the first of each.
void SortUniqueStrings(CStringArray& items, bool sort);
