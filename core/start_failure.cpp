/*
 * Logs each failed start, then checks a mutex-guarded set of program names to decide whether the
 * user gets a box too.
 */
#include "core/start_failure.h"

#include <mutex>
#include <set>
#include <string>

#include "core/app_services.h"

const wchar_t* const kProgramStartFailText = L"プログラムを起動できません : %s\r\n%s";

namespace {

struct Told {
  std::mutex mutex;
  std::set<std::wstring> programs;
};

Told& GetTold() {
  static Told told;
  return told;
}

}  // namespace

void ReportProgramStartFailure(const char* who, const CString& program, const CString& reason) {
  SysAndUserLog("%s - the program could not be started: %s (%s)", who, ToUtf8(program).GetString(),
                ToUtf8(reason).GetString());
  {
    Told& told = GetTold();
    std::lock_guard<std::mutex> lock(told.mutex);
    // A name already in the set ends the call after logging. The block closes before the box is
    // posted, so the lock is not held meanwhile.
    if (!told.programs.insert(std::wstring(program.GetString())).second) return;
  }
  PostErrorMessageF(FALSE, kProgramStartFailText, program.GetString(), reason.GetString());
}

void ResetProgramStartFailures() {
  Told& told = GetTold();
  std::lock_guard<std::mutex> lock(told.mutex);
  told.programs.clear();
}
