#include "notify/balloon_style_file.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/app_log.h"
#include "core/safe_file.h"

CString CheckStyleName(const CString& name) {
  if (name.IsEmpty()) return L"スタイル名がありません。";
  if (name == L"." || name == L"..") return L"スタイル名に「.」「..」は使えません。";
  if (name.Find(L"..") >= 0) return L"スタイル名に「..」は使えません。";
  for (int i = 0; i < name.GetLength(); ++i) {
    const wchar_t c = name[i];
    if (c == L'/' || c == L'\\') return L"スタイル名に「/」「\\」は使えません。";
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return L"スタイル名に制御文字は使えません。";
  }
  // The limit counts UTF-8 bytes, not characters: at three bytes each, 81 kana (243 bytes) fit in
  // 245 and 82 do not.
  if (ToUtf8(name).GetLength() > kStyleNameMaxBytes) return L"スタイル名が長すぎます。";
  return CString();
}

CBalloonStyleFile::CBalloonStyleFile(CBalloonSettings& settings, const CString& styleDir, IStyleFileUi& ui)
    : m_settings(settings), m_strDir(styleDir), m_ui(ui), m_pFile(std::make_unique<CIniFile>()) {
  CIniSection* section = m_pFile->AddSection(new CIniSection(kSection));
  section->AddIntKey(L"WidthLimit", m_settings.m_nWidthLimit);
  section->AddIntKey(L"TitleColor", m_settings.m_nTitleColor);
  section->AddIntKey(L"TextColor", m_settings.m_nTextColor);
  section->AddIntKey(L"BackColor", m_settings.m_nBackColor);
  section->AddIntKey(L"BorderColor", m_settings.m_nBorderColor);
  section->AddIntKey(L"Icon", m_settings.m_nIcon);
  section->AddStringKey(L"UserIcon", m_settings.m_strUserIcon);
}

CBalloonStyleFile::~CBalloonStyleFile() = default;

void CBalloonStyleFile::Init() { RememberAll(); }

std::optional<CStyleList> CBalloonStyleFile::List() const {
  CStyleList list;
  std::error_code ec;
  const std::filesystem::path dir(ToUtf8(m_strDir).GetString());
  // The error_code overloads keep a missing folder from throwing: the loop ends and the result is
  // nullopt. After a continue, a successful increment clears ec, so one entry that cannot be
  // examined does not end the listing.
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& p = it->path();
    if (p.extension() != ".style" || !it->is_regular_file(ec)) continue;
    const CString name = FromUtf8(CStringA(p.stem().string().c_str()));
    // Files put there by other means, such as "a..b.style", are left out, so a listed name is one
    // Select accepts.
    if (!CheckStyleName(name).IsEmpty()) continue;
    // Taken before the push_back, so the size is the index this name is about to get.
    if (name == m_settings.m_strStyle) list.selected = static_cast<int>(list.names.size());
    list.names.push_back(name);
  }
  if (list.names.empty()) return std::nullopt;
  return list;
}

CString CBalloonStyleFile::GetPath(const CString& name) const { return m_strDir + name + kExtension; }

// True means refused, with the reason already logged and shown, so the caller just returns.
bool CBalloonStyleFile::RefuseName(const CString& name) {
  const CString why = CheckStyleName(name);
  if (why.IsEmpty()) return false;
  AppLogLine("CBalloonStyleFile - name refused: %s", ToUtf8(why).GetString());
  m_ui.Report(why);
  return true;
}

// Refuses silently, unlike Save and Delete. It reads nothing: the values change only with a
// following Load.
bool CBalloonStyleFile::Select(const CString& name) {
  if (!CheckStyleName(name).IsEmpty()) return false;
  m_settings.m_strStyle = name;
  m_pFile->SetPath(GetPath(name));
  return true;
}

bool CBalloonStyleFile::Load() {
  if (m_pFile->GetPath().IsEmpty() || !CSafeFile::Exists(m_pFile->GetPath())) return false;
  if (!m_pFile->Load1()) return false;
  // The loaded values become the baseline, so IsChanged is false until one is edited.
  RememberAll();
  return true;
}

bool CBalloonStyleFile::Save(const CString& name) {
  if (RefuseName(name)) return false;
  const CString path = GetPath(name);
  CString question;
  if (CSafeFile::Exists(path))
    question.Format(L"現在の外観をスタイル 「%s」 に上書き保存します。\r\nよろしいですか？", name.GetString());
  else
    question.Format(L"現在の外観をスタイル 「%s」 で新規保存します。\r\nよろしいですか？", name.GetString());
  // Asked before the folder is made or the path set, so a cancel leaves both untouched.
  if (!m_ui.Confirm(question)) return false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(ToUtf8(m_strDir).GetString()), ec);
  m_pFile->SetPath(path);
  // An existing folder makes create_directories return false without setting ec, so ec is tested
  // and not the result. When ec is set, no write is attempted.
  if (ec || !m_pFile->Save()) {
    AppLogLine("CBalloonStyleFile - cannot save %s: %s", ToUtf8(path).GetString(), ec ? ec.message().c_str() : "write failed");
    CString text;
    text.Format(L"スタイル 「%s」 を保存できませんでした。\r\n%s", name.GetString(), path.GetString());
    m_ui.Report(text);
    return false;
  }
  m_settings.m_strStyle = name;
  RememberAll();
  return true;
}

bool CBalloonStyleFile::Delete(const CString& name) {
  if (RefuseName(name)) return false;
  CString question;
  question.Format(L"現在選択されているスタイル 「%s」 を削除します。\r\nよろしいですか？", name.GetString());
  if (!m_ui.Confirm(question)) return false;
  const CString path = GetPath(name);
  const CStringA narrow = ToUtf8(path);
  if (::unlink(narrow.GetString()) != 0) {
    // Copied at once, because the conversions and logging below may overwrite errno.
    const int err = errno;
    AppLogLine("CBalloonStyleFile - cannot delete %s: %s", narrow.GetString(), std::generic_category().message(err).c_str());
    CString text;
    text.Format(L"スタイル 「%s」 を削除できませんでした。\r\n%s", name.GetString(), path.GetString());
    m_ui.Report(text);
    return false;
  }
  // Only the name is cleared; the seven values stay in use as they are.
  m_settings.m_strStyle.Empty();
  return true;
}

bool CBalloonStyleFile::IsChanged() const {
  // Keys are looked up by the address of the bound variable, so this list must match the
  // constructor's: a setting bound there but absent here could change unnoticed. The style's name
  // is not bound and does not count as a change.
  const void* vars[] = {&m_settings.m_nWidthLimit, &m_settings.m_nTitleColor, &m_settings.m_nTextColor,
                        &m_settings.m_nBackColor,  &m_settings.m_nBorderColor, &m_settings.m_nIcon,
                        &m_settings.m_strUserIcon};
  for (const void* v : vars)
    if (m_pFile->IsKeyChanged(v)) return true;
  return false;
}

void CBalloonStyleFile::RememberAll() { m_pFile->RememberAll(); }
