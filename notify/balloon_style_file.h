// CBalloonStyleFile: the balloon's looks stored under a name, one file per
// style "<style folder><name>.style" in the settings-file format (section
// "BalloonStyle": WidthLimit, the four colours, Icon, UserIcon), read and
// written through the safe file. The keys are bound to the settings it is
// given, so a load overwrites those seven and a save writes them. A name
// that would leave the folder or cannot be a file name is refused before
// any path is made of it. The questions and the failures go to the
// dialog's ui. wx-free; GUI thread.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/app_settings.h"
#include "core/ini_file.h"
#include "platform/cstring.h"

// A style's name is at most this many bytes of UTF-8: a file name holds
// 255, and the name carries ".style" and, while the safe write runs, its
// four-character suffix.
constexpr int kStyleNameMaxBytes = 255 - 6 - 4;

// Why the name cannot be a style's, "" when it can: empty, "." or "..",
// a '/' or '\', a control character, or too long.
CString CheckStyleName(const CString& name);

class IStyleFileUi {
 public:
  virtual ~IStyleFileUi() = default;
  // OK/Cancel with the information icon; true for OK.
  virtual bool Confirm(const CString& text) = 0;
  // A failure shown to the user (and logged by the caller).
  virtual void Report(const CString& text) = 0;
};

struct CStyleList {
  std::vector<CString> names;  // in the folder's order
  int selected = -1;           // the entry equal to Style, -1 when none
};

class CBalloonStyleFile {
 public:
  // settings: the balloon settings the keys bind to (outlives this);
  // styleDir ends with '/'.
  CBalloonStyleFile(CBalloonSettings& settings, const CString& styleDir, IStyleFileUi& ui);
  ~CBalloonStyleFile();

  // The current values become the remembered state.
  void Init();
  // The styles in the folder; nullopt when none (the combo stays as it was).
  std::optional<CStyleList> List() const;
  CString GetPath(const CString& name) const;
  // Style := name and the file's path set; false (nothing changes) for a
  // refused name.
  bool Select(const CString& name);
  // Reads the selected style's file; false when it is not there or cannot
  // be read (the values stay).
  bool Load();
  // Asks, creates the folder, writes; Style := name only when the file is
  // in place. false when refused, cancelled or failed (reported).
  bool Save(const CString& name);
  // Asks and removes the style's file; Style := "" when it went. false when
  // cancelled or failed (reported; Style stays).
  bool Delete(const CString& name);
  // A value differs from the state last remembered.
  bool IsChanged() const;
  void RememberAll();

  static constexpr const wchar_t* kSection = L"BalloonStyle";
  static constexpr const wchar_t* kExtension = L".style";

 private:
  bool RefuseName(const CString& name);

  CBalloonSettings& m_settings;
  CString m_strDir;
  IStyleFileUi& m_ui;
  std::unique_ptr<CIniFile> m_pFile;
};
