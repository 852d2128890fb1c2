/*
 * Works out how a file picker opens and which path comes out of it, by string work alone.
 * MakeFileDialogStart cuts the current path into folder and name, gets the extension from
 * PathExtension and lets FindFilterIndex pick an entry from what SplitFileFilter returns. Nothing
 * is kept between calls. SelectedPath stands apart: it is for after the dialog has closed.
 */
#include "controls/select_file.h"

namespace {

CString Trimmed(CString s) {
  s.Trim();
  return s;
}

// "*", "*.*" and "" take any extension: they match only when no entry
// names the extension itself.
bool IsWildcard(const CString& rest) { return rest.IsEmpty() || rest == L"*"; }

// The part of a pattern that must equal the extension.
CString PatternExtension(const CString& pattern) {
  CString p = Trimmed(pattern);
  int i = 0;
  while (i < p.GetLength() && p[i] == L'*') ++i;
  // One dot only: "*.tar.gz" leaves "tar.gz", which never equals the "gz" that PathExtension
  // finds.
  if (i < p.GetLength() && p[i] == L'.') ++i;
  return p.Mid(i);
}

}  // namespace

std::vector<CFileFilterEntry> SplitFileFilter(const CString& filter) {
  std::vector<CString> parts;
  int start = 0;
  const int n = filter.GetLength();
  // Runs one step past the end so that the last part, with no "|" after it, is stored too.
  for (int i = 0; i <= n; ++i) {
    if (i == n || filter[i] == L'|') {
      parts.push_back(filter.Mid(start, i - start));
      start = i + 1;
    }
  }
  std::vector<CFileFilterEntry> entries;
  // A part without a partner is dropped: "Text|*.txt|" gives three parts but one entry.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].IsEmpty() && parts[i + 1].IsEmpty()) break;  // the "||" at the end
    entries.push_back({parts[i], parts[i + 1]});
  }
  return entries;
}

int FindFilterIndex(const CString& filter, const CString& extension, bool hasExtension) {
  const std::vector<CFileFilterEntry> entries = SplitFileFilter(filter);
  if (entries.empty()) return 0;
  if (!hasExtension) return 1;
  int wildcard = 0;
  for (size_t e = 0; e < entries.size(); ++e) {
    const CString& list = entries[e].pattern;
    int pos = 0;
    while (pos <= list.GetLength()) {
      int end = list.Find(L';', pos);
      if (end < 0) end = list.GetLength();
      const CString rest = PatternExtension(list.Mid(pos, end - pos));
      if (IsWildcard(rest)) {
        // The first wildcard is only remembered, as a later entry may name the extension: in
        // "All|*.*|Sound|*.wav;*.mid", "MID" gives 2 and "txt" gives 1.
        if (!wildcard) wildcard = static_cast<int>(e) + 1;
      } else if (rest.CompareNoCase(extension) == 0) {
        return static_cast<int>(e) + 1;
      }
      pos = end + 1;
    }
  }
  return wildcard;
}

CString PathExtension(const CString& path, bool* hasExtension) {
  const int slash = path.ReverseFind(L'/');
  const int dot = path.ReverseFind(L'.');
  // A dot in a folder name does not count: "/a.b/c" has no extension.
  if (hasExtension) *hasExtension = dot > slash;
  return dot > slash ? path.Mid(dot + 1) : CString();
}

CFileDialogStart MakeFileDialogStart(const CString& startFolder, const CString& currentPath, const CString& filter,
                                     bool isFolder) {
  CFileDialogStart start;
  start.folder = startFolder;
  if (currentPath.IsEmpty()) return start;
  if (isFolder) {
    start.folder = currentPath;
    return start;
  }
  const int slash = currentPath.ReverseFind(L'/');
  // The slash stays, so "/x" opens in "/"; a bare name leaves startFolder in place.
  const CString folder = slash >= 0 ? currentPath.Left(slash + 1) : CString();
  const CString name = currentPath.Mid(slash + 1);
  if (!folder.IsEmpty()) start.folder = folder;
  if (name.IsEmpty()) return start;
  start.fileName = name;
  start.selectName = name;
  bool hasExtension = false;
  const CString extension = PathExtension(name, &hasExtension);
  start.filterIndex = FindFilterIndex(filter, extension, hasExtension);
  return start;
}

CString SelectedPath(const CString& dialogPath, const CString& okPath, const CString& okExtension) {
  CString ext = okExtension;
  ext.MakeUpper();
  if (ext == L"LNK" && okPath != dialogPath && !okPath.IsEmpty()) return okPath;
  return dialogPath;
}
