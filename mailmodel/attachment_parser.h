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
// record is read, never changed. The commands put their questions to the
// window that runs them (IAttachmentAsker) as requests: each answer comes
// back through a completion, which resumes the command; only when every
// answer is in does a walk write a file.
#pragma once

#include <functional>
#include <map>

#include "mailmodel/mail_model_host.h"
#include "mailmodel/mail_parser_easy.h"
#include "platform/collections.h"
#include "platform/cstring.h"

class CMailInfo;

// Modes of the attachment walks.
constexpr int kAttachmentOpen = 0;
constexpr int kAttachmentSave = 1;

// How one write ended.
enum class AttachmentWrite { Written, Skipped, Failed };

// The window that runs an attachment command: it puts the command's
// questions to the user, parented to itself, and answers each through its
// completion, called once on the GUI thread (later, or before the call
// returns). A window that closes, or shows another mail, before the user
// answered drops the completion: the command then ends without a word.
class IAttachmentAsker {
 public:
  virtual ~IAttachmentAsker() = default;
  // The index chosen among the attachments' names, -1 for none.
  virtual void ChooseAttachment(const CStringArray& names, std::function<void(int index)> done) = 0;
  // A question with its text (the names concerned included): yes goes on.
  virtual void AskAttachmentQuestion(AttachmentQuestion question, const CString& text,
                                     std::function<void(bool yes)> done) = 0;
  // The folder to save the attachments in (names: their list for the
  // user), starting at startFolder; ok false when none was chosen.
  virtual void ChooseAttachmentFolder(const CString& names, const CString& startFolder,
                                      std::function<void(bool ok, const CString& folder)> done) = 0;
  // Another path for a file of that name that exists in folder; ok false
  // when none was chosen (the file is then not saved).
  virtual void ChooseAttachmentPath(const CString& folder, const CString& fileName, const CString& extension,
                                    std::function<void(bool ok, const CString& path)> done) = 0;
  // No attachment could be opened or saved; text says which. Nothing waits.
  virtual void ReportAttachmentFailure(const CString& text) = 0;
};

// What the user answered before a save walk: whether files that exist may
// be saved elsewhere, and the path chosen for each (by safe file name; a
// name without one is not saved).
struct CAttachmentSaveAnswers {
  bool replaceExisting = false;
  std::map<CString, CString> otherPaths;
};

class CAttachmentParser : public CMailParserEasy {
 public:
  explicit CAttachmentParser(CMailInfo* mail);
  // A walk of a command with the user's answers, telling the asker when
  // nothing could be written; folder empty: the "AttachmentSaveDir"
  // setting. (The one-argument form tells nobody: an existing file is
  // skipped, a written one opened directly.)
  CAttachmentParser(CMailInfo* mail, const CString& folder, IAttachmentAsker& asker,
                    const CAttachmentSaveAnswers& answers = CAttachmentSaveAnswers());
  ~CAttachmentParser() override;

  // The walk of a single-part mail; the walk of a multipart mail (index:
  // the attachment to open, -1 in save mode). Both tell the user when no
  // attachment could be opened or saved.
  void ParseBodyAttachmentEasy(const CMailLines& bodyLines, int mode);
  void ParseBodyMultiPartAttachmentEasy(const CMailLines& bodyLines, int mode, int index);

  // Writes data under the safe form of name into the folder and opens it.
  AttachmentWrite OpenAttachmentData(const CString& name, CMemory& buffer);
  // Writes data into the folder; an existing file only to the path the
  // user chose for it.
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

  bool m_bAsk = false;  // a command's walk
  IAttachmentAsker* m_pAsker = nullptr;
  CAttachmentSaveAnswers m_answers;
  CString m_strLastWritten;
};

// --- the mail record's commands ----------------------------------------------------

// The mail must outlive the questions' answers (the asker drops them when
// it stops showing the mail).
// Chooses an attachment (the selection when there are two or more) and
// opens it.
void OpenAttachment(CMailInfo& mail, IAttachmentAsker& asker);
// Warns once when the attachment (or a name inside it) may run a program
// or carries macros, then writes it into the open folder and opens it.
void OpenAttachmentFile(CMailInfo& mail, int index, IAttachmentAsker& asker);
// Asks for a folder and, when files of the attachments' names exist
// there, whether and where to save those; then saves every attachment.
void SaveAttachmentFiles(CMailInfo& mail, IAttachmentAsker& asker);
// The common driver, once everything is answered: mode kAttachmentOpen
// opens attachment index, mode kAttachmentSave saves all (index -1).
void ProcessAttachments(CMailInfo& mail, int mode, const CString& folder, IAttachmentAsker& asker,
                        const CAttachmentSaveAnswers& answers, int index);

// Names that this system's desktop may run or interpret when opened, beyond
// IsRiskyFileName's list (launchers, scripts, packages).
BOOL IsRiskyToOpenHere(const CString& name);
