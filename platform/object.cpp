/*
 * Tests class ancestry by walking base-class links, and maps class names to their CRuntimeClass
 * records through one mutex-guarded list. Registrars fill that list through
 * AfxRegisterRuntimeClass, and FromName searches it. Store writes a class's schema and name to an
 * archive; Load reads them back and resolves the name through FromName, so it finds registered
 * classes only.
 */
#include "platform/object.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/codepage.h"

namespace {

// Function-local statics: the first IMPLEMENT_SERIAL registrar to run
// creates them, whichever translation unit it lives in.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
// Both users of this list hold RegistryLock while they touch it. It holds plain pointers and owns
// none of the records.
std::vector<CRuntimeClass*>& Registry() {
  static std::vector<CRuntimeClass*> classes;
  return classes;
}

// Longest class name a class record may carry (the reader's buffer in the
// stored format is 64 bytes with its terminator).
constexpr WORD kMaxClassNameLength = 63;

}  // namespace

constinit CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), kNoSchema, nullptr,
                                                 nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const {
  return GetRuntimeClass()->IsDerivedFrom(pClass);
}

// The schema is the class's own, not inherited: a DYNCREATE class derived from a SERIAL one
// answers FALSE.
BOOL CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != kNoSchema ? TRUE : FALSE; }

CObject* CRuntimeClass::CreateObject() const {
  if (!m_pfnCreateObject) return nullptr;
  try {
    return m_pfnCreateObject();
  } catch (const std::bad_alloc&) {
    // Only a failed allocation becomes nullptr; another exception from the constructor reaches the
    // caller.
    return nullptr;
  }
}

// The walk starts at this, so a class counts as derived from itself. Records are compared by
// address, not by name.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
  if (!pBaseClass) return FALSE;
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
    if (c == pBaseClass) return TRUE;
  }
  return FALSE;
}

void AfxRegisterRuntimeClass(CRuntimeClass* pClass) {
  if (!pClass || !pClass->m_lpszClassName) return;
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (CRuntimeClass* c : Registry()) {
    if (c == pClass || std::strcmp(c->m_lpszClassName, pClass->m_lpszClassName) == 0) return;
  }
  Registry().push_back(pClass);
}

CRuntimeClass* CRuntimeClass::FromName(const char* lpszClassName) {
  if (!lpszClassName) return nullptr;
  std::lock_guard<std::mutex> guard(RegistryLock());
  for (CRuntimeClass* c : Registry()) {
    if (std::strcmp(c->m_lpszClassName, lpszClassName) == 0) return c;
  }
  return nullptr;
}

CRuntimeClass* CRuntimeClass::FromName(LPCWSTR lpszClassName) {
  if (!lpszClassName) return nullptr;
  std::string name;
  for (const wchar_t* p = lpszClassName; *p; ++p) {
    // Class names are ASCII; anything else cannot name a registered class.
    if (*p > 0x7F) return nullptr;
    name += static_cast<char>(*p);
  }
  return FromName(name.c_str());
}

void CRuntimeClass::Store(CArchive& ar) const {
  size_t length = std::strlen(m_lpszClassName);
  if (length > kMaxClassNameLength) AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
  // The cast keeps the low 16 bits, which drops VERSIONABLE_SCHEMA: 0x80000002 is stored as 2. The
  // name follows without a terminator.
  ar << static_cast<WORD>(m_wSchema) << static_cast<WORD>(length);
  ar.Write(m_lpszClassName, static_cast<UINT>(length));
}

CRuntimeClass* CRuntimeClass::Load(CArchive& ar, UINT* pwSchemaNum) {
  WORD schema = 0;
  WORD length = 0;
  ar >> schema >> length;
  if (pwSchemaNum) *pwSchemaNum = schema;
  // Must precede the Read, since name has room for 63 characters and the terminator. On this
  // return the name's bytes are still unread in the archive.
  if (length > kMaxClassNameLength) return nullptr;
  char name[kMaxClassNameLength + 1];
  if (ar.Read(name, length) != length) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
  name[length] = '\0';
  // A name with a NUL inside would match a shorter registered name.
  if (std::strlen(name) != length) return nullptr;
  return FromName(name);
}
