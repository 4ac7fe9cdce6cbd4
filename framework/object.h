#pragma once
// Run-time class information, the object base class and the one registration table by which stored
// objects are created from their class names.
//
// A stored class declares itself with KV_DECLARE_SERIAL(CName); inside its class body and defines it with
// KV_IMPLEMENT_SERIAL(CName, CBase, schema); at namespace scope of its .cpp, in the class's own namespace
// and with unqualified names (the class name is stored in files exactly as written).
// KV_IMPLEMENT_SERIAL_OLD_SCHEMAS is the form for classes that also read older schemas: the archive then
// accepts any stored schema and the class's Serialize reads according to CArchive::GetObjectSchema().
// For the other classes a stored schema different from their own is a bad schema.
//
// Registration happens during static initialisation. A class compiled into a static library is only
// linked when something references it, so a library should also register its classes from one function
// the program calls (RegisterRuntimeClass is idempotent); that function then references every class.

#include "archive_error.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kv {

class CArchive;
class CObject;

// The schema of classes that can be created by name but are never stored.
inline constexpr uint16_t kNoSchema = 0xFFFF;

struct CRuntimeClass {
    const char* className;
    uint16_t schema;                // kNoSchema for classes that are not stored
    bool readsOldSchemas;           // accepts any stored schema; its Serialize checks it
    CObject* (*factory)();          // null for classes that cannot be created by name
    const CRuntimeClass* baseClass; // null only for CObject

    bool IsDerivedFrom(const CRuntimeClass* base) const noexcept;
    // A new object of this class; null when the class has no factory or memory ran out.
    std::unique_ptr<CObject> CreateObject() const noexcept;
};

class CObject {
public:
    // Tells any archive being read on this thread that the object is gone, so that a later back
    // reference to it is an error and never a dangling pointer.
    virtual ~CObject();
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;

    static const CRuntimeClass classInfo;
    virtual const CRuntimeClass* GetRuntimeClass() const { return &classInfo; }
    bool IsKindOf(const CRuntimeClass* cls) const noexcept { return GetRuntimeClass()->IsDerivedFrom(cls); }

    // Writes or reads the object's fields (ar.IsStoring() tells which): the base class's fields first,
    // so every override calls its base class's Serialize before its own fields.
    virtual void Serialize(CArchive& ar);
};

// The registration table: class name -> run-time class.
// Returns false (and keeps the first) when another class is already registered under the same name.
bool RegisterRuntimeClass(const CRuntimeClass* cls) noexcept;
// The registered class of that name, or null.
const CRuntimeClass* FindRuntimeClass(std::string_view name) noexcept;
// Every registered class, sorted by name.
std::vector<const CRuntimeClass*> RegisteredClasses();
// Creates an object by class name. With `expected` set the class must derive from it. On failure returns
// null and sets *error (when given) to UnknownClass, WrongClass or OutOfMemory.
std::unique_ptr<CObject> CreateObjectByName(std::string_view name, const CRuntimeClass* expected = nullptr,
                                            ArchiveError* error = nullptr) noexcept;

struct ClassRegistrar {
    explicit ClassRegistrar(const CRuntimeClass* cls) noexcept { RegisterRuntimeClass(cls); }
};

// Static cast after a run-time check; null when the object is not of that kind.
template <class T> T* DynamicDowncast(CObject* object) noexcept {
    return object != nullptr && object->IsKindOf(&T::classInfo) ? static_cast<T*>(object) : nullptr;
}
template <class T> const T* DynamicDowncast(const CObject* object) noexcept {
    return object != nullptr && object->IsKindOf(&T::classInfo) ? static_cast<const T*>(object) : nullptr;
}

} // namespace kv

#define KV_RUNTIME_CLASS(cls) (&cls::classInfo)

// Declarations, inside the class body; they leave the access at public. Follow each with a semicolon.
#define KV_DECLARE_DYNAMIC(cls)                                                                              \
public:                                                                                                      \
    static const ::kv::CRuntimeClass classInfo;                                                              \
    const ::kv::CRuntimeClass* GetRuntimeClass() const override {                                            \
        return &classInfo;                                                                                   \
    }                                                                                                        \
    static_assert(true)

#define KV_DECLARE_DYNCREATE(cls)                                                                            \
    KV_DECLARE_DYNAMIC(cls);                                                                                 \
    static ::kv::CObject* CreateInstance()

#define KV_DECLARE_SERIAL(cls) KV_DECLARE_DYNCREATE(cls)

// clang-format off
// Definitions, at namespace scope in the class's .cpp. Follow each with a semicolon.
#define KV_IMPLEMENT_DYNAMIC(cls, base)                                                                      \
    const ::kv::CRuntimeClass cls::classInfo = {#cls, ::kv::kNoSchema, false, nullptr, &base::classInfo}

#define KV_IMPLEMENT_CLASS_(cls, base, schemaNumber, oldSchemas)                                             \
    ::kv::CObject* cls::CreateInstance() { return new cls; }                                                 \
    const ::kv::CRuntimeClass cls::classInfo = {#cls, schemaNumber, oldSchemas, &cls::CreateInstance,        \
                                                &base::classInfo};                                           \
    static const ::kv::ClassRegistrar kvClassRegistrar_##cls(&cls::classInfo)

#define KV_IMPLEMENT_DYNCREATE(cls, base) KV_IMPLEMENT_CLASS_(cls, base, ::kv::kNoSchema, false)
#define KV_IMPLEMENT_SERIAL(cls, base, schemaNumber) KV_IMPLEMENT_CLASS_(cls, base, schemaNumber, false)
#define KV_IMPLEMENT_SERIAL_OLD_SCHEMAS(cls, base, schemaNumber)                                             \
    KV_IMPLEMENT_CLASS_(cls, base, schemaNumber, true)
// clang-format on
