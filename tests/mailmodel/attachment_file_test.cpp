/*
 * Runs attachment saving and opening from end to end: a mail is built in memory, handed to
 * SaveAttachmentFiles, OpenAttachment or OpenAttachmentFile, and judged by the files left on disk
 * and by what a fake UI recorded. The helpers at the top encode bytes and describe MIME parts,
 * which MakeMultipartMail turns into body lines plus two arrays, names and records, that must stay
 * aligned by index. The fixture gives each test a fresh folder, services and UI, whose answers are
 * scripted by setting fields before the call. The last tests check the record itself: descriptor,
 * stored bytes and copying.
 */
#include "mailmodel/attachment_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailmodel/attachment_parser.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/memory.h"
#include "platform/folders.h"
#include "tests/mailmodel/archive_bytes.h"
#include "tests/support/fake_attachment_ui.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Utf8(const CString& s) { return std::string(ToUtf8(s).GetString()); }

// Uses lstat, not stat, so a symbolic link counts as existing even when its target does not.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// Packs three bytes into 24 bits and reads them back as four 6-bit digits: "abc" is 0x616263 and
// gives "YWJj". The casts to unsigned char matter, because a signed char of 0x80 or more would be
// sign-extended and spoil the bits above it.
std::string Base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap round to a huge number for inputs
  // shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(v >> k) & 63];
  }
  // One or two bytes are left over. Two give three digits and "=", one gives two digits and "==":
  // "d" is 0x640000 here and becomes "ZA==".
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Base64 lines of 76 characters, as mailers write them.
std::vector<std::string> Base64Lines(const std::string& bytes) {
  const std::string all = Base64(bytes);
  std::vector<std::string> lines;
  // 76 is a multiple of four, so each full line holds whole groups, 57 bytes of data. The 256
  // bytes of AllBytes make 344 digits, four full lines and one of 40. Empty input gives no line at
  // all.
  for (size_t i = 0; i < all.size(); i += 76) lines.push_back(all.substr(i, 76));
  return lines;
}

// Holds each byte value once, so a save that treated NUL, CR, LF or bytes above 0x7F as text would
// change the result.
std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}


// One body part of a multipart mail. Leaving listedName null puts the part in the body without a
// name or a record, which is how text parts and nameless attachments are set up.
struct Part {
  std::vector<std::string> header;
  std::vector<std::string> body;
  std::vector<std::string> rawLines;  // kept in the attachment record (text attachments)
  const wchar_t* listedName = nullptr;  // the name the full parser listed, if any
  // False ends the mail inside this part, with no delimiter after it.
  bool endBoundary = true;
};

// A stored multipart mail as the full parser leaves it: header and body
// lines, the attachment names and records.
void MakeMultipartMail(CMailInfo& mail, const std::vector<Part>& parts) {
  mail.m_strHeaderLines.Add(L"Subject: attachments");
  mail.m_strHeaderLines.Add(L"Content-Type: multipart/mixed;");
  // A folded header: the leading tab makes this line continue the one before. The boundary must
  // match the delimiter lines written below, which are the same text after two hyphens.
  mail.m_strHeaderLines.Add(L"\tboundary=\"=_b\"");
  mail.m_strContentType = L"multipart";
  mail.m_strContentSubType = L"mixed";
  mail.m_bMultiPart = TRUE;
  // Text before the first delimiter belongs to no part, so it must not be counted or saved as one.
  mail.m_strBodyLines.Add(L"preamble");
  for (const Part& part : parts) {
    mail.m_strBodyLines.Add(L"--=_b");
    for (const auto& line : part.header) mail.m_strBodyLines.Add(FromUtf8(CStringA(line.c_str())));
    // The empty line ends the part's header; whatever follows is content, even if it looks like
    // header lines.
    mail.m_strBodyLines.Add(L"");
    for (const auto& line : part.body) mail.m_strBodyLines.Add(FromUtf8(CStringA(line.c_str())));
    // Name and record are added together, so one index means the same attachment in both arrays.
    // Parts that are not listed add neither, so that index can differ from the part's place in the
    // body.
    if (part.listedName) {
      mail.EditExtras().m_strAttachmentFileNames.Add(part.listedName);
      auto* file = new CAttachmentFile;
      // The record holds a descriptor, not a bare name: one.bin is stored as
      // x/y;filename="one.bin".
      file->m_strName = CString(L"x/y;filename=\"") + part.listedName + L"\"";
      for (const auto& line : part.rawLines) file->Add(CStringA(line.c_str()));
      mail.EditExtras().m_AttachmentFileArray.Add(file);
    }
    // Returns at once, so a part without its end delimiter must be the last in the list; later
    // ones would be dropped.
    if (!part.endBoundary) return;
  }
  mail.m_strBodyLines.Add(L"--=_b--");
}

// Puts the name in both Content-Type and Content-Disposition but leaves listedName null. The
// caller has to set it for the attachment to get a record.
Part BinaryPart(const char* name, const std::string& bytes, const char* type = "application/octet-stream") {
  Part p;
  p.header = {std::string("Content-Type: ") + type + "; name=\"" + name + "\"",
              std::string("Content-Disposition: attachment; filename=\"") + name + "\"",
              "Content-Transfer-Encoding: base64"};
  p.body = Base64Lines(bytes);
  return p;
}

// A plain text part with no name, so it takes a place in the body but none among the attachments.
Part TextPart(const char* text) {
  Part p;
  p.header = {"Content-Type: text/plain; charset=us-ascii"};
  p.body = {text};
  return p;
}

class AttachmentTest : public ::testing::Test {
 protected:
  AttachmentTest() {
    ui.pickedFolder = CString(FromUtf8(CStringA(dir.path().c_str())));
    ui.saveDir = ui.pickedFolder;
    // The Downloads folder is only named here, not created. Tests that find a file in it therefore
    // also show that opening makes the folder when it is missing.
    ui.openFolder = FromUtf8(CStringA(dir.file("Downloads/").c_str()));
    ui.desktop = ui.pickedFolder;
  }
  std::string InFolder(const std::string& name) const { return dir.file(name); }

  RecordingAppServices app;
  TempDir dir;
  FakeAttachmentUi ui;
};

// --- names from a mail never steer a path -----------------------------------------------------

TEST_F(AttachmentTest, SafeFileNames) {
  struct Row {
    std::wstring name;
    const wchar_t* safe;
  };
  // Only the part after the last slash or backslash counts, leading dots and trailing dots or
  // blanks go, and nothing left means "noname". Control and direction characters are removed,
  // while reserved punctuation turns into "_". U+202E would make a viewer show "fdp.exe" reversed,
  // like a PDF. It is joined on as a separate piece because a hex escape swallows the hex digits
  // after it, here the f and d of "fdp".
  const Row rows[] = {
      {L"report.pdf", L"report.pdf"},
      {L"../../x", L"x"},
      {L"/etc/passwd", L"passwd"},
      {L"a\\b", L"b"},
      {L"C:\\Users\\me\\evil.exe", L"evil.exe"},
      {L"..", L"noname"},
      {L"...hidden", L"hidden"},
      {L".bashrc", L"bashrc"},
      {L"", L"noname"},
      {L"dir/", L"noname"},
      {std::wstring(L"evil") + L'\x01' + L'\x1B' + L"[31mname.txt", L"evil[31mname.txt"},
      {std::wstring(L"invoice") + L'\x202E' + L"fdp.exe", L"invoicefdp.exe"},
      {L"a<b>c:d\"e|f?g*h.txt", L"a_b_c_d_e_f_g_h.txt"},
      {L"name. . .", L"name"},
      {L"日本語の資料.docx", L"日本語の資料.docx"},
      {L"tab\tand\nnewline.txt", L"tabandnewline.txt"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(MakeSafeFileName(row.name.c_str()), row.safe) << Utf8(row.name.c_str());
  }
  // Long names are cut to the system's limit and keep their extension.
  const CString longName = CString(std::wstring(300, L'あ').c_str()) + L".exe";
  // The limit is in UTF-8 bytes, not characters: 300 of these letters take three bytes each, 900
  // in all, so the cut has to be measured after conversion.
  const CString cut = MakeSafeFileName(longName);
  EXPECT_LE(ToUtf8(cut).GetLength(), kMaxSafeFileNameBytes);
  EXPECT_EQ(cut.Right(4), L".exe");
}

TEST_F(AttachmentTest, HostileNamesAreSavedInsideTheChosenFolder) {
  // Two levels down, so that any escape upwards would land inside the
  // test's own folder, where it can be looked for.
  ASSERT_EQ(mkdir(dir.file("outer").c_str(), 0700), 0);
  // The trailing slash is needed, since the checks below append file names directly to this
  // string.
  const std::string inner = dir.file("outer/inner/");
  ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
  ui.pickedFolder = FromUtf8(CStringA(inner.c_str()));
  CMailInfo mail;
  std::vector<Part> parts;
  for (const char* name : {"../../x", "/etc/passwd", "a\\b", "ctrl\x01\x7Fname.txt"}) {
    // Each file's data contains its own attachment name, so a mix-up between attachments shows in
    // the content and not only in the file names.
    Part p = BinaryPart(name, std::string("data of ") + name);
    // Stays null so that MakeMultipartMail adds no records; the loop below adds them, in the same
    // order as the parts.
    p.listedName = nullptr;
    parts.push_back(p);
  }
  MakeMultipartMail(mail, parts);
  // The names as the full parser lists them.
  for (const wchar_t* n : {L"../../x", L"/etc/passwd", L"a\\b", L"ctrl\x01\x7Fname.txt"}) {
    mail.EditExtras().m_strAttachmentFileNames.Add(n);
    mail.EditExtras().m_AttachmentFileArray.Add(new CAttachmentFile);
  }
  SaveAttachmentFiles(mail, ui);
  EXPECT_TRUE(ui.warnings.empty());
  EXPECT_EQ(ReadFileBytes(inner + "x"), "data of ../../x");
  EXPECT_EQ(ReadFileBytes(inner + "passwd"), "data of /etc/passwd");
  EXPECT_EQ(ReadFileBytes(inner + "b"), "data of a\\b");
  EXPECT_EQ(ReadFileBytes(inner + "ctrlname.txt"), std::string("data of ctrl\x01\x7Fname.txt"));
  // From outer/inner, "../../x" would end up in the test's folder and a single step up would end
  // up in outer, so both places are looked at.
  EXPECT_FALSE(Exists(dir.file("x")));
  EXPECT_FALSE(Exists(dir.file("outer/x")));
}

// --- saving ----------------------------------------------------------------------------------------

std::vector<Part> ThreeAttachments() {
  // The "hello" part comes first without a record, so attachment 0 is the second part of the body.
  // This keeps the tests from passing when records and parts are matched by position alone.
  Part one = BinaryPart("one.bin", AllBytes());
  one.listedName = L"one.bin";
  Part two;
  two.header = {"Content-Type: text/plain; charset=us-ascii; name=\"two.txt\"",
                "Content-Disposition: attachment; filename=\"two.txt\"", "Content-Transfer-Encoding: quoted-printable"};
  two.body = {"line one continued", "second=line"};  // shown decoded
  // These are the encoded lines the save has to decode. The final "=" joins the first two, "=3D"
  // stands for "=", and the two blanks at the end are dropped, which gives "line one continued",
  // CR LF, "second=line".
  two.rawLines = {"line one=", " continued", "second=3Dline  "};
  two.listedName = L"two.txt";
  Part three = BinaryPart("three.pdf", "%PDF-1.4\n%%EOF\n", "application/pdf");
  three.listedName = L"three.pdf";
  return {TextPart("hello"), one, two, three};
}

TEST_F(AttachmentTest, SaveAllWritesEveryAttachmentDecoded) {
  CMailInfo mail;
  MakeMultipartMail(mail, ThreeAttachments());
  ui.saveDir = L"/no/such/folder/";
  SaveAttachmentFiles(mail, ui);
  // The picker is shown all the names in list order, joined with a comma and a blank.
  EXPECT_EQ(ui.pickText, L"one.bin, two.txt, three.pdf");
  EXPECT_EQ(ui.pickStart, ui.desktop);  // a folder that is gone falls back
  EXPECT_EQ(ReadFileBytes(InFolder("one.bin")), AllBytes());
  // Quoted-printable: soft breaks join, hard breaks are CR LF, trailing
  // blanks are padding.
  EXPECT_EQ(ReadFileBytes(InFolder("two.txt")), "line one continued\r\nsecond=line");
  EXPECT_EQ(ReadFileBytes(InFolder("three.pdf")), "%PDF-1.4\n%%EOF\n");
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_TRUE(ui.warnings.empty());
  // The chosen folder is remembered for the next save, with its separator added.
  EXPECT_EQ(ui.saveDir, WithTrailingSeparator(ui.pickedFolder));
  // A completed choice of folder raises this flag; FolderPickerCancelSavesNothing expects it to
  // stay clear after a cancel.
  EXPECT_EQ(app.SaveFlags() & 2u, 2u);
  EXPECT_NE(app.LogBytes(AppLog::System).find("> CMailInfo::SaveAttachmentFiles()... count=3"), std::string::npos);
}

TEST_F(AttachmentTest, ExistingFilesAreAskedAboutOnceThenSavedUnderAnotherName) {
  CMailInfo mail;
  MakeMultipartMail(mail, ThreeAttachments());
  WriteFileBytes(InFolder("one.bin"), "mine");
  WriteFileBytes(InFolder("three.pdf"), "also mine");
  SaveAttachmentFiles(mail, ui);
  // Two files clash but there is one question, naming both. After a yes, each clashing file gets
  // its own save-as request.
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_EQ(ui.asked[0],
            L"同名のファイルが存在しています．\r\n上書き・別名・別の場所で保存しますか？\r\n\r\none.bin, three.pdf");
  EXPECT_EQ(ui.saveAsNames, (std::vector<CString>{L"one.bin", L"three.pdf"}));
  // The extension is passed without its dot.
  EXPECT_EQ(ui.saveAsExtensions, (std::vector<CString>{L"bin", L"pdf"}));
  // The fake answers with a "renamed-" path, so the user's own file must be left as it was.
  EXPECT_EQ(ReadFileBytes(InFolder("one.bin")), "mine");
  EXPECT_EQ(ReadFileBytes(InFolder("renamed-one.bin")), AllBytes());
  EXPECT_EQ(ReadFileBytes(InFolder("renamed-three.pdf")), "%PDF-1.4\n%%EOF\n");
  EXPECT_EQ(ReadFileBytes(InFolder("two.txt")), "line one continued\r\nsecond=line");
}

// The questions are requests: the command returns with each one asked and
// goes on only when its answer comes; nothing is written before the last.
TEST_F(AttachmentTest, EachAnswerResumesTheSaveAndNothingIsWrittenBefore) {
  CMailInfo mail;
  MakeMultipartMail(mail, ThreeAttachments());
  WriteFileBytes(InFolder("one.bin"), "mine");
  // When deferred, the fake keeps a question in pending until AnswerPending is called, which lets
  // the test look at the disk between the answers.
  ui.deferred = true;
  SaveAttachmentFiles(mail, ui);
  ASSERT_EQ(ui.pending.size(), 1u);  // the folder
  EXPECT_TRUE(ui.asked.empty());
  ASSERT_TRUE(ui.AnswerPending());
  ASSERT_EQ(ui.pending.size(), 1u);  // the existing file, asked once
  ASSERT_EQ(ui.askedQuestions, (std::vector<AttachmentQuestion>{AttachmentQuestion::ReplaceExisting}));
  // two.txt clashes with nothing, yet it has to wait as well: writing starts only once every path
  // is settled.
  EXPECT_FALSE(Exists(InFolder("two.txt")));
  ASSERT_TRUE(ui.AnswerPending());
  ASSERT_EQ(ui.pending.size(), 1u);  // its other path
  EXPECT_EQ(ui.saveAsNames, (std::vector<CString>{L"one.bin"}));
  EXPECT_FALSE(Exists(InFolder("two.txt")));
  ASSERT_TRUE(ui.AnswerPending());
  EXPECT_TRUE(ui.pending.empty());
  EXPECT_EQ(ReadFileBytes(InFolder("one.bin")), "mine");
  EXPECT_EQ(ReadFileBytes(InFolder("renamed-one.bin")), AllBytes());
  EXPECT_EQ(ReadFileBytes(InFolder("two.txt")), "line one continued\r\nsecond=line");
  EXPECT_EQ(ui.asked.size(), 1u);
}

TEST_F(AttachmentTest, AFolderQuestionLeftUnansweredOrCancelledSavesNothing) {
  CMailInfo mail;
  MakeMultipartMail(mail, ThreeAttachments());
  ui.deferred = true;
  // This is the answer given later by AnswerPending, so the one test covers both the unanswered
  // and the cancelled question.
  ui.pickOk = false;
  SaveAttachmentFiles(mail, ui);
  // Unanswered (the window went): nothing is written.
  EXPECT_FALSE(Exists(InFolder("one.bin")));
  ASSERT_TRUE(ui.AnswerPending());
  EXPECT_TRUE(ui.pending.empty());
  EXPECT_FALSE(Exists(InFolder("one.bin")));
  EXPECT_FALSE(Exists(InFolder("two.txt")));
  EXPECT_TRUE(ui.asked.empty());
}

TEST_F(AttachmentTest, ARiskyFileIsAskedAboutOnceAfterItIsChosen) {
  CMailInfo mail;
  Part one = BinaryPart("a.pdf", "first");
  one.listedName = L"a.pdf";
  Part two = BinaryPart("setup.exe", "MZ");
  two.listedName = L"setup.exe";
  MakeMultipartMail(mail, {one, two});
  ui.deferred = true;
  // The selection counts from zero, so this picks setup.exe. The warning can only come after this
  // answer, because a.pdf would need none.
  ui.selection = 1;
  OpenAttachment(mail, ui);
  ASSERT_EQ(ui.pending.size(), 1u);  // which one
  ASSERT_TRUE(ui.AnswerPending());
  ASSERT_EQ(ui.pending.size(), 1u);  // the warning
  EXPECT_EQ(ui.askedQuestions, (std::vector<AttachmentQuestion>{AttachmentQuestion::OpenRisky}));
  EXPECT_TRUE(ui.opened.empty());
  ASSERT_TRUE(ui.AnswerPending());
  EXPECT_TRUE(ui.pending.empty());
  EXPECT_EQ(ui.asked.size(), 1u);
  ASSERT_EQ(ui.opened.size(), 1u);
  EXPECT_EQ(ui.opened[0], ui.openFolder + L"setup.exe");
}

TEST_F(AttachmentTest, CancelSkipsTheExistingOnesAndStillWritesTheRest) {
  CMailInfo mail;
  MakeMultipartMail(mail, ThreeAttachments());
  WriteFileBytes(InFolder("one.bin"), "mine");
  WriteFileBytes(InFolder("three.pdf"), "also mine");
  // Declines the question about existing files, so no save-as request may follow.
  ui.answer = false;
  SaveAttachmentFiles(mail, ui);
  EXPECT_EQ(ui.asked.size(), 1u);
  EXPECT_TRUE(ui.saveAsNames.empty());
  EXPECT_EQ(ReadFileBytes(InFolder("one.bin")), "mine");
  EXPECT_EQ(ReadFileBytes(InFolder("three.pdf")), "also mine");
  EXPECT_EQ(ReadFileBytes(InFolder("two.txt")), "line one continued\r\nsecond=line");
  // Leaving out files the user declined is not a failure, so there is no warning.
  EXPECT_TRUE(ui.warnings.empty());
}

TEST_F(AttachmentTest, UnpaddedBase64KeepsItsLastBytes) {
  CMailInfo mail;
  Part part = BinaryPart("abcd.bin", "");
  // "ZA" carries 12 bits: the first eight are "d" and the other four are zero filler. A decoder
  // that waits for full groups of four would lose this byte.
  part.body = {"YWJj", "ZA"};  // "abc", then "d" without its "=="
  part.listedName = L"abcd.bin";
  MakeMultipartMail(mail, {part});
  SaveAttachmentFiles(mail, ui);
  EXPECT_EQ(ReadFileBytes(InFolder("abcd.bin")), "abcd");
}

TEST_F(AttachmentTest, FolderPickerCancelSavesNothing) {
  CMailInfo mail;
  MakeMultipartMail(mail, ThreeAttachments());
  ui.pickOk = false;
  SaveAttachmentFiles(mail, ui);
  EXPECT_FALSE(Exists(InFolder("one.bin")));
  EXPECT_EQ(app.SaveFlags() & 2u, 0u);
}

TEST_F(AttachmentTest, EmbeddedMessageIsSavedWithItsLines) {
  CMailInfo mail;
  Part message;
  message.header = {"Content-Type: message/rfc822"};
  // These header-like lines are the content of the part, as its own header ended at the empty line
  // before them. The empty line among them has to survive too.
  message.body = {"From: a@example.com", "Subject: inner", "", "inner body"};
  message.listedName = L"noname";
  MakeMultipartMail(mail, {TextPart("see attached"), message});
  SaveAttachmentFiles(mail, ui);
  // Lines are joined with CR LF and none is added after the last one.
  EXPECT_EQ(ReadFileBytes(InFolder("noname")), "From: a@example.com\r\nSubject: inner\r\n\r\ninner body");
}

TEST_F(AttachmentTest, DataThatCouldNotBeDecodedWholeIsNeverWritten) {
  CMailInfo mail;
  MakeMultipartMail(mail, ThreeAttachments());
  // No memory and no folder for the buffer's temporary file.
  const ULONGLONG previous = CMemory::GetCommitLimit();
  CMemory::SetCommitLimit(1);
  app.dataDir = L"/no/such/data/dir/";
  SaveAttachmentFiles(mail, ui);
  CMemory::SetCommitLimit(previous);
  EXPECT_FALSE(Exists(InFolder("one.bin")));
  EXPECT_FALSE(Exists(InFolder("three.pdf")));
  ASSERT_FALSE(ui.warnings.empty());
  EXPECT_EQ(ui.warnings.back(), L"添付ファイルが保存できませんでした．");
}

// --- opening ---------------------------------------------------------------------------------------------

void MakeSinglePartPdf(CMailInfo& mail, const std::string& bytes) {
  // With a single part the mail's own header describes the attachment and the whole body is its
  // data. That is why m_strEncoding is set on the mail here, while multipart mails carry the
  // encoding in each part's header.
  mail.m_strHeaderLines.Add(L"Content-Type: application/pdf; name=\"a.pdf\"");
  mail.m_strHeaderLines.Add(L"Content-Transfer-Encoding: base64");
  mail.m_strContentType = L"application";
  mail.m_strContentSubType = L"pdf";
  mail.m_strEncoding = L"base64";
  for (const auto& line : Base64Lines(bytes)) mail.m_strBodyLines.Add(CString(CStringA(line.c_str())));
  mail.EditExtras().m_strAttachmentFileNames.Add(L"a.pdf");
  auto* file = new CAttachmentFile;
  file->m_strName = L"/;filename=\"a.pdf\"";
  mail.EditExtras().m_AttachmentFileArray.Add(file);
}

TEST_F(AttachmentTest, SinglePartPdfOpensFromTheDownloadsFolder) {
  // 216 bytes make 288 Base64 digits, so the data runs over four lines and decoding has to carry
  // on across line ends.
  const std::string pdf = "%PDF-1.4\n" + std::string(200, 'x') + "\n%%EOF\n";
  CMailInfo mail;
  MakeSinglePartPdf(mail, pdf);
  OpenAttachment(mail, ui);
  EXPECT_TRUE(ui.listed.empty());  // one attachment: no selection dialog
  EXPECT_TRUE(ui.asked.empty());
  EXPECT_TRUE(ui.warnings.empty());
  ASSERT_EQ(ui.opened.size(), 1u);
  EXPECT_EQ(ui.opened[0], ui.openFolder + L"a.pdf");
  EXPECT_EQ(ReadFileBytes(dir.file("Downloads/a.pdf")), pdf);
  struct stat st {};
  ASSERT_EQ(stat(dir.file("Downloads/a.pdf").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode. Only the owner may read or write the opened
  // copy.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AttachmentTest, OpeningNeverReplacesAFileOfTheSameName) {
  CMailInfo mail;
  MakeSinglePartPdf(mail, "new");
  // Created by hand because a file must already be there before the command runs.
  ASSERT_EQ(mkdir(dir.file("Downloads").c_str(), 0700), 0);
  WriteFileBytes(dir.file("Downloads/a.pdf"), "the user's own");
  OpenAttachment(mail, ui);
  EXPECT_EQ(ReadFileBytes(dir.file("Downloads/a.pdf")), "the user's own");
  // The number goes before the extension, so the copy still opens as a PDF.
  EXPECT_EQ(ReadFileBytes(dir.file("Downloads/a (2).pdf")), "new");
  ASSERT_EQ(ui.opened.size(), 1u);
  // The path handed over for opening must be the new copy; opening a.pdf would show the user's
  // older file instead.
  EXPECT_EQ(ui.opened[0], ui.openFolder + L"a (2).pdf");
}

TEST_F(AttachmentTest, RiskyAttachmentsAreAskedAboutFirst) {
  struct Row {
    const wchar_t* name;
    const wchar_t* inside;  // a name found in the archive, or null
    bool asked;
    const wchar_t* shown;
  };
  // The zip rows are risky only because of a name found inside them. The "!" at the end of a
  // listed name is a mark, taken off before the name is shown, so the question reads report.doc.
  const Row rows[] = {
      {L"setup.exe", nullptr, true, L"setup.exe"},
      {L"files.zip", L"tool/run.exe", true, L"files.zip"},
      {L"report.doc!", nullptr, true, L"report.doc"},
      {L"report.docm!", nullptr, false, nullptr},  // not risky by its ending
      {L"macro.zip", L"word/vbaProject.bin", true, L"macro.zip"},
      {L"launcher.desktop", nullptr, true, L"launcher.desktop"},
      {L"a.b", nullptr, false, nullptr},
  };
  for (const Row& row : rows) {
    // A new UI for each row starts the recorded lists empty, so the counts below belong to that
    // row alone.
    FakeAttachmentUi rowUi;
    rowUi.openFolder = ui.openFolder;
    rowUi.answer = false;
    CMailInfo mail;
    mail.m_strContentType = L"application";
    mail.m_strEncoding = L"base64";
    // Decodes to three zero bytes, enough data for the rows that are opened without a question.
    mail.m_strBodyLines.Add(L"AAAA");
    mail.EditExtras().m_strAttachmentFileNames.Add(row.name);
    mail.EditExtras().m_AttachmentFileArray.Add(new CAttachmentFile);
    if (row.inside) {
      mail.EditExtras().m_strArchiveFileNames.Add(row.inside);
      // Runs parallel to the archive names: entry 0 here says that the inner file belongs to
      // attachment 0.
      mail.EditExtras().m_nArchiveFileOwners.Add(0);
    }
    OpenAttachmentFile(mail, 0, rowUi);
    ASSERT_EQ(rowUi.asked.size(), row.asked ? 1u : 0u) << Utf8(row.name);
    if (row.asked) {
      EXPECT_EQ(rowUi.asked[0],
                CString(L"この添付ファイルを開くとプログラムが実行される可能性があります．開いてよろしいですか？\r\n\r\n") +
                    row.shown);
      EXPECT_EQ(rowUi.askedQuestions[0], AttachmentQuestion::OpenRisky);
      EXPECT_TRUE(rowUi.opened.empty()) << Utf8(row.name);  // Cancel ends the command
    } else {
      EXPECT_EQ(rowUi.opened.size(), 1u) << Utf8(row.name);
    }
  }
}

TEST_F(AttachmentTest, TwoOrMoreAttachmentsAreChosenFromAList) {
  CMailInfo mail;
  Part one = BinaryPart("a.pdf", "first");
  one.listedName = L"a.pdf";
  Part two = BinaryPart("report.doc", "second", "application/msword");
  two.listedName = L"report.doc!";
  MakeMultipartMail(mail, {one, two});
  // Minus one stands for leaving the list without a choice, so nothing is opened.
  ui.selection = -1;
  OpenAttachment(mail, ui);
  // The list shows report.doc without the mark its stored name ends with.
  EXPECT_EQ(ui.listed, (std::vector<CString>{L"a.pdf", L"report.doc"}));
  EXPECT_TRUE(ui.opened.empty());

  ui.selection = 0;
  OpenAttachment(mail, ui);
  ASSERT_EQ(ui.opened.size(), 1u);
  EXPECT_EQ(ReadFileBytes(dir.file("Downloads/a.pdf")), "first");
}

TEST_F(AttachmentTest, AttachmentCutShortIsNotOpened) {
  CMailInfo mail;
  Part one = BinaryPart("a.pdf", "first");
  one.listedName = L"a.pdf";
  Part two = BinaryPart("b.pdf", "second part that was cut");
  two.listedName = L"b.pdf";
  two.endBoundary = false;
  MakeMultipartMail(mail, {one, two});
  // Index 1 goes straight to the truncated part. Without a delimiter after it there is no telling
  // whether its data is complete, so it is refused with a warning even if the bytes present would
  // decode.
  OpenAttachmentFile(mail, 1, ui);
  EXPECT_TRUE(ui.opened.empty());
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_EQ(ui.warnings[0], L"添付ファイルがオープンできませんでした．");
}

TEST_F(AttachmentTest, NamelessAttachmentsDoNotShiftTheNumbers) {
  CMailInfo mail;
  Part nameless;
  nameless.header = {"Content-Type: application/octet-stream", "Content-Disposition: attachment",
                     "Content-Transfer-Encoding: base64"};
  nameless.body = Base64Lines("nameless");
  Part named = BinaryPart("b.pdf", "named");
  named.listedName = L"b.pdf";
  MakeMultipartMail(mail, {nameless, named});
  // Index 0 counts listed attachments. The nameless part comes first in the body but has no
  // record, so 0 has to lead to b.pdf.
  OpenAttachmentFile(mail, 0, ui);
  ASSERT_EQ(ui.opened.size(), 1u);
  EXPECT_EQ(ReadFileBytes(dir.file("Downloads/b.pdf")), "named");
}

TEST_F(AttachmentTest, AnotherAttachmentIsNeverOpenedInThePlaceOfTheOneAskedFor) {
  CMailInfo mail;
  Part part = BinaryPart("evil.exe", "MZ");
  MakeMultipartMail(mail, {part});
  mail.EditExtras().m_strAttachmentFileNames.Add(L"harmless.txt");  // a record that does not match the mail
  mail.EditExtras().m_AttachmentFileArray.Add(new CAttachmentFile);
  // By position, record 0 would lead to evil.exe. The names have to agree as well, or the user
  // would open something other than what was listed.
  OpenAttachmentFile(mail, 0, ui);
  EXPECT_TRUE(ui.opened.empty());
  EXPECT_EQ(ui.warnings.size(), 1u);
}

TEST_F(AttachmentTest, SinglePartTextAttachmentUsesItsRawLines) {
  CMailInfo mail;
  mail.m_strHeaderLines.Add(L"Content-Type: text/plain; charset=us-ascii; name=\"notes.txt\"");
  mail.m_strContentType = L"text";
  mail.m_strContentSubType = L"plain";
  // Differs from the record's lines on purpose, so the saved file shows which of the two sources
  // was used.
  mail.m_strBodyLines.Add(L"decoded for display");
  mail.EditExtras().m_strAttachmentFileNames.Add(L"notes.txt");
  auto* file = new CAttachmentFile;
  file->Add("first line");
  file->Add("second line");
  mail.EditExtras().m_AttachmentFileArray.Add(file);
  SaveAttachmentFiles(mail, ui);
  EXPECT_EQ(ReadFileBytes(InFolder("notes.txt")), "first line\r\nsecond line");

  // Two records for a single-part text mail: nothing can be told apart.
  mail.EditExtras().m_AttachmentFileArray.Add(new CAttachmentFile);
  // Cleared so that the count below covers the second command only.
  ui.warnings.clear();
  OpenAttachmentFile(mail, 0, ui);
  ASSERT_EQ(ui.warnings.size(), 1u);
  EXPECT_EQ(ui.warnings[0], L"添付ファイルがオープンできませんでした．");
}

TEST_F(AttachmentTest, DesktopRiskyNames) {
  struct Row {
    const wchar_t* name;
    BOOL risky;
  };
  // Case does not matter, a trailing "!" is ignored, and "sh" without a dot has no extension and
  // so is harmless by name.
  const Row rows[] = {{L"x.desktop", TRUE}, {L"INSTALL.SH", TRUE}, {L"tool.AppImage", TRUE}, {L"app.jar", TRUE},
                      {L"doc.pdf", FALSE},  {L"sh", FALSE},        {L"x.py!", TRUE}};
  for (const Row& row : rows) EXPECT_EQ(IsRiskyToOpenHere(row.name), row.risky) << Utf8(row.name);
}

// --- the record -------------------------------------------------------------------------------------------

TEST_F(AttachmentTest, DescriptorPieces) {
  // Empty encoding or charset pieces are left out whole, label included, but the slash between
  // type and subtype stays even when both are empty.
  EXPECT_EQ(CAttachmentFile::BuildDescriptor(L"text", L"plain", L"quoted-printable", L"utf-8", L"a.txt"),
            L"text/plain;encoding=quoted-printable;charset=utf-8;filename=\"a.txt\"");
  EXPECT_EQ(CAttachmentFile::BuildDescriptor(L"application", L"pdf", L"base64", L"", L"b.pdf"),
            L"application/pdf;encoding=base64;filename=\"b.pdf\"");
  EXPECT_EQ(CAttachmentFile::BuildDescriptor(L"", L"", L"", L"", L"c"), L"/;filename=\"c\"");
  EXPECT_EQ(StripMacroMark(L"report.doc!"), L"report.doc");
  EXPECT_EQ(StripMacroMark(L"plain"), L"plain");
}

TEST_F(AttachmentTest, RecordRoundTripsAndACutRecordIsDamage) {
  CAttachmentFile file;
  file.m_strName = L"text/plain;filename=\"日本.txt\"";
  file.Add("line 1");
  // The first two bytes are not valid UTF-8, so the line only survives if it is stored as raw
  // bytes and never converted.
  file.Add(CStringA("\x82\xA0 raw bytes"));
  const std::string bytes = StoreToBytes([&](CArchive& ar) { file.Serialize(ar); });
  // The expected bytes are built separately: the wide name, the line count, then each narrow line.
  // A change of layout is caught this way even if storing and loading still agree with each other.
  ByteWriter expected;
  expected.Wide(L"text/plain;filename=\"日本.txt\"").Count(2).Narrow("line 1").Narrow("\x82\xA0 raw bytes");
  EXPECT_EQ(bytes, expected.str());

  CAttachmentFile loaded;
  LoadFromBytes(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
  EXPECT_EQ(loaded.m_strName, file.m_strName);
  ASSERT_EQ(loaded.GetSize(), 2);
  EXPECT_EQ(loaded[1], file[1]);

  // A record the file ends inside is not complete, and neither is the file.
  CAttachmentFile cut;
  // Three bytes less cuts into the second line's text, while the count before it still promises
  // two lines.
  EXPECT_THROW(LoadFromBytes(bytes.substr(0, bytes.size() - 3), [&](CArchive& ar) { cut.Serialize(ar); }),
               CArchiveException);
  EXPECT_NE(app.LogBytes(AppLog::System).find("CAttachmentFile loading was terminated because of EOF"),
            std::string::npos);
  // The lines read whole stay as they were read; the cut one is no line.
  ASSERT_EQ(cut.GetSize(), 1);
  EXPECT_EQ(cut[0], "line 1");
}

TEST_F(AttachmentTest, ArrayCopiesDeeply) {
  CAttachmentFileArray a;
  auto* file = new CAttachmentFile;
  file->m_strName = L"x";
  file->Add("l");
  a.Add(file);
  CAttachmentFileArray b;
  // The target already holds a record, so the size of 1 below shows that assignment replaces the
  // old contents rather than adding to them.
  b.Add(new CAttachmentFile);
  b = a;
  ASSERT_EQ(b.GetSize(), 1);
  // The pointers must differ: with a shared record, a change made through one array would show up
  // in the other.
  EXPECT_NE(b[0], a[0]);
  EXPECT_EQ(b[0]->m_strName, L"x");
  EXPECT_EQ(b[0]->GetSize(), 1);
}

}  // namespace
