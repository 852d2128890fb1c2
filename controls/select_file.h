// The rules of the file picker (CSelectFileDlg, select_file_window.h):
// where it opens and what it selects for the current value, which filter
// matches that value's extension, which buttons it shows, and what path it
// hands back. No toolkit here; GUI thread.
#pragma once

#include <vector>

#include "platform/cstring.h"

// One entry of a filter "text|pattern|text|pattern", where a pattern may
// list several, separated by ";" ("*.wav;*.mid").
struct CFileFilterEntry {
  CString text;
  CString pattern;
};

// The filter's entries in order; an empty tail (a trailing "||") is no
// entry.
std::vector<CFileFilterEntry> SplitFileFilter(const CString& filter);

// The 1-based index of the first entry with a pattern that matches the
// whole extension (without its dot; letters in any case): a pattern's
// leading "*" and "." are skipped. A name without an extension takes the
// first entry; 0 when nothing matches (the dialog's own choice stays).
int FindFilterIndex(const CString& filter, const CString& extension, bool hasExtension);

// Where the dialog opens for the current value and what it selects.
struct CFileDialogStart {
  CString folder;      // the folder it opens in
  CString fileName;    // the name in its name field (empty for a folder)
  CString selectName;  // name and extension to select in the list
  int filterIndex = 0; // 1-based; 0: the dialog's default
};

// currentPath empty: the given start folder. A path ending in "/", or one
// the caller found to be a folder (isFolder), opens there with an empty
// name.
CFileDialogStart MakeFileDialogStart(const CString& startFolder, const CString& currentPath, const CString& filter,
                                     bool isFolder = false);

// The path the caller takes after OK: the dialog's, except for a chosen
// shortcut (".lnk"), which is returned as itself when the dialog would
// hand back its target.
CString SelectedPath(const CString& dialogPath, const CString& okPath, const CString& okExtension);

// The extension of a path's last part without its dot; hasExtension false
// when the name has no dot.
CString PathExtension(const CString& path, bool* hasExtension = nullptr);

// The texts of the dialog.
inline constexpr const wchar_t* kSelectFileOkText = L"選択";
inline constexpr const wchar_t* kSelectFilePreviewText = L"プレビュー";
inline constexpr const wchar_t* kSelectFileDefaultText = L"デフォルト値に戻す";
