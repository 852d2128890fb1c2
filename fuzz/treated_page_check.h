// Reads a treated page as a browser would read it again (our gumbo tree)
// and names the first thing in it that would run a script, open a frame or
// plug-in, or load a style sheet, web font or other resource while the
// mail's protections are on: "" when there is none. Image references are
// not looked at here (their placeholders are addresses by design).
//
// Written apart from the treatment's own removal, with its own small CSS
// reading, so that the two do not share a blind spot.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "htmlview/html_dom.h"
#include "htmltext/html_document.h"

namespace treated_page_check {

inline wchar_t Lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }
inline bool IsHex(wchar_t c) { return (c >= L'0' && c <= L'9') || (Lower(c) >= L'a' && Lower(c) <= L'f'); }

// Attributes a browser follows, loads or sets as an address.
inline bool IsAddressAttribute(std::string_view n) {
  for (const char* a : {"href", "xlink:href", "src", "action", "formaction", "data", "srcdoc", "to", "from",
                        "values", "by", "background", "poster", "codebase"}) {
    if (n == a) return true;
  }
  return false;
}

// CSS as its tokenizer sees it, lower-cased: comments gone, escapes
// decoded.
inline std::wstring CssPlain(std::wstring_view css) {
  std::wstring out;
  for (size_t i = 0; i < css.size();) {
    if (css.compare(i, 2, L"/*") == 0) {
      const size_t end = css.find(L"*/", i + 2);
      out += L' ';
      i = end == std::wstring_view::npos ? css.size() : end + 2;
      continue;
    }
    if (css[i] == L'\\' && i + 1 < css.size()) {
      ++i;
      unsigned long v = 0;
      int digits = 0;
      while (digits < 6 && i < css.size() && IsHex(css[i])) {
        const wchar_t c = Lower(css[i++]);
        v = v * 16 + static_cast<unsigned long>(c <= L'9' ? c - L'0' : c - L'a' + 10);
        ++digits;
      }
      if (digits) {
        if (i < css.size() && (css[i] == L' ' || css[i] == L'\t' || css[i] == L'\n')) ++i;
        out += Lower(static_cast<wchar_t>(v));
      } else {
        out += Lower(css[i++]);
      }
      continue;
    }
    out += Lower(css[i++]);
  }
  return out;
}

inline bool IsScriptAddress(std::wstring_view v) {
  std::wstring s;
  size_t i = 0;
  while (i < v.size() && v[i] <= 0x20) ++i;
  for (; i < v.size() && s.size() < 16; ++i) {
    if (v[i] == L'\t' || v[i] == L'\n' || v[i] == L'\r') continue;
    s += Lower(v[i]);
  }
  return s.starts_with(L"javascript:") || s.starts_with(L"vbscript:");
}

inline std::string WideToAscii(std::wstring_view w) {
  std::string s;
  for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

// The page written again with the attributes of its images left out.
inline std::wstring WithoutImageAttributes(std::wstring_view page) {
  CHtmlDocument doc;
  if (!doc.Parse(page)) return std::wstring(page);
  std::vector<CHtmlNode*> work{doc.GetRoot()};
  while (!work.empty()) {
    CHtmlNode* n = work.back();
    work.pop_back();
    if (n->IsElement("img")) n->attributes.clear();
    for (auto& c : n->children) work.push_back(c.get());
  }
  return SerializeHtml(*doc.GetRoot(), L"");
}

// The page without the document type the treatment may put first.
inline std::wstring_view WithoutDocType(std::wstring_view page) {
  constexpr std::wstring_view kDocType = L"<!DOCTYPE html>\n";
  if (page.starts_with(kDocType)) page.remove_prefix(kDocType.size());
  return page;
}

// A character that continues a CSS name ("@font-facex" is another at-rule,
// "curl(" another function).
inline bool IsCssNameChar(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_' || c >= 0x80;
}

// Where the CSS (as CssPlain gives it) holds the token word ("@font-face",
// "url(") at or after from, no name character before or after it; npos.
inline size_t FindCssToken(const std::wstring& plain, std::wstring_view word, size_t from = 0) {
  for (size_t at = plain.find(word, from); at != std::wstring::npos; at = plain.find(word, at + 1)) {
    const bool before = at > 0 && word.front() != L'@' && IsCssNameChar(plain[at - 1]);
    const size_t end = at + word.size();
    const bool after = word.back() != L'(' && end < plain.size() && IsCssNameChar(plain[end]);
    if (!before && !after) return at;
  }
  return std::wstring::npos;
}

inline std::string FindLiveContent(const std::wstring& page) {
  CHtmlDocument doc;
  if (!doc.Parse(page)) return "the page cannot be read again: " + doc.GetFailure();
  std::vector<const CHtmlNode*> work{doc.GetRoot()};
  while (!work.empty()) {
    const CHtmlNode* n = work.back();
    work.pop_back();
    for (const auto& c : n->children) work.push_back(c.get());
    if (n->kind != CHtmlNode::Kind::Element) continue;
    const std::string& tag = n->tag;
    for (const char* bad : {"script", "iframe", "frame", "object", "embed", "applet", "base", "bgsound"}) {
      if (tag == bad) return "a " + tag + " element";
    }
    if (tag == "meta" && n->GetAttribute("http-equiv")) {
      std::wstring equiv;
      for (wchar_t c : *n->GetAttribute("http-equiv")) equiv += Lower(c);
      if (equiv != L"content-type") return "a meta http-equiv=" + WideToAscii(equiv);
    }
    if (tag == "link" && n->GetAttribute("href")) return "a link with href";
    for (const auto& [name, value] : n->attributes) {
      if (name.size() > 2 && name.starts_with("on")) return "an " + name + " attribute on " + tag;
      if (name == "ping") return "a ping attribute";
      if (IsAddressAttribute(name) && IsScriptAddress(value)) {
        return "a script address in " + name + " of " + tag;
      }
      if (tag == "use" && (name == "href" || name == "xlink:href") && !value.starts_with(L"#")) {
        return "an external use";
      }
    }
    if (tag == "style") {
      std::wstring css;
      for (const auto& c : n->children) {
        if (c->kind == CHtmlNode::Kind::Text) css += c->text;
      }
      const std::wstring plain = CssPlain(css);
      if (FindCssToken(plain, L"@import") != std::wstring::npos) return "an @import";
      for (size_t font = FindCssToken(plain, L"@font-face"); font != std::wstring::npos;
           font = FindCssToken(plain, L"@font-face", font + 1)) {
        const size_t url = FindCssToken(plain, L"url(", font);
        if (url != std::wstring::npos && url < plain.find(L'}', font)) return "a web font";
      }
    }
  }
  return {};
}

}  // namespace treated_page_check
