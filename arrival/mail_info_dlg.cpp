/*
 * Holds the decisions of the mail window as plain functions: which toolbars, buttons, tips and
 * colours go with a tab, where the window is placed, how a body is loaded and how the window
 * closes. Callers pass in the facts and carry out the result, so nothing here touches a window.
 * Nearly everything depends on its arguments alone; the loading lock is the exception, as it
 * remembers the last pointer position.
 */
#include "arrival/mail_info_dlg.h"

#include <algorithm>

namespace {

// Why the HTML mail settings and the HTML information do nothing in a
// program without them.
constexpr const wchar_t kNotYetAvailable[] = L"\r\n(この版ではまだ使えません)";

}  // namespace

std::vector<CMailButton> MailToolbarButtons(EMailToolbar bar) {
  switch (bar) {
    case kTbTextBody:
      return {{kCmdMailHtmlSettings, 157, false}, {kCmdMailCtrlChar, 199, true}, {kCmdMailLineBreak, 476, true}};
    case kTbTextHeader:
    case kTbTextHtml:
      return {{kCmdMailCtrlChar, 199, true}, {kCmdMailLineBreak, 476, true}};
    case kTbTitleBody:
    case kTbTitleHeader:
    case kTbTitleHtml:
      return {{kCmdMailTitleHidden, 532, true}};
    case kTbMultipart:
      return {{kCmdMailMultipart, 542, true}};
    case kTbHtml:
      return {{kCmdMailHtmlSettings, 157, true}, {kCmdMailHtmlInfo, 156, true}, {kCmdMailHtmlText, 523, true}};
    case kTbHtmlView:
      return {{kCmdMailShowHidden, 532, true}, {kCmdMailShowImages, 517, true}};
    case kMailToolbarCount:
      break;
  }
  // Reached for the count value and for numbers outside the enumeration: a bar without buttons.
  return {};
}

const CMailInfoTexts& MailInfoTexts() {
  // Built at the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const CMailInfoTexts texts = {
      L"%s - メール内容",
      L"(無題)",
      L"\u2006本文\u2004",
      L"\u2006ヘッダ\u2005",
      L"HTML\u2006",
      L"読み込み中...",
  };
  return texts;
}

CString MailButtonTip(UINT command, bool body, bool htmlDialogs) {
  // Empty when the dialogs exist, so it can be appended to both dialog captions without another
  // test.
  const CString notYet = htmlDialogs ? CString() : CString(kNotYetAvailable);
  switch (command) {
    case kCmdMailLineBreak: return L"右端で折り返す";
    case kCmdMailCtrlChar: return L"改行文字を表示";
    case kCmdMailMultipart: return L"マルチパート全体を表示";
    case kCmdMailHtmlText: return L"HTMLテキスト";
    case kCmdMailShowHidden: return L"隠し要素を表示する";
    case kCmdMailTitleHidden: return L"隠し要素を表示する\r\n(メールタイトル部分)";
    case kCmdMailShowImages: return L"画像を表示する";
    case kCmdMailHtmlSettings:
      return CString(body ? L"ブラウザの設定" : L"HTMLメールの設定") + notYet;
    case kCmdMailHtmlInfo: return CString(L"HTMLの情報") + notYet;
    default: return CString();
  }
}

CString ShowHiddenTip(bool hasHidden) {
  return hasHidden ? L"隠し要素を表示する" : L"隠し要素を表示する\r\n(このメールは該当なし)";
}

CString ShowImagesTip(bool hasImages) {
  return hasImages ? L"画像を表示する" : L"画像を表示する\r\n(このメールは画像なし)";
}

CString MailWindowTitle(const CString& cleanSubject) {
  // Only an empty subject gets the untitled text; one made of blanks is kept as it is.
  return cleanSubject.IsEmpty() ? CString(MailInfoTexts().untitled) : cleanSubject;
}

std::vector<EMailToolbar> ToolbarsForTab(int tab, const CMailToolbarFacts& f) {
  std::vector<EMailToolbar> bars;
  if (tab == kMailTabHtml) {
    bars.push_back(kTbHtml);
    // The second bar follows the view: text commands while the HTML source is shown, page commands
    // while the page is rendered. The title bar below joins only the text view.
    bars.push_back(f.htmlTextView ? kTbTextHtml : kTbHtmlView);
    if (f.htmlTextView && f.titleHasInvisible) bars.push_back(kTbTitleHtml);
  } else if (tab == kMailTabHeader) {
    bars.push_back(kTbTextHeader);
    if (f.titleHasInvisible) bars.push_back(kTbTitleHeader);
  } else {
    bars.push_back(kTbTextBody);
    // The order of the pushes is the order of the result, so the multipart bar comes before the
    // title bar.
    if (f.multipart) bars.push_back(kTbMultipart);
    if (f.titleHasInvisible) bars.push_back(kTbTitleBody);
  }
  return bars;
}

CMailPaneLook MailPaneLook(int tab, const CMailPaneFacts& f) {
  // The clamp keeps the table index within 0 to 2 for any tab; the second index picks the wrapping
  // or non-wrapping pane.
  const int id = kMailPaneIds[std::clamp(tab, 0, 2)][f.wrap ? 1 : 0];
  switch (tab) {
    case kMailTabHeader:
      return {id, 0xF4F7FC, 0x000000};
    case kMailTabHtml:
      return {id, 0xFFFFF7, 0x5A648C};
    default: {
      // The whole-multipart tint needs both facts, so a setting left on has no effect on a mail
      // that is not multipart.
      const unsigned back = f.wholeMultipart && f.multipart ? 0xF7FFF7 : 0xFFFFFF;
      // The body made from the HTML part is grey: it is not the sender's
      // text as written.
      const unsigned text = f.hasHtmlPart && !f.hasTextPart ? 0x7F7F7F : 0x000000;
      return {id, back, text};
    }
  }
}

int MailTabCount(bool hasHtmlPart) { return hasHtmlPart ? 3 : 2; }

int ResolveMailTab(int tab, bool hasHtmlPart) {
  // Without an HTML part there are two tabs, so a remembered tab 2 falls back to the body.
  if (tab < 0 || tab >= MailTabCount(hasHtmlPart)) return kMailTabBody;
  return tab;
}

PlacementRect PlaceMailWindow(const CMailPlacementFacts& f) {
  const PlacementRect& wa = f.workArea;
  int x = f.posX, y = f.posY;
  // Either coordinate being -1 discards both. With a work area ending at 1920 by 1040, a template
  // width of 600 and default heights of 400 and 300, the corner becomes 1310, 330.
  if (x == -1 || y == -1) {
    // Above the place where the arrived-mail list opens by default.
    x = wa.right - 10 - f.templateWidth;
    y = wa.bottom - 10 - f.defaultHeight - f.listDefaultHeight;
  }
  int w = f.templateWidth, h = f.templateHeight;
  // A stored size is used only if both sides are at least 10; otherwise the template's size stays
  // for both.
  if (f.width >= 10 && f.height >= 10) {
    w = f.width;
    h = f.height;
  }
  w = std::max(w, f.minWidth);
  // Fitted into the work area: no larger than it, and wholly inside.
  if (!wa.IsEmpty()) {
    // The size is cut before the position is clamped, so the upper bound never falls below the
    // lower one. It also means a narrow work area wins over minWidth. A width of 600 at x 1800 in
    // an area from 0 to 1920 moves to 1320.
    w = std::min<int>(w, wa.Width());
    h = std::min<int>(h, wa.Height());
    x = std::clamp<int>(x, wa.left, wa.right - w);
    y = std::clamp<int>(y, wa.top, wa.bottom - h);
  }
  return {x, y, x + w, y + h};
}

int MailWindowMinWidth(int tabsWidth, int htmlToolbarWidth, int htmlViewToolbarWidth, int frameWidth, int dpi) {
  // The margin grows in steps: 24 at 96 dpi, 28 from 120 and 32 from 144.
  const int margin = dpi < 120 ? 24 : dpi < 144 ? 28 : 32;
  return tabsWidth + htmlToolbarWidth + htmlViewToolbarWidth + frameWidth + margin;
}

// Assigning a fresh object returns every field to its default, including fields added later.
void CMailLoadState::MailSet() { *this = CMailLoadState(); }

CString MakeMailPreview(const CString& body) {
  // A body of exactly kMailPreviewChars is already complete, so it gets no preview; an empty
  // result means none is needed.
  if (body.GetLength() <= kMailPreviewChars) return CString();
  return body.Left(kMailPreviewChars);
}

EMailBodyLoad PlanMailBodyLoad(bool firstDisplay, bool hasPreview, bool loaded, int textLength) {
  // After the first display a preview is used only while the rest is still not loaded. The text
  // length matters only for a first display without a preview.
  if (!firstDisplay) return hasPreview && !loaded ? EMailBodyLoad::PreviewWhileLoading : EMailBodyLoad::Full;
  if (hasPreview) return EMailBodyLoad::PreviewThenRest;
  return textLength > kMailLongBodyChars ? EMailBodyLoad::FullWithLoadingText : EMailBodyLoad::Full;
}

CMailWindowCloseStep MailWindowCloseStep(bool infoOpen, bool questionOpen) {
  CMailWindowCloseStep step;
  step.closeInfo = infoOpen;
  step.endQuestion = questionOpen;
  // With a question open the window must survive this step: the question is ended first and
  // destroying is left for later.
  step.destroy = !questionOpen;
  return step;
}

bool CMailLoadingLock::PointerReleases(int x, int y, const PlacementRect& window) {
  // The first call only records the position, so a pointer already resting on the window does not
  // count as a move. The right and bottom edges lie outside.
  const bool moved = m_bSeen && (x != m_nLastX || y != m_nLastY);
  m_bSeen = true;
  m_nLastX = x;
  m_nLastY = y;
  return moved && x >= window.left && x < window.right && y >= window.top && y < window.bottom;
}

int HtmlSettingsModeForTab(int tab) { return tab == kMailTabBody ? 0 : 1; }

CMailButtonState MailButtonState(UINT command, bool htmlTextView, bool pressedSetting, bool htmlDialogs) {
  CMailButtonState s;
  s.pressed = pressedSetting;
  switch (command) {
    case kCmdMailHtmlSettings:
    case kCmdMailHtmlInfo:
      // This clears the pressed state along with the enabled one, whatever the stored setting
      // says.
      if (!htmlDialogs) s = {false, false};
      break;
    case kCmdMailShowHidden:
    case kCmdMailShowImages:
      // They act on the rendered page only.
      s.enabled = !htmlTextView;
      // A disabled button is drawn unpressed even if its setting is on; the setting itself is not
      // changed.
      if (!s.enabled) s.pressed = false;
      break;
    default:
      break;
  }
  return s;
}
