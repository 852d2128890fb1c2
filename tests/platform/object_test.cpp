/*
 * Checks the run-time class records and the exception classes that build on them. A small family
 * of classes, each declared with a different level of macro, gives the tests classes that can and
 * cannot be created, serialised or cast to one another. The tests compare the records with what
 * objects answer through CObject, with the registry's lookups by name, and with exceptions thrown
 * by the Afx helpers and caught as CException. The registry and the exception reporter are shared
 * by the whole process, so a test that touches either has to leave it usable for the next one.
 */
#include "platform/object.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/collections.h"
#include "platform/exceptions.h"

// Has a class record but no way to create an object from it: CreateObject gives null and FromName
// does not find it.
class CObjAnimal : public CObject {
  DECLARE_DYNAMIC(CObjAnimal)
};
IMPLEMENT_DYNAMIC(CObjAnimal, CObject)

class CObjDog : public CObjAnimal {
  // Can be created from its class record, yet has no schema, so it is not serialisable and
  // FromName does not know it.
  DECLARE_DYNCREATE(CObjDog)
};
IMPLEMENT_DYNCREATE(CObjDog, CObjAnimal)

class CObjPuppy : public CObjDog {
  DECLARE_SERIAL(CObjPuppy)
};
IMPLEMENT_SERIAL(CObjPuppy, CObjDog, VERSIONABLE_SCHEMA | 3)

class CObjCat : public CObjAnimal {
  DECLARE_SERIAL(CObjCat)
};
// A sibling of CObjDog under the same base, which gives the casts and IsDerivedFrom a related
// class that must still be refused.
IMPLEMENT_SERIAL(CObjCat, CObjAnimal, 1)

// Used from a static initialiser of this file: the class information must
// already be there, whatever order the units start in.
static const bool s_staticLookup = RUNTIME_CLASS(CObjPuppy)->IsDerivedFrom(RUNTIME_CLASS(CObject)) &&
                                   RUNTIME_CLASS(CObjPuppy)->m_pBaseClass == RUNTIME_CLASS(CObjDog);

TEST(Object, RuntimeClassInformation) {
  // The value was computed before main, where no test could report a failure, so it is checked
  // here.
  EXPECT_TRUE(s_staticLookup);
  const CRuntimeClass* puppy = RUNTIME_CLASS(CObjPuppy);
  EXPECT_STREQ(puppy->m_lpszClassName, "CObjPuppy");
  EXPECT_EQ(puppy->m_nObjectSize, static_cast<int>(sizeof(CObjPuppy)));
  EXPECT_EQ(puppy->m_wSchema, VERSIONABLE_SCHEMA | 3);
  EXPECT_EQ(RUNTIME_CLASS(CObjAnimal)->m_wSchema, kNoSchema);

  struct Case {
    const CRuntimeClass* derived;
    const CRuntimeClass* base;
    bool expected;
  };
  // The search starts at the class itself, so a class counts as derived from itself, and it goes
  // towards the base only. A null base matches nothing. The last row uses classes that are
  // declared outside this file.
  const Case cases[] = {
      {RUNTIME_CLASS(CObjPuppy), RUNTIME_CLASS(CObjPuppy), true},
      {RUNTIME_CLASS(CObjPuppy), RUNTIME_CLASS(CObjDog), true},
      {RUNTIME_CLASS(CObjPuppy), RUNTIME_CLASS(CObjAnimal), true},
      {RUNTIME_CLASS(CObjPuppy), RUNTIME_CLASS(CObject), true},
      {RUNTIME_CLASS(CObjDog), RUNTIME_CLASS(CObjPuppy), false},
      {RUNTIME_CLASS(CObjCat), RUNTIME_CLASS(CObjDog), false},
      {RUNTIME_CLASS(CObjCat), nullptr, false},
      {RUNTIME_CLASS(CFileException), RUNTIME_CLASS(CException), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.derived->IsDerivedFrom(c.base) != FALSE, c.expected)
        << c.derived->m_lpszClassName << " / " << (c.base ? c.base->m_lpszClassName : "null");
  }

  CObjPuppy puppyObject;
  // Going through the base reference makes the virtual override answer, not the static type.
  CObject& asObject = puppyObject;
  EXPECT_EQ(asObject.GetRuntimeClass(), RUNTIME_CLASS(CObjPuppy));
  EXPECT_TRUE(asObject.IsKindOf(RUNTIME_CLASS(CObjAnimal)));
  EXPECT_TRUE(asObject.IsSerializable());
  // Being serialisable belongs to the exact class: CObjPuppy has a schema, its own base does not.
  CObjDog dog;
  EXPECT_FALSE(dog.IsSerializable());
}

TEST(Object, CreationAndDowncasts) {
  // The caller owns the new object, hence the delete through the CObject pointer below.
  CObject* made = RUNTIME_CLASS(CObjDog)->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CObjDog));
  EXPECT_NE(DYNAMIC_DOWNCAST(CObjAnimal, made), nullptr);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CObjPuppy, made), nullptr);
  // The static form is checked too: a dog asked for as a cat gives null, not a mistyped pointer.
  EXPECT_EQ(STATIC_DOWNCAST(CObjCat, made), nullptr);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CObjDog, static_cast<CObject*>(nullptr)), nullptr);
  const CObject* constMade = made;
  EXPECT_NE(DYNAMIC_DOWNCAST(CObjDog, constMade), nullptr);
  delete made;
  EXPECT_EQ(RUNTIME_CLASS(CObjAnimal)->CreateObject(), nullptr);  // not creatable
}

TEST(Object, RegistryFindsSerialClassesByName) {
  struct Case {
    const char* name;
    const CRuntimeClass* expected;
  };
  const Case cases[] = {
      {"CObjPuppy", RUNTIME_CLASS(CObjPuppy)},
      {"CObjCat", RUNTIME_CLASS(CObjCat)},
      {"CObArray", RUNTIME_CLASS(CObArray)},
      {"CStringArray", RUNTIME_CLASS(CStringArray)},
      {"CDWordArray", RUNTIME_CLASS(CDWordArray)},
      {"CObjDog", nullptr},     // dynamic creation only: not for archives
      {"CObjAnimal", nullptr},  // not creatable
      {"CObject", nullptr},
      {"cobjpuppy", nullptr},   // names are case-sensitive
      {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(CRuntimeClass::FromName(c.name), c.expected) << c.name;
  EXPECT_EQ(CRuntimeClass::FromName(L"CObjCat"), RUNTIME_CLASS(CObjCat));
  // Narrowing that dropped the last character would leave "CObjCat" and wrongly find the class.
  EXPECT_EQ(CRuntimeClass::FromName(L"CObjCat\x3042"), nullptr);
  // The cast picks the narrow overload; a bare nullptr would fit both character types.
  EXPECT_EQ(CRuntimeClass::FromName(static_cast<const char*>(nullptr)), nullptr);

  // Registering again, or another class under a taken name, changes nothing.
  static CRuntimeClass impostor = {"CObjCat", 0, 1, nullptr, nullptr};
  AfxRegisterRuntimeClass(RUNTIME_CLASS(CObjCat));
  // The impostor is static, so its address stays valid for the rest of the run even if the
  // registry kept it.
  AfxRegisterRuntimeClass(&impostor);
  EXPECT_EQ(CRuntimeClass::FromName("CObjCat"), RUNTIME_CLASS(CObjCat));
}

TEST(Object, RegistryLookupsFromManyThreads) {
  std::vector<std::thread> threads;
  // Each thread counts in its own slot, so the increments need no lock; the slots are read only
  // after the joins.
  std::vector<int> found(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &found] {
      for (int i = 0; i < 1000; ++i) {
        if (CRuntimeClass::FromName(i % 2 ? "CObjPuppy" : "CObjCat")) ++found[static_cast<size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int n : found) EXPECT_EQ(n, 1000);
}

TEST(Exceptions, ThrownByValueCaughtByReference) {
  struct Case {
    const char* name;
    void (*raise)();
    const CRuntimeClass* cls;
    const wchar_t* message;
  };
  // The message follows the cause, with the file name in brackets when there is one. A cause
  // without a text of its own gives its number, so 42 becomes "Error 42".
  const Case cases[] = {
      {"memory", [] { AfxThrowMemoryException(); }, RUNTIME_CLASS(CMemoryException), L"Out of memory"},
      {"not supported", [] { AfxThrowNotSupportedException(); }, RUNTIME_CLASS(CNotSupportedException),
       L"Operation not supported"},
      {"invalid argument", [] { AfxThrowInvalidArgException(); }, RUNTIME_CLASS(CInvalidArgException),
       L"Invalid argument"},
      {"archive", [] { AfxThrowArchiveException(CArchiveException::endOfFile, L"/d/Qulon.ifo"); },
       RUNTIME_CLASS(CArchiveException), L"Unexpected end of archive (/d/Qulon.ifo)"},
      {"file without a name", [] { AfxThrowFileException(CFileException::sharingViolation); },
       RUNTIME_CLASS(CFileException), L"Sharing violation"},
      {"cause beyond the table", [] { AfxThrowArchiveException(42); }, RUNTIME_CLASS(CArchiveException),
       L"Error 42"},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
      ADD_FAILURE() << c.name << ": nothing thrown";
    } catch (CException& e) {
      // The object is seen through CException, so a match shows that the throw kept the full class
      // and did not slice it.
      EXPECT_TRUE(e.IsKindOf(c.cls)) << c.name;
      EXPECT_EQ(e.GetErrorMessage(), c.message) << c.name;
      // Starts at a value other than the expected 0, which shows that the call wrote it.
      UINT help = 99;
      wchar_t buf[64];
      EXPECT_TRUE(e.GetErrorMessage(buf, 64, &help)) << c.name;
      EXPECT_EQ(help, 0u);
      EXPECT_EQ(std::wstring(buf), c.message) << c.name;
      // The runtime owns an exception caught by reference and destroys it after the handler, so
      // Delete must not free it.
      e.Delete();
    }
  }
  CException bare;
  // Filled with text beforehand, so the empty string below proves that a failing call still clears
  // the buffer.
  wchar_t buf[4] = {L'x', L'x', L'x', 0};
  EXPECT_FALSE(bare.GetErrorMessage(buf, 4));
  EXPECT_EQ(buf[0], 0);

  CFileException copy(CFileException::diskFull, 28, L"/x");
  CFileException other = copy;
  EXPECT_EQ(other.m_cause, CFileException::diskFull);
  EXPECT_EQ(other.m_strFileName, L"/x");
}

TEST(Exceptions, ReportErrorGoesToTheReporter) {
  CString seen;
  AfxSetExceptionReporter([&](const CString& message, UINT) {
    seen = message;
    return 7;
  });
  CArchiveException e(CArchiveException::badClass, L"f");
  EXPECT_EQ(e.ReportError(), 7);
  EXPECT_EQ(seen, L"Unexpected object in archive (bad class) (f)");
  // The reporter holds a reference to the local string, so it has to be removed before that string
  // goes out of scope.
  AfxSetExceptionReporter(nullptr);
}
