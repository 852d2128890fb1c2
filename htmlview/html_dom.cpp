#include "htmlview/html_dom.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "platform/codepage.h"

bool IsTagFormatChar(wchar_t c) {
  return c == 0x00AD || c == 0x034F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F);
}

namespace {

bool IsCssSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f'; }

std::wstring_view Trim(std::wstring_view s) {
  while (!s.empty() && IsCssSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsCssSpace(s.back())) s.remove_suffix(1);
  return s;
}

bool IsVoid(std::string_view n) {
  static constexpr std::string_view kVoid[] = {"area", "base", "basefont", "bgsound", "br",    "col",
                                               "embed", "frame", "hr",     "image",   "img",   "input",
                                               "keygen", "link", "meta",   "param",   "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), n) != std::end(kVoid);
}

bool IsRawText(std::string_view n) {
  return n == "script" || n == "style" || n == "xmp" || n == "iframe" || n == "noembed" || n == "noframes" ||
         n == "plaintext";
}

void AppendEscapedText(std::wstring& out, std::wstring_view text, bool attribute) {
  for (wchar_t c : text) {
    // In a value, also the controls a text step of the next treatment
    // would read raw where this one read a reference, and a carriage
    // return, which the next reading would take for a line feed.
    if (attribute && (IsTagFormatChar(c) || (c < 0x20 && c != L'\t' && c != L'\n' && c != L'\f') || c == 0x7F)) {
      wchar_t reference[16];
      std::swprintf(reference, std::size(reference), L"&#x%X;", static_cast<unsigned>(c));
      out += reference;
      continue;
    }
    switch (c) {
      case L'&': out += L"&amp;"; break;
      // Also in attribute values: a value holding markup must stay one
      // value for a reader whose tree differs from ours.
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': if (attribute) out += L"&quot;"; else out += c; break;
      case 0xA0: out += L"&nbsp;"; break;
      default: out += c;
    }
  }
}

// Inside svg or math a "style" or "script" holds ordinary text, read with
// its character references: written raw, "&lt;img&gt;" there would come
// back from the view's parser as an element that our tree never had.
bool HasSvgOrMathAncestor(const CHtmlNode& element) {
  for (const CHtmlNode* e = &element; e && e->kind == CHtmlNode::Kind::Element; e = e->parent) {
    if (e->tag == "svg" || e->tag == "math") return true;
  }
  return false;
}

bool HasAncestor(const CHtmlNode& node, std::string_view tag) {
  for (const CHtmlNode* e = node.parent; e && e->kind == CHtmlNode::Kind::Element; e = e->parent) {
    if (e->tag == tag) return true;
  }
  return false;
}

// Names are UTF-8 in the tree; the name of an unknown element is its
// source text, where a NUL stands that a reader takes for U+FFFD.
void AppendName(std::wstring& out, std::string_view s) {
  const size_t from = out.size();
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (char c : s) out += static_cast<wchar_t>(c);
  } else {
    out += Utf8ToWide(s);
  }
  std::replace_if(
      out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
      [](wchar_t c) { return c == L'\0' || IsTagFormatChar(c); }, static_cast<wchar_t>(0xFFFD));
}

void AppendAscii(std::wstring& out, std::string_view s) { AppendName(out, s); }

// Text written as it stands (raw text, comments) inside a noscript: a
// reader that runs scripts takes noscript itself for raw text, ended by
// the first "</noscript" whatever surrounds it.
void AppendVerbatim(std::wstring& out, std::wstring_view text, bool inNoscript) {
  if (!inNoscript) {
    out += text;
    return;
  }
  static constexpr std::wstring_view kEnd = L"</noscript";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'<' && i + 1 < text.size() && text[i + 1] == L'/' && text.size() - i >= kEnd.size()) {
      bool same = true;
      for (size_t k = 2; k < kEnd.size() && same; ++k) {
        wchar_t c = text[i + k];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
        same = c == kEnd[k];
      }
      if (same) {
        out += L"<\\/";
        ++i;
        continue;
      }
    }
    out += text[i];
  }
}

}  // namespace

bool IsWrittenVerbatim(const CHtmlNode& text) {
  const CHtmlNode* p = text.parent;
  return text.kind == CHtmlNode::Kind::Text && p && p->kind == CHtmlNode::Kind::Element && !p->foreign &&
         IsRawText(p->tag) && !HasSvgOrMathAncestor(*p);
}

void SetAttribute(CHtmlNode& element, std::string_view name, std::wstring_view value) {
  for (auto& [n, v] : element.attributes) {
    if (n == name) {
      v.assign(value);
      return;
    }
  }
  element.attributes.emplace_back(std::string(name), std::wstring(value));
}

bool RemoveAttribute(CHtmlNode& element, std::string_view name) {
  auto& a = element.attributes;
  const auto it = std::remove_if(a.begin(), a.end(), [&](const auto& p) { return p.first == name; });
  const bool found = it != a.end();
  a.erase(it, a.end());
  return found;
}

CInlineStyle::CInlineStyle(const CHtmlNode& element) {
  const std::wstring* style = element.GetAttribute("style");
  if (!style) return;
  m_bPresent = true;
  SetCssText(*style);
}

void CInlineStyle::SetCssText(std::wstring_view text) {
  m_decls.clear();
  size_t start = 0;
  int depth = 0;
  wchar_t quote = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const wchar_t c = i < text.size() ? text[i] : L';';
    if (quote) {
      if (c == quote) quote = 0;
      if (i < text.size()) continue;
    } else if (c == L'"' || c == L'\'') {
      quote = c;
      continue;
    } else if (c == L'(') {
      ++depth;
      continue;
    } else if (c == L')') {
      if (depth > 0) --depth;
      continue;
    }
    if (c != L';' || (depth > 0 && i < text.size())) continue;
    const std::wstring_view decl = text.substr(start, i - start);
    start = i + 1;
    const size_t colon = decl.find(L':');
    if (colon == std::wstring_view::npos) continue;
    const std::wstring_view name = Trim(decl.substr(0, colon));
    const std::wstring_view value = Trim(decl.substr(colon + 1));
    if (name.empty() || value.empty()) continue;
    std::string lower;
    for (wchar_t ch : name) lower += static_cast<char>((ch >= L'A' && ch <= L'Z') ? ch + 32 : (ch < 0x80 ? ch : '?'));
    // A later declaration of the same property wins, as in a browser.
    auto it = std::find_if(m_decls.begin(), m_decls.end(), [&](const auto& d) { return d.first == lower; });
    if (it != m_decls.end()) {
      it->second.assign(value);
    } else {
      m_decls.emplace_back(std::move(lower), std::wstring(value));
    }
  }
}

std::wstring CInlineStyle::Get(std::string_view name) const {
  for (const auto& [n, v] : m_decls) {
    if (n == name) return v;
  }
  return {};
}

void CInlineStyle::Set(std::string_view name, std::wstring_view value) {
  auto it = std::find_if(m_decls.begin(), m_decls.end(), [&](const auto& d) { return d.first == name; });
  if (value.empty()) {
    if (it != m_decls.end()) m_decls.erase(it);
    return;
  }
  if (it != m_decls.end()) {
    it->second.assign(value);
  } else {
    m_decls.emplace_back(std::string(name), std::wstring(value));
  }
}

std::wstring CInlineStyle::GetCssText() const {
  std::wstring out;
  for (const auto& [n, v] : m_decls) {
    if (!out.empty()) out += L' ';
    AppendAscii(out, n);
    out += L": ";
    out += v;
    out += L';';
  }
  return out;
}

void CInlineStyle::Store(CHtmlNode& element) const {
  if (m_decls.empty()) {
    if (m_bPresent) SetAttribute(element, "style", L"");
    return;
  }
  SetAttribute(element, "style", GetCssText());
}

std::wstring SerializeHtml(const CHtmlNode& root, std::wstring_view docType, size_t reserveHint) {
  std::wstring out;
  out.reserve(reserveHint + reserveHint / 8 + docType.size());
  out.append(docType);
  struct Step {
    const CHtmlNode* node;
    bool close;
  };
  std::vector<Step> work;
  for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) work.push_back({it->get(), false});
  while (!work.empty()) {
    const Step step = work.back();
    work.pop_back();
    const CHtmlNode& n = *step.node;
    if (step.close) {
      out += L"</";
      AppendAscii(out, n.tag);
      out += L'>';
      continue;
    }
    switch (n.kind) {
      case CHtmlNode::Kind::Text: {
        const CHtmlNode* p = n.parent;
        if (p && p->kind == CHtmlNode::Kind::Element && !p->foreign && IsRawText(p->tag)) {
          if (!IsWrittenVerbatim(n)) {
            // Below svg or math readers disagree on what is HTML (a mglyph
            // in an mtext): the raw text keeps no "<" that either reading
            // could take for a tag.
            std::wstring text = n.text;
            const wchar_t* lt = p->tag == "style" ? L"\\3c " : L"&lt;";
            for (size_t k = text.find(L'<'); k != std::wstring::npos; k = text.find(L'<', k)) text.replace(k, 1, lt);
            out += text;
          } else {
            AppendVerbatim(out, n.text, HasAncestor(n, "noscript"));
          }
        } else {
          AppendEscapedText(out, n.text, false);
        }
        break;
      }
      case CHtmlNode::Kind::Comment: {
        out += L"<!--";
        // "-->" inside a comment's text, or a text that begins with ">" or
        // "->", would end it early.
        std::wstring text = n.text;
        if (text.starts_with(L">") || text.starts_with(L"->")) text.insert(0, L" ");
        for (size_t p = text.find(L"--"); p != std::wstring::npos; p = text.find(L"--", p)) text.replace(p, 2, L"- -");
        if (text.ends_with(L"-")) text += L' ';
        // Nothing shows a comment's text: "<" in it is written as a
        // reference, so that no reader (one that runs scripts takes a
        // noscript for raw text) and no later step finds a tag there.
        for (size_t p = text.find(L'<'); p != std::wstring::npos; p = text.find(L'<', p)) text.replace(p, 1, L"&lt;");
        out += text;
        out += L"-->";
        break;
      }
      case CHtmlNode::Kind::Element: {
        out += L'<';
        AppendAscii(out, n.tag);
        for (const auto& [name, value] : n.attributes) {
          out += L' ';
          AppendAscii(out, name);
          out += L"=\"";
          AppendEscapedText(out, value, true);
          out += L'"';
        }
        out += L'>';
        const bool foreign = n.foreign;
        if (!foreign && IsVoid(n.tag) && n.children.empty()) break;
        // The parser drops a line feed right after these start tags.
        if (!foreign && (n.tag == "pre" || n.tag == "textarea" || n.tag == "listing") && !n.children.empty() &&
            n.children.front()->kind == CHtmlNode::Kind::Text && n.children.front()->text.starts_with(L"\n")) {
          out += L'\n';
        }
        work.push_back({&n, true});
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) work.push_back({it->get(), false});
        break;
      }
      case CHtmlNode::Kind::Document:
        break;
    }
  }
  return out;
}

namespace {

template <typename Fn>
void ForEachElement(CHtmlNode& node, Fn&& fn) {
  std::vector<CHtmlNode*> work;
  for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) work.push_back(it->get());
  while (!work.empty()) {
    CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind != CHtmlNode::Kind::Element) continue;
    if (!fn(*n)) return;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) work.push_back(it->get());
  }
}

}  // namespace

CHtmlNode* FindFirstElement(CHtmlNode& node, std::string_view tag) {
  CHtmlNode* found = nullptr;
  ForEachElement(node, [&](CHtmlNode& e) {
    if (e.tag == tag) found = &e;
    return found == nullptr;
  });
  return found;
}

void CollectElements(CHtmlNode& node, std::string_view tag, std::vector<CHtmlNode*>& out) {
  ForEachElement(node, [&](CHtmlNode& e) {
    if (e.tag == tag) out.push_back(&e);
    return true;
  });
}
