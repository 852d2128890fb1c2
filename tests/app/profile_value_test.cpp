// Profile values over the key store: an absent value takes its default and
// says so; a stored one is read back in its type.
#include <gtest/gtest.h>

#include "app/profile_value.h"
#include "platform/keystore.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ProfileValue, AbsentTakesTheDefaultAndAStoredValueReadsBack) {
  TempDir dir;
  CKeyStore store(dir.wfile("keystore"));
  int version = 77;
  CProfileValue v(&version, L"Info", L"Version", 0, &store);
  EXPECT_TRUE(v.ReadInt(nullptr, -1));
  EXPECT_EQ(version, 0);
  EXPECT_TRUE(v.IsAbsent());

  version = 0x457;
  EXPECT_TRUE(v.WriteInt());
  DWORD raw = 0;
  ASSERT_TRUE(store.ReadDword(L"Software\\Brindle Software Studio\\Quillon\\Info", L"Version", raw));
  EXPECT_EQ(raw, 0x457u);
  version = 0;
  EXPECT_TRUE(v.ReadInt(nullptr, -1));
  EXPECT_EQ(version, 0x457);
  EXPECT_FALSE(v.IsAbsent());

  // A value equal to the sentinel counts as absent.
  int other = 5;
  store.WriteDword(L"Software\\Brindle Software Studio\\Quillon\\Info", L"Other", 0xFFFFFFFF);
  CProfileValue o(&other, L"Info", L"Other", 9, &store);
  EXPECT_TRUE(o.ReadInt(nullptr, -1));
  EXPECT_EQ(other, 9);
  EXPECT_TRUE(o.IsAbsent());

  CString phrase = L"x";
  CProfileValue p(&phrase, L"Info", L"SavePassword", L"", &store);
  EXPECT_TRUE(p.ReadString(nullptr, nullptr));
  EXPECT_EQ(phrase, CString());
  EXPECT_TRUE(p.IsAbsent());
  phrase = L"secret words";
  EXPECT_TRUE(p.WriteString());
  CString read;
  EXPECT_TRUE(p.ReadString(&read, nullptr));
  EXPECT_EQ(read, CString(L"secret words"));
}

}  // namespace
