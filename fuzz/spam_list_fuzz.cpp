// libFuzzer target for the spam list file reader: the bytes as a list file
// (UTF-16LE, with or without the mark), every entry read, written again,
// read back, and matched against a small mail. Seeds: tests/fixtures/spam.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_targets.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/spam_judge.h"
#include "mailmodel/spam_mail.h"
#include "platform/archive.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"

int FuzzSpamList(const uint8_t* data, size_t size) {
  BeginFuzzInput();
  // Error boxes of damaged input go nowhere.
  AfxSetExceptionReporter([](const CString&, UINT) { return 0; });

  size_t skip = (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) ? 2 : 0;
  CMemFile file(data + skip, static_cast<UINT>(size - skip));
  std::vector<std::unique_ptr<CSpamMail>> entries;
  try {
    CArchive ar(&file, CArchive::load);
    CSpamListReader reader(ar);
    for (int n = 0; n < 10000; ++n) {
      auto entry = std::make_unique<CSpamMail>();
      if (!entry->ReadSpamMail(reader)) break;
      entries.push_back(std::move(entry));
    }
  } catch (CException&) {
    // the reader reports; nothing may escape but the class library's own
  }

  CMailInfo mail;
  mail.m_strFrom = L"Sender <spam@example.com>";
  mail.ExtractFromAddress();
  mail.m_strSubject = L"a special offer: 50% off";
  mail.m_strBodyLines.Add(L"buy now");
  mail.m_strBodyLines.Add(L"\x200B hidden \x3042\x30AB 123");
  mail.EditExtras().m_strAttachmentFileNames.Add(L"a.exe!");
  for (auto& entry : entries) {
    CSpamJudge::MatchesEntry(mail, entry.get());
    // What was read is written and read again without loss of lines.
    CMemFile out;
    {
      CArchive ar(&out, CArchive::store);
      entry->WriteSpamMail(ar);
    }
    out.SeekToBegin();
    CArchive ar(&out, CArchive::load);
    CSpamListReader reader(ar);
    CSpamMail back;
    back.ReadSpamMail(reader);
  }
  return 0;
}
