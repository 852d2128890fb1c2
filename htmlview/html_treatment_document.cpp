// The document phase of the treatment: our own tree of the treated page,
// and the whole treatment of one mail in the view's order.
#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "htmlview/html_regex.h"
#include "htmlview/html_treatment.h"

namespace {

// Removes the treatment's own flag attribute and class from a freshly
// built tree: the mail's markup must not decide what is exempt or marked.
// (The image attributes were removed from the text already.)
void StripReservedMarks(CHtmlNode& root) {
  std::vector<CHtmlNode*> work{&root};
  while (!work.empty()) {
    CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind == CHtmlNode::Kind::Element) {
      RemoveAttribute(*n, kFlagAttribute);
      for (auto& [name, value] : n->attributes) {
        if (name != "class" || value.find(kInvisibleCharClass) == std::wstring::npos) continue;
        std::wstring kept;
        size_t pos = 0;
        while (pos < value.size()) {
          const size_t start = value.find_first_not_of(L" \t\n\r\f", pos);
          if (start == std::wstring::npos) break;
          size_t end = value.find_first_of(L" \t\n\r\f", start);
          if (end == std::wstring::npos) end = value.size();
          const std::wstring_view token(value.data() + start, end - start);
          if (token != kInvisibleCharClass) {
            if (!kept.empty()) kept += L' ';
            kept += token;
          }
          pos = end;
        }
        value = kept;
      }
    }
    for (auto& c : n->children) work.push_back(c.get());
  }
}

bool StartsWithDocType(std::wstring_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == L' ' || s[i] == L'\t' || s[i] == L'\r' || s[i] == L'\n' || s[i] == 0xFEFF)) ++i;
  static constexpr std::wstring_view kDocType = L"<!doctype";
  if (s.size() - i < kDocType.size()) return false;
  for (size_t k = 0; k < kDocType.size(); ++k) {
    wchar_t c = s[i + k];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    if (c != kDocType[k]) return false;
  }
  return true;
}

wchar_t Lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

// Where the text, as written, holds the content-type declaration that the
// normalisation looks for (case-insensitive); npos when it does not.
constexpr std::wstring_view kContentTypeDeclaration = L"<meta http-equiv=\"content-type\"";

size_t FindDeclaration(std::wstring_view text) {
  const size_t n = kContentTypeDeclaration.size();
  for (size_t i = text.find(L'<'); i != std::wstring_view::npos && text.size() - i >= n; i = text.find(L'<', i + 1)) {
    size_t k = 0;
    while (k < n && Lower(text[i + k]) == kContentTypeDeclaration[k]) ++k;
    if (k == n) return i;
  }
  return std::wstring_view::npos;
}

// The node, written out, holds the declaration: a meta element whose first
// attribute is http-equiv="Content-Type", or raw text that spells one.
bool WritesDeclaration(const CHtmlNode& n) {
  if (n.kind == CHtmlNode::Kind::Element) {
    if (n.tag != "meta" || n.attributes.empty() || n.attributes.front().first != "http-equiv") return false;
    const std::wstring& v = n.attributes.front().second;
    constexpr std::wstring_view kValue = L"content-type";
    if (v.size() != kValue.size()) return false;
    for (size_t k = 0; k < v.size(); ++k) {
      if (Lower(v[k]) != kValue[k]) return false;
    }
    return true;
  }
  return n.kind == CHtmlNode::Kind::Text && IsWrittenVerbatim(n) && FindDeclaration(n.text) != std::wstring_view::npos;
}

// The normalisation drops the comments in front of an early content-type
// declaration. Written from the tree, a page may hold comments in front of
// one where its source did not (a bogus comment "<!x>" is written
// "<!--x-->", a declaration moves up when a head is written around it),
// and its next treatment would drop them: the page would change each time
// it is treated. So the written page keeps no comment in front of its
// first declaration: comment nodes there go, and "<!--" in raw text there
// is written "<!- -" (a replacement, not a deletion, so that it joins no
// text around it into something a style sheet reads).
void DropCommentsBeforeDeclaration(CHtmlNode& root) {
  std::vector<CHtmlNode*> comments;
  std::vector<CHtmlNode*> rawTexts;
  bool found = false;
  std::vector<CHtmlNode*> work{&root};
  while (!work.empty() && !found) {
    CHtmlNode* n = work.back();
    work.pop_back();
    if (WritesDeclaration(*n)) {
      found = true;
      if (n->kind == CHtmlNode::Kind::Text) rawTexts.push_back(n);
      break;
    }
    if (n->kind == CHtmlNode::Kind::Comment) comments.push_back(n);
    if (n->kind == CHtmlNode::Kind::Text && IsWrittenVerbatim(*n) && n->text.find(L"<!--") != std::wstring::npos) {
      rawTexts.push_back(n);
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) work.push_back(it->get());
  }
  if (!found) return;
  for (CHtmlNode* t : rawTexts) {
    for (size_t p = t->text.find(L"<!--"); p != std::wstring::npos; p = t->text.find(L"<!--", p)) {
      t->text.replace(p, 4, L"<!- -");
    }
  }
  for (CHtmlNode* c : comments) {
    auto& siblings = c->parent->children;
    siblings.erase(std::find_if(siblings.begin(), siblings.end(), [c](const auto& s) { return s.get() == c; }));
  }
}

// The normalisation writes the short white colours "#fff" and "#ffff"
// (all lower or all upper case) in full where a '"' or ';' follows. A
// page written from the tree puts a '"' after every attribute value, and
// its text holds what character references spelled: "<td bgcolor=#fff>"
// comes back as "#fff\"" and would be whitened by the next treatment. So
// the tree is whitened as the next normalisation would whiten the page:
// its texts where '"' or ';' follows, its attribute values also at their
// end. The names of elements and attributes too: the parser lower-cases
// them, so "<p a\"#Fff;>", which the normalisation leaves, is written
// "a\"#fff;" (a '=' follows a written name, a blank or '>' a tag's).
template <class Text>
void WhitenShortWhites(Text& s, bool valueEnds) {
  using Char = typename Text::value_type;
  for (size_t i = s.find(Char('#')); i != Text::npos; i = s.find(Char('#'), i + 1)) {
    const Char f = i + 1 < s.size() ? s[i + 1] : Char(0);
    if (f != Char('f') && f != Char('F')) continue;
    size_t run = 0;
    while (i + 1 + run < s.size() && s[i + 1 + run] == f && run < 5) ++run;
    if (run != 3 && run != 4) continue;
    const size_t after = i + 1 + run;
    const bool terminated = after < s.size() ? s[after] == Char('"') || s[after] == Char(';') : valueEnds;
    if (!terminated) continue;
    s.replace(i + 1, run, Text(6, Char('f')));
    i += 7;
  }
}

void WhitenTree(CHtmlNode& root) {
  std::vector<CHtmlNode*> work{&root};
  while (!work.empty()) {
    CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind == CHtmlNode::Kind::Text || n->kind == CHtmlNode::Kind::Comment) {
      if (n->text.find(L'#') != std::wstring::npos) WhitenShortWhites(n->text, false);
    }
    if (n->kind == CHtmlNode::Kind::Element && n->tag.find('#') != std::string::npos) WhitenShortWhites(n->tag, false);
    for (auto& [name, value] : n->attributes) {
      if (name.find('#') != std::string::npos) WhitenShortWhites(name, false);
      if (value.find(L'#') != std::wstring::npos) WhitenShortWhites(value, true);
    }
    for (auto& c : n->children) work.push_back(c.get());
  }
}

// The next treatment deletes the characters that steer reading from every
// tag of the page, "<" up to the next ">" (StripFormatCharsFromTags), as
// this one did from the mail. The page is written so that its tags hold
// none (SerializeHtml), but a "<" its source left without a ">" after it
// is closed by what the page writes after it: a comment left open (a "<!"
// at the end) is written closed and would lose them up to its first ">",
// and the raw text of a style or the like up to the ">" of the end tag
// written after it. They go from both now, as the next treatment would
// take them; nothing reads a comment, nor a "<" in a style sheet.
void StripFormatCharsFromOpenTags(CHtmlNode& root) {
  std::vector<CHtmlNode*> work{&root};
  while (!work.empty()) {
    CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind == CHtmlNode::Kind::Comment) {
      std::wstring& text = n->text;
      const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(text.find(L'>'), text.size()));
      text.erase(std::remove_if(text.begin(), end, IsTagFormatChar), end);
    } else if (IsWrittenVerbatim(*n) && n->text.find(L'<') != std::wstring::npos) {
      // As the page is read again: the text, then its end tag.
      static constexpr std::wstring_view kEnd = L"</x>";
      std::wstring read = n->text;
      read += kEnd;
      if (CHtmlTreatment::StripFormatCharsFromTags(read)) n->text.assign(read, 0, read.size() - kEnd.size());
    }
    for (auto& c : n->children) work.push_back(c.get());
  }
}

// Where svg or MathML content takes HTML start tags as HTML (an HTML
// integration point, or a MathML text integration point).
bool TakesHtmlInside(const CHtmlNode& foreign) {
  const std::string& t = foreign.tag;
  if (t == "foreignobject" || t == "desc" || t == "title" || t == "mi" || t == "mo" || t == "mn" || t == "ms" ||
      t == "mtext") {
    return true;
  }
  if (t != "annotation-xml") return false;
  for (const auto& [name, value] : foreign.attributes) {
    if (name != "encoding") continue;
    std::wstring lower;
    for (wchar_t c : value) lower += Lower(c);
    return lower == L"text/html" || lower == L"application/xhtml+xml";
  }
  return false;
}

// A stray "</p>" or "</br>" inside svg or math makes an empty HTML p or br
// there (every start tag of those names leaves svg and math instead, and
// inside a style every start tag was sealed into text before the parse).
// Written back, it is such a start tag: the next parse leaves svg or math
// there, and what followed it in the foreign content (a style, once
// ordinary text, becomes a style sheet that runs to its end tag) is read
// as HTML; inside a style the next treatment seals it into text while the
// end tag makes it again, so the style grows. The elements hold nothing,
// and go.
void DropStrayElementsInForeignContent(CHtmlNode& root) {
  std::vector<CHtmlNode*> work{&root};
  while (!work.empty()) {
    CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind == CHtmlNode::Kind::Element && n->foreign && !TakesHtmlInside(*n)) {
      std::erase_if(n->children, [](const auto& c) {
        return c->kind == CHtmlNode::Kind::Element && !c->foreign && (c->tag == "p" || c->tag == "br");
      });
    }
    for (auto& c : n->children) work.push_back(c.get());
  }
}

}  // namespace

bool CHtmlTreatment::LoadDocument(const std::wstring& html) {
  m_document.reset();
  m_pDocument = nullptr;
  if (html.size() > kMaxTreatedDocumentChars) {
    Failure("! CHtmlTreatment::LoadDocument() - the page has " + std::to_string(html.size()) +
            " characters, more than the analysis takes; it is shown without it");
    return false;
  }
  auto doc = std::make_unique<CHtmlDocument>();
  if (!doc->Parse(html)) {
    Failure("! CHtmlTreatment::LoadDocument() - the page could not be built: " + doc->GetFailure());
    return false;
  }
  if (doc->GetDroppedTags() > 0) {
    Failure("! CHtmlTreatment::LoadDocument() - nesting too deep: " + std::to_string(doc->GetDroppedTags()) +
            " start tags left out");
  }
  StripReservedMarks(*doc->GetRoot());
  // Standards mode when the mail asked for it (the normalisation adds a
  // DOCTYPE to a bare page); otherwise the page keeps the quirks mode it
  // was written for.
  // A DOCTYPE that asked for quirks mode (one without a name, an old
  // public identifier) is written as one that asks for it too, the one
  // both the parser and the view know by its whole identifier: the tree
  // was built so, and a page read again in standards mode would close a p
  // before each table in it.
  if (!StartsWithDocType(html)) {
    m_strDocType.clear();
  } else if (doc->IsQuirks()) {
    m_strDocType = L"<!DOCTYPE html PUBLIC \"-//W3O//DTD W3 HTML Strict 3.0//EN//\">\n";
  } else {
    m_strDocType = L"<!DOCTYPE html>\n";
  }
  m_nLoadedChars = html.size();
  m_document = std::move(doc);
  m_pDocument = m_document.get();
  return true;
}

std::wstring CHtmlTreatment::SerializeDocument() const {
  if (!m_pDocument || !m_pDocument->GetRoot()) return {};
  return SerializeHtml(*m_pDocument->GetRoot(), m_strDocType, m_nLoadedChars);
}

std::wstring CHtmlTreatment::TreatMail(const std::wstring& html, bool maybePlainText) {
  const auto started = std::chrono::steady_clock::now();
  Trace("> CHtmlTreatment::TreatMail()... " + std::to_string(html.size()) + " characters");
  ResetCounters();
  std::wstring text = html;
  StripFormatCharsFromTags(text);
  RemoveReservedMarks(text);
  SealAttributeValues(text);
  NormalizeHtml(text, text, maybePlainText);
  // Again for what the normalisation added (an end tag after a comment
  // left open).
  SealAttributeValues(text);

  const CHtmlTreatmentSettings& s = m_settings;
  const bool conditions = s.imgHideCondOnePixel || s.imgHideCond1 || s.imgHideCond2;
  const bool imagePass = !(m_bShowImages || (!m_bHideImages && !conditions));
  if (imagePass) {
    RemoveImgFromString(text, text, conditions);
  } else {
    ReplaceCidImgFromString(text, text);
  }

  const bool protect =
      !IsSenderExcluded(m_pMailInfo ? m_pMailInfo->GetSenderAddress() : std::wstring(), s.protectAddrExc);
  const bool detect[5] = {s.detectScript, s.detectExternalCss, s.detectExternalResource, s.detectExternalFont,
                          s.detectExternalBackground};
  bool remove[5] = {};
  for (size_t k = 0; k < 5; ++k) {
    const bool disable[5] = {s.disableScript, s.disableExternalCss, s.disableExternalResource, s.disableExternalFont,
                             s.disableExternalBackground};
    remove[k] = protect && detect[k] && disable[k] && !m_bEnableKind[k];
  }
  // A sender on the protection exclusion list has every kind detected and
  // nothing neutralised.
  {
    using Blocker = int (CHtmlTreatment::*)(const std::wstring&, std::wstring&, int);
    const Blocker blockers[5] = {&CHtmlTreatment::BlockScripts, &CHtmlTreatment::BlockImports,
                                 &CHtmlTreatment::BlockLinks, &CHtmlTreatment::BlockFontFaces,
                                 &CHtmlTreatment::BlockBackgroundImages};
    for (size_t k = 0; k < 5; ++k) {
      if (!detect[k]) continue;
      const int mode = remove[k] ? 1 : 0;
      const Blocker blocker = blockers[k];
      const int result = (this->*blocker)(text, text, mode);
      // Results: [kind] of mode 1, [5 + kind] of mode 0.
      m_nBlockResult[mode == 1 ? k : 5 + k] = result;
    }
  }
  FixLinearGradients(text, text);

  std::wstring page;
  if (LoadDocument(text)) {
    StripFormatCharsFromOpenTags(*m_pDocument->GetRoot());
    WhitenTree(*m_pDocument->GetRoot());
    DropStrayElementsInForeignContent(*m_pDocument->GetRoot());
    // What the patterns above missed goes on the tree, and counts for its
    // kind as they count.
    const int found = RemoveActiveContent(remove);
    OnDocumentBuilt(*m_pDocument);
    for (size_t k = 0; k < 5; ++k) {
      if (!detect[k] || !(found & (1 << k))) continue;
      m_nBlockResult[remove[k] ? k : 5 + k] = 1;
    }
    if (imagePass) {
      HoldBackImageReferences(m_bHideImages ? 0 : 1);
      ProcessTinyImages(m_bHideImages ? 0 : 1);
    }
    AnalyzeDocument(s.makeVisible);
    DropCommentsBeforeDeclaration(*m_pDocument->GetRoot());
    OnDocumentAnalyzed(*m_pDocument);
    page = SerializeDocument();
  } else {
    // Without a tree nothing of the markup can be trusted to stay inert:
    // the page shows its text only.
    page = L"<html><head></head><body><pre style=\"white-space: pre-wrap;\">";
    for (wchar_t c : StripHtmlMarkup(text)) {
      switch (c) {
        case L'&': page += L"&amp;"; break;
        case L'<': page += L"&lt;"; break;
        case L'>': page += L"&gt;"; break;
        default: page += c;
      }
    }
    page += L"</pre></body></html>";
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  Trace("< CHtmlTreatment::TreatMail()...return " + std::to_string(page.size()) + " characters, " +
        std::to_string(ms) + " ms");
  return page;
}
