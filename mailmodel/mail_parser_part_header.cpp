// CMailParser's part headers and attachments: the fields of a part header
// collected and evaluated when complete (type and charset, transfer
// encoding, disposition and file name, content id, nested boundaries), the
// attachment decision and registration, folded name parameters rewritten
// in the body lines as one readable line, and, at an attachment's end, the
// names inside archives and the macro mark of Office documents.
#include "core/charset.h"
#include "core/transfer_decoding.h"
#include "mailmodel/archive_listing.h"
#include "mailmodel/attachment_file.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_parser.h"
#include "mailmodel/multi_part_info.h"

namespace {

bool StartsWithBlank(const CStringA& line) { return !line.IsEmpty() && (line[0] == ' ' || line[0] == '\t'); }

}  // namespace

void CMailParser::LineProcMultiPartHeader(CMultiPartInfo* part, int lineCounter) {
  CMailInfo& mail = *m_pMailInfo;
  const CStringA& line = m_strLine;
  const int bodyLines = static_cast<int>(m_strBodyLines.GetSize());
  if (StartsWithBlank(line) && m_nStatement != STATEMENT_NULL) {
    if (m_nStatement != m_nPrevStatement) m_nPrevStatement = m_nStatement;
    switch (m_nStatement) {
      case STATEMENT_CONTENT_TYPE:
        m_ContentTypeRange.AddLine(m_strPartContentType.GetLength(), bodyLines);
        m_ContentDispositionRange.m_nRemovedLines = 0;
        m_strPartContentType += line;
        break;
      case STATEMENT_CONTENT_DISPOSITION:
        m_ContentDispositionRange.AddLine(m_strPartDisposition.GetLength(), bodyLines);
        m_ContentTypeRange.m_nRemovedLines = 0;
        m_strPartDisposition += line;
        break;
      case STATEMENT_CONTENT_TRANSFER_ENCODING: m_strPartEncodingText += line; break;
      case STATEMENT_CONTENT_DESCRIPTION: m_strPartDescription += line; break;
      case STATEMENT_CONTENT_ID: m_strPartContentIDText += line; break;
      case STATEMENT_CONTENT_LOCATION: m_strPartLocation += line; break;
      default: break;
    }
    return;
  }
  int offset = 0;
  if (MatchHeaderName(line, "Content-Type:", offset)) {
    SetStatementBody(STATEMENT_CONTENT_TYPE, -1);
    ProcMultiPartHeader(part, lineCounter);
    m_ContentTypeRange.AddLine(-offset, static_cast<int>(m_strBodyLines.GetSize()));
    m_strPartContentType = line.Mid(offset);
  } else if (MatchHeaderName(line, "Content-Transfer-Encoding:", offset)) {
    SetStatementBody(STATEMENT_CONTENT_TRANSFER_ENCODING, -1);
    ProcMultiPartHeader(part, lineCounter);
    m_strPartEncodingText = line.Mid(offset);
  } else if (MatchHeaderName(line, "Content-Disposition:", offset)) {
    SetStatementBody(STATEMENT_CONTENT_DISPOSITION, -1);
    ProcMultiPartHeader(part, lineCounter);
    if (mail.m_nAttachmentLineIdx == -1) mail.m_nAttachmentLineIdx = m_nPartStartLine;
    if (nCurrentMultiPartLevel < 0 || nCurrentMultiPartLevel >= m_strLevelTypes.GetSize()) {
      ExLogF(__LINE__, "recv=%d *** OUT OF RANGE nCurrentMultiPartLevel=%d (must >=0 && < %d)", lineCounter,
             nCurrentMultiPartLevel, static_cast<int>(m_strLevelTypes.GetSize()));
    } else if (m_strLevelTypes[nCurrentMultiPartLevel] == "text") {
      mail.m_nAttachmentLineIdx = -1;
    }
    m_ContentDispositionRange.AddLine(-offset, static_cast<int>(m_strBodyLines.GetSize()));
    m_strPartDisposition = line.Mid(offset);
  } else if (MatchHeaderName(line, "Content-Description:", offset)) {
    SetStatementBody(STATEMENT_CONTENT_DESCRIPTION, -1);
    ProcMultiPartHeader(part, lineCounter);
    m_strPartDescription = line.Mid(offset);
  } else if (MatchHeaderName(line, "Content-ID:", offset)) {
    SetStatementBody(STATEMENT_CONTENT_ID, -1);
    ProcMultiPartHeader(part, lineCounter);
    m_strPartContentIDText = line.Mid(offset);
  } else if (MatchHeaderName(line, "Content-Location:", offset)) {
    SetStatementBody(STATEMENT_CONTENT_LOCATION, -1);
    ProcMultiPartHeader(part, lineCounter);
    m_strPartLocation = line.Mid(offset);
  } else if (MatchHeaderName(line, "Mime-Version:", offset)) {
    SetStatementBody(STATEMENT_MIME_VERSION, -1);
    ProcMultiPartHeader(part, lineCounter);
  } else {
    if (!line.IsEmpty() && line[0] != ' ' && line[0] != '\t' && line[0] != '-') {
      SetStatementBody(STATEMENT_NULL, -1);
    }
    ProcMultiPartHeader(part, lineCounter);
  }
}

void CMailParser::ProcMultiPartHeader(CMultiPartInfo* part, int lineCounter) {
  CMailInfo& mail = *m_pMailInfo;
  m_nFinishedStatement = GetFinishedStatement();
  if (!part) return;
  const bool levelValid = nCurrentMultiPartLevel >= 0 && nCurrentMultiPartLevel < m_strLevelTypes.GetSize();
  auto outOfRange = [&]() {
    ExLogF(__LINE__, "recv=%d *** OUT OF RANGE nCurrentMultiPartLevel=%d (must >=0 && < %d)", lineCounter,
           nCurrentMultiPartLevel, static_cast<int>(m_strLevelTypes.GetSize()));
  };
  auto attachmentTest = [&]() {
    if (part->m_bAttachment || !IsAttachment(*part)) return;
    part->m_bAttachment = TRUE;
    ClearStrings();
    ResetBase64();
    ChooseFileName(m_strPartFileName, m_strPartName);
  };
  switch (m_nFinishedStatement) {
    case STATEMENT_CONTENT_TYPE: {
      CStringA boundary;
      ParseContentType(m_strPartContentType, m_strPartType, m_strPartSubType, m_strPartCharset, boundary,
                       m_strPartName, &m_ContentTypeRange);
      SetIfEmpty(part->m_strContentType, m_strPartType);
      SetIfEmpty(part->m_strContentSubType, m_strPartSubType);
      SetIfEmpty(part->m_strCharSetName, m_strPartCharset);
      SetIfZero(part->m_uCharSet, LookupCharsetCodePage(m_strPartCharset.view()));
      if (levelValid) {
        m_strLevelTypes[nCurrentMultiPartLevel] = m_strPartType;
      } else {
        outOfRange();
      }
      if (m_strPartType == "multipart" && !boundary.IsEmpty()) {
        if (strBoundaryList.GetCount() >= kMaxMimeDepth) {
          // Deeper parts stay lines of this one: nothing is lost, and no
          // mail can make every line search an endless boundary list.
          SysTrace("*** MULTIPART NESTING TOO DEEP! boundary not opened (more than %d levels): %s", kMaxMimeDepth,
                   boundary);
          ExLogF(__LINE__, "recv=%d *** MULTIPART NESTING TOO DEEP! boundary not opened (more than %d levels): %s",
                 lineCounter, kMaxMimeDepth, boundary);
        } else {
          strBoundaryList.AddHead("--" + boundary);
          TraceF(__LINE__, "recv=%d strBoundaryList.AddHead(%s) : length=%d", lineCounter, "--" + boundary,
                 static_cast<int>(strBoundaryList.GetCount()));
          strBoundaryEndList.AddHead("--" + boundary + "--");
          TraceF(__LINE__, "recv=%d strBoundaryEndList.AddHead(%s) : length=%d", lineCounter, "--" + boundary + "--",
                 static_cast<int>(strBoundaryEndList.GetCount()));
        }
      } else if (m_strPartType.IsEmpty() && m_strPartSubType.IsEmpty()) {
        m_bPartText = TRUE;
      } else if (m_strPartType == "text") {
        m_bPartText = TRUE;
        if (!levelValid) {
          outOfRange();
        } else if (nMultiPartLineArray[nCurrentMultiPartLevel] == mail.m_nAttachmentLineIdx) {
          mail.m_nAttachmentLineIdx = -1;
        }
      } else if (m_strPartType == "application") {
        m_bPartApplication = TRUE;
        if (m_strPartSubType != "octet-stream") m_nArchiveKind = GetArchiveKindFromSubType(m_strPartSubType);
      }
      attachmentTest();
      MergeHeaderRange(m_ContentTypeRange, "CONTENT_TYPE");
      break;
    }
    case STATEMENT_CONTENT_TRANSFER_ENCODING:
      ParseToken(m_strPartEncodingText, m_strPartEncoding);
      SetIfEmpty(part->m_strEncodingName, m_strPartEncoding);
      SetIfZero(part->m_uEncoding, static_cast<UINT>(GetTransferEncodingCode(m_strPartEncoding.view())));
      break;
    case STATEMENT_CONTENT_DISPOSITION:
      ParseContentDisposition(m_strPartDisposition, m_strPartDispositionType, m_strPartFileName,
                              &m_ContentDispositionRange);
      part->m_strDisposition = CString(m_strPartDispositionType);
      attachmentTest();
      MergeHeaderRange(m_ContentDispositionRange, "CONTENT_DISPOSITION");
      break;
    case STATEMENT_CONTENT_ID:
      ParseMessageId(m_strPartContentIDText, m_strPartContentID);
      part->m_strContentID = CString(m_strPartContentID);
      break;
    default:
      break;
  }
}

// A folded field whose encoded name parameter was decoded is written back
// into the body lines as one line: the start of its first line, the
// decoded parameter, the rest of its last line. Continuation lines after
// the parameter go with the lines they were folded from, so that every
// parameter the field had still stands in the one line that replaces them.
void CMailParser::MergeHeaderRange(CMailHeaderRange& range, const char* field) {
  const int bodyLines = static_cast<int>(m_strBodyLines.GetSize());
  if (!range.IsComplete() || !range.IsBefore(bodyLines) || range.m_nStartLine > range.m_nEndLine) return;
  CString composed = range.Compose(m_strBodyLines);
  if (composed.IsEmpty()) return;
  for (int i = range.m_nEndLine + 1; i < bodyLines; ++i) composed += m_strBodyLines[i];
  for (int i = bodyLines - 1; i >= range.m_nStartLine; --i) {
    EntryTrace("CMailParser::ProcMultiPartHeader() : %s - RemoveAt strBodyLines[%d/%d]", field, i,
               static_cast<int>(m_strBodyLines.GetSize()));
    m_strBodyLines.RemoveAt(i);
    ++range.m_nRemovedLines;
  }
  m_strBodyLines.Add(composed);
  EntryTrace("CMailParser::ProcMultiPartHeader() : %s - Add strBodyLines[%d]", field,
             static_cast<int>(m_strBodyLines.GetUpperBound()));
  --range.m_nRemovedLines;
  EntryTrace("CMailParser::ProcMultiPartHeader() : %s - reducedBodyLine=%d", field, range.m_nRemovedLines);
  // A range merges once; the lines it named are gone.
  range.m_strReplacement.Empty();
}

BOOL CMailParser::LineProcMultiPartHeaderAttachment() {
  CMailInfo& mail = *m_pMailInfo;
  CString name = !m_strPartFileName.IsEmpty() ? m_strPartFileName : m_strName;
  m_strPartFileName.Empty();
  m_strName.Empty();
  if (name.IsEmpty()) return FALSE;
  mail.EditExtras().m_strAttachmentFileNames.Add(name);
  auto* file = new CAttachmentFile;
  file->m_strName = CAttachmentFile::BuildDescriptor(CString(m_strPartType), CString(m_strPartSubType),
                                                     CString(m_strPartEncoding), CString(m_strPartCharset), name);
  mail.EditExtras().m_AttachmentFileArray.Add(file);
  pAttachmentFile = file;
  const int dot = name.ReverseFind(L'.');
  if (dot > 0 && name.GetLength() - dot >= 3) {
    const int kind = GetArchiveKindFromFileName(name);
    if (kind != kArchiveKindNone) m_nArchiveKind = kind;
  }
  return TRUE;
}

// Only the archive listing and the macro test at the attachment's end read
// the decoded bytes, and only those of a Base64 part of their kinds.
static bool IsDecodedDataRead(int archiveKind, UINT encoding) {
  if (encoding != static_cast<UINT>(kEncodingBase64)) return false;
  switch (archiveKind) {
    case kArchiveKindZip:
    case kArchiveKindRar:
    case kArchiveKind7z:
    case kArchiveKindWord:
    case kArchiveKindExcel:
      return true;
    default:
      return false;
  }
}

void CMailParser::LineProcAttachmentLine(CMultiPartInfo* part) {
  if (m_nPartState == MULTIPART_PART_BODY && m_bPartApplication && m_bAttachmentBuffered &&
      !m_strBodyLines.IsEmpty() && IsDecodedDataRead(m_nArchiveKind, part->m_uEncoding)) {
    // Decoded where the data is held when there is room; else through the
    // reused line buffer and an append.
    const std::string_view text = m_strLine.view();
    if (BYTE* room = m_memDecoded.Room(Base64DecodedBound(text.size()))) {
      const size_t written = DecodeBase64Into(text, false, room);
      if (written != 0) m_memDecoded.CommitRoom(written);
    } else {
      std::string& bytes = m_strAttachmentBytes;
      bytes.clear();
      DecodeBase64Append(text, false, bytes);
      // A refused append marks the buffer failed; the listing at the end
      // then finds no data rather than a part of it.
      if (!bytes.empty()) (void)m_memDecoded.AppendBytes(bytes);
    }
  }
  std::string_view bytes = m_strLine.view();
  if (IsAsciiText(bytes)) {
    // The common case, Base64 or other 7-bit lines: stored as they came.
    if (!bytes.empty() && bytes.back() == '\r') bytes.remove_suffix(1);
    AddCurrentLineBytes(bytes, true);
    return;
  }
  CString line(m_strLine);
  if (!line.IsEmpty() && line[line.GetLength() - 1] == L'\r') line.Truncate(line.GetLength() - 1);
  m_strBodyLines.Add(line);
}

void CMailParser::LineProcAttachmentVba(CMultiPartInfo* part) {
  CMailInfo& mail = *m_pMailInfo;
  if (!m_bPartApplication || part->m_uEncoding != static_cast<UINT>(kEncodingBase64)) return;
  // A part without a name of its own has no buffer of its own: the data
  // there, and the last name, belong to the attachment before it.
  if (!m_bAttachmentBuffered) return;
  if (mail.Extras().m_strAttachmentFileNames.IsEmpty()) return;
  const int owner = static_cast<int>(mail.Extras().m_strAttachmentFileNames.GetUpperBound());
  if (m_memDecoded.HasFailed()) {
    SysTrace("CMailParser::LineProcAttachmentVba() - the decoded data is incomplete, [%s] is not looked into",
             mail.Extras().m_strAttachmentFileNames[owner]);
    return;
  }
  switch (m_nArchiveKind) {
    case kArchiveKindZip:
    case kArchiveKindRar:
    case kArchiveKind7z:
      ListArchiveEntryNames(m_nArchiveKind, mail, m_memDecoded, owner);
      break;
    case kArchiveKindWord:
    case kArchiveKindExcel:
      if (HasMacroProject(m_nArchiveKind, m_memDecoded)) mail.EditExtras().m_strAttachmentFileNames[owner] += L"!";
      break;
    default:
      break;
  }
}
