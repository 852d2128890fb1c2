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
// record is read, never changed. The commands ask their questions of the
// mail-model host (IMailModelHost), which decides how the user sees them.
#pragma once

#include "mailmodel/mail_parser_easy.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class CMailInfo;

// Modes of the attachment walks.
constexpr int kAttachmentOpen = 0;
constexpr int kAttachmentSave = 1;

// How one write ended.
enum class AttachmentWrite { Written, Skipped, Failed };

class CAttachmentParser : public CMailParserEasy {
 public:
  explicit CAttachmentParser(CMailInfo* mail);
  // A walk of a command, which asks the mail-model host; folder empty: the
  // "AttachmentSaveDir" setting. (The one-argument form asks nothing: an
  // existing file is skipped, a written one opened directly.)
  CAttachmentParser(CMailInfo* mail, const CString& folder, const CString& fileNames);
  ~CAttachmentParser() override;

  // The walk of a single-part mail; the walk of a multipart mail (index:
  // the attachment to open, -1 in save mode). Both tell the user when no
  // attachment could be opened or saved.
  void ParseBodyAttachmentEasy(const CMailLines& bodyLines, int mode);
  void ParseBodyMultiPartAttachmentEasy(const CMailLines& bodyLines, int mode, int index);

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

  bool m_bAsk = false;  // a command's walk: questions go to the host
  CString m_strLastWritten;
};

// --- the mail record's commands ----------------------------------------------------

// Chooses an attachment (the selection dialog when there are two or more)
// and opens it.
void OpenAttachment(CMailInfo& mail);
// Warns when the attachment (or a name inside it) may run a program or
// carries macros, then writes it into the open folder and opens it.
void OpenAttachmentFile(CMailInfo& mail, int index);
// Lets the user pick a folder and saves every attachment there.
void SaveAttachmentFiles(CMailInfo& mail);
// The common driver: mode kAttachmentOpen opens attachment index, mode
// kAttachmentSave saves all (index -1).
void ProcessAttachments(CMailInfo& mail, int mode, const CString& folder, const CString& fileNames, int index);

// Names that this system's desktop may run or interpret when opened, beyond
// IsRiskyFileName's list (launchers, scripts, packages).
BOOL IsRiskyToOpenHere(const CString& name);
