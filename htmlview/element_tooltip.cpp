/*
 * Turns the kind tokens of a mail element into a tooltip's title, body and icon, and runs the
 * balloon that shows them. The free DescribeElement walks the tokens in order and builds the text;
 * the CElementToolTip method of that name stores the result and hands it to the display. Showing
 * and hiding go through display timers that come back through OnTimer, with m_bShown and
 * m_bShowBlocked deciding whether a tick still counts. Show places the balloon at the last saved
 * cursor position, so position and description have to be set before it.
 */
#include "htmlview/element_tooltip.h"

#include <vector>

#include "htmlview/html_treatment.h"

namespace {

// Splits at ';' and trims blanks and tabs, dropping tokens that are empty after that: " #H ; ;#L"
// gives "#H" and "#L".
std::vector<std::wstring> SplitKinds(const std::wstring& kinds) {
  std::vector<std::wstring> tokens;
  size_t pos = 0;
  // pos may equal the size, which reads an empty last token; end + 1 then passes the size and ends
  // the loop.
  while (pos <= kinds.size()) {
    size_t end = kinds.find(L';', pos);
    if (end == std::wstring::npos) end = kinds.size();
    std::wstring token = kinds.substr(pos, end - pos);
    const size_t first = token.find_first_not_of(L" \t");
    if (first != std::wstring::npos) {
      const size_t last = token.find_last_not_of(L" \t");
      tokens.push_back(token.substr(first, last - first + 1));
    }
    pos = end + 1;
  }
  return tokens;
}

bool IsLineTerminator(wchar_t c) { return c == L'\r' || c == L'\n' || c == 0x2028 || c == 0x2029; }

bool StartsWithAt(const std::wstring& s, size_t at, std::wstring_view prefix) {
  // The length test comes first because substr throws when its start lies past the end.
  return s.size() >= at + prefix.size() && std::wstring_view(s).substr(at, prefix.size()) == prefix;
}

// The address a redirecting link hands on: the first query parameter
// whose value is a web address, up to the next "&".
std::wstring RedirectTarget(const std::wstring& link) {
  // When one '?' leads to no address, the search starts again from the next.
  for (size_t q = link.find(L'?'); q != std::wstring::npos; q = link.find(L'?', q + 1)) {
    // At least one character between "?" and "=", none a line break.
    for (size_t p = q + 2; p < link.size(); ++p) {
      if (IsLineTerminator(link[p - 1])) break;
      if (link[p] != L'=') continue;
      size_t scheme = p + 1;
      size_t rest;
      if (StartsWithAt(link, scheme, L"https://")) {
        rest = scheme + 8;
      } else if (StartsWithAt(link, scheme, L"http://")) {
        rest = scheme + 7;
      } else {
        continue;
      }
      size_t end = rest;
      while (end < link.size() && link[end] != L'&') ++end;
      if (end > rest) return link.substr(scheme, end - scheme);
    }
  }
  return {};
}

}  // namespace

// The pairs are a plain table and can't be computed from one another: HiddenImageLink's second
// number is ImageLink's first, but HiddenLink's is StatusLink's.
CElementIconSource ElementIconSource(EElementIcon icon) {
  switch (icon) {
    case EElementIcon::Hidden: return {581, 0};
    case EElementIcon::FakeLink: return {576, 0};
    case EElementIcon::Image: return {582, 0};
    case EElementIcon::Link: return {584, 0};
    case EElementIcon::ImageLink: return {583, 0};
    case EElementIcon::StatusLink: return {592, 0};
    case EElementIcon::HiddenImage: return {617, 517};
    case EElementIcon::HiddenImageLink: return {617, 583};
    case EElementIcon::HiddenLink: return {617, 592};
    case EElementIcon::None: break;
  }
  return {0, 0};
}

// Token order matters, since each token builds on the title, body and icon left by those before
// it. "#H;#L" gives the hidden title, then ", " and the link title, with the HiddenLink icon.
// Tokens without a leading '#' and a second character are skipped.
CElementDescription DescribeElement(const std::wstring& kinds, const std::wstring& link, const std::wstring& reason,
                                    DWORD flags, const std::wstring& text) {
  CElementDescription d;
  bool fake = false;
  // Counts the inputs that have content, not the sections shown: with a link and a reason but no
  // text, filled is 2 and sections get headers.
  const int filled = (link.empty() ? 0 : 1) + (text.empty() ? 0 : 1) + (reason.empty() ? 0 : 1);
  const bool headers = filled >= 2;
  auto section = [headers](const wchar_t* header, const std::wstring& content) {
    return headers ? std::wstring(header) + content : content;
  };
  auto appendTitle = [&d](const wchar_t* t) {
    if (!d.title.empty()) d.title += L", ";
    d.title += t;
  };
  auto appendBody = [&d](const std::wstring& s) {
    if (!d.body.empty()) d.body += L"\r\n\r\n";
    d.body += s;
  };
  for (const std::wstring& token : SplitKinds(kinds)) {
    if (token.size() < 2 || token[0] != L'#') continue;
    // Read before the switch changes the icon; true only while the icon is exactly Hidden, not one
    // of the combined hidden icons.
    const bool hiddenSoFar = d.icon == EElementIcon::Hidden;
    switch (token[1]) {
      case L'F':
        // Assigns rather than appends, so what earlier tokens built is replaced.
        d.title = L"偽装リンクの可能性あり";
        d.icon = EElementIcon::FakeLink;
        d.body = reason;
        fake = true;
        break;
      case L'H':
        d.title = L"隠し要素";
        d.icon = EElementIcon::Hidden;
        d.body = section(L"【隠し要素】", reason);
        break;
      case L'I':
      case L'V':
        appendTitle(token[1] == L'I' ? L"画像" : L"常に非表示画像");
        d.icon = hiddenSoFar ? EElementIcon::HiddenImage : EElementIcon::Image;
        appendBody(section(L"【画像】", text));
        break;
      case L'i':
      case L'v':
        appendTitle(token[1] == L'i' ? L"画像 + リンク" : L"常に非表示画像 + リンク");
        d.icon = hiddenSoFar ? EElementIcon::HiddenImageLink : EElementIcon::ImageLink;
        appendBody(section(L"【画像】", text));
        appendBody(section(L"【リンク】", link));
        break;
      case L'L': {
        // After "#F" the warning title and icon stay; the link adds only to the body.
        const bool fakeIcon = d.icon == EElementIcon::FakeLink;
        if (!fakeIcon) {
          appendTitle(L"リンク");
          d.icon = hiddenSoFar ? EElementIcon::HiddenLink : EElementIcon::Link;
        }
        appendBody(section(L"【リンク】", link));
        if (fake) {
          std::wstring destination;
          if (flags & kFakeRedirect) {
            const std::wstring target = RedirectTarget(link);
            // An undecodable target, or one that decodes to nothing, is shown as it stands.
            if (!CHtmlTreatment::DecodeDisguisedUrl(target, destination) || destination.empty()) destination = target;
          } else {
            CHtmlTreatment::DecodeDisguisedUrl(link, destination);
          }
          // The destination is listed only when it tells the reader something the link itself does
          // not.
          if (!destination.empty() && destination != link) appendBody(section(L"【フィッシング先】", destination));
        }
        break;
      }
      default:
        // An unknown kind drops title and icon, but the body so far and the fake mark remain.
        d.title.clear();
        d.icon = EElementIcon::None;
        break;
    }
  }
  return d;
}

void CElementToolTip::Attach() { m_display.SetTimer(kTimerLeaveCheck, kLeaveCheckMs); }

void CElementToolTip::SaveCursorPos(int x, int y) {
  m_nX = x;
  m_nY = y;
}

// True only when the element changed, so a caller can skip work while the pointer stays on the
// same one.
bool CElementToolTip::SetCurrentElement(int id) {
  if (id == m_nCurrent) return false;
  m_nCurrent = id;
  return true;
}

void CElementToolTip::ShowLater(int ms) {
  // Lifts the block an earlier CancelShow left; otherwise the timer's tick would show nothing.
  m_bShowBlocked = false;
  // A negative delay shows at once, without the cursor test the timer path makes; 0 still goes
  // through the timer.
  if (ms < 0) {
    Show();
  } else {
    m_display.SetTimer(kTimerShowLater, ms);
  }
}

void CElementToolTip::HideLater(int ms) {
  if (ms < 0) {
    Hide();
  } else {
    m_display.SetTimer(kTimerHideLater, ms);
  }
}

void CElementToolTip::CancelShow() {
  // The flag backs up the KillTimer: a tick that arrives all the same is ignored in OnTimer.
  m_bShowBlocked = true;
  m_display.KillTimer(kTimerShowLater);
}

void CElementToolTip::Reposition() { m_display.Reposition(m_nX, m_nY); }

void CElementToolTip::DescribeElement(const std::wstring& kinds, const std::wstring& link, const std::wstring& reason,
                                      DWORD flags, const std::wstring& text) {
  // The "::" is needed because the method's own name hides the free function here.
  m_description = ::DescribeElement(kinds, link, reason, flags, text);
  m_display.SetContent(m_description);
}

void CElementToolTip::Show() {
  m_display.EnableFade(true);
  m_display.ShowBalloon(m_nX, m_nY);
  m_bShown = true;
  // While shown, the pointer's leaving the owner is looked for again and
  // again: the owner's own leave notice does not always come (a pointer
  // that jumps away, a page that reports nothing).
  m_display.SetTimer(kTimerLeaveCheck, kLeaveCheckMs);
}

void CElementToolTip::Hide() {
  // Lets a late hide tick or a repeated call pass without touching the display. The leave timer is
  // not killed here; its next tick sees m_bShown false and stops.
  if (!m_bShown) return;
  m_display.HideBalloon();
  // The content is emptied after the balloon is gone, so the element has to be described again
  // before the next Show.
  m_description = {};
  m_display.SetContent(m_description);
  m_bShown = false;
  m_display.EnableFade(true);
}

// Returns true for the three timers handled here and false for other ids. Each timer is killed
// first, making it one-shot; only the leave check sets itself again, while the balloon is shown
// and the cursor is in the owner.
bool CElementToolTip::OnTimer(int id) {
  switch (id) {
    case kTimerShowLater:
      m_display.KillTimer(id);
      if (m_bShowBlocked) return true;
      // The pointer may have left during the delay, in which case nothing is shown.
      if (m_display.IsCursorInOwner()) Show();
      return true;
    case kTimerLeaveCheck:
      m_display.KillTimer(id);
      if (!m_bShown) return true;
      if (!m_display.IsCursorInOwner()) {
        Hide();
      } else {
        m_display.SetTimer(kTimerLeaveCheck, kLeaveCheckMs);
      }
      return true;
    case kTimerHideLater:
      m_display.KillTimer(id);
      Hide();
      return true;
    default:
      return false;
  }
}
