/*
 * Turns a chosen link and the user's browser settings into a plan, and starts a plan as a process.
 * PlanOpenUrl() starts nothing and shows nothing: it picks the settings group, then the program
 * and its switches, and returns the texts for the caller to show. The caller asks or reports as
 * the plan says and then hands it to StartOpenUrlPlan(), which checks the link once more.
 */
#include "app/open_url.h"

#include "app/browser_info.h"
#include "core/desktop_entry.h"
#include "platform/process.h"

namespace {

const wchar_t* const kConfirmText = L"このリンクをブラウザで開きます．よろしいですか？\r\n\r\n";
const wchar_t* const kPathMissingText = L"パスで指定されているブラウザは使えません．\r\n\r\n";
// The desktop's opener, for a machine that names no default browser.
const wchar_t* const kDesktopOpener = L"xdg-open";

bool StartsWithNoCase(const CString& s, const wchar_t* prefix) {
  const CString p(prefix);
  return s.GetLength() >= p.GetLength() && s.Left(p.GetLength()).CompareNoCase(p) == 0;
}

}  // namespace

bool IsOpenableUrl(const CString& url) {
  if (url.IsEmpty() || url[0] == L'-') return false;
  return StartsWithNoCase(url, L"http://") || StartsWithNoCase(url, L"https://") || StartsWithNoCase(url, L"mailto:");
}

COpenUrlPlan PlanOpenUrl(int source, const CString& url, const CHtmlMailSettings& s, const CBrowserInfoArray& browsers,
                         const std::function<bool(const CString&)>& exists) {
  // A new plan already says Refused, so the early return needs no result of its own.
  COpenUrlPlan plan;
  if (!IsOpenableUrl(url)) return plan;

  int group;
  // With the same-settings flag group 0 serves whatever the source; without it a menu choice reads
  // index 1 of each per-source setting.
  if (source == kOpenUrlByClick || s.m_bBrowseSameSettings) {
    group = 0;
  } else if (source == kOpenUrlByMenu) {
    group = 1;
  } else {
    plan.result = EOpenUrl::NotForSource;
    return plan;
  }

  const CString& name = s.m_strBrowser[group];
  CString program;
  std::vector<CString> switches;
  // The desktop's opener gets no switches: the default browser's arguments belong to that browser
  // alone.
  auto useDefault = [&] {
    program = browsers.GetDefaultPath();
    if (program.IsEmpty()) {
      program = kDesktopOpener;
    } else {
      switches = browsers.GetDefaultArgs();
    }
  };
  const CBrowserInfo* b = name.IsEmpty() ? nullptr : browsers.FindByName(name);
  if (name == kBrowserByPathName) {
    // The typed command: its words as the user quoted them, no shell.
    const std::optional<std::vector<CString>> words = SplitCommandWords(s.m_strBrowserPath[group]);
    // Text that cannot be split, or has no words, leaves program empty and ends in PathMissing
    // below, where the message shows the typed text instead of a program.
    if (words && !words->empty()) {
      program = words->front();
      switches.assign(words->begin() + 1, words->end());
    }
    if (program.IsEmpty() || !exists(program)) {
      plan.result = EOpenUrl::PathMissing;
      plan.message = CString(kPathMissingText) + (program.IsEmpty() ? s.m_strBrowserPath[group] : program);
      return plan;
    }
  } else if (b && b->m_bPresent && !b->m_strPath.IsEmpty()) {
    program = b->m_strPath;
    switches = b->m_arrArgs;
    if (s.m_bBrowsePrivate[group] && !b->m_strPrivateSwitch.IsEmpty()) switches.push_back(b->m_strPrivateSwitch);
  } else {
    useDefault();
  }
  if (program.IsEmpty()) {
    plan.result = EOpenUrl::NoBrowser;
    return plan;
  }

  CString link = url;
  link.Replace(L"\"", L"%22");
  plan.argv.push_back(program);
  for (const CString& sw : switches) plan.argv.push_back(sw);
  plan.argv.push_back(link);
  plan.confirm = s.m_bBrowseConfirm[group] != FALSE;
  plan.confirmText = CString(kConfirmText) + url;
  plan.result = EOpenUrl::Start;
  return plan;
}

bool StartOpenUrlPlan(const COpenUrlPlan& plan) {
  // Two entries are the least a plan can have, program and link. plan.confirm is not looked at
  // here, so the caller must have asked already.
  if (plan.result != EOpenUrl::Start || plan.argv.size() < 2 || !IsOpenableUrl(plan.argv.back())) return false;
  return StartProcess(plan.argv);
}
