/*
 * Turns the attachments of a mail record into files, either to open one with an application or to
 * save them all into a chosen folder. The commands at the end ask their questions through the
 * asker's callbacks first; once the answers are in, ProcessAttachments makes a parser for that one
 * run and walks the body again. The walk decodes one attachment at a time into the shared
 * m_memDecoded, numbers it so that it matches the record's lists, and hands the buffer to
 * WriteFile by way of the open or save method. Body lines feed the decoder except for text
 * attachments, whose raw lines come from the record's CAttachmentFile objects.
 */
#include "mailmodel/attachment_parser.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <vector>

#include "core/app_services.h"
#include "core/charset.h"
#include "core/transfer_decoding.h"
#include "mailmodel/attachment_file.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/mail_model_log.h"
#include "platform/folders.h"
#include "platform/process.h"

namespace {

// The attachment's display name is appended straight after this text, hence the blank line at its
// end; kOverwriteText is used the same way with a list of names.
constexpr const wchar_t kRiskyOpenText[] =
    L"この添付ファイルを開くとプログラムが実行される可能性があります．開いてよろしいですか？\r\n\r\n";
constexpr const wchar_t kOverwriteText[] =
    L"同名のファイルが存在しています．\r\n上書き・別名・別の場所で保存しますか？\r\n\r\n";
// Names tried for a file to open before giving up: "a.pdf", "a (2).pdf"...
constexpr int kMaxUniqueNameTries = 1000;

// Anything at the path, a dangling link included.
bool PathExists(const CString& path) {
  // lstat looks at the link itself, where stat would report a dangling one as missing and the name
  // as free.
  struct stat st {};
  return lstat(ToNativePath(path).c_str(), &st) == 0;
}

bool IsDirectory(const CString& path) {
  // Unlike PathExists this follows links, so a link to a folder counts as a folder.
  if (path.IsEmpty()) return false;
  struct stat st {};
  return stat(ToNativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "name (k).ext" for the k-th try.
CString NumberedName(const CString& safe, int k) {
  // For "a.pdf" and k = 2 the dot is at 1, which gives "a" + " (2)" + ".pdf". Only the last dot
  // counts: "a.tar.gz" becomes "a.tar (2).gz". Without a dot, or with one at the very start, the
  // number goes to the end.
  const int dot = safe.ReverseFind(L'.');
  CString number;
  number.Format(L" (%d)", k);
  if (dot <= 0) return safe + number;
  return safe.Left(dot) + number + safe.Mid(dot);
}

// The extension without its dot: "a.pdf" gives "pdf", while "readme" and ".profile" give an empty
// string.
CString ExtensionOf(const CString& name) {
  const int dot = name.ReverseFind(L'.');
  return dot > 0 ? name.Mid(dot + 1) : CString();
}

// For text shown to the user only. File names and comparisons work on the name without this
// change, so a shown name must not be used to find an attachment.
CString DisplayName(const CString& name) { return RemoveRightToLeftOverride(StripMacroMark(name)); }

bool EndsWithNoCase(const CString& name, const wchar_t* ending) {
  const int n = static_cast<int>(std::wcslen(ending));
  return name.GetLength() >= n && name.Right(n).CompareNoCase(ending) == 0;
}

}  // namespace

// --- risky names on this desktop ---------------------------------------------------------

BOOL IsRiskyToOpenHere(const CString& name) {
  // What a Linux desktop's default handler may run or install.
  static const wchar_t* const kEndings[] = {
      L".desktop", L".sh",  L".bash", L".zsh", L".csh", L".ksh", L".run", L".bin", L".appimage", L".jar",
      L".py",      L".pl",  L".rb",   L".deb", L".rpm", L".elf", L".ps1", L".msi", L".command",  L".so",
  };
  // The macro mark has to go first: "run.sh!" does not end in ".sh", but the file it stands for
  // does.
  const CString shown = StripMacroMark(name);
  for (const wchar_t* ending : kEndings) {
    if (EndsWithNoCase(shown, ending)) return TRUE;
  }
  return FALSE;
}

// --- CAttachmentParser --------------------------------------------------------------------

CAttachmentParser::CAttachmentParser(CMailInfo* mail) : CMailParserEasy(mail) {}

// The asker is kept as a pointer and must outlive the parser. An empty folder selects the save
// folder of the settings, whatever the run is for, so a caller that opens files passes its own
// folder.
CAttachmentParser::CAttachmentParser(CMailInfo* mail, const CString& folder, IAttachmentAsker& asker,
                                     const CAttachmentSaveAnswers& answers)
    : CMailParserEasy(mail), m_bAsk(true), m_pAsker(&asker), m_answers(answers) {
  m_strFolder = folder.IsEmpty() ? MailModelHost().GetSettings().strAttachmentSaveDir : folder;
}

CAttachmentParser::~CAttachmentParser() = default;

// A message left by Alloc is logged whether or not the allocation succeeded; the return value
// alone tells which it was.
BOOL CAttachmentParser::AllocDecodeMemory(DWORD size) {
  const BOOL ok = m_memDecoded.Alloc(size);
  if (!m_memDecoded.m_strMessage.IsEmpty()) MailModelLog(m_memDecoded.m_strMessage);
  return ok;
}

void CAttachmentParser::FreeDecodeMemory() { m_memDecoded.Free(); }

// Advances the attachment number and clears what the previous attachment left in the buffer and
// the base64 state, so that none of it runs into this one. It must run once per attachment: a
// second call for the same part would shift the number of each later one against the record's
// lists.
void CAttachmentParser::BeginAttachment(WalkState& walk, const CString& fileName) {
  walk.decoding = TRUE;
  ++walk.counter;
  walk.pendingLineEnd = false;
  m_strPartFileName = fileName;
  m_memDecoded.Clear();
  ResetBase64();
  ClearStrings();
}

void CAttachmentParser::DecodeAttachmentLine(const CStringA& line, UINT encoding, WalkState& walk) {
  // Line breaks mean nothing in base64, so no line end is noted. Characters that do not fill a
  // group are carried to the next line, and FinishDecoding deals with what is left at the end. The
  // results of the appends are dropped throughout this method because WriteFile asks the buffer
  // once, through HasFailed.
  if (encoding == static_cast<UINT>(kEncodingBase64)) {
    (void)m_memDecoded.Append(DecodeBase64(line.view(), false));
    return;
  }
  // A line end is written before the following line rather than after its own, so the last line
  // gets none: "a" and "b" give "a", CR LF, "b". In MIME the line break before a boundary belongs
  // to the boundary, not to the data.
  if (walk.pendingLineEnd) (void)m_memDecoded.AppendBytes("\r\n");
  if (encoding == static_cast<UINT>(kEncodingQuotedPrintable)) {
    // Blanks at the end of a quoted-printable line are padding; a line that
    // then ends in "=" continues on the next one, any other ends in CR LF.
    CStringA trimmed = line;
    trimmed.TrimRight(" \t");
    // Tested after the trim, so "abc= " still counts as continued. The lines "ab=" and "c" give
    // "abc"; "ab" and "c" give two lines. A blank that is meant to stay is written as "=20" and is
    // not touched by the trim.
    const bool soft = trimmed.GetLength() > 0 && trimmed[trimmed.GetLength() - 1] == '=';
    (void)m_memDecoded.Append(DecodeQuotedPrintable(trimmed.view(), false));
    walk.pendingLineEnd = !soft;
    return;
  }
  // 7bit, 8bit and binary data is the lines themselves, one after another.
  (void)m_memDecoded.AppendBytes(line.view());
  walk.pendingLineEnd = true;
}

// The record's lines are still in their transfer encoding, so they take the same route as body
// lines.
void CAttachmentParser::DecodeRawLines(const CAttachmentFile& file, UINT encoding, WalkState& walk) {
  for (const CStringA& line : file) DecodeAttachmentLine(line, encoding, walk);
}

// Base64 data may end without its padding, with characters still in the carry. A single "=" is
// then fed in as the missing padding; with an empty carry there is nothing to complete.
void CAttachmentParser::FinishDecoding(UINT encoding) {
  if (encoding == static_cast<UINT>(kEncodingBase64) && m_nBase64Carry > 0) {
    (void)m_memDecoded.Append(DecodeBase64("=", false));
  }
}

// Nothing is created until the buffer has proved complete and readable. An empty buffer is no
// error and makes an empty file. m_strLastWritten changes only on success.
AttachmentWrite CAttachmentParser::WriteFile(const CString& path, CMemory& buffer) {
  if (buffer.HasFailed()) {
    MailModelLog("! CMailParserEasy::WriteAttachment() - the decoded data is incomplete, nothing written: " +
                 CStringA(path));
    return AttachmentWrite::Failed;
  }
  const UINT size = buffer.GetSize();
  const BYTE* data = size > 0 ? buffer.GetData() : nullptr;
  if (size > 0 && !data) {
    MailModelLog("! CMailParserEasy::WriteAttachment() - the decoded data cannot be read: " + CStringA(path));
    return AttachmentWrite::Failed;
  }
  // O_TRUNC empties a file that is already there, so the caller must have settled the name:
  // OpenAttachmentData looks for a free one, SaveAttachmentData goes by the user's answers. A new
  // file gets mode 0600 at most: for its owner alone, and without an execute bit.
  const std::string native = ToNativePath(path);
  // Never through a link someone left at the name.
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    MailModelLogF("! CMailParserEasy::WriteAttachment() - cannot create %s (errno %d)", CStringA(path), errno);
    return AttachmentWrite::Failed;
  }
  size_t done = 0;
  bool ok = true;
  // write may take fewer bytes than it was given, so the loop goes on from what is done. An
  // interrupted call is repeated; any other error, or a call that writes nothing, ends the loop as
  // a failure.
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a write error only at close, so a failed close counts as a failed
  // write.
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    // A cut file would open as if it were whole.
    ::unlink(native.c_str());
    MailModelLogF("! CMailParserEasy::WriteAttachment() - write failed, removed %s", CStringA(path));
    return AttachmentWrite::Failed;
  }
  m_strLastWritten = path;
  return AttachmentWrite::Written;
}

AttachmentWrite CAttachmentParser::OpenAttachmentData(const CString& name, CMemory& buffer) {
  const CString safe = MakeSafeFileName(name);
  CString folder = WithTrailingSeparator(m_strFolder);
  // The result is not checked here: if the folder could not be made, WriteFile fails to create the
  // file and reports it.
  if (!IsDirectory(folder)) CreateDirectoryTree(folder, 0700);
  // A file of that name may be the user's own: the attachment gets a name of
  // its own next to it instead of replacing it.
  CString path;
  // The first try is the plain name and numbering starts at 2: "a.pdf", "a (2).pdf", "a (3).pdf".
  for (int k = 1; k <= kMaxUniqueNameTries; ++k) {
    const CString candidate = JoinPath(folder, k == 1 ? safe : NumberedName(safe, k));
    if (!PathExists(candidate)) {
      path = candidate;
      break;
    }
  }
  if (path.IsEmpty()) {
    MailModelLog("! CMailParserEasy::OpenAttachmentData() - no free name for " + CStringA(safe));
    return AttachmentWrite::Failed;
  }
  const AttachmentWrite written = WriteFile(path, buffer);
  if (written != AttachmentWrite::Written) return written;
  // A parser made with an asker opens through the host, one without through ShellOpen.
  const bool opened = m_bAsk ? MailModelHost().OpenWithDefaultApplication(path) : ShellOpen(path);
  if (!opened) {
    // The written file stays in the folder; the Failed result makes the caller tell the user that
    // nothing was opened.
    MailModelLog("! CMailParserEasy::OpenAttachmentData() - no application could be started for " + CStringA(path));
    return AttachmentWrite::Failed;
  }
  return AttachmentWrite::Written;
}

// A file that exists and has no answer for it gives Skipped, which the callers do not report as a
// failure: the user has already decided about it.
AttachmentWrite CAttachmentParser::SaveAttachmentData(const CString& name, CMemory& buffer) {
  const CString safe = MakeSafeFileName(name);
  CString path = JoinPath(WithTrailingSeparator(m_strFolder), safe);
  if (PathExists(path)) {
    // Only where the user said, before the walk began.
    if (!m_bAsk || !m_answers.replaceExisting) return AttachmentWrite::Skipped;
    // The key is the result of MakeSafeFileName, as in SaveAttachmentFiles, which collects the
    // names to ask about. Both sides must reduce a name in the same way, or the answer is not
    // found and the file is skipped.
    auto chosen = m_answers.otherPaths.find(safe);
    if (chosen == m_answers.otherPaths.end() || chosen->second.IsEmpty()) return AttachmentWrite::Skipped;
    // The chosen path is used as it stands, with no second check, and may be the existing file
    // itself.
    path = chosen->second;
  }
  return WriteFile(path, buffer);
}

// Used when the body is a single attachment. The multipart walk chooses for itself, since opening
// concerns just one of its attachments.
AttachmentWrite CAttachmentParser::Deliver(int mode, const CString& name) {
  return mode == kAttachmentSave ? SaveAttachmentData(name, m_memDecoded) : OpenAttachmentData(name, m_memDecoded);
}

// Without an asker nothing is shown or logged here.
void CAttachmentParser::ReportNothingDone(int mode) {
  CString text;
  text.Format(L"添付ファイルが%sできませんでした．", mode == kAttachmentSave ? L"保存" : L"オープン");
  if (!m_bAsk || !m_pAsker) return;
  // Into the user's log too, as every error the user is shown.
  App().PostErrorMessage(text, TRUE, FALSE);
  m_pAsker->ReportAttachmentFailure(text);
}

// Handles a mail whose whole body is one attachment. Text is taken from the record, which must
// hold exactly one attachment file; otherwise there is no data, the result stays Failed and the
// user is told.
void CAttachmentParser::ParseBodyAttachmentEasy(const CMailLines& bodyLines, int mode) {
  CMailInfo& mail = *m_pMailInfo;
  EntryTrace("> CMailParserEasy::ParseBodyAttachmentEasy()...");
  WalkState walk;
  walk.text = mail.m_strContentType.CompareNoCase(L"text") == 0 ? TRUE : FALSE;
  walk.charset = LookupCharsetCodePage(CStringA(mail.m_strCharSet).view());
  walk.encoding = static_cast<UINT>(GetTransferEncodingCode(CStringA(mail.m_strEncoding).view()));
  m_memDecoded.Clear();
  ResetBase64();
  ClearStrings();
  bool haveData = true;
  if (!walk.text) {
    for (const CString& line : bodyLines) DecodeAttachmentLine(CStringA(line), walk.encoding, walk);
  } else if (mail.Extras().m_AttachmentFileArray.GetSize() == 1) {
    DecodeRawLines(*mail.Extras().m_AttachmentFileArray[0], walk.encoding, walk);
  } else {
    haveData = false;
  }
  AttachmentWrite result = AttachmentWrite::Failed;
  if (haveData) {
    FinishDecoding(walk.encoding);
    // The name of the mail's own Content-Type; a mail that gives none still
    // gets the name it is listed under.
    CString name = m_strName;
    if (name.IsEmpty() && mail.Extras().m_strAttachmentFileNames.GetSize() > 0) {
      name = StripMacroMark(mail.Extras().m_strAttachmentFileNames[0]);
    }
    result = Deliver(mode, name);
  }
  // Skipped is left out on purpose: the user chose not to replace the file.
  if (result == AttachmentWrite::Failed) ReportNothingDone(mode);
  EntryTrace("< CMailParserEasy::ParseBodyAttachmentEasy()...return");
}

// Runs for each body line, but acts only when a header field is finished, because a field may be
// folded over several lines. Its name, encoding and kind go into the walk state that the decoding
// relies on.
void CAttachmentParser::ProcPartHeaderAttachmentEasy(CMultiPartInfo* part, WalkState& walk) {
  const int finished = GetFinishedStatement();
  m_nFinishedStatement = finished;
  if (finished == STATEMENT_NULL) return;
  if (part) {
    bool decide = false;
    switch (finished) {
      case STATEMENT_CONTENT_TYPE:
        ApplyPartContentType(*part, &walk.charset);
        walk.text = m_strPartType == "text" ? TRUE : FALSE;
        // An enclosed mail becomes an attachment even without a name. If an earlier field has
        // already begun the attachment, that name and number stand.
        if (m_strPartType == "message" && (m_strPartSubType == "rfc822" || m_strPartSubType == "global") &&
            !walk.decoding) {
          BeginAttachment(walk, L"noname");
        }
        decide = true;
        break;
      case STATEMENT_CONTENT_TRANSFER_ENCODING:
        ParseToken(m_strPartEncodingText, m_strPartEncoding);
        SetIfEmpty(part->m_strEncodingName, m_strPartEncoding);
        SetIfZero(walk.encoding, static_cast<UINT>(GetTransferEncodingCode(m_strPartEncoding.view())));
        break;
      case STATEMENT_CONTENT_DISPOSITION:
        ParseContentDisposition(m_strPartDisposition, m_strPartDispositionType, m_strPartFileName, nullptr);
        part->m_strDisposition = CString(m_strPartDispositionType);
        // The name may stand in Content-Type or in Content-Disposition, and these come in either
        // order, so both lead to the decision below. The check of walk.decoding there keeps a part
        // that names itself in both from being counted twice.
        decide = true;
        break;
      case STATEMENT_CONTENT_ID:
        ParseMessageId(m_strPartContentIDText, m_strPartContentID);
        part->m_strContentID = CString(m_strPartContentID);
        break;
      default: break;
    }
    if (decide && !walk.decoding && IsAttachment(*part)) {
      CString name = m_strPartFileName;
      ChooseFileName(name, m_strPartName);
      // The mail record lists only attachments with a name; a nameless one
      // is not counted, so the walk's numbers stay the record's.
      if (!name.IsEmpty()) BeginAttachment(walk, name);
    }
  }
  if (m_nStatement == STATEMENT_NULL) m_nPrevStatement = STATEMENT_NULL;
}

// For each line the order is: classify it, take up a finished header field, decode, deliver at the
// end of the part, and only then reset for the next one. Delivery needs the encoding, text flag
// and number of the part that ends, so the reset must stay after it. When saving, index is ignored
// and each attachment is delivered; when opening, only the one numbered index is.
void CAttachmentParser::ParseBodyMultiPartAttachmentEasy(const CMailLines& bodyLines, int mode, int index) {
  CMailInfo& mail = *m_pMailInfo;
  EntryTrace("> CMailParserEasy::ParseBodyMultiPartAttachmentEasy()...");
  int result = -1;
  // Kept apart from result so that one failed save is reported even when others succeeded.
  bool anyFailed = false;
  WalkState walk;
  // A name on the mail's own Content-Type was listed as the first
  // attachment, which has no part of its own.
  if (!m_strName.IsEmpty()) walk.counter = 0;
  strBoundaryList.AddHead(mail.Extras().m_strBoundary);
  strBoundaryEndList.AddHead(mail.Extras().m_strBoundaryEnd);
  SetStatementBody(STATEMENT_NULL, -1);
  std::vector<std::unique_ptr<CMultiPartInfo>> parts;
  CMultiPartInfo* current = nullptr;
  bool firstLine = true;

  const INT_PTR n = bodyLines.GetSize();
  for (INT_PTR i = 0; i < n; ++i) {
    const CString& line = bodyLines[i];
    m_strBoundaryMessage.Empty();
    ClassifyBodyLine(line, current, true, firstLine);
    ProcPartHeaderAttachmentEasy(current, walk);

    if (walk.decoding) {
      // Header lines are not data, and a text part's lines are left out because the record's raw
      // lines are decoded at its end instead.
      if (m_nStatement == STATEMENT_NULL && m_nPartState == MULTIPART_PART_BODY && !walk.text) {
        DecodeAttachmentLine(CStringA(line), walk.encoding, walk);
      }
      if (IsBoundaryEnd()) {
        bool haveData = true;
        if (walk.text) {
          // The counter picks the text from the record, so it is valid only while the walk counts
          // just as the record was filled.
          if (walk.counter >= 0 && walk.counter < mail.Extras().m_AttachmentFileArray.GetSize()) {
            DecodeRawLines(*mail.Extras().m_AttachmentFileArray[walk.counter], walk.encoding, walk);
          } else {
            haveData = false;
          }
        }
        if (haveData) FinishDecoding(walk.encoding);
        if (haveData && mode == kAttachmentSave) {
          const AttachmentWrite written = SaveAttachmentData(m_strPartFileName, m_memDecoded);
          if (written == AttachmentWrite::Failed) {
            anyFailed = true;
          } else {
            // Reached for Skipped too: a file left alone by the user's choice counts as dealt
            // with, and the walk does not end in an error message.
            result = walk.counter;
          }
        } else if (haveData && walk.counter == index) {
          // The warning before opening was about the record's name: another
          // attachment is never opened in its place.
          const bool sameName = index < mail.Extras().m_strAttachmentFileNames.GetSize() &&
                                StripMacroMark(mail.Extras().m_strAttachmentFileNames[index]) == m_strPartFileName;
          // A mismatch leaves result at -1, so the user is told that nothing was opened.
          if (!sameName) {
            MailModelLog("! CMailParserEasy::ParseBodyMultiPartAttachmentEasy() - attachment " +
                         CStringA(FormatA("%d", index)) + " is not " + CStringA(m_strPartFileName));
          } else if (OpenAttachmentData(m_strPartFileName, m_memDecoded) == AttachmentWrite::Written) {
            result = walk.counter;
          }
        }
      }
    }

    if (m_nPartState == MULTIPART_PART_HEADER_END && current) {
      ClassifyPartAtHeaderEnd(*current, static_cast<int>(i + 1), false);
      // A nested multipart is only a container, whose own parts follow as entries of their own.
      // Erasing the entry destroys the object, so current must be cleared with it.
      if (current->m_strContentType == L"multipart") {
        std::erase_if(parts, [current](const std::unique_ptr<CMultiPartInfo>& p) { return p.get() == current; });
        current = nullptr;
      }
    } else if (m_nPartState == MULTIPART_PART_BODY && current) {
      CountBodyLine(*current, line, static_cast<int>(i));
    }
    // A line may end one part and start the next, so this block, the reset and the start below
    // keep their order: the old part is finished before current points to the new one.
    if (IsBoundaryEnd() && current) {
      current->FinishData();
      current = nullptr;
    }
    if (IsBoundaryLine()) {
      // What the header of one part set must not hold for the next, which may leave out these
      // fields. The counter is not reset, as it numbers the attachments of the whole body; the
      // pending line end is cleared by BeginAttachment.
      walk.charset = 0;
      walk.encoding = 0;
      walk.decoding = FALSE;
      walk.text = FALSE;
    }
    if (IsBoundaryStart()) {
      parts.push_back(std::make_unique<CMultiPartInfo>());
      current = parts.back().get();
      SetStatementBody(STATEMENT_NULL, MULTIPART_PART_HEADER);
    }
  }
  if (current) current->FinishData();
  if (result == -1 || anyFailed) ReportNothingDone(mode);
  EntryTrace("< CMailParserEasy::ParseBodyMultiPartAttachmentEasy()...return");
}

// --- the mail record's commands ---------------------------------------------------------

void ProcessAttachments(CMailInfo& mail, int mode, const CString& folder, IAttachmentAsker& asker,
                        const CAttachmentSaveAnswers& answers, int index) {
  // The header comes first because both walks use the name it gives the mail itself. The decode
  // buffer is set up before the walk and released after it, and the parser ends with this call, so
  // no decoding state passes from one command to the next.
  CAttachmentParser parser(&mail, folder, asker, answers);
  parser.ParseHeaderEasy(mail.m_strHeaderLines);
  parser.AllocDecodeMemory(MailModelHost().GetSettings().dwDecodeWorkMemory);
  if (mail.m_bMultiPart) {
    parser.ParseBodyMultiPartAttachmentEasy(mail.m_strBodyLines, mode, index);
  } else {
    parser.ParseBodyAttachmentEasy(mail.m_strBodyLines, mode);
  }
  parser.FreeDecodeMemory();
}

// With a single name there is nothing to choose, so number 0 is opened at once; with none,
// OpenAttachmentFile finds the index out of range and does nothing.
void OpenAttachment(CMailInfo& mail, IAttachmentAsker& asker) {
  if (mail.Extras().m_strAttachmentFileNames.GetSize() < 2) {
    OpenAttachmentFile(mail, 0, asker);
    return;
  }
  CStringArray shown;
  for (const CString& name : mail.Extras().m_strAttachmentFileNames) shown.Add(DisplayName(name));
  // The list shown has the order of the record's names, so the answer serves directly as the
  // index; a negative one means no choice. The callback holds references: mail and asker must live
  // until it has run.
  asker.ChooseAttachment(shown, [&mail, &asker](int index) {
    if (index >= 0) OpenAttachmentFile(mail, index, asker);
  });
}

void OpenAttachmentFile(CMailInfo& mail, int index, IAttachmentAsker& asker) {
  MailModelLogF("> CMailInfo::OpenAttachmentFile(%d)... count=%d", index,
                static_cast<int>(mail.Extras().m_AttachmentFileArray.GetSize()));
  if (mail.Extras().m_AttachmentFileArray.GetSize() > 0 && index >= 0 &&
      index < mail.Extras().m_strAttachmentFileNames.GetSize()) {
    const CString& name = mail.Extras().m_strAttachmentFileNames[index];
    bool risky = mail.IsRiskyAttachment(index) || mail.HasMacroInAttachment(index) || IsRiskyToOpenHere(name);
    // The two arrays run in parallel: entry i is a file inside the attachment whose number is
    // owner i. With owners 0, 2, 2 and names "a.txt", "b.sh", "c.txt", attachment 2 is risky
    // because of "b.sh" and attachment 0 is not affected. The shorter length bounds the loop in
    // case they differ.
    const INT_PTR entries =
        std::min(mail.Extras().m_strArchiveFileNames.GetSize(), mail.Extras().m_nArchiveFileOwners.GetSize());
    for (INT_PTR i = 0; i < entries && !risky; ++i) {
      if (mail.Extras().m_nArchiveFileOwners[i] == index && IsRiskyToOpenHere(mail.Extras().m_strArchiveFileNames[i]))
        risky = true;
    }
    // Copied into the callback below, as the answer may come after this function has returned. The
    // copy holds references to mail and asker, which must still exist then.
    auto open = [&mail, &asker, index] {
      ProcessAttachments(mail, kAttachmentOpen, MailModelHost().GetAttachmentOpenFolder(), asker,
                         CAttachmentSaveAnswers(), index);
    };
    if (risky) {
      asker.AskAttachmentQuestion(AttachmentQuestion::OpenRisky, CString(kRiskyOpenText) + DisplayName(name),
                                  [open](bool yes) {
                                    if (yes) open();
                                  });
    } else {
      open();
    }
  }
  MailModelLog("< CMailInfo::OpenAttachmentFile()...return");
}

namespace {

// The save of a command, carried from answer to answer.
struct CSaveRequest {
  // Neither pointer is owned; both objects must outlive the last answer, while the request itself
  // is kept alive by the callbacks that share it.
  CMailInfo* mail;
  IAttachmentAsker* asker;
  CString folder;
  std::vector<CString> existing;  // safe names that exist in the folder
  // Index in existing of the next name to ask about.
  size_t next = 0;
  CAttachmentSaveAnswers answers;
};

// The index is -1 because a save takes every attachment and does not look at it.
void SaveWithAnswers(const std::shared_ptr<CSaveRequest>& r) {
  ProcessAttachments(*r->mail, kAttachmentSave, r->folder, *r->asker, r->answers, -1);
}

// One path asked for each file that exists, in turn, then the walk.
void AskNextPath(const std::shared_ptr<CSaveRequest>& r) {
  // Each answer calls this again, until no name is left and the save runs once with all answers.
  // For existing files "a" and "b", a path given for "a" and a cancel for "b" saves "a" there and
  // skips "b"; attachments without a conflict are saved as usual.
  if (r->next >= r->existing.size()) {
    SaveWithAnswers(r);
    return;
  }
  // The position moves on before the question is asked, so the callback finds the next name
  // however soon it runs.
  const CString safe = r->existing[r->next++];
  r->asker->ChooseAttachmentPath(r->folder, safe, ExtensionOf(safe), [r, safe](bool ok, const CString& path) {
    if (ok && !path.IsEmpty()) r->answers.otherPaths[safe] = path;
    AskNextPath(r);
  });
}

}  // namespace

// Asks in steps, each in the callback of the one before: the folder, whether to deal with existing
// files, then a path for each of them. Nothing is written until the last answer is in.
void SaveAttachmentFiles(CMailInfo& mail, IAttachmentAsker& asker) {
  MailModelLogF("> CMailInfo::SaveAttachmentFiles()... count=%d",
                static_cast<int>(mail.Extras().m_AttachmentFileArray.GetSize()));
  if (mail.Extras().m_AttachmentFileArray.GetSize() > 0) {
    IMailModelHost& host = MailModelHost();
    // A save folder that is gone is replaced in the settings themselves, which are read again
    // below for the folder to propose.
    if (!IsDirectory(host.GetSettings().strAttachmentSaveDir)) {
      host.SetAttachmentSaveDir(host.GetAttachmentFallbackFolder());
    }
    CString shown;
    for (INT_PTR i = 0; i < mail.Extras().m_strAttachmentFileNames.GetSize(); ++i) {
      if (i > 0) shown += L", ";
      shown += DisplayName(mail.Extras().m_strAttachmentFileNames[i]);
    }
    asker.ChooseAttachmentFolder(
        shown, host.GetSettings().strAttachmentSaveDir, [&mail, &asker](bool ok, const CString& picked) {
          if (!ok) return;
          auto r = std::make_shared<CSaveRequest>();
          r->mail = &mail;
          r->asker = &asker;
          r->folder = WithTrailingSeparator(picked);
          // Kept as the save folder for next time, even if the user then declines to replace
          // files.
          MailModelHost().SetAttachmentSaveDir(r->folder);
          CString existingText;
          for (const CString& name : mail.Extras().m_strAttachmentFileNames) {
            const CString plain = StripMacroMark(name);
            // The same reduction as in SaveAttachmentData, so that the file looked for here is the
            // one that would be written.
            const CString safe = MakeSafeFileName(plain);
            if (!PathExists(JoinPath(r->folder, safe))) continue;
            if (!existingText.IsEmpty()) existingText += L", ";
            existingText += RemoveRightToLeftOverride(plain);
            r->existing.push_back(safe);
          }
          if (r->existing.empty()) {
            SaveWithAnswers(r);
            return;
          }
          // Asked once for all of them.
          r->asker->AskAttachmentQuestion(AttachmentQuestion::ReplaceExisting, CString(kOverwriteText) + existingText,
                                          [r](bool yes) {
                                            // A "no" does not cancel the save: attachments whose
                                            // names are free are still written, and those that
                                            // exist are skipped.
                                            r->answers.replaceExisting = yes;
                                            if (yes)
                                              AskNextPath(r);
                                            else
                                              SaveWithAnswers(r);
                                          });
        });
  }
  MailModelLog("< CMailInfo::SaveAttachmentFile()...return");
}
