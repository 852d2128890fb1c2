// The spam list window's document: its entry operations and their undo
// history (with who owns an entry that left both lists), the view-state
// file, and the import and export of entry files.
#include "spameditor/mail_address_editor_doc.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/safe_file.h"
#include "mailmodel/spam_mail.h"
#include "spameditor/entry_file_text.h"
#include "tests/spameditor/fake_editor_host.h"
#include "tests/spameditor/fake_tree_control.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/recording_app_services.h"

namespace {

// Stands in for the window the document reports to. It keeps just the last status text but counts
// the other two calls, so a test can tell one request from several.
class RecordingDocView : public IMailAddressEditorDocView {
 public:
  void SetStatusText(const CString& text) override { status = text; }
  void PostReapplyFilters() override { ++reapplies; }
  void SelectMarkedRows() override { ++markedSelections; }
  CString status;
  int reapplies = 0;
  int markedSelections = 0;
};

// Encodes low byte first, so "j" (U+006A) becomes 6A 00 and "す" (U+3059) becomes 59 30. Only the
// low 16 bits of a character are written and no surrogate pairs are made, so the text passed in
// must stay within U+FFFF.
std::string Utf16Le(const std::wstring& text, bool bom = true) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (wchar_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return out;
}

// Binary mode keeps CR LF and zero bytes as they are on disk, which the byte-for-byte comparisons
// need. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Drives a real document over fake lists, a fake tree control and a recording view. A test usually
// fills the lists first, then calls Open to build the tree from them, then changes entries through
// the document and looks at the lists, the tree and the row texts.
class DocFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The delay is a static setting that outlives the fixture, so TearDown has to put 1000 back
    // for the tests that run afterwards.
    CSafeFile::SetRetryDelay(0);
    doc = std::make_unique<CMailAddressEditorDoc>(host);
    // Attached before the special nodes are set up, because Text later looks up their rows in this
    // control by m_hItem.
    doc->Tree().SetControl(&control);
    doc->Tree().SetRowSink(&rows);
    doc->Tree().InitSpecialNodes();
    doc->AddView(&view);
  }
  void TearDown() override {
    // Destroys the document while the control, sink, view and lists it points to still exist. One
    // test also calls TearDown by hand and then empties the list, which needs the tree to be gone
    // by then.
    doc.reset();
    CSafeFile::SetRetryDelay(1000);
  }

  // Puts the entry straight into the list, past the document, so there is no undo record for it.
  // Call it before Open, which is what brings the entry into the tree.
  CSpamMail* InList(const wchar_t* address, int type = kSpamTypeBlack) {
    auto* entry = new CSpamMail;
    entry->SetAddress(CString(address));
    entry->m_nType = type;
    host.spam.AddEntry(entry, false);
    return entry;
  }
  // The entry belongs to no list yet. The caller has to hand it on to the document or to a list,
  // or it leaks.
  static CSpamMail* New(const wchar_t* address, int type = kSpamTypeBlack) {
    auto* entry = new CSpamMail;
    entry->SetAddress(CString(address));
    entry->m_nType = type;
    return entry;
  }
  void Open() { doc->LoadView(envPath); }
  // Yields nullptr when no entry is filed under the domain, which the tests use to check that an
  // emptied node has gone. Takes the full name, such as "example.jp", although that row's text is
  // just "example".
  CMailAddressTreeNode* Domain(const wchar_t* d) { return doc->Tree().Root().FindDomainNode(CString(d), false); }
  // The node is dereferenced unchecked, so pass a domain only where it must exist.
  CString Text(const CMailAddressTreeNode* node) { return control.At(node->m_hItem).text; }

  RecordingAppServices app;
  FakeEditorHost host;  // before the document: it outlives it
  CFakeTreeControl control;
  CFakeRowSink rows;
  RecordingDocView view;
  std::unique_ptr<CMailAddressEditorDoc> doc;
  // Initialised from app.dir, so app has to stay declared above it.
  CString envPath = app.dir.wfile("SpmTree.env");
};

// An entry added and undone belongs to its record; a new change discards
// the record and with it the entry (the leak checker sees it otherwise).
TEST_F(DocFixture, ANewChangeAfterAnUndoDiscardsTheUndoneAdd) {
  InList(L"old@example.jp");
  Open();
  CSpamMail* added = New(L"new@example.com");
  doc->AddEntry(added, true, true, false, 1, true);
  EXPECT_TRUE(host.spam.Contains(added));
  EXPECT_EQ(doc->Tree().GetCurrent(), &doc->Tree().Root());  // no node holds .com yet
  EXPECT_EQ(Text(Domain(L"com")), CString(L"com  (1)"));

  doc->OnUndo();
  EXPECT_FALSE(host.spam.Contains(added));
  EXPECT_EQ(Domain(L"com"), nullptr);
  EXPECT_TRUE(doc->CanRedo());
  // The undo must reset links to the removed entry exactly once; the assertion also guards the
  // index below.
  ASSERT_EQ(host.linkResets.size(), 1u);
  EXPECT_EQ(host.linkResets[0], added);

  doc->OnRedo();
  EXPECT_TRUE(host.spam.Contains(added));
  EXPECT_EQ(view.reapplies, 1);  // a redone add re-applies the filters
  doc->OnUndo();

  // The undone add is pending removal from the list: the list frees it
  // after its re-judgement, not the record now.
  doc->AddEntry(New(L"other@example.org"), true, true, false, 1, true);
  EXPECT_FALSE(doc->CanRedo());
  // One record, not two: the new add took the place of the undone one instead of being appended
  // after it.
  EXPECT_EQ(doc->Undo().GetSize(), 1);
  EXPECT_TRUE(added->m_bDeleteOnUnlink);
}

TEST_F(DocFixture, ADroppedUndoneAddIsFreedOnceNothingRefersToIt) {
  Open();
  CSpamMail* added = New(L"draft@example.com");
  doc->AddEntry(added, true, false, false, 1, true);  // not yet in the list
  doc->UndoLastGroup(false);
  // The entry is gone after this call, so the test must not touch the pointer again.
  doc->DropUndoneRecord();  // no list knows it: freed at once (LSan)
  EXPECT_EQ(doc->Undo().GetSize(), 0);
  EXPECT_FALSE(doc->CanRedo());
}

// A group holding different kinds is replayed record by record, each by
// its own kind, both ways.
TEST_F(DocFixture, AMixedGroupReplaysEachRecordByItsKind) {
  CSpamMail* toTrash = InList(L"a@example.jp");
  CSpamMail* toRemove = InList(L"b@example.jp");
  Open();
  doc->BeginUndoGroup();
  // Recording alone is not enough to change the lists; ApplyRecordedGroup below carries out both
  // records.
  doc->RecordUndo(kUndoMoveToTrash, toTrash, nullptr);
  doc->RecordUndo(kUndoRemove, toRemove, nullptr);
  doc->EndUndoGroup();
  doc->ApplyRecordedGroup(true);
  EXPECT_TRUE(host.removed.Contains(toTrash));
  EXPECT_TRUE(toTrash->m_bRemovedEntry);
  // A removed entry is in neither list, yet the undo below brings the same object back, so it has
  // to stay alive while only its undo record refers to it.
  EXPECT_FALSE(host.spam.Contains(toRemove));
  EXPECT_FALSE(host.removed.Contains(toRemove));
  EXPECT_EQ(Text(&doc->Tree().Trash()), CString(L"ゴミ箱  (1)"));
  EXPECT_EQ(Domain(L"jp"), nullptr);

  doc->OnUndo();
  EXPECT_TRUE(host.spam.Contains(toTrash));
  EXPECT_FALSE(toTrash->m_bRemovedEntry);
  EXPECT_TRUE(host.spam.Contains(toRemove));
  EXPECT_EQ(Text(Domain(L"example.jp")), CString(L"example  (2)"));
  EXPECT_EQ(Text(&doc->Tree().Trash()), CString(L"ゴミ箱  (0)"));
  // A single undo went back over both records, since they were recorded as one group.
  EXPECT_EQ(doc->Undo().GetPosition(), 0);
}

TEST_F(DocFixture, MovingToTheTrashAndBackKeepsTheViewReferences) {
  CSpamMail* white = InList(L"friend@example.jp", kSpamTypeWhite);
  Open();
  EXPECT_EQ(doc->Tree().WhiteList().m_nCount, 1);
  doc->MoveToTrash(white, true, true, false, 1, true);
  EXPECT_EQ(doc->Tree().WhiteList().m_nCount, 0);
  EXPECT_EQ(doc->Tree().Trash().m_nCount, 1);
  doc->OnUndo();
  EXPECT_EQ(doc->Tree().WhiteList().m_nCount, 1);
  EXPECT_EQ(doc->Tree().Trash().m_nCount, 0);
  EXPECT_TRUE(host.spam.Contains(white));
}

// The domain shown loses its last entry to the trash: it goes from the
// tree, and what is shown is what is left above it, also when the move is
// undone and done again; the lists then go with the trash's entries still
// pending in the spam list.
TEST_F(DocFixture, TheDomainShownGoesWithItsLastEntryAndItsParentIsShown) {
  CSpamMail* only = InList(L"a@only.example.jp");
  InList(L"b@example.jp");
  Open();
  doc->Tree().SelectTreeNode(Domain(L"only.example.jp"));
  ASSERT_EQ(doc->Tree().GetCurrent(), Domain(L"only.example.jp"));
  // In the second round the new move discards the first round's undone record. The entry is back
  // in the spam list by then, so it must survive that and be movable again.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(doc->MoveToTrash(only, true, true, false, 1, true));
    EXPECT_EQ(Domain(L"only.example.jp"), nullptr);
    EXPECT_EQ(doc->Tree().GetCurrent(), Domain(L"example.jp")) << round;
    doc->OnUndo();
    ASSERT_NE(Domain(L"only.example.jp"), nullptr);
    doc->Tree().SelectTreeNode(Domain(L"only.example.jp"));
  }
  EXPECT_TRUE(doc->MoveToTrash(only, true, true, false, 1, true));
  EXPECT_TRUE(host.removed.Contains(only));
}

TEST_F(DocFixture, ReplacingKeepsOrMovesTheNodeByDomain) {
  CSpamMail* old = InList(L"a@example.jp");
  Open();
  // Same domain as the entry it replaces, so the node under jp stays. The later replacement moves
  // to example.com, which empties jp and creates com.
  CSpamMail* sameDomain = New(L"b@example.jp");
  EXPECT_TRUE(doc->ReplaceEntry(old, sameDomain, true, true, false, 1, true));
  EXPECT_TRUE(host.spam.Contains(sameDomain));
  EXPECT_FALSE(host.spam.Contains(old));
  CSpamMail* otherDomain = New(L"b@example.com");
  EXPECT_TRUE(doc->ReplaceEntry(sameDomain, otherDomain, true, true, false, 1, true));
  EXPECT_EQ(Domain(L"jp"), nullptr);
  EXPECT_EQ(Text(Domain(L"com")), CString(L"com  (1)"));
  doc->OnUndo();
  doc->OnUndo();
  // Compares pointers: the undo restores the original object, not a copy, after two replacements
  // undone in reverse order.
  EXPECT_TRUE(host.spam.Contains(old));
  EXPECT_EQ(Text(Domain(L"example.jp")), CString(L"example  (1)"));
  EXPECT_EQ(Domain(L"com"), nullptr);
}

// --- the view-state file ----------------------------------------------------------

TEST_F(DocFixture, TheViewStateFileIsReadAndWrittenByteForByte) {
  InList(L"a@mail.example.jp");
  InList(L"b@example.com");
  const std::string path = app.dir.file("SpmTree.env");
  // The lines name the expanded rows, and the last line names the selected one. Here the root, jp
  // and example.jp are expanded, and example.jp appears again because it is selected.
  const std::string bytes = Utf16Le(L"すべてのドメイン\r\njp\r\nexample.jp\r\nexample.jp\r\n");
  WriteBytes(path, bytes);
  Open();
  EXPECT_EQ(doc->Tree().GetCurrent(), Domain(L"example.jp"));
  EXPECT_TRUE(control.At(Domain(L"jp")->m_hItem).expanded);
  EXPECT_TRUE(control.At(Domain(L"example.jp")->m_hItem).expanded);
  EXPECT_FALSE(control.At(Domain(L"com")->m_hItem).expanded);
  // A whole read is no broken load.
  EXPECT_EQ(app.LogBytes(AppLog::System).find("incomplete"), std::string::npos) << app.LogBytes(AppLog::System);

  // Unchanged: not rewritten.
  WriteBytes(path, "sentinel");
  // The file on disk now differs from the collected lines and is still left alone, so the
  // comparison is with the state loaded earlier, not with the file's present content.
  EXPECT_TRUE(doc->SaveEnvFile(envPath, doc->CollectEnvLines()));
  EXPECT_EQ(ReadBytes(path), "sentinel");

  // Changed: written whole, mark and CR LF on every line.
  control.SetExpanded(Domain(L"example.jp")->m_hItem, false);
  doc->Tree().SelectTreeNode(&doc->Tree().Trash());
  EXPECT_TRUE(doc->SaveEnvFile(envPath, doc->CollectEnvLines()));
  // Collapsing example.jp drops its line, while jp stays expanded. The last line now names the
  // trash as the selected node.
  EXPECT_EQ(ReadBytes(path), Utf16Le(L"すべてのドメイン\r\njp\r\nゴミ箱\r\n"));
}

TEST_F(DocFixture, AViewStateNamingAGoneDomainSelectsTheRoot) {
  const struct {
    const char* name;
    std::string bytes;
    bool write;
  } cases[] = {
      {"gone domain", Utf16Le(L"jp\r\nnowhere.example\r\n"), true},
      {"empty line", Utf16Le(L"\r\n"), true},
      {"no mark", Utf16Le(L"jp\r\nexample.jp\r\n", false), true},
      {"missing file", std::string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    // The host outlives the document, so the previous case's entry has to be cleared here. This
    // comes after TearDown, when no tree node points at the entry any more.
    host.spam.RemoveAll(true);
    SetUp();
    InList(L"a@example.jp");
    if (c.write) {
      WriteBytes(app.dir.file("SpmTree.env"), c.bytes);
    } else {
      // The directory is shared by all cases, so the file of the case before would otherwise be
      // read.
      std::remove(app.dir.file("SpmTree.env").c_str());
    }
    Open();
    // Just this case ends in a domain that exists. In "gone domain" jp is present, but the last
    // line decides the selection. The check goes by the case's name, so renaming the case changes
    // what is expected.
    const bool named = std::string(c.name) == "no mark";
    EXPECT_EQ(doc->Tree().GetCurrent(), named ? Domain(L"example.jp") : &doc->Tree().Root());
  }
}

// --- import and export ------------------------------------------------------------

std::wstring EntryFile(std::initializer_list<const wchar_t*> lines) {
  std::wstring text = L"\\V4.57\r\n";
  for (const wchar_t* line : lines) text += std::wstring(line) + L"\r\n";
  return text;
}

TEST_F(DocFixture, AnImportIsOneUndoStepAndSkipsWhatTheListHad) {
  InList(L"known@example.jp");
  Open();
  // Selected so that the undo has a place to return to; the import itself moves the selection to
  // the root.
  doc->Tree().SelectTreeNode(Domain(L"example.jp"));
  const std::string path = app.dir.file("import.txt");
  // The list is checked as it stood before the import: the known address is skipped, while the
  // repeated one is new both times. That gives 2 entries, 1 duplicate and 1 + 2 = 3 in the list.
  WriteBytes(path, Utf16Le(EntryFile({L"known@example.jp;;;;;;", L"twice@Example.COM;;;;;;",
                                      L"twice@Example.COM;;;;;;"})));
  const CEntryFileResult result = doc->ImportFile(app.dir.wfile("import.txt"));
  ASSERT_TRUE(result.ok) << CStringA(result.error).GetString();
  EXPECT_EQ(result.entries, 2);  // two equal entries of one file both go in
  EXPECT_EQ(result.duplicates, 1);
  EXPECT_EQ(view.status, CString(L"2件のエントリを読み込みました（重複する1件を除く）"));
  EXPECT_EQ(host.spam.GetSize(), 3);
  EXPECT_EQ(Text(Domain(L"example.com")), CString(L"example  (2)"));  // filed lower-cased
  EXPECT_EQ(doc->Tree().GetCurrent(), &doc->Tree().Root());

  doc->OnUndo();
  EXPECT_EQ(host.spam.GetSize(), 1);
  EXPECT_EQ(Domain(L"com"), nullptr);
  EXPECT_EQ(doc->Tree().GetCurrent(), Domain(L"example.jp"));  // selected again
}

TEST_F(DocFixture, AnImportReadsUtf8AndRefusesWhatItCannotRead) {
  Open();
  // Each readable case uses its own address, so none is skipped as a duplicate of an earlier one.
  // The last case needs its explicit length of 5 because the literal holds a zero byte: the mark,
  // one whole unit and half of another.
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
    int entries;
  } cases[] = {
      {"UTF-16LE with mark", Utf16Le(EntryFile({L"a@example.jp;;;;;;コメント"})), true, 1},
      {"UTF-16LE without mark", Utf16Le(EntryFile({L"b@example.jp;;;;;;"}), false), true, 1},
      {"UTF-8 with mark", "\xEF\xBB\xBF\\V4.57\r\nc@example.jp;;;;;;\xE6\x97\xA5\r\n", true, 1},
      {"UTF-8 without mark", "\\V4.57\nd@example.jp;;;;;;\n", true, 1},
      {"neither", "\\V4.57\r\ne@example.jp;;;;;;\x82\xA0\r\n", false, 0},  // Shift_JIS
      {"odd UTF-16", std::string("\xFF\xFE\x41\x00\x42", 5), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Entries of earlier cases stay in the list, so each case is measured by its growth. A refused
    // file must add nothing.
    const int before = static_cast<int>(host.spam.GetSize());
    WriteBytes(app.dir.file("in.txt"), c.bytes);
    const CEntryFileResult result = doc->ImportFile(app.dir.wfile("in.txt"));
    EXPECT_EQ(result.ok, c.ok);
    EXPECT_EQ(result.entries, c.entries);
    EXPECT_EQ(static_cast<int>(host.spam.GetSize()), before + c.entries);
    if (!c.ok) {
      EXPECT_FALSE(result.error.IsEmpty());
    }
  }
  CSpamMail* utf8 = host.spam.FindByAddress(CString(L"c@example.jp"));
  ASSERT_NE(utf8, nullptr);
  // The three bytes E6 97 A5 are the UTF-8 form of U+65E5, so the comment was decoded and not
  // taken over byte by byte.
  EXPECT_EQ(utf8->m_strComment, CString(L"日"));
}

TEST_F(DocFixture, AnExportWritesTheSpamListOnlyAndKeepsTheOldFileOnFailure) {
  InList(L"a@example.jp");
  CSpamMail* gone = New(L"trash@example.jp");
  host.removed.AddEntry(gone, false);
  Open();
  const std::string path = app.dir.file("out.txt");
  const CEntryFileResult result = doc->ExportEntries(app.dir.wfile("out.txt"), false);
  ASSERT_TRUE(result.ok);
  EXPECT_EQ(result.entries, 1);
  EXPECT_EQ(view.status, CString(L"1件のエントリを保存しました"));
  const std::string bytes = ReadBytes(path);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  const CEntryFileText text = DecodeEntryFileText(bytes);
  ASSERT_GE(text.lines.size(), 2u);
  EXPECT_EQ(text.lines[0], CString(L"\\V4.57"));
  // 13 characters are the 12 of the address and the semicolon after it; the remaining fields are
  // not checked here.
  EXPECT_EQ(text.lines[1].Left(13), CString(L"a@example.jp;"));
  // Searches the raw bytes for "trash" in UTF-16LE. The length of 10 is needed because the pattern
  // would otherwise end at its first zero byte.
  EXPECT_EQ(bytes.find(std::string("t\0r\0a\0s\0h\0", 10)), std::string::npos);

  // A write that fails part way: the export fails and the file written
  // before stays as it was.
  CEntryFileResult failed;
  {
    // The logs would fail (and wait to try again) under the limit too.
    app.sysLog = app.userLog = false;
    // The mark and the first line with its CR LF already take 2 + 16 = 18 bytes, so the export
    // cannot fit. The block ends the limit before the results are checked, which is why the result
    // is declared outside it.
    FileSizeLimit limit(8);
    failed = doc->ExportEntries(app.dir.wfile("out.txt"), false);
  }
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.error.IsEmpty());
  EXPECT_EQ(ReadBytes(path), bytes);
}

}  // namespace
