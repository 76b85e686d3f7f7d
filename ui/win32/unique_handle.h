// A kernel handle that closes itself: processes, threads, files, pipes.
#pragma once

#include <windows.h>

#include <memory>

namespace brindel::win32 {

struct HandleCloser {
  void operator()(HANDLE handle) const noexcept {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// CreateFileW's failure is INVALID_HANDLE_VALUE, not null: held as null.
inline UniqueHandle FileHandle(HANDLE handle) { return UniqueHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle); }

}  // namespace brindel::win32
