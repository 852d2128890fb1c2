/*
 * Checks the rules of the new-arrival page on its model alone, with fakes for sound and program
 * starts and a set of paths standing in for the disk. Load takes the stored settings into the
 * model, check and edit calls change it there, and Save writes it back and flags programs whose
 * entry changed. Load has to come first, as Save does nothing before it. The last two tests cover
 * the free functions that set up a file picker and decide what follows when it closes.
 */
#include "settings/prop_page_new_arrival.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "controls/select_file.h"
#include "core/main_wnd_messages.h"
#include "platform/message_loop.h"
#include "platform/window.h"
#include "tests/support/fake_new_mail_ports.h"

namespace {

// Counts stops and records the played paths. A sound never ends by itself here: playing stays true
// until StopSound or until a test clears it, which lets a test pose as another source of sound.
// The last owner window is kept so that a test can send it the end-of-sound message.
class FakeArrivalSound : public IArrivalSoundTest {
 public:
  bool IsSoundPlaying() override { return playing; }
  void StopSound() override {
    ++stops;
    playing = false;
  }
  void PlayFile(const CString& path, HWND owner) override {
    played.push_back(path);
    lastOwner = owner;
    playing = true;
  }
  bool playing = false;
  int stops = 0;
  std::vector<CString> played;
  HWND lastOwner = nullptr;
};

// Mixes set and cleared checks so that a swapped or dropped field shows up.
CActionSettings StoredAction() {
  CActionSettings a;
  a.m_bMonitor = TRUE;
  a.m_bBalloon = TRUE;
  a.m_bMessage = FALSE;
  a.m_bDisp = FALSE;
  a.m_bSound = TRUE;
  a.m_bMailer = FALSE;
  a.m_bApp = TRUE;
  // Holds a list position rather than a yes or no, so 2 must come through loading and saving
  // unchanged.
  a.m_bDispStealFocus = 2;
  a.m_strSoundFile = L"/snd/new.oga";
  a.m_strMailerFile = L"/usr/bin/mailer";
  a.m_strAppFile = L" /usr/bin/notify";  // a leading blank, as typed
  // The quotes hold a blank inside one argument: this has to split into -compose and a b, not into
  // three parts.
  a.m_strMailerArg = L"-compose \"a b\"";
  return a;
}

struct ArrivalFixture {
  CActionSettings settings = StoredAction();
  FakeArrivalSound sound;
  FakeRunner runner;
  std::set<CString> files = {L"/snd/new.oga", L"/usr/bin/mailer", L"/usr/bin/notify", L"/home/u/note.txt"};
  // Declared last because it is built from the members above. The file check captures this, so the
  // fixture must stay where it was created. A test changes settings before Load to vary the start.
  CPropPageNewArrivalModel model{sound, runner, [this](const CString& p) { return files.count(p) > 0; }};
};

TEST(PropPageNewArrival, EachSettingsButtonAndTheListFollowTheirCheckBox) {
  ArrivalFixture f;
  f.model.Load(f.settings);
  struct Row {
    int check, dependent;
  };
  for (const Row& r : {Row{kIdcArrivalBalloon, kIdcArrivalBalloonSetting},
                       Row{kIdcArrivalMessage, kIdcArrivalMessageSetting},
                       Row{kIdcArrivalDisp, kIdcArrivalStealFocus}}) {
    for (bool on : {true, false}) {
      f.model.SetCheck(r.check, on);
      EXPECT_EQ(f.model.IsEnabled(r.dependent), on) << r.dependent;
    }
  }
  // The other checks steer nothing.
  f.model.SetCheck(kIdcArrivalSound, false);
  EXPECT_TRUE(f.model.IsEnabled(kIdcArrivalSoundFile));
}

TEST(PropPageNewArrival, InitThenSaveUnchangedStoresAndFlagsNothing) {
  ArrivalFixture f;
  const CActionSettings before = f.settings;
  // Save before Load must report no change and leave the stored settings alone, or a page that was
  // never shown would overwrite them with blanks.
  EXPECT_FALSE(f.model.Save(f.settings));  // not initialised: nothing
  f.model.Load(f.settings);
  EXPECT_TRUE(f.model.GetCheck(kIdcArrivalMonitor));
  EXPECT_FALSE(f.model.GetCheck(kIdcArrivalDisp));
  EXPECT_EQ(f.model.m_nStealFocus, 2);
  // The edit text keeps its leading blank. Trimming it on load would make an untouched page look
  // changed.
  EXPECT_EQ(f.model.GetEditText(kArrivalRowApp), CString(L" /usr/bin/notify"));
  EXPECT_FALSE(f.model.Save(f.settings));
  EXPECT_FALSE(f.model.IsProgramChanged());
  EXPECT_EQ(f.settings.m_strAppFile, before.m_strAppFile);
  EXPECT_EQ(f.settings.m_bDispStealFocus, before.m_bDispStealFocus);
}

TEST(PropPageNewArrival, SaveWritesEveryControlAndFlagsTheProgramsThatChanged) {
  ArrivalFixture f;
  f.model.Load(f.settings);
  f.model.SetCheck(kIdcArrivalDisp, true);
  f.model.SetCheck(kIdcArrivalMonitor, false);
  f.model.m_nStealFocus = 0;
  f.model.OnEditChange(kArrivalRowSound, L"  /snd/other.wav");
  f.model.OnEditChange(kArrivalRowMailer, L"/usr/bin/othermailer");
  // The list is disabled while the list check is off, and still saved.
  f.model.SetCheck(kIdcArrivalDisp, false);
  EXPECT_TRUE(f.model.Save(f.settings));
  EXPECT_EQ(f.settings.m_bDisp, FALSE);
  EXPECT_EQ(f.settings.m_bMonitor, FALSE);
  EXPECT_EQ(f.settings.m_bDispStealFocus, 0);
  EXPECT_EQ(f.settings.m_strSoundFile, CString(L"  /snd/other.wav"));  // as shown
  EXPECT_EQ(f.settings.m_strMailerFile, CString(L"/usr/bin/othermailer"));
  // Only the mailer's path differs from the stored one, so its flag is 1 while the app's stays 0.
  EXPECT_EQ(f.model.m_bMailerChanged, 1);
  EXPECT_EQ(f.model.m_bAppChanged, 0);
  EXPECT_TRUE(f.model.IsProgramChanged());
}

TEST(PropPageNewArrival, AProgramsToolbarOptionChangedInItsDialogFlagsItWithAnUnchangedPath) {
  ArrivalFixture f;
  f.model.Load(f.settings);
  // Marks the row as the program's own dialog would. Save finds no difference in the page's values
  // and returns false, yet it must keep this flag, so callers need to look at both results.
  f.model.SetRowChanged(kArrivalRowApp, 1);
  EXPECT_FALSE(f.model.Save(f.settings));  // nothing of the page's own changed
  EXPECT_EQ(f.model.m_bAppChanged, 1);
  EXPECT_EQ(f.model.m_bMailerChanged, 0);
}

TEST(PropPageNewArrival, AFileRowShowsItsTestAndSettingsButtonsOnlyForAnExistingFile) {
  ArrivalFixture f;
  f.settings.m_strSoundFile = L"/snd/missing.oga";
  f.model.Load(f.settings);
  EXPECT_FALSE(f.model.Row(kArrivalRowSound).m_bFileExists);
  EXPECT_TRUE(f.model.Row(kArrivalRowMailer).m_bFileExists);
  // Leading blanks are not part of the path tested.
  EXPECT_TRUE(f.model.Row(kArrivalRowApp).m_bFileExists);
  // The result does not tell whether the file exists: it is true for /snd/new.og too, which is not
  // in the set. The row's flag is what follows each keystroke, from missing to present and back to
  // missing for an empty field.
  EXPECT_TRUE(f.model.OnEditChange(kArrivalRowSound, L"/snd/new.og"));
  EXPECT_FALSE(f.model.Row(kArrivalRowSound).m_bFileExists);
  EXPECT_TRUE(f.model.OnEditChange(kArrivalRowSound, L"/snd/new.oga"));
  EXPECT_TRUE(f.model.Row(kArrivalRowSound).m_bFileExists);
  EXPECT_TRUE(f.model.OnEditChange(kArrivalRowSound, L""));
  EXPECT_FALSE(f.model.Row(kArrivalRowSound).m_bFileExists);
}

TEST(PropPageNewArrival, TypingIntoTheSoundFieldStopsATestSoundAndOtherFieldsDoNot) {
  ArrivalFixture f;
  f.model.Load(f.settings);
  ASSERT_TRUE(f.model.Test(kArrivalRowSound));
  EXPECT_EQ(f.sound.played, (std::vector<CString>{L"/snd/new.oga"}));
  // Editing another row while the sound plays must leave the count at 0. Only the edit of the
  // sound row below raises it to 1.
  f.model.OnEditChange(kArrivalRowMailer, L"/usr/bin/x");
  EXPECT_EQ(f.sound.stops, 0);
  f.model.OnEditChange(kArrivalRowSound, L"/snd/new.og");
  EXPECT_EQ(f.sound.stops, 1);
  EXPECT_FALSE(f.sound.playing);
}

TEST(PropPageNewArrival, TestButtonsStartProgramsWithAnArgumentVectorAndDoNothingWhenEmpty) {
  ArrivalFixture f;
  f.settings.m_strAppArg = L"--flag";
  f.model.Load(f.settings);
  EXPECT_TRUE(f.model.Test(kArrivalRowMailer));
  EXPECT_TRUE(f.model.Test(kArrivalRowApp));  // the leading blank is no part of the program
  // This path exists but is a document, so it is opened and not started. The --flag argument is
  // dropped, as the recorded open call shows.
  f.model.OnEditChange(kArrivalRowApp, L"/home/u/note.txt");
  EXPECT_TRUE(f.model.Test(kArrivalRowApp));  // no program: the desktop opens it
  // A field of blanks counts as empty once trimmed, so Test returns false and nothing is added to
  // the three recorded calls.
  f.model.OnEditChange(kArrivalRowApp, L"   ");
  f.model.OnEditChange(kArrivalRowSound, L"");
  EXPECT_FALSE(f.model.Test(kArrivalRowApp));
  EXPECT_FALSE(f.model.Test(kArrivalRowSound));
  EXPECT_EQ(f.runner.calls, (std::vector<CString>{L"start [/usr/bin/mailer] [-compose] [a b]",
                                                  L"start [/usr/bin/notify] [--flag]", L"open [/home/u/note.txt]"}));
  EXPECT_TRUE(f.sound.played.empty());
}

TEST(PropPageNewArrival, TheEndOfATestSoundReachesThePageAndClosingStopsOnlyItsOwnSound) {
  CTestMessageLoop loop;
  ArrivalFixture f;
  int finished = 0;
  f.model.SetSoundFinishedHandler([&] { ++finished; });
  f.model.Load(f.settings);
  // The arrival's own sound is not the page's to stop.
  f.sound.playing = true;
  f.model.StopTestSound();
  EXPECT_EQ(f.sound.stops, 0);
  f.sound.playing = false;

  ASSERT_TRUE(f.model.Test(kArrivalRowSound));
  // The page passes a window of its own as owner. The end message is posted to it, and the loop
  // must run before the handler can be called.
  ASSERT_NE(f.sound.lastOwner, nullptr);
  ::PostMessage(f.sound.lastOwner, WM_COMMAND, kCmdSoundEnded, 0);
  loop.RunUntilIdle();
  EXPECT_EQ(finished, 1);
  // The end message did not change the fake, which still reports playing. This time the sound came
  // from the page's Test, so it is stopped and the count goes from 0 to 1.
  f.model.StopTestSound();
  EXPECT_EQ(f.sound.stops, 1);
}

TEST(PropPageNewArrival, ThePickersOpenOnTheirFolderWithTheirFilterAndOnlyTheSoundHasAReset) {
  struct Row {
    int row;
    const wchar_t* folder;
    const wchar_t* firstPattern;
    const wchar_t* title;
    bool reset;
  };
  for (const Row& r : {Row{kArrivalRowSound, L"/usr/share/sounds/", L"*.oga;*.ogg;*.wav;*.mp3;*.mid;*.avi",
                           L"サウンドの選択", true},
                       Row{kArrivalRowMailer, L"/usr/bin/", L"*", L"メールソフトの選択", false},
                       Row{kArrivalRowApp, L"/usr/bin/", L"*", L"アプリケーションの選択", false}}) {
    // Each row gets the same sound path, yet the two program rows must still open in /usr/bin/ and
    // not in the sound folder.
    const CNewArrivalBrowse b = NewArrivalBrowseOf(r.row, L"/usr/share/sounds/x.oga");
    const std::vector<CFileFilterEntry> entries = SplitFileFilter(b.filter);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().pattern, CString(r.firstPattern)) << r.row;
    // The last entry takes every file, names without a dot too.
    EXPECT_EQ(entries.back().pattern, CString(L"*")) << r.row;
    EXPECT_EQ(b.startFolder, CString(r.folder));
    EXPECT_EQ(b.title, CString(r.title));
    // The default value and the preview verb come together: both are set for the sound row and
    // both are empty for the programs.
    EXPECT_EQ(!b.defaultValue.IsEmpty(), r.reset);
    EXPECT_EQ(!b.previewVerb.IsEmpty(), r.reset);
  }
  // The default sound file is selected by the sound filter.
  EXPECT_EQ(FindFilterIndex(NewArrivalBrowseOf(kArrivalRowSound, L"").filter, L"oga", true), 1);
}

TEST(PropPageNewArrival, APickerTakesItsChoiceReopensOnTheDefaultAfterResetAndOtherwiseChangesNothing) {
  const CArrivalBrowseStep ok = AfterArrivalBrowse(EArrivalBrowseEnd::Ok, L"/snd/b.wav", L"/snd/def.oga");
  EXPECT_TRUE(ok.setText);
  EXPECT_EQ(ok.text, CString(L"/snd/b.wav"));
  EXPECT_FALSE(ok.reopen);
  // Reset does not touch the field. It asks for the picker to open again on the default file, and
  // the text changes only if that second round ends with OK.
  const CArrivalBrowseStep reset = AfterArrivalBrowse(EArrivalBrowseEnd::Reset, L"", L"/snd/def.oga");
  EXPECT_FALSE(reset.setText);
  EXPECT_TRUE(reset.reopen);
  EXPECT_EQ(reset.reopenName, CString(L"/snd/def.oga"));
  // A path is passed although the picker was cancelled, to show that it is ignored.
  const CArrivalBrowseStep cancel = AfterArrivalBrowse(EArrivalBrowseEnd::Cancel, L"/x", L"/snd/def.oga");
  EXPECT_FALSE(cancel.setText);
  EXPECT_FALSE(cancel.reopen);
}

}  // namespace
