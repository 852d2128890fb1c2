#include "app/open_url.h"

#include "app/browser_info.h"
#include "platform/process.h"

namespace {

const wchar_t* const kConfirmText = L"このリンクをブラウザで開きます．よろしいですか？\r\n\r\n";
const wchar_t* const kPathMissingText = L"パスで指定されているブラウザは使えません．\r\n\r\n";
const wchar_t* const kBrowserByPath = L"(path)";
// The desktop's opener, for a machine that names no default browser.
const wchar_t* const kDesktopOpener = L"xdg-open";

bool StartsWithNoCase(const CString& s, const wchar_t* prefix) {
  const CString p(prefix);
  return s.GetLength() >= p.GetLength() && s.Left(p.GetLength()).CompareNoCase(p) == 0;
}

// Splits configured switches on blanks, each an argument of its own.
void AppendSwitches(const CString& text, std::vector<CString>& argv) {
  int pos = 0;
  for (;;) {
    CString token = text.Tokenize(L" \t", pos);
    if (pos < 0) break;
    if (!token.IsEmpty()) argv.push_back(token);
  }
}

}  // namespace

bool IsOpenableUrl(const CString& url) {
  if (url.IsEmpty() || url[0] == L'-') return false;
  return StartsWithNoCase(url, L"http://") || StartsWithNoCase(url, L"https://") || StartsWithNoCase(url, L"mailto:");
}

COpenUrlPlan PlanOpenUrl(int source, const CString& url, const CHtmlMailSettings& s, const CBrowserInfoArray& browsers,
                         const std::function<bool(const CString&)>& exists) {
  COpenUrlPlan plan;
  if (!IsOpenableUrl(url)) return plan;

  int group;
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
  auto useDefault = [&] {
    program = browsers.GetDefaultPath();
    if (program.IsEmpty()) program = kDesktopOpener;
  };
  if (name.IsEmpty()) {
    useDefault();
  } else if (name == kBrowserByPath) {
    program = s.m_strBrowserPath[group];
    const int exe = program.Find(L".exe ");
    if (exe >= 0) {
      AppendSwitches(program.Mid(exe + 4), switches);
      program = program.Left(exe + 4);
    }
    if (program.IsEmpty() || !exists(program)) {
      plan.result = EOpenUrl::PathMissing;
      plan.message = CString(kPathMissingText) + program;
      return plan;
    }
  } else if (const CBrowserInfo* b = browsers.FindByName(name)) {
    program = b->m_strPath;
    if (s.m_bBrowsePrivate[group] && !b->m_strPrivateSwitch.IsEmpty()) AppendSwitches(b->m_strPrivateSwitch, switches);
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
  if (plan.result != EOpenUrl::Start || plan.argv.size() < 2 || !IsOpenableUrl(plan.argv.back())) return false;
  return StartProcess(plan.argv);
}
