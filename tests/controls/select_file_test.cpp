// The file picker's rules: the filter chosen for the current value's
// extension, where the dialog opens, and the path it hands back.
#include "controls/select_file.h"

#include <gtest/gtest.h>

namespace {

const wchar_t* kSoundFilter = L"サウンド (*.wav;*.mid)|*.wav;*.mid|MP3 (*.mp3)|*.MP3|すべてのファイル (*.*)|*.*||";

TEST(SelectFile, TheFilterIndexComesFromTheExtension) {
  const struct {
    const wchar_t* filter;
    const wchar_t* name;
    int index;
  } rows[] = {
      {kSoundFilter, L"chime.wav", 1},
      {kSoundFilter, L"chime.mid", 1},  // a later pattern of the same entry
      {kSoundFilter, L"CHIME.WAV", 1},  // any case
      {kSoundFilter, L"song.mp3", 2},
      {kSoundFilter, L"song.Mp3", 2},
      {kSoundFilter, L"notes.txt", 3},   // only the wildcard entry takes it
      {kSoundFilter, L"chime.wa", 3},    // a pattern's start is no match
      {kSoundFilter, L"chime.wave", 3},  // nor is a longer extension
      {kSoundFilter, L"README", 1},      // no extension: the first entry
      {L"プログラム|*.exe;*.bat||", L"tool.sh", 0},  // no match: the dialog's own
      {L"プログラム|*.exe; *.BAT||", L"run.bat", 1},
      {L"", L"a.wav", 0},
  };
  for (const auto& r : rows) {
    bool has = false;
    const CString ext = PathExtension(r.name, &has);
    EXPECT_EQ(FindFilterIndex(r.filter, ext, has), r.index) << CStringA(r.name).GetString();
  }
  const auto entries = SplitFileFilter(kSoundFilter);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].pattern, CString(L"*.MP3"));
}

TEST(SelectFile, ItOpensWhereTheCurrentValueIs) {
  CFileDialogStart s = MakeFileDialogStart(L"/data/", L"/home/u/sounds/chime.wav", kSoundFilter);
  EXPECT_EQ(s.folder, CString(L"/home/u/sounds/"));
  EXPECT_EQ(s.fileName, CString(L"chime.wav"));
  EXPECT_EQ(s.selectName, CString(L"chime.wav"));
  EXPECT_EQ(s.filterIndex, 1);

  s = MakeFileDialogStart(L"/data/", L"/home/u/sounds/", kSoundFilter);  // a folder
  EXPECT_EQ(s.folder, CString(L"/home/u/sounds/"));
  EXPECT_TRUE(s.fileName.IsEmpty());
  EXPECT_EQ(s.filterIndex, 0);

  s = MakeFileDialogStart(L"/data/", L"/home/u/sounds", kSoundFilter, true);
  EXPECT_EQ(s.folder, CString(L"/home/u/sounds"));
  EXPECT_TRUE(s.fileName.IsEmpty());

  s = MakeFileDialogStart(L"/data/", L"", kSoundFilter);
  EXPECT_EQ(s.folder, CString(L"/data/"));
  EXPECT_TRUE(s.selectName.IsEmpty());

  s = MakeFileDialogStart(L"/data/", L"song.mp3", kSoundFilter);  // no folder: the start folder
  EXPECT_EQ(s.folder, CString(L"/data/"));
  EXPECT_EQ(s.filterIndex, 2);
}

TEST(SelectFile, AChosenShortcutIsReturnedAsItself) {
  EXPECT_EQ(SelectedPath(L"/target/prog", L"/desk/prog.lnk", L"lnk"), CString(L"/desk/prog.lnk"));
  EXPECT_EQ(SelectedPath(L"/desk/a.wav", L"/desk/a.wav", L"wav"), CString(L"/desk/a.wav"));
  EXPECT_EQ(SelectedPath(L"/desk/a.wav", L"", L""), CString(L"/desk/a.wav"));
}

}  // namespace
