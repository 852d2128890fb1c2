// CObject and run-time class information: the base of every object that
// knows its own class, can be created from the class name and can be
// written to and read from a CArchive.
//
// A class gets its CRuntimeClass from one of three macro pairs:
//   DECLARE_DYNAMIC / IMPLEMENT_DYNAMIC(cls, base)            IsKindOf only
//   DECLARE_DYNCREATE / IMPLEMENT_DYNCREATE(cls, base)        + CreateObject
//   DECLARE_SERIAL / IMPLEMENT_SERIAL(cls, base, schema)      + archive name
// The CRuntimeClass objects are constant-initialised, so RUNTIME_CLASS may
// be used from any static initialiser. IMPLEMENT_SERIAL also enters the
// class into the by-name registry that CArchive uses when it loads a class
// record; the registry is a function-local static, so it works whatever the
// order in which the translation units of the static libraries start up.
// The registry is safe from any thread.
#pragma once

#include "platform/types.h"

class CArchive;
class CObject;

// Added to a class's schema: objects stored under another schema number
// still load, and their Serialize asks the archive for the stored number
// (CArchive::GetObjectSchema).
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;

// Schema of classes that cannot be serialised (DYNAMIC / DYNCREATE).
constexpr UINT kNoSchema = 0xFFFF;

struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;  // kNoSchema for classes that are not serialisable
  CObject* (*m_pfnCreateObject)();
  CRuntimeClass* m_pBaseClass;

  // A new object of this class (the caller owns it), or nullptr when the
  // class cannot be created dynamically or construction failed.
  CObject* CreateObject() const;
  BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

  // The serialisable class registered under that name, or nullptr.
  static CRuntimeClass* FromName(const char* lpszClassName);
  static CRuntimeClass* FromName(LPCWSTR lpszClassName);

  // The class record of an archive: WORD schema, WORD name length, the
  // ASCII name. Load returns nullptr for an unknown class or a name that is
  // 64 characters or longer; it throws CArchiveException(endOfFile) when the
  // record is cut short.
  void Store(CArchive& ar) const;
  static CRuntimeClass* Load(CArchive& ar, UINT* pwSchemaNum);
};

// CArchive::ReadObject, for the extraction operator of DECLARE_SERIAL
// (which cannot see CArchive's definition from here).
CObject* AfxReadObject(CArchive& ar, const CRuntimeClass* pClassRefRequested);

// The name registry behind FromName. Register is idempotent; a second class
// with the same name does not replace the first.
void AfxRegisterRuntimeClass(CRuntimeClass* pClass);

class CObject {
 public:
  virtual ~CObject() = default;

  virtual CRuntimeClass* GetRuntimeClass() const;
  // Writes or reads the object's own fields; CObject has none.
  virtual void Serialize(CArchive& ar);

  BOOL IsKindOf(const CRuntimeClass* pClass) const;
  BOOL IsSerializable() const;

  static CRuntimeClass classCObject;
  static constexpr CRuntimeClass* GetThisClass() { return &classCObject; }

 protected:
  CObject() = default;
  // Copies are the derived classes' business (exceptions are thrown by
  // value); a bare CObject is never copied on its own.
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

#define DECLARE_DYNAMIC(class_name)                              \
 public:                                                         \
  static CRuntimeClass class##class_name;                        \
  static constexpr CRuntimeClass* GetThisClass() { return &class##class_name; } \
  CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define DECLARE_SERIAL(class_name)  \
  DECLARE_DYNCREATE(class_name)     \
  friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define QUILLON_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, pfnNew)                           \
  constinit CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), (schema), \
                                                 (pfnNew), RUNTIME_CLASS(base_class_name)};                   \
  CRuntimeClass* class_name::GetRuntimeClass() const { return &class_name::class##class_name; }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  QUILLON_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, kNoSchema, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                            \
  CObject* class_name::CreateObject() { return new class_name; }                    \
  QUILLON_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, kNoSchema, &class_name::CreateObject)

// The registrar is a namespace-scope object of the class's own translation
// unit: whenever that unit is linked in (it is, as soon as anything uses the
// class), the class is in the registry before main runs.
#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                       \
  CObject* class_name::CreateObject() { return new class_name; }                                     \
  QUILLON_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, (wSchema), &class_name::CreateObject) \
  namespace {                                                                                        \
  const struct QuillonRegister##class_name {                                                         \
    QuillonRegister##class_name() { AfxRegisterRuntimeClass(RUNTIME_CLASS(class_name)); }           \
  } quillonRegister##class_name;                                                                     \
  }                                                                                                  \
  CArchive& operator>>(CArchive& ar, class_name*& pOb) {                                             \
    pOb = static_cast<class_name*>(AfxReadObject(ar, RUNTIME_CLASS(class_name)));                    \
    return ar;                                                                                       \
  }

// A CObject pointer seen as a pointer to a class derived from it: nullptr
// when the object is not of that class (or pObject is nullptr). Both forms
// check; STATIC_DOWNCAST never hands back a pointer of the wrong type.
template <typename T>
T* AfxDynamicDownCast(CObject* pObject) {
  return (pObject && pObject->IsKindOf(RUNTIME_CLASS(T))) ? static_cast<T*>(pObject) : nullptr;
}
template <typename T>
const T* AfxDynamicDownCast(const CObject* pObject) {
  return (pObject && pObject->IsKindOf(RUNTIME_CLASS(T))) ? static_cast<const T*>(pObject) : nullptr;
}
#define DYNAMIC_DOWNCAST(class_name, object) (AfxDynamicDownCast<class_name>(object))
#define STATIC_DOWNCAST(class_name, object) (AfxDynamicDownCast<class_name>(object))
