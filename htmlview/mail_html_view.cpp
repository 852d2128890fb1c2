/*
 * Turns a mail's HTML into the page a browser window loads and answers that window's clicks,
 * hovers, menus, timers and navigation requests. StartDisplay takes the mail from the host and
 * arms a timer; DisplayMail then builds the page from the treated document tree and loads it, and
 * OnLoadFinished gives the mail window back. Elements in the page carry numbers that m_nodes turns
 * back into tree nodes, so events need to bring only an index. A menu choice that lets more
 * through sets an override and rebuilds the page; a single image is shown by editing the current
 * tree.
 */
#include "htmlview/mail_html_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/icon_menu.h"
#include "htmlview/invisible_char_table.h"
#include "platform/codepage.h"

const wchar_t* const kCancelledAccessNote = L"安全のためクリックによるアクセスをキャンセルしました";
const wchar_t* const kTimedOutSuffix = L"(タイムアウトしました)";

namespace {

constexpr UINT kCmdAddLink = 32910;
constexpr UINT kCmdAddSelection = 32911;
constexpr UINT kCmdOpenBrowser = 32894;
constexpr UINT kCmdCopyLinkText = 32898;
constexpr UINT kCmdReveal = 32925;
constexpr UINT kCmdAllImages = 32920;
constexpr UINT kCmdOneImage = 32900;
constexpr UINT kCmdCopyImage = 32913;
constexpr UINT kCmdSource = 32897;
constexpr UINT kCmdSelectAll = 57642;
constexpr UINT kCmdCopy = 57634;
constexpr UINT kCmdFind = 57636;

// The protection items: the neutralised id, the detected-only id, the
// treatment's kind (script, external style sheet, external resource, web
// font, external background) and the menu's text.
struct ProtectionKind {
  int neutralised;
  int detected;
  int kind;
  const wchar_t* text;
};
// The third column indexes m_bEnableKind and the arrays in KindLetThrough, so it must stay within
// 0 to 4 and keep their order, whatever the order of the rows: 598 and 602 stand for kind 3, 615
// and 616 for kind 2.
constexpr ProtectionKind kProtectionKinds[] = {
    {596, 600, 0, L"スクリプト"},       {597, 601, 1, L"外部スタイルシート参照"},
    {598, 602, 3, L"Webフォント参照"},  {599, 603, 4, L"外部背景画像参照"},
    {615, 616, 2, L"外部リソース参照"},
};

const ProtectionKind* FindProtectionKind(int id) {
  for (const ProtectionKind& k : kProtectionKinds) {
    if (k.neutralised == id || k.detected == id) return &k;
  }
  return nullptr;
}

// Elements whose text the view leaves without invisible-character marks:
// a mark there would show as markup or not at all.
bool KeepsPlainText(const CHtmlNode& n) {
  for (const CHtmlNode* p = n.parent; p; p = p->parent) {
    if (p->kind != CHtmlNode::Kind::Element) continue;
    if (p->foreign || p->tag == "textarea" || p->tag == "title" || p->tag == "head" || p->tag == "option" ||
        p->tag == "noscript") {
      return true;
    }
  }
  return false;
}

std::unique_ptr<CHtmlNode> MakeText(std::wstring text, CHtmlNode* parent) {
  auto t = std::make_unique<CHtmlNode>();
  t->kind = CHtmlNode::Kind::Text;
  t->text = std::move(text);
  t->parent = parent;
  return t;
}

std::unique_ptr<CHtmlNode> MakeMark(std::wstring c, CHtmlNode* parent) {
  auto span = std::make_unique<CHtmlNode>();
  span->kind = CHtmlNode::Kind::Element;
  span->tag = "span";
  span->parent = parent;
  span->attributes.emplace_back("class", kInvisibleCharClass);
  span->children.push_back(MakeText(std::move(c), span.get()));
  return span;
}

// The code point at i of a text in UTF-16 units (a pair is one), and its
// length in units.
char32_t CodePointAt(const std::wstring& s, size_t i, size_t& units) {
  // A high surrogate followed by a low one is joined: DB40 DC01 gives 0x10000 + 0xD0000 + 1 =
  // 0xE0001 and two units. A surrogate without its partner comes back as it stands with one unit,
  // so the loops that step by units move on in either case. The index must lie inside the text.
  const auto c = static_cast<char32_t>(s[i]);
  units = 1;
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
    const auto d = static_cast<char32_t>(s[i + 1]);
    if (d >= 0xDC00 && d <= 0xDFFF) {
      units = 2;
      return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
    }
  }
  return c;
}

bool HasInvisible(const std::wstring& s) {
  for (size_t i = 0, units = 1; i < s.size(); i += units) {
    if (IsInvisibleCodePoint(CodePointAt(s, i, units))) return true;
  }
  return false;
}

// Each invisible character of the body's text becomes a span of the
// marking class holding it, so the analysis and the tooltip find it; tags
// and attribute values are not text and are left alone.
void MarkInvisibleChars(CHtmlNode& body) {
  std::vector<CHtmlNode*> work{&body};
  // The texts are collected first and split afterwards, because the split changes the child lists
  // that this walk is still reading. The work list stands in for recursion, so deeply nested HTML
  // does not use up the call stack.
  std::vector<CHtmlNode*> texts;
  while (!work.empty()) {
    CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind == CHtmlNode::Kind::Text && !IsWrittenVerbatim(*n) && HasInvisible(n->text) && !KeepsPlainText(*n)) {
      texts.push_back(n);
    }
    for (auto& c : n->children) work.push_back(c.get());
  }
  for (CHtmlNode* t : texts) {
    CHtmlNode* parent = t->parent;
    std::vector<std::unique_ptr<CHtmlNode>> pieces;
    std::wstring run;
    // Ordinary characters gather in run until an invisible one ends it. With X for an invisible
    // character, aXXb becomes the text a, two spans of one X each and the text b.
    for (size_t i = 0, units = 1; i < t->text.size(); i += units) {
      const char32_t c = CodePointAt(t->text, i, units);
      if (!IsInvisibleCodePoint(c)) {
        run.append(t->text, i, units);
        continue;
      }
      if (!run.empty()) pieces.push_back(MakeText(std::move(run), parent));
      run.clear();
      pieces.push_back(MakeMark(t->text.substr(i, units), parent));
    }
    if (!run.empty()) pieces.push_back(MakeText(std::move(run), parent));
    auto& kids = parent->children;
    for (size_t i = 0; i < kids.size(); ++i) {
      if (kids[i].get() != t) continue;
      // Erasing destroys the old text node, so t must not be touched after this and the search
      // stops. Each insert returns a fresh iterator, as the list may have moved in memory; one
      // step past it keeps the pieces in reading order.
      auto at = kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(i));
      for (auto& p : pieces) at = kids.insert(at, std::move(p)) + 1;
      break;
    }
  }
}

// The characters that steer how text is read (the format set): deleted
// from a style block before it is applied.
bool IsFormatChar(wchar_t c) {
  return c == 0x00AD || c == 0x034F || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F);
}

void EraseFormatChars(std::wstring& s) { std::erase_if(s, IsFormatChar); }

size_t FindEither(const std::wstring& s, const wchar_t* a, const wchar_t* b, size_t from) {
  const size_t x = s.find(a, from);
  const size_t y = s.find(b, from);
  if (x == std::wstring::npos) return y;
  if (y == std::wstring::npos) return x;
  return std::min(x, y);
}

// Folds only s and only A to Z, so the prefix must be given in lower case.
bool StartsWithNoCase(std::wstring_view s, std::wstring_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    wchar_t c = s[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

// The name of the declaration (or the at-rule) a position of CSS text
// stands in: the text after the last "{", "}" or ";" before it, up to
// ":" or a blank, lower-cased.
std::wstring DeclarationAt(const std::wstring& css, size_t pos) {
  // For a{background: url(x)} with pos 14, the search back from 13 finds the brace at 1, the name
  // starts at 2 and stops at the colon at 12: background. For @import url(x) no such mark comes
  // before, so the start is 0 and the blank ends the name as @import.
  size_t start = css.find_last_of(L"{};", pos == 0 ? 0 : pos - 1);
  start = start == std::wstring::npos ? 0 : start + 1;
  while (start < pos && (css[start] == L' ' || css[start] == L'\t' || css[start] == L'\r' || css[start] == L'\n')) ++start;
  size_t end = start;
  while (end < pos && css[end] != L':' && css[end] != L' ' && css[end] != L'\t' && css[end] != L'(' &&
         css[end] != L'"' && css[end] != L'\'') {
    ++end;
  }
  std::wstring name = css.substr(start, end - start);
  for (wchar_t& c : name) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  }
  return name;
}

// Empties every url() of CSS text that would load from outside (anything
// but data: and cid:), but those of a web font's source and of an import,
// which their own kinds decide; true when any was emptied.
bool EmptyRemoteUrls(std::wstring& css) {
  bool any = false;
  for (size_t pos = 0; (pos = [&] {
         for (size_t i = pos; i + 4 <= css.size(); ++i) {
           if (StartsWithNoCase(std::wstring_view(css).substr(i), L"url(")) return i;
         }
         return std::wstring::npos;
       }()) != std::wstring::npos;) {
    const size_t open = pos + 4;
    const size_t close = css.find(L')', open);
    if (close == std::wstring::npos) break;
    std::wstring_view inner = std::wstring_view(css).substr(open, close - open);
    while (!inner.empty() && (inner.front() == L' ' || inner.front() == L'"' || inner.front() == L'\'')) {
      inner.remove_prefix(1);
    }
    const std::wstring name = DeclarationAt(css, pos);
    const bool ownKind = name == L"src" || name.starts_with(L"@import");
    if (!ownKind && !inner.empty() && !StartsWithNoCase(inner, L"data:") && !StartsWithNoCase(inner, L"cid:")) {
      // In background:url(x.png), open is 15 and close 20; the erase leaves the closing
      // parenthesis at 15, so the scan goes on at 16. The old value of close no longer points at
      // it.
      css.erase(open, close - open);
      any = true;
      pos = open + 1;
    } else {
      pos = close + 1;
    }
  }
  return any;
}

// Where the page's CSS stands: every style attribute and style element.
void EmptyRemoteStyleUrls(CHtmlNode& root) {
  std::vector<CHtmlNode*> work{&root};
  while (!work.empty()) {
    CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind == CHtmlNode::Kind::Element) {
      for (auto& [name, value] : n->attributes) {
        if (name == "style") EmptyRemoteUrls(value);
      }
      if (n->tag == "style") {
        for (auto& c : n->children) {
          if (c->kind == CHtmlNode::Kind::Text) EmptyRemoteUrls(c->text);
        }
      }
    }
    for (auto& c : n->children) work.push_back(c.get());
  }
}

}  // namespace

CMailHtmlView::CMailHtmlView(IMailHtmlViewHost& host, IHtmlTreatmentLog* log)
    : CHtmlTreatment(m_viewSettings.treatment, log), m_host(host) {
  m_viewSettings = m_host.GetViewSettings();
  m_bHideImages = m_viewSettings.treatment.imgHideOnOpen;
  PreparePatterns();
}

CMailHtmlView::~CMailHtmlView() {
  // The files written by ViewSource stay until the view goes, as the text viewer still has to read
  // them; a failed unlink is ignored.
  for (const std::string& path : m_sourceFiles) ::unlink(path.c_str());
}

// --- display -------------------------------------------------------------------

void CMailHtmlView::StartDisplay(bool keepOverrides) {
  // Only fetches the mail and arms the timer; the page is built when kTimerDisplay reaches
  // OnTimer. The choices made for one mail (images, revealed elements, enabled kinds) are dropped
  // by a call without keepOverrides.
  m_bHasMail = m_host.GetCurrentMail(m_mail);
  m_bClickPending = false;
  m_bNavigated = false;
  if (!keepOverrides) {
    m_bShowImages = false;
    m_bRevealAll = false;
    std::fill(std::begin(m_bEnableKind), std::end(m_bEnableKind), false);
  }
  m_bNoteHidden = m_bNoteMarked = m_bNoteExempt = m_bNoteFake = false;
  // Cleared even when overrides are kept: showing one image is an edit of the old tree, and the
  // page is about to be built afresh from the mail.
  m_bShowOneImage = false;
  if (m_pWindow) {
    if (m_pWindow->ToolTip().IsShown()) {
      m_pWindow->ToolTip().EnableFade(false);
      m_pWindow->ToolTip().HideLater(-1);
    }
    m_pWindow->SetTimer(kTimerDisplay, 0);
  }
}

void CMailHtmlView::DisplayMail() {
  if (!m_pWindow || !m_bHasMail) return;
  m_host.ShowLoading(m_bDisplayed ? kLoadingDelayMs : 0);
  m_host.SetNoteNow(kNoteKindLoading);
  const std::wstring page = BuildPage(m_mail);
  m_bDisplayed = true;
  m_pDisplayedMail = m_mail.identity;
  // These flags must stand before LoadPage: OnNavigationRequest lets a load through only while
  // m_bLoading is set and m_bNavigated is not, so a request arriving during the call would
  // otherwise be refused.
  m_bNavigated = false;
  m_bLoading = true;
  m_bTimedOut = false;
  m_pWindow->LoadPage(page, ScriptsEnabled());
}

std::wstring CMailHtmlView::BuildPage(const CMailHtmlViewMail& mail) {
  m_viewSettings = m_host.GetViewSettings();
  PreparePatterns();
  // Set before TreatMail, whose hooks ask KindLetThrough about m_strSender. m_nodes is emptied as
  // well, since its pointers lead into the previous document.
  m_pMailInfo = mail.source;
  m_strHtml = mail.html;
  m_strSender = mail.sender;
  m_nodes.clear();

  // The style block: from the first opening style tag to the closing one
  // after it (never across the text between two blocks, which a missing
  // "HtmlApplyCSS" would drop). Its format characters go; without
  // "HtmlApplyCSS" it goes whole.
  std::wstring text = mail.html;
  m_bStyleSplit = false;
  const size_t open = FindEither(text, L"<style>", L"<STYLE>", 0);
  if (open != std::wstring::npos) {
    const size_t close = FindEither(text, L"</style>", L"</STYLE>", open);
    if (close != std::wstring::npos && close > open) {
      // The 8 is the length of the closing style tag. With 3 characters before the block and 3
      // characters of CSS in it, open is 3, close is 13 (3 + 7 + 3) and end is 21, the first
      // character after the block.
      const size_t end = close + 8;
      std::wstring block = text.substr(open, end - open);
      EraseFormatChars(block);
      m_bStyleSplit = true;
      text = text.substr(0, open) + (m_viewSettings.applyCss ? block : std::wstring()) + text.substr(end);
    }
  }

  std::wstring page = TreatMail(text, mail.maybePlainText);
  m_nImagesShown = m_nImages;
  m_nDocImages = GetDocumentImageCount();
  m_bNoteHidden = m_nHiddenTotal > 0;
  m_bNoteMarked = m_nHiddenMarked > 0;
  m_bNoteExempt = m_nHiddenExempt > 0;
  m_bNoteFake = m_nFakeLinks > 0;
  if (GetDocument()) {
    // The page is written again with our index on every element and our
    // policy first in its head.
    page = SerializeDocument();
  }
  return page;
}

void CMailHtmlView::OnDocumentBuilt(CHtmlDocument& document) {
  if (CHtmlNode* body = document.GetBody()) MarkInvisibleChars(*body);
  // Images in CSS (backgrounds, list markers, borders, cursors) are the
  // external-background kind: while it is blocked none stays, whether or
  // not the mail's images are shown.
  if (!KindLetThrough(4) && document.GetRoot()) EmptyRemoteStyleUrls(*document.GetRoot());
}

void CMailHtmlView::OnDocumentAnalyzed(CHtmlDocument& document) {
  CHtmlNode* root = document.GetRoot();
  if (!root) return;
  if (CHtmlNode* body = document.GetBody()) {
    // This comes after the analysis, so neither our margin nor our meta element is taken for part
    // of the mail.
    CInlineStyle style(*body);
    style.Set("margin-left", L"3px");
    style.Store(*body);
  }
  if (CHtmlNode* head = FindFirstElement(*root, "head")) {
    auto meta = std::make_unique<CHtmlNode>();
    meta->kind = CHtmlNode::Kind::Element;
    meta->tag = "meta";
    meta->parent = head;
    meta->attributes.emplace_back("http-equiv", L"Content-Security-Policy");
    meta->attributes.emplace_back("content", BuildContentSecurityPolicy());
    // A policy in a meta element governs only what follows it, so it goes in front of all else in
    // the head. The single-image command also counts on finding it as the head's first child.
    head->children.insert(head->children.begin(), std::move(meta));
  }
  NumberElements();
}

void CMailHtmlView::NumberElements() {
  m_nodes.clear();
  if (!GetDocument() || !GetDocument()->GetRoot()) return;
  std::vector<CHtmlNode*> work{GetDocument()->GetRoot()};
  while (!work.empty()) {
    CHtmlNode* n = work.back();
    work.pop_back();
    if (n->kind == CHtmlNode::Kind::Element) {
      // The number is the element's place in m_nodes, so it is taken before the push. Children go
      // on the stack in reverse to come off in document order: if body is 5, its first child
      // element is 6, and the next sibling follows after everything inside that one.
      SetAttribute(*n, kIndexAttribute, std::to_wstring(m_nodes.size()));
      m_nodes.push_back(n);
    }
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) work.push_back(it->get());
  }
}

CHtmlNode* CMailHtmlView::NodeAt(int index) {
  // The index comes from the page, so anything outside the list, such as -1 for no element, gives
  // null. A node obtained here lasts only as long as the current document; the next BuildPage
  // replaces it.
  if (index < 0 || static_cast<size_t>(index) >= m_nodes.size()) return nullptr;
  return m_nodes[static_cast<size_t>(index)];
}

// Which kinds of reference the treatment leaves in this mail's page: an
// excluded sender, a kind enabled for the mail, a kind only detected.
bool CMailHtmlView::KindLetThrough(int kind) const {
  // The order of both arrays is that of the kind numbers in kProtectionKinds, and kind must be 0
  // to 4, as there is no range check.
  const CHtmlTreatmentSettings& s = m_viewSettings.treatment;
  const bool detect[5] = {s.detectScript, s.detectExternalCss, s.detectExternalResource, s.detectExternalFont,
                          s.detectExternalBackground};
  const bool disable[5] = {s.disableScript, s.disableExternalCss, s.disableExternalResource, s.disableExternalFont,
                           s.disableExternalBackground};
  if (IsSenderExcluded(m_strSender, s.protectAddrExc)) return true;
  // A kind is blocked only when it is detected, disabled and not enabled for this mail. With
  // detectScript and disableScript on, scripts are out until m_bEnableKind[0] is set; with
  // detectScript off they pass whatever disableScript says.
  return !(detect[kind] && disable[kind] && !m_bEnableKind[kind]);
}

bool CMailHtmlView::ScriptsEnabled() const { return KindLetThrough(0); }

std::wstring CMailHtmlView::BuildContentSecurityPolicy() const {
  const bool scripts = KindLetThrough(0);
  const bool sheets = KindLetThrough(1);
  const bool resources = KindLetThrough(2);
  const bool fonts = KindLetThrough(3);
  const bool backgrounds = KindLetThrough(4);
  // img-src governs CSS images as well as img elements, so letting backgrounds through has to open
  // it even while the mail's images are hidden; the policy cannot tell the two apart.
  const bool images = m_bShowImages || m_bShowOneImage || !m_bHideImages || backgrounds;
  std::wstring csp = resources ? L"default-src http: https:" : L"default-src 'none'";
  csp += scripts ? L"; script-src http: https: 'unsafe-inline' 'unsafe-eval'; connect-src http: https: ws: wss:"
                   L"; frame-src http: https:; child-src http: https:; object-src http: https:"
                 : L"; script-src 'none'; connect-src 'none'; frame-src 'none'; child-src 'none'; object-src 'none'";
  csp += images ? L"; img-src data: cid: http: https:" : L"; img-src data: cid:";
  // Inline styles stay allowed in either case: without that the browser would ignore the mail's
  // own style attributes and blocks, and the body margin added in OnDocumentAnalyzed.
  csp += (sheets || resources) ? L"; style-src 'unsafe-inline' http: https:" : L"; style-src 'unsafe-inline'";
  csp += fonts ? L"; font-src data: http: https:" : L"; font-src data:";
  // form-action and base-uri do not fall back to default-src, so they have to be named to be
  // refused.
  csp += L"; media-src 'none'; form-action 'none'; base-uri 'none'";
  return csp;
}

std::wstring CMailHtmlView::NoEngineText(const std::wstring& reason) {
  return L"HTML の表示部品を読み込めないため、このメールの HTML を表示できません。\n本文とヘッダーはほかのタブで見られます。\n\n" + reason;
}

// Multiplies before dividing so that rounding down happens once: a scale of 125 at 144 dpi gives
// 18000 / 96 = 187, and at 96 dpi the scale is unchanged.
int CMailHtmlView::ZoomPercent(int htmlScale, int dpi) { return htmlScale * dpi / 96; }

int CMailHtmlView::GetZoomPercent() const { return ZoomPercent(m_viewSettings.htmlScale, m_viewSettings.dpi); }

void CMailHtmlView::OnLoadFinished(bool failed) {
  // A load ends once. After a timeout has ended it, a late report from the browser finds the flag
  // down and does nothing.
  if (!m_bLoading) return;
  m_bLoading = false;
  if (!failed && m_pWindow) {
    m_host.SetShowImagesButton(m_nDocImages > 0 || m_nImagesShown > 0);
    m_host.SetShowHiddenButton(m_host.HasInvisibleChars() || m_bNoteMarked);
    m_pWindow->SetZoomPercent(GetZoomPercent());
  }
  m_host.HideLoading();
  if (m_host.IsHtmlTabActive()) m_host.SetNote(kNoteKindFull);
  // The position is used up by the first good load; a failed one keeps it for the next. 0 means
  // that nothing was saved or that the page stood at its top, where a load begins anyway.
  if (!failed && m_nSavedScroll != 0 && m_pWindow) {
    m_pWindow->SetScrollTop(m_nSavedScroll);
    m_nSavedScroll = 0;
  }
  // Every end of a load gives the window back, a failed one too.
  m_host.EnableAfterDisplay();
}

void CMailHtmlView::SaveScrollPosition() {
  if (m_pWindow) m_nSavedScroll = m_pWindow->GetScrollTop();
}

void CMailHtmlView::ShowView(bool show) {
  if (!m_pWindow) return;
  m_pWindow->ShowWindow(show);
  if (show) {
    m_host.SetNote(kNoteKindReset);
  } else if (m_pWindow->ToolTip().IsShown()) {
    m_pWindow->ToolTip().EnableFade(false);
    m_pWindow->ToolTip().HideLater(-1);
  }
}

// --- navigation ------------------------------------------------------------------

bool CMailHtmlView::OnNavigationRequest(ENavigation kind, const std::wstring& uri) {
  (void)uri;
  // Just the first navigation of our own load passes. What the page starts itself, be it by a link
  // or a script, is refused with a note; a clicked link is opened from OnDocClick through the host
  // instead.
  if (kind == ENavigation::OurLoad && m_bLoading && !m_bNavigated) {
    m_bNavigated = true;
    return true;
  }
  m_bClickPending = false;
  ArmCancelNote();
  return false;
}

void CMailHtmlView::OnNewWindowRequest(const std::wstring& uri) {
  (void)uri;
  m_bClickPending = false;
  ArmCancelNote();
}

void CMailHtmlView::ArmCancelNote() {
  if (m_pWindow) m_pWindow->SetTimer(kTimerCancelNote, kCancelNoteDelayMs);
}

bool CMailHtmlView::OnKeyDown(int functionKey) {
  switch (functionKey) {
    case 1:
      m_host.ShowHelp();
      return true;
    case 5:
    case 12:
      return true;
    default:
      return false;
  }
}

bool CMailHtmlView::OnCommand(UINT id, LPARAM param) {
  (void)param;
  switch (id) {
    case kCmdSelectAll:
    case kCmdCopy:
    case kCmdFind:
      RunMenuCommand(id);
      return true;
    case kCmdLoadTimeout:
      m_host.HideLoading();
      // The stop may itself bring in the end of the load, so m_bLoading is tested afterwards and
      // OnLoadFinished is called here only while the load still counts as running.
      if (m_pWindow) m_pWindow->StopLoading();
      m_bTimedOut = true;
      if (m_bLoading) OnLoadFinished(true);
      m_host.SetNote(kNoteKindFull);
      return true;
    case kCmdLoadingOpacity:
      return true;
    default:
      return false;
  }
}

void CMailHtmlView::OnTimer(int id) {
  if (!m_pWindow) return;
  switch (id) {
    case kTimerDisplay:
      // Each timer here is meant to fire once, so it is killed first. The source retry arms its
      // timer again further down, and a kill after that would stop it.
      m_pWindow->KillTimer(id);
      DisplayMail();
      return;
    case kTimerCancelNote:
      m_pWindow->KillTimer(id);
      m_host.SetNote(kNoteKindText, kCancelledAccessNote, kNoteIconNone);
      return;
    case kTimerWheelHover:
      m_pWindow->KillTimer(id);
      HoverElement(m_nHoverIndex, m_nLastX, m_nLastY);
      return;
    case kTimerSourceRetry: {
      m_pWindow->KillTimer(id);
      if (m_retryPath.empty()) return;
      std::wstring error;
      if (m_pWindow->OpenInTextViewer(m_retryPath, error)) {
        m_retryPath.clear();
        return;
      }
      m_host.LogLine(L"ファイルが開けませんでした: \"" + Utf8ToWide(m_retryPath) + L"\" (" + error + L")");
      // ViewSource has set the number of retries: with 3 left, a failing viewer is tried three
      // times here, the third failure bringing the count to 0 and dropping the path.
      if (--m_nRetriesLeft > 0) {
        m_pWindow->SetTimer(kTimerSourceRetry, kSourceRetryMs);
      } else {
        m_retryPath.clear();
      }
      return;
    }
    default:
      return;
  }
}

// --- the page's events --------------------------------------------------------------

void CMailHtmlView::OnDocClick(int index) {
  m_bClickPending = true;
  CHtmlNode* node = NodeAt(index);
  if (!node) return;
  std::wstring link;
  GetLink(*node, link);
  if (link.empty()) return;
  ArmCancelNote();
  if (m_pWindow) m_pWindow->ToolTip().HideLater(100);
  m_host.OpenUrl(1, link);
}

void CMailHtmlView::OnDocContextMenu(int index) { ShowContextMenu(index); }

void CMailHtmlView::OnDocMouseMove(int index, int screenX, int screenY) {
  if (m_pWindow) m_pWindow->ToolTip().SaveCursorPos(screenX, screenY);
  HoverElement(index, screenX, screenY);
}

void CMailHtmlView::OnDocMouseOut(bool insideView) {
  if (!m_pWindow) return;
  IElementToolTip& tip = m_pWindow->ToolTip();
  if (!tip.IsShown()) {
    tip.CancelShow();
    return;
  }
  // Moving between elements inside the view keeps the tip, as the next mouse move decides about
  // it; leaving the view forgets the hover, so coming back counts as fresh.
  if (insideView) return;
  tip.EnableFade(false);
  tip.HideLater(-1);
  ResetHover();
}

void CMailHtmlView::OnDocMouseWheel() {
  if (m_pWindow) m_pWindow->SetTimer(kTimerWheelHover, 0);
}

void CMailHtmlView::ResetHover() {
  m_strLastLink.clear();
  m_strLastImage.clear();
  m_dwLastHidden = 0;
  m_bHoverEmpty = true;
  m_nHoverIndex = -1;
  if (m_pWindow) m_pWindow->ToolTip().ResetCurrentElement();
  m_host.SetNote(kNoteKindReset);
}

void CMailHtmlView::HoverElement(int index, int screenX, int screenY) {
  if (!m_pWindow) return;
  IElementToolTip& tip = m_pWindow->ToolTip();
  m_nHoverIndex = index;
  CHtmlNode* node = NodeAt(index);
  // An index without a node counts as no element. The link, image and hidden reasons are looked up
  // only when the element changed; other mouse moves reuse the values kept from the last lookup.
  const bool changed = tip.SetCurrentElement(node ? index : -1);
  if (changed && tip.IsShown()) {
    tip.EnableFade(false);
    tip.HideLater(-1);
  }
  std::wstring link, image;
  DWORD hidden = 0;
  int imageReasons = 0;
  if (changed) {
    if (node) {
      GetLink(*node, link);
      bool blocked = false;
      GetImageSource(*node, image, blocked, &imageReasons);
      hidden = GetFlags(*node, true);
    }
  } else {
    link = m_strLastLink;
    image = m_strLastImage;
    hidden = m_dwLastHidden;
  }
  const bool show = !link.empty() || !image.empty() || hidden != 0;
  if (show && changed) {
    std::vector<std::wstring> kinds;
    std::wstring reason, text;
    if (hidden != 0) {
      std::wstring kind;
      GetHiddenReasonText(node, hidden, reason, kind);
      if (!kind.empty()) kinds.push_back(kind);
    }
    if (!image.empty()) {
      if (imageReasons & kImgHeldBack) {
        kinds.push_back(link.empty() ? L"#V" : L"#v");
        std::wstring why;
        GetImageHideReasonText(imageReasons, why);
        text = why + L"\r\n";
      } else {
        kinds.push_back(link.empty() ? L"#I" : L"#i");
      }
      if (image.starts_with(L"data:image/") && image.size() > 100) {
        text += image.substr(0, 100) + L"...";
      } else {
        text += image;
      }
    }
    if (!link.empty() && image.empty()) kinds.push_back(L"#L");
    std::wstring joined;
    for (const std::wstring& k : kinds) {
      if (!joined.empty()) joined += L';';
      joined += k;
    }
    tip.DescribeElement(joined, link, reason, hidden, text);
  }
  if (show) {
    const bool moved = screenX != m_nLastX || screenY != m_nLastY;
    if (moved && tip.IsShown()) {
      tip.Reposition();
    } else if (changed) {
      // Coming from a spot with nothing to tell, the tip waits 300; coming from an element that
      // had something to tell, 100.
      tip.ShowLater(m_bHoverEmpty ? 300 : 100);
    }
  } else if (tip.IsShown()) {
    tip.EnableFade(false);
    tip.HideLater(-1);
  }
  // Compared before m_strLastLink is updated below, so the note is written when the link changes
  // and not on every mouse move.
  if (link != m_strLastLink) {
    if (!link.empty()) {
      m_host.SetNote(kNoteKindText, link, kNoteIconStatusLink);
    } else {
      m_host.SetNote(kNoteKindReset);
    }
  }
  if (changed) {
    if (show) {
      m_strLastLink = link;
      m_strLastImage = image;
      m_dwLastHidden = hidden;
      m_bHoverEmpty = false;
    } else {
      m_strLastLink.clear();
      m_strLastImage.clear();
      m_dwLastHidden = 0;
      m_bHoverEmpty = true;
    }
  }
  m_nLastX = screenX;
  m_nLastY = screenY;
}

// --- menus --------------------------------------------------------------------------

CIconPopupMenu* CMailHtmlView::PrepareContextMenu(int index) {
  CIconPopupMenu* popup = m_host.GetContextPopup(L"Html");
  if (!popup) return nullptr;
  // The popup belongs to the host and is used again, so the texts and states of the last opening
  // are reset before new ones are set; otherwise the appended notes would pile up.
  popup->ResetItems();
  m_nMenuIndex = index;
  CHtmlNode* node = NodeAt(index);
  m_strMenuLink.clear();
  m_strMenuImage.clear();
  bool imageBlocked = false;
  if (node) {
    GetLink(*node, m_strMenuLink);
    GetImageSource(*node, m_strMenuImage, imageBlocked, nullptr);
  }
  m_strMenuSelection = m_pWindow ? m_pWindow->GetSelectionText(false) : std::wstring();
  m_strMenuPlainSelection = m_pWindow ? m_pWindow->GetSelectionText(true) : std::wstring();
  // Without a link, an address is looked for in the selected text, or in the element's inner text
  // when nothing is selected.
  if (m_strMenuLink.empty()) {
    std::wstring text = m_strMenuPlainSelection;
    if (text.empty() && node) text = CHtmlDocument::GetInnerText(*node);
    ExtractUrlFromText(text, m_strMenuLink);
  }
  const bool hasLink = !m_strMenuLink.empty();
  const bool excluded = hasLink && m_host.IsBodyUrlExcluded(m_strMenuLink);
  const bool busy = m_host.IsAccessBusy();
  popup->ShowItem(kCmdAddLink, hasLink);
  if (excluded) popup->AppendItemText(kCmdAddLink, L" ...(除外URLです)", true);
  popup->EnableItem(kCmdAddLink, !excluded && !busy);
  popup->EnableItem(kCmdAddSelection, !m_strMenuSelection.empty() && !busy);
  popup->EnableItem(kCmdOpenBrowser, hasLink);
  popup->EnableItem(kCmdCopyLinkText, hasLink);
  // Offered while something hidden can still be revealed: with 3 hidden elements all made visible
  // it goes away, but it stays when one of them is exempt.
  popup->ShowItem(kCmdReveal, m_nHiddenTotal > 0 && (!m_bMadeVisible || m_nHiddenExempt > 0));
  popup->ShowItem(kCmdAllImages, m_nBlockedImages > 0);
  if (m_nHiddenImages > 0) popup->AppendItemText(kCmdAllImages, L" ...(非表示画像も)", true);
  popup->ShowItem(kCmdOneImage, !m_strMenuImage.empty());
  popup->EnableItem(kCmdOneImage, imageBlocked);
  popup->ShowItem(kCmdCopyImage, !m_strMenuImage.empty());
  popup->EnableItem(kCmdCopy, !m_strMenuSelection.empty());
  const bool entryOpen = m_host.IsSpamEntryDialogOpen();
  popup->SetItemIcon(kCmdAddLink, entryOpen ? 526 : 315);
  popup->SetItemIcon(kCmdAddSelection, entryOpen ? 527 : 525);
  // Last, because which separators are superfluous depends on the items hidden above.
  popup->RemoveExtraSeparators();
  return popup;
}

void CMailHtmlView::ShowContextMenu(int index) {
  CIconPopupMenu* popup = PrepareContextMenu(index);
  if (!popup || !m_pWindow) return;
  const UINT command = m_pWindow->TrackMenu(*popup, 0);
  if (command != 0) RunMenuCommand(command);
}

std::wstring CMailHtmlView::ProtectionKindText(int id) {
  const ProtectionKind* k = FindProtectionKind(id);
  if (!k) return {};
  return std::wstring(k->text) + (id == k->neutralised ? L"を有効化する" : L"は有効です");
}

CIconPopupMenu* CMailHtmlView::PrepareInfoBarMenu(int id) {
  // The view owns this menu, and the pointer handed out lasts until the next call replaces it.
  m_infoMenu = std::make_unique<CIconPopupMenu>();
  CIconPopupMenu& menu = *m_infoMenu;
  const bool dialogs = m_host.HasHtmlDialogs();
  auto settingsItem = [&] {
    menu.AppendItem(kItemMenuSettings, L"設定を開く", kItemMenuSettings);
    menu.EnableItem(kItemMenuSettings, dialogs && !m_host.IsHtmlSettingsOpen());
  };
  if (const ProtectionKind* k = FindProtectionKind(id)) {
    const bool neutralised = id == k->neutralised;
    menu.AppendItem(static_cast<UINT>(id), ProtectionKindText(id).c_str(),
                    static_cast<UINT>(neutralised ? k->detected : id));
    // A kind that was only detected is already active, so its line informs and cannot be chosen.
    if (!neutralised) menu.EnableItem(static_cast<UINT>(id), false);
    menu.AppendSeparator();
    menu.AppendItem(kItemMenuHtmlInfo, L"HTMLの情報", kItemMenuHtmlInfo);
    menu.EnableItem(kItemMenuHtmlInfo, dialogs && !m_host.IsHtmlInfoOpen());
    settingsItem();
    // Kept for the settings command, which opens the sheet at this page: 3 for the protection
    // items, 2 for hidden elements and fake links.
    m_nSettingsPage = 3;
    return m_infoMenu.get();
  }
  if (id == kItemHidden) {
    CIconPopupMenu* html = m_host.GetContextPopup(L"Html");
    if (!html || !menu.CopyItem(*html, kCmdReveal)) menu.AppendItem(kCmdReveal, L"隠し要素をすべて可視化", 532);
    if (m_bMadeVisible && m_nHiddenExempt == 0) {
      menu.SetItemText(kCmdReveal, L"隠し要素はすべて可視化済みです", true);
      menu.EnableItem(kCmdReveal, false);
    }
    menu.AppendSeparator();
    settingsItem();
    m_nSettingsPage = 2;
    return m_infoMenu.get();
  }
  if (id == kItemFakeLinks) {
    settingsItem();
    m_nSettingsPage = 2;
    return m_infoMenu.get();
  }
  m_infoMenu.reset();
  return nullptr;
}

void CMailHtmlView::OnInfoBarClick(int part, int id, bool alternate) {
  (void)part;
  (void)alternate;
  CIconPopupMenu* menu = PrepareInfoBarMenu(id);
  if (!menu || !m_pWindow) return;
  const UINT command = m_pWindow->TrackMenu(*menu, m_pWindow->SmallIconSize() / 2);
  if (command != 0) RunMenuCommand(command);
}

void CMailHtmlView::RunMenuCommand(UINT id) {
  if (m_pWindow && (id == kCmdAddLink || id == kCmdAddSelection || id == kCmdFind) &&
      m_pWindow->ToolTip().IsShown()) {
    m_pWindow->ToolTip().EnableFade(false);
    m_pWindow->ToolTip().HideLater(-1);
  }
  if (const ProtectionKind* k = FindProtectionKind(static_cast<int>(id)); k && static_cast<int>(id) == k->neutralised) {
    // The override is set before the reload and has to survive it, for StartDisplay clears it
    // unless keepOverrides is given. The detected id of a row does not come this way: it falls to
    // the default and does nothing.
    m_bEnableKind[k->kind] = true;
    m_host.ReloadHtmlView(true);
    return;
  }
  switch (id) {
    case kCmdAddLink:
      if (!m_strMenuLink.empty()) m_host.AddToSpamList(210, 1, m_host.EscapeForSpamPattern(m_strMenuLink));
      return;
    case kCmdAddSelection: {
      const std::wstring text = SpamTextFromSelection(m_strMenuPlainSelection);
      if (!text.empty()) m_host.AddToSpamList(557, 6, m_host.EscapeForSpamPattern(text));
      return;
    }
    case kCmdOpenBrowser:
      if (!m_strMenuLink.empty()) m_host.OpenUrl(2, m_strMenuLink);
      return;
    case kCmdCopyLinkText:
      if (!m_strMenuLink.empty()) m_host.CopyTextToClipboard(m_strMenuLink);
      return;
    case kCmdReveal:
      MakeAllVisible();
      return;
    case kCmdAllImages:
      ShowAllImages();
      return;
    case kCmdOneImage:
      if (CHtmlNode* node = NodeAt(m_nMenuIndex); node && node->IsElement("img") && m_pWindow) {
        ShowHiddenImage(*node);
        // BuildContentSecurityPolicy reads this flag, so it is set before the policy is written
        // anew.
        m_bShowOneImage = true;
        // The policy of the page lets images come from now on.
        if (CHtmlNode* root = GetDocument() ? GetDocument()->GetRoot() : nullptr) {
          if (CHtmlNode* head = FindFirstElement(*root, "head"); head && !head->children.empty()) {
            SetAttribute(*head->children.front(), "content", BuildContentSecurityPolicy());
          }
        }
        // The new load starts at the top of the page, so the position is saved here and put back
        // by OnLoadFinished. The same flags as in DisplayMail are needed, or the navigation would
        // be refused.
        SaveScrollPosition();
        m_bNavigated = false;
        m_bLoading = true;
        m_pWindow->LoadPage(SerializeDocument(), ScriptsEnabled());
      }
      return;
    case kCmdCopyImage:
      if (!m_strMenuImage.empty()) m_host.CopyTextToClipboard(m_strMenuImage);
      return;
    case kCmdSource:
      ViewSource();
      return;
    case kCmdSelectAll:
      if (m_pWindow) m_pWindow->SelectAll();
      return;
    case kCmdCopy:
      if (m_pWindow) m_pWindow->Copy();
      return;
    case kCmdFind:
      if (m_pWindow) m_pWindow->ShowFind();
      return;
    case kItemMenuHtmlInfo:
      m_host.OpenHtmlInfo();
      return;
    case kItemMenuSettings:
      m_host.OpenHtmlSettings(m_nSettingsPage);
      return;
    default:
      return;
  }
}

void CMailHtmlView::MakeAllVisible() {
  m_bRevealAll = true;
  m_host.ReloadHtmlView(true);
}

void CMailHtmlView::ShowAllImages() {
  if (m_nHiddenImages > 0 && m_pWindow) {
    std::wstring exclude;
    // The question comes only when there are always-hidden images. Refusing it leaves everything
    // as it was; an address given is stored before the reload, so the rebuilt page can take it
    // into account.
    if (!m_pWindow->RunShowImagesDialog(m_strSender, exclude)) return;
    if (!exclude.empty()) m_host.AddImageSenderException(exclude);
  }
  m_bShowImages = true;
  m_host.ReloadHtmlView(true);
}

std::wstring CMailHtmlView::SpamTextFromSelection(const std::wstring& selection) {
  size_t start = 0;
  while (start < selection.size() &&
         (selection[start] == L' ' || selection[start] == L'\t' || selection[start] == 0x3000)) {
    ++start;
  }
  std::wstring text;
  for (size_t i = start; i < selection.size(); ++i) {
    // Carriage returns go first, since one standing between a blank and the line break would hide
    // the blank from the loop below. Two blanks, ab, a blank, CR, LF, cd become ab, LF, cd; blanks
    // at the very end stay.
    if (selection[i] != L'\r') text += selection[i];
  }
  std::wstring out;
  for (wchar_t c : text) {
    if (c == L'\n') {
      while (!out.empty() && out.back() == L' ') out.pop_back();
    }
    out += c;
  }
  return out;
}

// --- the source view ------------------------------------------------------------------

std::string CMailHtmlView::SourceViewFileName(const std::wstring& subject, int counter) {
  std::wstring name;
  for (wchar_t c : subject) {
    switch (c) {
      // The slash, which would name a folder, and other characters that some systems refuse in
      // file names become full-width look-alikes, so the subject stays readable.
      case L'\\': name += L"￥"; break;
      case L'/': name += L"／"; break;
      case L'*': name += L"＊"; break;
      case L':': name += L"："; break;
      case L'?': name += L"？"; break;
      case L'<': name += L"＜"; break;
      case L'>': name += L"＞"; break;
      case L'"': name += L"”"; break;
      case L'|': name += L"｜"; break;
      case L'\r':
      case L'\n': break;
      case L'\t': name += L' '; break;
      default:
        // Other control characters have no place in a file name either.
        if (c >= 0x20 && c != 0x7F) name += c;
    }
  }
  if (name.empty()) name = L"(無題)";
  // Made first so that its bytes are reserved: .html takes 5 of the 255, which leaves room for 83
  // characters of 3 bytes each (249), while an 84th would bring the total to 257. Counter 0 adds
  // nothing, counter 2 adds (2).
  const std::string suffix = (counter > 0 ? "(" + std::to_string(counter) + ")" : std::string()) + ".html";
  std::string bytes;
  for (wchar_t c : name) {
    const std::string one = WideToUtf8(std::wstring_view(&c, 1));
    if (bytes.size() + one.size() + suffix.size() > 255) break;
    bytes += one;
  }
  return bytes + suffix;
}

namespace {

// The folder of the source views: ours alone (0700, not a link, owned by
// us), made on first use.
bool PrepareSourceFolder(const std::string& folder) {
  // A folder that is there already is accepted here, but has to pass the tests below like a new
  // one. lstat does not follow a link, so a link fails as not being a directory.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

std::string DefaultSourceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Unset and empty are treated alike. The user id in the name keeps users apart under the shared
  // /tmp.
  const std::string base = runtime && *runtime ? runtime : "/tmp";
  return base + "/quillon-source-" + std::to_string(::getuid());
}

}  // namespace

void CMailHtmlView::ViewSource() {
  if (!m_pWindow) return;
  const std::string folder = m_sourceFolder.empty() ? DefaultSourceFolder() : m_sourceFolder;
  if (!PrepareSourceFolder(folder)) {
    const std::wstring text = L"! CMailHtmlView::ViewSource() - CException: " + Utf8ToWide(folder) + L": " +
                              Utf8ToWide(std::strerror(errno));
    m_host.LogLine(text);
    m_host.PostErrorMessage(text);
    return;
  }
  std::string path;
  int fd = -1;
  for (int counter = 0; counter < 1000 && fd < 0; ++counter) {
    // Names are tried with counters 0 to 999. O_EXCL makes open fail on a name in use, which leads
    // to the next counter, so an existing file is never overwritten; an error other than EEXIST
    // ends the search at once.
    path = folder + "/" + SourceViewFileName(m_mail.subject, counter);
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    const std::wstring text =
        L"! CMailHtmlView::ViewSource() - CException: " + Utf8ToWide(path) + L": " + Utf8ToWide(std::strerror(errno));
    m_host.LogLine(text);
    m_host.PostErrorMessage(text);
    return;
  }
  // UTF-8 with a byte-order mark: what the desktop's text editors read.
  const std::string bytes = "\xEF\xBB\xBF" + WideToUtf8(m_mail.html);
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    // write may take fewer bytes than offered, so the loop goes on from done; EINTR merely repeats
    // the call, and a result of 0 counts as a failure instead of looping for ever.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Closing may change errno, and the message below needs the one of the failed write.
  const int savedErrno = errno;
  ::close(fd);
  // Noted before the result is looked at, so that a half-written file is deleted with the view
  // too.
  m_sourceFiles.push_back(path);
  if (!ok) {
    const std::wstring text =
        L"! CMailHtmlView::ViewSource() - CException: " + Utf8ToWide(path) + L": " + Utf8ToWide(std::strerror(savedErrno));
    m_host.LogLine(text);
    m_host.PostErrorMessage(text);
    return;
  }
  std::wstring error;
  if (m_pWindow->OpenInTextViewer(path, error)) return;
  m_host.LogLine(L"ファイルが開けませんでした: \"" + Utf8ToWide(path) + L"\" (" + error + L")");
  // One path waits at a time: a later call that also fails to open its file replaces it together
  // with the count. OnTimer does the retries.
  m_retryPath = path;
  m_nRetriesLeft = kSourceRetries;
  m_pWindow->SetTimer(kTimerSourceRetry, kSourceRetryMs);
}
