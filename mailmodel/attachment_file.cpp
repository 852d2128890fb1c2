#include "mailmodel/attachment_file.h"

#include <string>

#include "platform/codepage.h"
#include "mailmodel/mail_model_log.h"

IMPLEMENT_SERIAL(CAttachmentFile, CStringArrayA, 1)

void CAttachmentFile::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strName;
    ar.WriteCount(static_cast<DWORD_PTR>(GetSize()));
    for (const CStringA& line : *this) ar << line;
    return;
  }
  try {
    ar >> m_strName;
    RemoveAll();
    // A line takes one byte of the stream at least (an empty string).
    DWORD_PTR count = ar.ReadElementCount(1);
    // Each line is read into its own element, not copied there; a line the
    // file ends inside is not kept.
    while (count-- > 0) {
      const INT_PTR at = GetSize();
      SetSize(at + 1);
      try {
        ar >> ElementAt(at);
      } catch (...) {
        SetSize(at);
        throw;
      }
    }
  } catch (CArchiveException& e) {
    if (e.m_cause != CArchiveException::endOfFile) {
      MailModelLog("! CAttachmentFile::Serialize() - CException: " + GetExceptionMessage(e, ar.m_strFileName));
      throw;
    }
    // The file ended inside the record: the mail it belongs to is not
    // complete, and neither is the file.
    MailModelLog(
        "! CAttachmentFile::Serialize() - CArchiveException: CAttachmentFile loading was terminated because of EOF: " +
        CStringA(m_strName));
    throw;
  } catch (CException& e) {
    MailModelLog("! CAttachmentFile::Serialize() - CException: " + GetExceptionMessage(e, ar.m_strFileName));
    throw;
  }
}

CString CAttachmentFile::BuildDescriptor(const CString& type, const CString& subType, const CString& encoding,
                                         const CString& charset, const CString& fileName) {
  CString descriptor = type + L"/" + subType;
  if (!encoding.IsEmpty()) descriptor += L";encoding=" + encoding;
  if (!charset.IsEmpty()) descriptor += L";charset=" + charset;
  descriptor += L";filename=\"" + fileName + L"\"";
  return descriptor;
}

// --- safe file names -----------------------------------------------------------

namespace {

bool IsDroppedChar(wchar_t c) {
  if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return true;  // C0, DEL, C1
  // Bidirectional embeddings, overrides and isolates: they make a name read
  // with another extension than it has.
  if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C) {
    return true;
  }
  if (c == 0xFEFF) return true;
  return false;
}

// Characters that other systems refuse in a name; the file may travel.
bool IsReplacedChar(wchar_t c) { return std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos; }

size_t Utf8Length(std::wstring_view s) { return WideToUtf8(s).size(); }

}  // namespace

CString StripMacroMark(const CString& name) {
  if (!name.IsEmpty() && name[name.GetLength() - 1] == L'!') return name.Left(name.GetLength() - 1);
  return name;
}

CString MakeSafeFileName(const CString& name) {
  std::wstring s = name.str();
  // Only the last component: "../../x", "/etc/passwd", "C:\dir\x" all give x.
  const size_t cut = s.find_last_of(L"/\\");
  if (cut != std::wstring::npos) s.erase(0, cut + 1);
  std::wstring clean;
  clean.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const wchar_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        clean += c;
        clean += s[++i];
      } else {
        clean += L'_';
      }
      continue;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
      clean += L'_';
      continue;
    }
    if (IsDroppedChar(c)) continue;
    clean += IsReplacedChar(c) ? L'_' : c;
  }
  // No hidden files and no "." or "..": leading dots and blanks go, and so
  // do trailing ones, which some systems drop silently.
  const size_t first = clean.find_first_not_of(L". ");
  clean.erase(0, first == std::wstring::npos ? clean.size() : first);
  const size_t last = clean.find_last_not_of(L". ");
  clean.resize(last == std::wstring::npos ? 0 : last + 1);
  if (clean.empty()) return CString(L"noname");

  if (Utf8Length(clean) > static_cast<size_t>(kMaxSafeFileNameBytes)) {
    std::wstring extension;
    const size_t dot = clean.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0 && clean.size() - dot <= 16) extension = clean.substr(dot);
    std::wstring stem = clean.substr(0, clean.size() - extension.size());
    while (!stem.empty() && Utf8Length(stem) + Utf8Length(extension) > static_cast<size_t>(kMaxSafeFileNameBytes)) {
      stem.pop_back();
      if (!stem.empty() && stem.back() >= 0xD800 && stem.back() <= 0xDBFF) stem.pop_back();
    }
    clean = stem + extension;
    if (clean.empty()) return CString(L"noname");
  }
  return CString(clean);
}
