#include "app/browser_info.h"

#include "app/startup_defaults.h"
#include "platform/process.h"

const std::vector<CKnownBrowser>& KnownBrowsers() {
  static const std::vector<CKnownBrowser> known = {
      {L"Firefox", {L"firefox", L"firefox-esr"}, L"-private-window"},
      {L"Chromium", {L"chromium", L"chromium-browser"}, L"--incognito"},
      {L"Google Chrome", {L"google-chrome", L"google-chrome-stable"}, L"--incognito"},
      {L"Microsoft Edge", {L"microsoft-edge", L"microsoft-edge-stable"}, L"-inprivate"},
      {L"Brave", {L"brave-browser", L"brave"}, L"--incognito"},
      {L"Vivaldi", {L"vivaldi", L"vivaldi-stable"}, L"--incognito"},
      {L"Opera", {L"opera"}, L"--private"},
      {L"Epiphany", {L"epiphany", L"epiphany-browser"}, L"--incognito-mode"},
      {L"Falkon", {L"falkon"}, L"--private-browsing"},
  };
  return known;
}

void CBrowserInfoArray::Enumerate() {
  CString defaultPath;
  GetDefaultBrowserPath(defaultPath);
  Enumerate(KnownBrowsers(), CString(), defaultPath);
}

void CBrowserInfoArray::Enumerate(const std::vector<CKnownBrowser>& known, const CString& searchPath,
                                  const CString& defaultPath) {
  m_arr.clear();
  m_strDefaultPath = defaultPath;
  bool defaultListed = defaultPath.IsEmpty();
  for (const CKnownBrowser& browser : known) {
    for (const wchar_t* program : browser.programs) {
      CString full = FindProgramInPath(program, searchPath);
      if (full.IsEmpty()) continue;
      m_arr.push_back({browser.name, full, browser.privateSwitch});
      if (full == defaultPath) defaultListed = true;
      break;
    }
  }
  if (!defaultListed) {
    // A browser the table does not know: listed under its program's name,
    // with no private-window argument.
    CString name = defaultPath;
    int slash = name.ReverseFind(L'/');
    if (slash >= 0) name = name.Mid(slash + 1);
    m_arr.push_back({name, defaultPath, CString()});
  }
}

const CBrowserInfo* CBrowserInfoArray::FindByName(const CString& name) const {
  for (const CBrowserInfo& browser : m_arr) {
    if (browser.m_strName.CompareNoCase(name) == 0) return &browser;
  }
  return nullptr;
}

BOOL GetDefaultBrowserPath(CString& path) {
  CString program = FindSchemeHandler("http");
  if (program.IsEmpty()) return FALSE;
  path = program;
  return TRUE;
}
