// Opening and saving the attachments of a stored mail. A stored mail keeps
// its header and body lines but not the attachment bytes: CAttachmentParser
// walks the stored lines again, decodes the wanted attachment into its
// decode buffer and writes it to a file: one attachment into the Downloads
// folder, opened with the desktop's default application after a warning
// when it may run a program; or every attachment into a folder the user
// picks, asking before an existing file is replaced.
//
// Names taken from the mail never steer a path: each is reduced to a safe
// file name (MakeSafeFileName) inside the destination folder. Data that
// could not be decoded whole is never written.
//
// Everything here runs on the GUI thread while the mail is shown; the mail
// record is read, never changed. The windows the commands need come from
// an IAttachmentUi, which the mail windows implement.
#pragma once

#include "mailmodel/mail_parser_easy.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class CMailInfo;

// Modes of the attachment walks.
constexpr int kAttachmentOpen = 0;
constexpr int kAttachmentSave = 1;

// What the attachment commands need of the windows and the settings.
class IAttachmentUi {
 public:
  virtual ~IAttachmentUi() = default;

  // A warning box with OK and Cancel, titled "Quillon"; true for OK.
  // defaultCancel makes Cancel the default button.
  virtual bool AskOkCancel(const CString& text, bool defaultCancel) = 0;
  // A warning box with OK alone, titled "Quillon".
  virtual void ShowWarning(const CString& text) = 0;
  // The selection dialog: the index chosen among names, or -1 for Cancel.
  virtual int SelectAttachment(const CStringArray& names) = 0;
  // The folder picker with text above its tree, starting at startFolder;
  // false for Cancel.
  virtual bool PickFolder(const CString& text, const CString& startFolder, CString& chosen) = 0;
  // The program's save dialog; false for Cancel, else the chosen path.
  virtual bool SaveAs(const CString& caption, const CString& startFolder, const CString& defaultExtension,
                      const CString& fileName, const CString& filter, CString& chosenPath) = 0;
  // Opens a written file with its default application (ShellOpen).
  virtual bool OpenWithDefaultApplication(const CString& path);
  // The setting "AttachmentSaveDir" (section Settings); setting it also
  // reserves the settings for saving.
  virtual CString GetAttachmentSaveDir() const = 0;
  virtual void SetAttachmentSaveDir(const CString& folder) = 0;
  // Where one attachment is written to be opened (the Downloads folder).
  virtual CString GetOpenFolder() const;
  // The fallback of a save folder that is gone (the desktop).
  virtual CString GetDefaultSaveFolder() const;
};

// How one write ended.
enum class AttachmentWrite { Written, Skipped, Failed };

class CAttachmentParser : public CMailParserEasy {
 public:
  explicit CAttachmentParser(CMailInfo* mail);
  // folder empty: the "AttachmentSaveDir" setting of ui.
  CAttachmentParser(CMailInfo* mail, IAttachmentUi& ui, const CString& folder, const CString& fileNames);
  ~CAttachmentParser() override;

  // The walk of a single-part mail; the walk of a multipart mail (index:
  // the attachment to open, -1 in save mode). Both tell the user when no
  // attachment could be opened or saved.
  void ParseBodyAttachmentEasy(const CStringArray& bodyLines, int mode);
  void ParseBodyMultiPartAttachmentEasy(const CStringArray& bodyLines, int mode, int index);

  // Writes data under the safe form of name into the folder and opens it.
  AttachmentWrite OpenAttachmentData(const CString& name, CMemory& buffer);
  // Writes data into the folder, asking before an existing file is replaced.
  AttachmentWrite SaveAttachmentData(const CString& name, CMemory& buffer);

  BOOL AllocDecodeMemory(DWORD size);
  void FreeDecodeMemory();

  // The path actually written by the last successful write.
  const CString& GetLastWrittenPath() const { return m_strLastWritten; }

 private:
  struct WalkState {
    UINT charset = 0;
    UINT encoding = 0;
    BOOL text = FALSE;
    BOOL decoding = FALSE;
    int counter = -1;
    bool pendingLineEnd = false;
  };

  void ProcPartHeaderAttachmentEasy(CMultiPartInfo* part, WalkState& walk);
  void BeginAttachment(WalkState& walk, const CString& fileName);
  // One encoded line of the attachment, decoded and appended.
  void DecodeAttachmentLine(const CStringA& line, UINT encoding, WalkState& walk);
  void DecodeRawLines(const CAttachmentFile& file, UINT encoding, WalkState& walk);
  // The Base64 characters still carried at the attachment's end (a sender
  // that leaves out the padding) are the last bytes, not dropped.
  void FinishDecoding(UINT encoding);
  AttachmentWrite Deliver(int mode, const CString& name);
  void ReportNothingDone(int mode);
  AttachmentWrite WriteFile(const CString& path, CMemory& buffer);

  IAttachmentUi* m_pUi = nullptr;
  CString m_strLastWritten;
};

// --- the mail record's commands ----------------------------------------------------

// Chooses an attachment (the selection dialog when there are two or more)
// and opens it.
void OpenAttachment(CMailInfo& mail, IAttachmentUi& ui);
// Warns when the attachment (or a name inside it) may run a program or
// carries macros, then writes it into the open folder and opens it.
void OpenAttachmentFile(CMailInfo& mail, int index, IAttachmentUi& ui);
// Lets the user pick a folder and saves every attachment there.
void SaveAttachmentFiles(CMailInfo& mail, IAttachmentUi& ui);
// The common driver: mode kAttachmentOpen opens attachment index, mode
// kAttachmentSave saves all (index -1).
void ProcessAttachments(CMailInfo& mail, int mode, IAttachmentUi& ui, const CString& folder,
                        const CString& fileNames, int index);

// Names that this system's desktop may run or interpret when opened, beyond
// IsRiskyFileName's list (launchers, scripts, packages).
BOOL IsRiskyToOpenHere(const CString& name);
