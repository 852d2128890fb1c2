/*
 * Matches the desktop entries registered for http links against a table of known browsers to build
 * the list a link can be opened with. Enumerate lays out one slot per known browser, AddFound
 * fills a slot or appends a new entry, and the default browser is looked up last. m_arr and
 * m_knownPrograms run in parallel, index for index, so an insertion or erasure in one must be
 * repeated in the other.
 */
#include "app/browser_info.h"

#include "platform/process.h"

namespace {

const wchar_t* const kHttpHandler = L"x-scheme-handler/http";
const wchar_t* const kDefaultDisplayName = L"既定のブラウザ";
const wchar_t* const kByPathDisplayName = L"パスで指定";
// The pseudo entries' icons.
constexpr int kDefaultBrowserIcon = 559;
constexpr int kByPathIcon = 168;

// The program's file name without the folder and a "-stable" release suffix.
CString ProgramName(const CString& path) {
  // ReverseFind gives -1 without a slash, so Mid starts at 0 and a bare name stays whole.
  // "/usr/bin/google-chrome-stable" becomes "google-chrome-stable", then "google-chrome".
  CString name = path.Mid(path.ReverseFind(L'/') + 1);
  if (name.GetLength() > 7 && name.Right(7) == L"-stable") name = name.Left(name.GetLength() - 7);
  return name;
}

}  // namespace

const std::vector<CKnownBrowser>& KnownBrowsers() {
  // Programs are compared after ProgramName has cut "-stable", so a name listed here with that
  // suffix would never match.
  static const std::vector<CKnownBrowser> known = {
      {{L"firefox"}, L"--private-window", L"Firefox"},
      {{L"firefox-esr"}, L"--private-window", L"Firefox"},
      {{L"chromium", L"chromium-browser"}, L"--incognito", L"Chromium"},
      {{L"google-chrome"}, L"--incognito", L"Google Chrome"},
      {{L"microsoft-edge"}, L"--inprivate", L"Microsoft Edge"},
      {{L"brave-browser"}, L"--incognito", L"Brave"},
      {{L"vivaldi"}, L"--incognito", L"Vivaldi"},
      {{L"opera"}, L"--private", L"Opera"},
      {{L"epiphany", L"epiphany-browser"}, L"--incognito-mode", L"Epiphany"},
      {{L"falkon"}, L"--private-browsing", L"Falkon"},
  };
  return known;
}

CBrowserSearch CBrowserSearch::FromEnvironment() { return {CXdgDirs::FromEnvironment(), CString()}; }

int CBrowserInfoArray::Enumerate() { return Enumerate(CBrowserSearch::FromEnvironment()); }

int CBrowserInfoArray::Enumerate(const CBrowserSearch& search, const std::vector<CKnownBrowser>& known) {
  m_arr.clear();
  m_knownPrograms.clear();
  CBrowserInfo def;
  def.m_bPresent = TRUE;
  def.m_strName = kBrowserDefaultName;
  def.m_strDisplayName = kDefaultDisplayName;
  def.m_nIconId = kDefaultBrowserIcon;
  m_arr.push_back(def);
  CBrowserInfo byPath;
  byPath.m_bPresent = TRUE;
  byPath.m_strName = kBrowserByPathName;
  byPath.m_strDisplayName = kByPathDisplayName;
  byPath.m_nIconId = kByPathIcon;
  m_arr.push_back(byPath);
  // Empty program lists keep AddFound from ever matching the two pseudo entries.
  m_knownPrograms.assign(2, {});
  for (const CKnownBrowser& k : known) {
    CBrowserInfo b;
    b.m_strPrivateSwitch = k.privateSwitch;
    b.m_strLegacyName = k.legacyName;
    m_arr.push_back(b);
    m_knownPrograms.emplace_back(k.programs.begin(), k.programs.end());
  }

  for (const CDesktopEntry& entry : FindDesktopEntriesFor(kHttpHandler, search.dirs)) AddFound(entry, search);

  // "(path)" goes last.
  CBrowserInfo last = m_arr[1];
  // Index 1 is still "(path)" here, because AddFound only fills slots or appends at the back.
  m_arr.erase(m_arr.begin() + 1);
  m_knownPrograms.erase(m_knownPrograms.begin() + 1);
  m_arr.push_back(last);
  m_knownPrograms.emplace_back();
  m_nPathIndex = static_cast<int>(m_arr.size()) - 1;

  // GetDefaultBrowserPath leaves its outputs alone on failure, so without this clearing a default
  // from an earlier run would survive.
  m_strDefaultPath.Empty();
  m_defaultArgs.clear();
  GetDefaultBrowserPath(m_strDefaultPath, search, &m_defaultArgs);
  return m_nPathIndex;
}

void CBrowserInfoArray::Fill(CBrowserInfo& b, const CDesktopEntry& entry, const CString& program,
                             const CBrowserSearch& search) {
  b.m_bPresent = TRUE;
  b.m_strName = entry.id;
  b.m_strDisplayName = entry.name.IsEmpty() ? ProgramName(program) : entry.name;
  b.m_strPath = program;
  // Needs a non-empty exec, which AddFound checks before it calls Fill.
  b.m_arrArgs.assign(entry.exec.begin() + 1, entry.exec.end());
  b.m_strIconPath = FindIconFile(entry.icon, search.dirs);
}

bool CBrowserInfoArray::AddFound(const CDesktopEntry& entry, const CBrowserSearch& search) {
  if (entry.exec.empty()) return false;
  const CString program = FindProgramInPath(entry.exec[0], search.searchPath);
  if (program.IsEmpty()) return false;
  const CString name = ProgramName(program);
  // Either the found file's name or the word written in Exec may match, so a difference between
  // the two does not hide a known browser.
  const CString word = ProgramName(entry.exec[0]);
  for (size_t i = 0; i < m_arr.size(); ++i) {
    for (const CString& known : m_knownPrograms[i]) {
      if (known != name && known != word) continue;
      // A browser named by two entries is listed once, by the first.
      if (!m_arr[i].m_bPresent) Fill(m_arr[i], entry, program, search);
      return true;
    }
  }
  // The id becomes the entry's lookup key, so a second entry with the same id is dropped.
  for (const CBrowserInfo& b : m_arr) {
    if (b.m_strName == entry.id) return false;
  }
  CBrowserInfo b;
  Fill(b, entry, program, search);
  m_arr.push_back(b);
  m_knownPrograms.emplace_back();
  return false;
}

int CBrowserInfoArray::FindIndexByName(const CString& name) const {
  // This pass ignores m_bPresent. Absent slots have empty names too, but the default entry stands
  // at index 0, so "" finds that one first.
  for (size_t i = 0; i < m_arr.size(); ++i) {
    if (m_arr[i].m_strName == name) return static_cast<int>(i);
  }
  if (name.IsEmpty()) return -1;
  for (size_t i = 0; i < m_arr.size(); ++i) {
    const CBrowserInfo& b = m_arr[i];
    if (!b.m_bPresent || b.m_strName.IsEmpty() || b.m_strName == kBrowserByPathName) continue;
    if (b.m_strDisplayName.CompareNoCase(name) == 0 || b.m_strLegacyName.CompareNoCase(name) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

const CBrowserInfo* CBrowserInfoArray::FindByName(const CString& name) const {
  const int i = FindIndexByName(name);
  // The pointer refers into m_arr and is good only until the next Enumerate or AddFound.
  return i < 0 ? nullptr : &m_arr[static_cast<size_t>(i)];
}

BOOL GetDefaultBrowserPath(CString& path) { return GetDefaultBrowserPath(path, CBrowserSearch::FromEnvironment()); }

BOOL GetDefaultBrowserPath(CString& path, const CBrowserSearch& search, std::vector<CString>* args) {
  const CString id = QueryDefaultApplication(kHttpHandler, search.dirs);
  if (id.IsEmpty()) return FALSE;
  const std::optional<CDesktopEntry> entry = FindDesktopEntry(id, search.dirs);
  if (!entry || entry->exec.empty()) return FALSE;
  const CString program = FindProgramInPath(entry->exec[0], search.searchPath);
  if (program.IsEmpty()) return FALSE;
  // Both outputs are written only after every check has passed.
  path = program;
  if (args) args->assign(entry->exec.begin() + 1, entry->exec.end());
  return TRUE;
}
