/*
 * Implements the run-time class records and the process-wide name table through which stored
 * objects are created by class name. Registrations fill the table during static initialisation,
 * and FindRuntimeClass and CreateObjectByName look it up later. CreateObjectByName checks the
 * class's base chain with IsDerivedFrom before calling its factory. Failures come back as null
 * pointers and ArchiveError codes, not exceptions.
 */
#include "object.h"

#include "archive.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>

namespace kv {

// CObject ends every base chain, so its baseClass is null; with no factory, it cannot be created
// by name.
const CRuntimeClass CObject::classInfo = {"CObject", kNoSchema, false, nullptr, nullptr};

CObject::~CObject() {
    detail::ForgetDestroyedObject(this);
}

void CObject::Serialize(CArchive&) {}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const noexcept {
    // A null base means no requirement, so CreateObjectByName without an expected class accepts
    // any class.
    if (base == nullptr) {
        return true;
    }
    // Compares record addresses, not names, walking up the baseClass links from this class to
    // CObject.
    for (const CRuntimeClass* cls = this; cls != nullptr; cls = cls->baseClass) {
        if (cls == base) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<CObject> CRuntimeClass::CreateObject() const noexcept {
    if (factory == nullptr) {
        return nullptr;
    }
    // An exception from the factory, such as std::bad_alloc from new, becomes a null result so
    // that the noexcept promise holds.
    try {
        return std::unique_ptr<CObject>(factory());
    } catch (...) {
        return nullptr;
    }
}

namespace {

// Constructed on first use, so that registrations from any translation unit's static initialisation
// find it ready.
std::map<std::string, const CRuntimeClass*, std::less<>>& Table() {
    static std::map<std::string, const CRuntimeClass*, std::less<>> table;
    return table;
}

} // namespace

bool RegisterRuntimeClass(const CRuntimeClass* cls) noexcept {
    if (cls == nullptr || cls->className == nullptr) {
        return false;
    }
    try {
        auto [it, inserted] = Table().emplace(cls->className, cls);
        // Registering the same record again counts as success, so a class may be registered both
        // by static initialisation and by an explicit call. A different record under a name
        // already taken is refused, and the first one stays.
        return inserted || it->second == cls;
    } catch (...) {
        return false;
    }
}

const CRuntimeClass* FindRuntimeClass(std::string_view name) noexcept {
    const auto& table = Table();
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}

std::vector<const CRuntimeClass*> RegisteredClasses() {
    std::vector<const CRuntimeClass*> classes;
    for (const auto& [name, cls] : Table()) {
        classes.push_back(cls);
    }
    return classes;
}

std::unique_ptr<CObject> CreateObjectByName(std::string_view name, const CRuntimeClass* expected,
                                            ArchiveError* error) noexcept {
    ArchiveError ignored;
    // When the caller passed no error pointer, writes go to a local, so the code below never tests
    // for null.
    ArchiveError& result = error != nullptr ? *error : ignored;
    const CRuntimeClass* cls = FindRuntimeClass(name);
    if (cls == nullptr || cls->factory == nullptr) {
        result = ArchiveError::UnknownClass;
        return nullptr;
    }
    if (!cls->IsDerivedFrom(expected)) {
        result = ArchiveError::WrongClass;
        return nullptr;
    }
    std::unique_ptr<CObject> object = cls->CreateObject();
    // CreateObject turns factory exceptions into null, so a null result is reported here as
    // OutOfMemory.
    result = object ? ArchiveError::None : ArchiveError::OutOfMemory;
    return object;
}

const char* ArchiveErrorName(ArchiveError error) noexcept {
    switch (error) {
    case ArchiveError::None:
        return "none";
    case ArchiveError::Truncated:
        return "truncated";
    case ArchiveError::UnknownClass:
        return "unknown class";
    case ArchiveError::WrongClass:
        return "class of the wrong kind";
    case ArchiveError::BadSchema:
        return "bad schema";
    case ArchiveError::LimitExceeded:
        return "limit exceeded";
    case ArchiveError::BadIndex:
        return "bad index";
    case ArchiveError::BackReference:
        return "back reference";
    case ArchiveError::BadData:
        return "bad data";
    case ArchiveError::OutOfMemory:
        return "out of memory";
    case ArchiveError::NestedTooDeep:
        return "nested too deep";
    }
    return "unknown error";
}

} // namespace kv
